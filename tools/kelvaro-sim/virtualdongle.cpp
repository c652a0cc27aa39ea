/*
 * Imitates the dongle on the master side of a pseudo-terminal, driven by timers and socket
 * notifiers on one event loop. A ping read from the line starts the sending. From then on pump()
 * is the hub: it queues due reports or log packets in one output buffer, writes what the line
 * takes, and is called again by the tick timer or the write notifier. Running totals of bytes
 * queued and written tell when a frame has wholly left. Once the source is done and the buffer
 * empty, the far end's unread input is polled before finished() is emitted. open() must succeed
 * first, as it creates the notifiers.
 */
#include "virtualdongle.h"

#include "dongle/logline.h"
#include "protocol/frame.h"
#include "protocol/messages.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Enough queued bytes to keep the line busy; beyond this, due reports are dropped as a dongle
// with nobody reading would drop them.
constexpr qsizetype HighWater = 64 * 1024;
constexpr int DrainCheckMs = 20;
// Three quiet checks in a row, 20 ms apart, count as drained; after DrainLimitMs the wait ends
// whatever is still unread.
constexpr int DrainQuietChecks = 3;
constexpr int DrainLimitMs = 3000;

// Reads errno, so call it before another system call can overwrite the value.
QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}
} // namespace

// A replay needs no simulated nodes, so the network is then built empty. Noise draws from its own
// generator: switching it on leaves the network's random sequence, and so its reports, unchanged
// for a given seed.
VirtualDongle::VirtualDongle(const SimOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_network(options.profile, options.replayLog.isEmpty() ? options.nodes : 0, options.seed,
                options.churn)
    , m_noiseRandom(options.seed ^ 0x9E3779B9u)
{
    m_extractor.reset(FrameExtractor::DefaultReadSize);
    m_tick.setSingleShot(true);
    connect(&m_tick, &QTimer::timeout, this, &VirtualDongle::pump);
    m_drainTimer.setInterval(DrainCheckMs);
    connect(&m_drainTimer, &QTimer::timeout, this, &VirtualDongle::checkDrained);
}

// Also cleans up after an open() that failed half way: descriptors still at -1 are skipped, and
// the link is removed only if this object made it.
VirtualDongle::~VirtualDongle()
{
    m_sentLog.close();
    if (m_linkMade)
        ::unlink(QFile::encodeName(m_options.link).constData());
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

bool VirtualDongle::open(QString &error)
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        error = systemError("cannot create a pseudo-terminal");
        return false;
    }
    char name[128] = {};
    if (::ptsname_r(m_master, name, sizeof name) != 0) {
        error = systemError("cannot name the pseudo-terminal");
        return false;
    }
    m_farEnd = QFile::decodeName(name);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);

    // Non-blocking like the master. This descriptor stays open until the destructor, and
    // checkDrained() measures unread input through it.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    termios settings {};
    if (m_slave < 0 || ::tcgetattr(m_slave, &settings) != 0) {
        error = systemError("cannot open the far end");
        return false;
    }
    // Until the monitor sets the line up, the far end must not echo what the dongle sends.
    ::cfmakeraw(&settings);
    ::tcsetattr(m_slave, TCSANOW, &settings);

    if (!m_options.link.isEmpty()) {
        const QByteArray link = QFile::encodeName(m_options.link);
        struct stat existing
        {
        };
        if (::lstat(link.constData(), &existing) == 0) {
            // A link left by an earlier run is replaced; anything else is not ours to remove.
            if (!S_ISLNK(existing.st_mode) || ::unlink(link.constData()) != 0) {
                error = QStringLiteral("%1 exists and is not a link").arg(m_options.link);
                return false;
            }
        }
        if (::symlink(name, link.constData()) != 0) {
            error = systemError(
                qPrintable(QStringLiteral("cannot make the link %1").arg(m_options.link)));
            return false;
        }
        // Set only after symlink() succeeded, so the destructor never unlinks a path that open()
        // refused to replace.
        m_linkMade = true;
    }

    if (!m_options.sentLog.isEmpty()) {
        m_sentLog.setFileName(m_options.sentLog);
        if (!m_sentLog.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error = QStringLiteral("cannot write %1").arg(m_options.sentLog);
            return false;
        }
    }
    if (!m_options.replayLog.isEmpty()) {
        m_replayFile.setFileName(m_options.replayLog);
        if (!m_replayFile.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read %1").arg(m_options.replayLog);
            return false;
        }
        m_replayReader = std::make_unique<LogReader>(&m_replayFile);
    }

    // The notifiers come last, so an open() that fails earlier leaves nothing listening on the
    // descriptor.
    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &VirtualDongle::readRequests);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    // The line is writable nearly all the time, so an enabled write notifier would fire without
    // pause; flush() enables it only while bytes are waiting.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &VirtualDongle::pump);
    return true;
}

// Reads until the line has nothing more, taking out complete packets after each read. A partial
// packet stays in the extractor for the next call. Packets other than pings are ignored.
void VirtualDongle::readRequests()
{
    QByteArray packet;
    for (;;) {
        m_extractor.compact();
        const int limit = m_extractor.readLimit();
        if (limit > 0) {
            const ssize_t got = ::read(m_master, m_extractor.freeSpace(), size_t(limit));
            if (got < 0 && errno != EAGAIN && errno != EINTR) {
                std::fprintf(stderr, "kelvaro-sim: %s\n", qPrintable(systemError("read")));
                // The error would persist and the notifier would fire again at once, so reading
                // stops for good; sending goes on.
                m_readNotifier->setEnabled(false);
            }
            if (got <= 0)
                break;
            m_extractor.commitRead(int(got));
        }
        while (m_extractor.extractPacket(packet)) {
            if (Protocol::commandOf(packet) != Protocol::PingRequestCommand)
                continue;
            // With replies off, the ping still starts the reports.
            if (!m_options.pingReply)
                startSending();
            else if (m_options.replyDelayMs > 0)
                QTimer::singleShot(m_options.replyDelayMs, this, &VirtualDongle::answerPing);
            else
                answerPing();
        }
    }
}

// The response is queued before startSending(), so it precedes the first report. On later pings
// startSending() returns at once, and the pump() here is what sends the response.
void VirtualDongle::answerPing()
{
    sendFrame(Protocol::pingResponsePacket(quint16(m_options.profile)));
    startSending();
    pump();
}

// Only the first call has an effect; later pings neither restart the clock nor rewind the replay.
// Due times are milliseconds on this clock, so the first report is due immediately.
void VirtualDongle::startSending()
{
    if (m_sending)
        return;
    m_sending = true;
    m_clock.start();
    m_nextDueMs = 0;
    if (m_replayReader)
        readNextReplayLine();
    pump();
}

// Done means nothing more will be queued; bytes may still wait in the buffer. A negative count is
// never done.
bool VirtualDongle::sourceDone() const
{
    if (m_replayReader)
        return m_replayEnded;
    return m_options.count >= 0 && m_reportsSent >= m_options.count;
}

// Bytes left after the flush need no timer, because the write notifier calls back here. With an
// empty buffer, either the drain check starts or a tick keeps things going, unless produce() or
// produceReplay() has already set one.
void VirtualDongle::pump()
{
    if (m_sending && !sourceDone()) {
        if (m_replayReader)
            produceReplay();
        else
            produce();
    }
    flush();
    if (!m_sending || pendingBytes() > 0)
        return;
    if (sourceDone()) {
        if (!m_drainTimer.isActive()) {
            m_drainClock.start();
            m_drainTimer.start();
        }
    } else if (!m_tick.isActive()) {
        // The line took everything at once; come back for more after other events.
        m_tick.start(0);
    }
}

// Picks the pace: a rate of 200 gives a period of 5 ms; without rate or count, 2000 ms shared by
// 20 nodes gives 100 ms. A count without a rate leaves the period at 0, which means as fast as the
// line takes it.
void VirtualDongle::produce()
{
    const qint64 count = m_options.count;
    const bool counted = count >= 0;
    double period = 0;
    if (m_options.rate > 0)
        period = 1000.0 / m_options.rate;
    else if (!counted)
        period = double(m_options.intervalMs) / std::max(1, int(m_network.nodes().size()));

    // False when all nodes are silent. Such a turn does not use up the count.
    auto sendReport = [this] {
        const QByteArray report = m_network.nextReport();
        if (report.isEmpty())
            return false;
        sendFrame(report);
        ++m_reportsSent;
        return true;
    };

    if (period <= 0) {
        while (pendingBytes() < HighWater && m_reportsSent < count && sendReport()) { }
        return;
    }
    const qint64 now = m_clock.elapsed();
    // Catches up after a late tick: with a 5 ms period and 12 ms elapsed, the slots at 0, 5 and 10
    // are served and the next is due at 15. A slot met with a full buffer passes without a report
    // and is not counted.
    while (m_nextDueMs <= now && (!counted || m_reportsSent < count)) {
        if (pendingBytes() < HighWater)
            sendReport();
        m_nextDueMs += period;
    }
    if (!counted || m_reportsSent < count)
        startTickAt(m_nextDueMs);
}

// Unlike produce(), drops nothing: with a full buffer the line waits, and its due time stands, so
// the replay catches up later.
void VirtualDongle::produceReplay()
{
    while (m_replayHasLine && pendingBytes() < HighWater && m_nextDueMs <= m_clock.elapsed()) {
        sendFrame(m_replayLine.packet);
        readNextReplayLine();
    }
    if (m_replayHasLine && pendingBytes() < HighWater)
        startTickAt(m_nextDueMs);
}

// Rounds up, so the tick does not come before the due time: 3.3 ms left becomes 4.
void VirtualDongle::startTickAt(double dueMs)
{
    // The clock may already be past the due time; a negative interval would start no timer.
    m_tick.start(std::max(0, int(std::ceil(dueMs - double(m_clock.elapsed())))));
}

bool VirtualDongle::readNextReplayLine()
{
    while (m_replayReader->next(m_replayLine)) {
        if (m_replayLine.kind != LogLineKind::Packet)
            continue;
        // Adds to the previous due time, not to the present time, so delays do not pile up. A gap
        // of 3 s at speed 2 adds 1500 ms.
        m_nextDueMs += m_replayPacing.secondsBefore(m_replayLine.time) * 1000.0 / m_options.speed;
        return m_replayHasLine = true;
    }
    m_replayEnded = true;
    return m_replayHasLine = false;
}

// Noise goes in first, so the end offset recorded for the frame includes it: 6 junk bytes and a
// 20-byte frame at the start give an end of 26.
void VirtualDongle::sendFrame(const QByteArray &packet)
{
    const QByteArray frame = Protocol::frameOf(packet);
    if (m_options.noise)
        addNoise(frame);
    m_out.append(frame);
    m_bytesQueued += frame.size();
    m_frames.enqueue(PendingFrame {m_bytesQueued, packet});
}

// Two of twelve draws put junk before the frame, about one frame in six. Junk counts as bytes but
// gets no PendingFrame, so it is neither logged nor counted as sent.
void VirtualDongle::addNoise(const QByteArray &frame)
{
    QByteArray junk;
    switch (m_noiseRandom() % 12) {
    case 0: {
        const int length = 1 + int(m_noiseRandom() % 6);
        for (int i = 0; i < length; ++i)
            junk.append(char(m_noiseRandom() & 0xFF));
        break;
    }
    case 1: {
        // One damaged byte after LEN: the length stays, the check byte no longer matches.
        junk = frame;
        const int at = 2 + int(m_noiseRandom() % quint32(frame.size() - 2));
        // The XOR value lies between 1 and 255, never 0, so the byte is sure to change.
        junk[at] = char(junk[at] ^ (1 + m_noiseRandom() % 0xFF));
        break;
    }
    default:
        return;
    }
    m_out.append(junk);
    m_bytesQueued += junk.size();
}

// Writes until the line is full or the buffer empty. What is left stays queued from m_outPos on.
void VirtualDongle::flush()
{
    while (m_outPos < m_out.size()) {
        const ssize_t written
            = ::write(m_master, m_out.constData() + m_outPos, size_t(m_out.size() - m_outPos));
        if (written > 0) {
            m_outPos += written;
            m_bytesWritten += written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno != EAGAIN)
            std::fprintf(stderr, "kelvaro-sim: %s\n", qPrintable(systemError("write")));
        break;
    }
    noteWritten();
    if (m_outPos == m_out.size()) {
        m_out.resize(0);
        m_outPos = 0;
    } else if (m_outPos > HighWater) {
        // The written part is cut off only once it exceeds HighWater, which spares moving the rest
        // after each partial write.
        m_out.remove(0, m_outPos);
        m_outPos = 0;
    }
    m_writeNotifier->setEnabled(pendingBytes() > 0);
}

// A frame counts as sent when its last byte is written: with 35 bytes out, a frame ending at 40
// stays queued.
void VirtualDongle::noteWritten()
{
    while (!m_frames.isEmpty() && m_frames.head().end <= m_bytesWritten) {
        const PendingFrame frame = m_frames.dequeue();
        ++m_framesSent;
        if (m_sentLog.isOpen())
            m_sentLog.write(packetFields(frame.packet) + '\n');
    }
}

void VirtualDongle::checkDrained()
{
    int unread = 0;
    if (::ioctl(m_slave, FIONREAD, &unread) != 0)
        unread = 0;
    // Unread bytes start the count again, so the quiet checks must be consecutive.
    m_quietChecks = unread == 0 ? m_quietChecks + 1 : 0;
    if (m_quietChecks >= DrainQuietChecks || m_drainClock.elapsed() > DrainLimitMs) {
        m_drainTimer.stop();
        emit finished();
    }
}
