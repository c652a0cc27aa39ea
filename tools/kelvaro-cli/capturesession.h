#pragma once

#include "network/networkmodel.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include "dongle/packetdispatcher.h"

class CompressedTime;
class IoHandler;
class LogHandler;

// A headless capture: opens the dongle's port through the live handler, prints what the dongle
// says, logs the packets while asked to, and ends like the window's capture does. Main thread.
class CaptureSession : public QObject
{
    Q_OBJECT
public:
    CaptureSession(const QString &port, const QString &logFile, QObject *parent = nullptr);
    ~CaptureSession() override;

    // The line speed; 0 (the default) leaves it to the automatic choice.
    void setBaudRate(int baudRate);
    // A log file for each day, named with its date.
    void setRotateDaily(bool daily);
    // The model, the packets' stamps and the log take their time from time (not owned).
    void setTime(CompressedTime *time);
    // Sweeps out nodes silent longer than seconds, as the window does, and prints a line for each.
    void setNodeTimeout(int seconds);
    // Silent nodes turn lost rather than go.
    void setKeepSilentNodes(bool keep) { m_model.setKeepSilentNodes(keep); }
    // Opens the port and starts logging; false with a line naming the port or the log file and
    // why it could not be opened.
    bool start(QString &error);
    // Closes the port, handles what the reader had already queued, writes the stop line.
    void stop();
    int exitCode() const { return m_exitCode; }
    const NetworkModel &model() const { return m_model; }
    const PacketDispatcher &dispatcher() const { return m_dispatcher; }
    const IoHandler *ioHandler() const { return m_ioHandler; }
    // Null without a log file.
    const LogHandler *logHandler() const { return m_logHandler; }

signals:
    void stopped();

private:
    void pingReceived();
    void noPingResponse();
    void printReport(quint16 address);
    void unknownMessage();
    void lineLost();
    void sweep();

    QString m_port;
    QString m_logFile;
    IoHandler *m_ioHandler = nullptr;
    LogHandler *m_logHandler = nullptr;
    NetworkModel m_model;
    PacketDispatcher m_dispatcher {&m_model};
    bool m_running = false;
    CompressedTime *m_time = nullptr;
    qint64 m_nodeTimeoutMs = 0;
    QTimer m_sweepTimer;
    int m_exitCode = 0;
};
