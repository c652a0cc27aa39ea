#include "loghandler.h"

#include "logline.h"

#include <QTextStream>
#include <QTime>

namespace {
// The stream's destructor flushes the line into the file, so each line is on disk as soon as
// the operation that wrote it returns.
void writeLine(QFile &file, const QString &line)
{
    QTextStream stream(&file);
    stream << line << '\n';
}
} // namespace

LogHandler::LogHandler(QObject *owner)
{
    Q_UNUSED(owner);
}

LogHandler::~LogHandler()
{
    stopLogging();
}

LogOpenResult LogHandler::startLogging(const QString &fileName)
{
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Append;
    if (!fileName.isEmpty()) {
        // A newly chosen file leaves the previous one without a stop line; closing first spares
        // QFile's "already opened" warning.
        logFile.close();
        logFile.setFileName(fileName);
        mode = QIODevice::WriteOnly | QIODevice::Truncate;
    }
    if (logFile.isOpen())
        return {true, {}};
    // No name yet, a missing folder or no permission: stay closed, and say why.
    if (logFile.fileName().isEmpty())
        return {false, QStringLiteral("no log file chosen")};
    if (!logFile.open(mode))
        return {false, logFile.errorString()};

    lastStamp = QDateTime::currentDateTime();
    lastComment = QStringLiteral("# Logging started: ") + lastStamp.toString(Qt::TextDate);
    writeLine(logFile, lastComment);
    return {true, {}};
}

void LogHandler::stopLogging()
{
    if (!logFile.isOpen())
        return;
    lastStamp = QDateTime::currentDateTime();
    lastComment = QStringLiteral("# Logging stopped: ") + lastStamp.toString(Qt::TextDate);
    writeLine(logFile, lastComment);
    logFile.close();
}

void LogHandler::logPacket(const QByteArray &packet, const QTime &time)
{
    if (!logFile.isOpen())
        return;
    writeLine(logFile, QString::fromLatin1(packetLogLine(time, packet)));
}

void LogHandler::logPacket(const QByteArray &packet)
{
    logPacket(packet, QTime::currentTime());
}
