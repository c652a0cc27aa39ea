#include "scripteddongle.h"

#include "protocol/frame.h"
#include "protocol/messages.h"

namespace {
// The master reports a hang-up while no one holds the slave open, so it is polled on a short
// timer rather than watched by a socket notifier, which would fire without pause.
constexpr int PollIntervalMs = 5;
} // namespace

ScriptedDongle::ScriptedDongle(QObject *parent)
    : QObject(parent)
{
    m_pollTimer.setInterval(PollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &ScriptedDongle::poll);
    if (m_pty.isOpen())
        m_pollTimer.start();
}

void ScriptedDongle::answerPings(const QByteArray &responsePacket, int delayMs)
{
    m_response = responsePacket;
    m_responseDelayMs = delayMs;
}

void ScriptedDongle::sendPacket(const QByteArray &packet)
{
    sendBytes(Protocol::frameOf(packet));
}

void ScriptedDongle::sendBytes(const QByteArray &bytes)
{
    m_pty.write(bytes);
}

void ScriptedDongle::unplug()
{
    m_pollTimer.stop();
    m_pty.closeMaster();
}

void ScriptedDongle::poll()
{
    m_received += m_pty.readAvailable(0);
    static const QByteArray ping = Protocol::pingRequestFrame();
    for (;;) {
        const qsizetype at = m_received.indexOf(ping, m_scanned);
        if (at < 0)
            break;
        m_scanned = at + ping.size();
        ++m_pingRequests;
        emit pingRequested();
        if (!m_response.isEmpty())
            QTimer::singleShot(m_responseDelayMs, this,
                               [this, packet = m_response] { sendPacket(packet); });
    }
}
