#pragma once

#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QTime>

// Writes the packet log: start and stop lines around stretches of packet lines, each line
// flushed as soon as it is written. GUI thread.
class LogHandler : public QObject
{
    Q_OBJECT
public:
    explicit LogHandler(QObject *owner = nullptr);
    ~LogHandler() override;

    void startLogging(const QString &fileName);
    void stopLogging();
    // A packet line stamped with time; without one, with the time it is written.
    void logPacket(const QByteArray &packet, const QTime &time);
    void logPacket(const QByteArray &packet);

private:
    QFile logFile;
    QDateTime lastStamp;
    QString lastComment;
};
