/*
 * Qt's handler is a plain function without an object argument, so record() reaches the living log
 * through activeLog; m_mutex guards the list between threads that log and the one that reads.
 */
#include "messagelog.h"

#include <QMutexLocker>

namespace {
MessageLog *activeLog = nullptr;
}

MessageLog::MessageLog()
{
    // Set before the handler goes in, or record() would drop the first messages.
    activeLog = this;
    m_previous = qInstallMessageHandler(&MessageLog::record);
}

MessageLog::~MessageLog()
{
    qInstallMessageHandler(m_previous);
    activeLog = nullptr;
}

QStringList MessageLog::messages(const QString &category) const
{
    QMutexLocker lock(&m_mutex);
    QStringList found;
    for (const auto &message : m_messages) {
        if (message.first == category)
            found << message.second;
    }
    return found;
}

void MessageLog::record(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    if (!activeLog)
        return;
    QMutexLocker lock(&activeLog->m_mutex);
    activeLog->m_messages.append({QString::fromLatin1(context.category), text});
}
