#pragma once

#include <QObject>
#include <QString>

class MonitorSession;

// What a headless capture's session tells, printed: a line on standard output for each ping
// response, report and unknown message (and, while nodes are swept, each node removed or lost),
// and on standard error why the capture ended or its log was not written. A capture that ends
// by itself (no ping response, the line lost) ends the run with status 1. Main thread.
class CaptureOutput : public QObject
{
    Q_OBJECT
public:
    // session must outlive this; port names it in messages.
    CaptureOutput(MonitorSession *session, const QString &port, QObject *parent = nullptr);

    // Also prints the nodes the sweep removes or turns lost.
    void printSweep();
    int exitCode() const { return m_exitCode; }

signals:
    // The capture ended by itself; the run is over.
    void ended();

private:
    void printReport(quint16 address);
    void endWith(const QString &reason);

    MonitorSession *m_session;
    QString m_port;
    int m_exitCode = 0;
};
