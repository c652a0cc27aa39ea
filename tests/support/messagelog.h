#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

// Records what goes through Qt's logging while it lives (one at a time), by category, and passes
// nothing on, so that the test's output stays clean. Messages may come from any thread.
class MessageLog
{
public:
    MessageLog();
    ~MessageLog();
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    // The messages of one category, oldest first.
    QStringList messages(const QString &category) const;

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &text);

    mutable QMutex m_mutex;
    QList<QPair<QString, QString>> m_messages;
    QtMessageHandler m_previous = nullptr;
};
