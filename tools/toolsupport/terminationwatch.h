#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a Qt signal through a self-pipe, so that a program ends from its
// event loop and not from inside a signal handler. A program that has not ended 15 s after the
// first signal, or that gets a second one, ends by the signal's default action: a thread held in
// a system call never reaches the event loop. Main thread; one per process.
class TerminationWatch : public QObject
{
    Q_OBJECT
public:
    explicit TerminationWatch(QObject *parent = nullptr);
    ~TerminationWatch() override;

    [[nodiscard]] bool isWatching() const { return m_notifier != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};
