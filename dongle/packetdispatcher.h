#pragma once

#include "logprofilescan.h"

#include "network/networkmodel.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>

#include <optional>

class LogHandler;

// Takes every packet with its time, from the live reader or from a log, and carries it to the
// network model, the packet log and the status signals: what a packet does is decided here and
// nowhere else. The model's thread (the GUI thread in the window).
class PacketDispatcher : public QObject
{
    Q_OBJECT
public:
    explicit PacketDispatcher(NetworkModel *model = nullptr, QObject *parent = nullptr);

    // The model the reports and ping responses go to; not owned. Without one they only signal.
    void setModel(NetworkModel *model) { m_model = model; }
    NetworkModel *model() const { return m_model; }
    // Where live packets are logged; not owned. A played packet is never logged again.
    void setLogHandler(LogHandler *handler) { m_logHandler = handler; }

    // A capture begins: its reports wait for its own ping response.
    void beginCapture();
    // The capture ends: reports that never saw their ping response are dropped, their profile
    // being unknown.
    void endCapture();
    // A playback begins: before its first packet the model takes the profile the log's
    // look-ahead found, or follows the profile the program saw last when the log has none. A
    // run without a look-ahead (a replay that set its profile itself) leaves the profile alone.
    void beginPlayback(const std::optional<LogProfileScan> &prelude = std::nullopt);
    // Gives the model the profile the playback's first packet would give it, now: for a caller
    // that keeps the model as it stands before that packet (a seek index's first checkpoint).
    void settleProfile();

    // Handles one packet stamped with time: when it arrived, or when it was logged; loggedAt is
    // a played packet's place on its log's timeline (see NetworkModel::applyReport). A ping
    // response sets the stack profile, a data indication enters its report; bytes a short packet
    // lacks read as 0. An empty packet (nothing was queued) only signals emptyPacket().
    void dispatch(const QByteArray &packet, const QDateTime &time, qint64 loggedAt = -1);
    // A live packet, stamped now by the wall clock.
    void dispatch(const QByteArray &packet) { dispatch(packet, wallClockNow(m_wallClock)); }
    // Where live stamps come from; empty: the system's local time.
    void setWallClock(WallClock clock) { m_wallClock = std::move(clock); }

    // Whether this run has seen its ping response.
    bool pingSeen() const { return m_pingSeen; }

signals:
    // A ping response set the profile; time is the packet's.
    void pingReceived(const QDateTime &time);
    void dataReceived();
    void unknownMessage();
    void emptyPacket();

private:
    void handleReport(const QByteArray &packet, const QDateTime &time, qint64 loggedAt);

    NetworkModel *m_model = nullptr;
    WallClock m_wallClock;
    LogHandler *m_logHandler = nullptr;
    NetworkModel::Feed m_feed = NetworkModel::Feed::Live;
    bool m_pingSeen = false;
    // Live: reports are held until this capture's ping response.
    bool m_holdReports = false;
    std::optional<LogProfileScan> m_pendingPrelude;
    struct HeldReport
    {
        QByteArray packet;
        QDateTime time;
    };
    // Reports of this capture that came before its ping response, in arrival order; already
    // logged, handled once the response has set the profile.
    QList<HeldReport> m_heldReports;
};
