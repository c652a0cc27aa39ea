#pragma once

#include "sitepayloads.h"

#include "alerts/alert.h"
#include "inspect/nodehistory.h"
#include "network/networkmodel.h"
#include "network/networknotes.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// One site watched through the broker: its network rebuilt in a model of its own from the node
// states the site publishes, with the notes (names and pins, kept under the site's network
// identity) and the history the window's views follow. The site alone decides liveness: the
// model is never swept here, a node turns lost or goes when the site says so, and alerts are the
// site's. GUI thread.
class RemoteNetwork : public QObject
{
    Q_OBJECT
public:
    explicit RemoteNetwork(const QString &siteId, QObject *parent = nullptr);
    ~RemoteNetwork() override;

    const QString &siteId() const { return m_siteId; }
    // The site's name as people read it: its info's, else its id.
    QString name() const;
    NetworkModel &model() { return m_model; }
    const NetworkModel &model() const { return m_model; }
    NetworkNotes &notes() { return m_notes; }
    NodeHistory &history() { return m_history; }

    // Unknown until the site's status is seen.
    std::optional<bool> online() const { return m_online; }
    const std::optional<SitePayloads::Info> &info() const { return m_info; }
    // Payloads of this site refused as unreadable, and why the last one was.
    qint64 refused() const { return m_refused; }
    const QString &lastRefusal() const { return m_lastRefusal; }
    // The site's link as one line: "online", "offline", "waiting for the site", with the
    // history's note and the payloads refused when there are any.
    QString linkText() const;

    void takeStatus(bool online);
    void takeInfo(const std::optional<SitePayloads::Info> &info);
    // States as they came; a batch is entered in the site's order of entry, so a network opened
    // from the retained states stands as it does at the site.
    void takeNodeStates(QList<SitePayloads::NodeState> states);
    // The site no longer holds the node.
    void takeNodeGone(quint16 address);
    void takeRefusal(const QString &reason);
    // An alert the site raised; replayed ones (sent again with a back-fill) are marked so.
    void takeAlert(const Alert &alert);
    // What became of the site's history: asked, arriving, in, or why there is none; empty
    // before it was asked for.
    void setHistoryNote(const QString &note);
    const QString &historyNote() const { return m_historyNote; }

signals:
    // The name, the status, the info or the refusals changed.
    void linkChanged();
    void alertReceived(const Alert &alert);

private:
    void guessProfile(const QList<SitePayloads::NodeState> &states);
    void enter(const SitePayloads::NodeState &state);

    QString m_siteId;
    NetworkModel m_model;
    NetworkNotes m_notes;
    NodeHistory m_history;
    std::optional<bool> m_online;
    std::optional<SitePayloads::Info> m_info;
    qint64 m_refused = 0;
    QString m_lastRefusal;
    QString m_historyNote;
    QString m_notesIdentity;
};
