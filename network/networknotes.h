#pragma once

#include "networkstore.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>

class NetworkModel;

// What the user keeps about the network a model holds: the names of its nodes and the places
// they were pinned to, stored between runs under the network's identity and stack profile.
// Lives beside the model; the graph, the lists, the alerts and the exports read it and follow
// its signals. GUI thread.
class NetworkNotes : public QObject
{
    Q_OBJECT
public:
    // Follows model's stack profile, which must outlive the notes.
    explicit NetworkNotes(const NetworkModel *model, QObject *parent = nullptr);

    // The network whose notes these are: the dongle's identity (its USB serial number, else its
    // port) or a played log's; the model's stack profile is added to it, as the same dongle under
    // another profile is another network. Empty keeps the notes for this run only.
    void setNetworkIdentity(const QString &identity);
    // The identity the notes are stored under, profile included; empty for none.
    QString networkIdentity() const { return m_store.identity(); }

    const QHash<quint16, QString> &names() const { return m_store.names(); }
    QString name(quint16 address) const { return m_store.names().value(address); }
    // The name is trimmed; an empty name clears it. False, changing nothing, for a name longer
    // than NodeName::MaxLength.
    bool rename(quint16 address, const QString &name);
    // Replaces every name at once.
    void setNames(const QHash<quint16, QString> &names);
    // Names read from a file join those given already; an empty name clears one.
    void mergeNames(const QHash<quint16, QString> &names);

    const QHash<quint16, QPointF> &pins() const { return m_store.pins(); }
    bool isPinned(quint16 address) const { return m_store.pins().contains(address); }
    void pin(quint16 address, const QPointF &at);
    void unpin(quint16 address);
    void unpinAll();

    // Why the last write of the notes failed, or empty.
    QString storeError() const { return m_storeError; }

signals:
    // A name was given, changed or cleared, names were imported, or another network's came in.
    void namesChanged();
    // Another network's pins replaced these (the identity or the profile changed); wasPinned
    // are the nodes pinned before.
    void pinsReplaced(const QList<quint16> &wasPinned);
    void pinned(quint16 address, const QPointF &at);
    void unpinned(const QList<quint16> &addresses);

private:
    void reload();
    void save();

    const NetworkModel *m_model = nullptr;
    NetworkStore m_store;
    QString m_identityBase;
    QString m_storeError;
};
