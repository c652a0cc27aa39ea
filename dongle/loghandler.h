#pragma once

#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QTime>

// Whether a stretch of logging could start, and why not: a log that cannot be written must not
// pass for one that is being written.
struct [[nodiscard]] LogOpenResult
{
    bool opened = false;
    // The system's words for the failure (QFile::errorString()); empty when opened.
    QString reason;

    explicit operator bool() const { return opened; }
};

// Writes the packet log: start and stop lines around stretches of packet lines, each line
// flushed as soon as it is written. GUI thread.
class LogHandler : public QObject
{
    Q_OBJECT
public:
    explicit LogHandler(QObject *owner = nullptr);
    ~LogHandler() override;

    // Also opened when the file was open already. Fails without a file name ever given.
    LogOpenResult startLogging(const QString &fileName);
    void stopLogging();
    // A packet line stamped with time; without one, with the time it is written.
    void logPacket(const QByteArray &packet, const QTime &time);
    void logPacket(const QByteArray &packet);
    // The file chosen last, open or not.
    QString fileName() const { return logFile.fileName(); }

private:
    QFile logFile;
    QDateTime lastStamp;
    QString lastComment;
};
