#pragma once

#include "ptypair.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

// A fake dongle on the master side of a pseudo-terminal: records what the monitor writes,
// answers ping requests as scripted and sends frames on request. Test thread, event driven.
class ScriptedDongle : public QObject
{
    Q_OBJECT
public:
    explicit ScriptedDongle(QObject *parent = nullptr);

    [[nodiscard]] bool isOpen() const { return m_pty.isOpen(); }
    // The port name to hand to the monitor.
    [[nodiscard]] QString portPath() const { return m_pty.slavePath(); }
    int masterFd() const { return m_pty.masterFd(); }

    // How to answer each ping request: the response packet after delayMs; an empty packet
    // leaves pings unanswered (the default).
    void answerPings(const QByteArray &responsePacket, int delayMs = 0);
    void sendPacket(const QByteArray &packet);
    // Raw bytes onto the line, frames or not.
    void sendBytes(const QByteArray &bytes);
    // The dongle is unplugged: the monitor's side sees a hang-up.
    void unplug();

    // Everything the monitor has written so far.
    QByteArray received() const { return m_received; }
    int pingRequests() const { return m_pingRequests; }

signals:
    void pingRequested();

private:
    void poll();

    PtyPair m_pty;
    QTimer m_pollTimer;
    QByteArray m_received;
    qsizetype m_scanned = 0;
    int m_pingRequests = 0;
    QByteArray m_response;
    int m_responseDelayMs = 0;
};
