#include "terminationwatch.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Longer than the longest orderly ending (a broker link gets 10 s for its last messages), short
// enough that a stop request is not left waiting on a program that cannot reach its event loop.
constexpr unsigned GraceSeconds = 15;

int signalPipe[2] = {-1, -1};
// The signal that asked for the end, for the grace period to act on.
volatile std::sig_atomic_t requestedBy = 0;

bool setAction(int signalNumber, void (*handler)(int), int flags)
{
    struct sigaction action
    {
    };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    return ::sigaction(signalNumber, &action, nullptr) == 0;
}

// The grace period is over and the program still runs: it ends as the signal would have ended
// it without a handler, so that whoever sent it sees it obeyed.
void onGraceOver(int)
{
    const int signalNumber = requestedBy;
    setAction(signalNumber, SIG_DFL, 0);
    ::raise(signalNumber);
    ::_exit(128 + signalNumber);
}

// The event loop is asked to end the program; should it not get there (a thread blocked in a
// system call that restarts after the handler), the grace period's alarm ends it, and a second
// signal ends it at once.
void onSignal(int signalNumber)
{
    const int savedErrno = errno;
    if (requestedBy == 0) {
        requestedBy = signalNumber;
        setAction(SIGINT, SIG_DFL, 0);
        setAction(SIGTERM, SIG_DFL, 0);
        ::alarm(GraceSeconds);
    }
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Nothing can be done about a full pipe here; one pending byte is enough to end the program.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}
} // namespace

TerminationWatch::TerminationWatch(QObject *parent)
    : QObject(parent)
{
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    if (!setAction(SIGALRM, onGraceOver, 0) || !setAction(SIGINT, onSignal, SA_RESTART)
        || !setAction(SIGTERM, onSignal, SA_RESTART))
        return;
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationWatch::readSignal);
}

TerminationWatch::~TerminationWatch()
{
    // A grace period that runs keeps running: the program still has to end in it.
    if (!m_notifier)
        return;
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

void TerminationWatch::readSignal()
{
    unsigned char byte = 0;
    while (::read(signalPipe[0], &byte, 1) == 1)
        emit terminationRequested(byte);
}
