/*
 * Edits of a network's pins and names pass through here to a NetworkStore, are written out at
 * once, and are then announced by signal, so a follower that reads back on the signal finds the
 * new state. The identity base given by the caller and the model's profile code together choose
 * the store. A change of either ends in reload(), which swaps in another store and reports both
 * what came in and which pins went.
 */
#include "networknotes.h"

#include "networkmodel.h"
#include "nodename.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNotes, "kelvaro.notes", QtInfoMsg)

NetworkNotes::NetworkNotes(const NetworkModel *model, QObject *parent)
    : QObject(parent)
    , m_model(model)
{
    connect(model, &NetworkModel::profileChanged, this, &NetworkNotes::reload);
}

void NetworkNotes::setNetworkIdentity(const QString &identity)
{
    m_identityBase = identity;
    reload();
}

void NetworkNotes::reload()
{
    // The base "A1" under profile code 2 gives "A1 profile 2"; an empty base stays empty whatever
    // the profile, so nothing reaches a file.
    const QString identity = m_identityBase.isEmpty()
        ? QString()
        : m_identityBase + QStringLiteral(" profile ") + QString::number(m_model->profile().code);
    // Without an identity this does not return early: each reload then starts from a blank store.
    if (identity == m_store.identity() && !identity.isEmpty())
        return;
    // Taken before the store is replaced, since the old pins and names go with it.
    const QList<quint16> wasPinned = m_store.pins().keys();
    const QHash<quint16, QString> oldNames = m_store.names();
    m_store = NetworkStore(identity);
    if (m_store.names() != oldNames)
        emit namesChanged();
    emit pinsReplaced(wasPinned);
}

void NetworkNotes::save()
{
    m_storeError.clear();
    if (!m_store.save(&m_storeError))
        qCWarning(lcNotes, "Pins and names not saved: %s", qPrintable(m_storeError));
}

bool NetworkNotes::rename(quint16 address, const QString &name)
{
    const QString trimmed = name.trimmed();
    if (!NodeName::fits(trimmed))
        return false;
    // An unchanged name counts as success but costs no write and no signal.
    if (trimmed == this->name(address))
        return true;
    m_store.setName(address, trimmed);
    save();
    emit namesChanged();
    return true;
}

void NetworkNotes::setNames(const QHash<quint16, QString> &names)
{
    m_store.setNames(names);
    save();
    emit namesChanged();
}

void NetworkNotes::mergeNames(const QHash<quint16, QString> &names)
{
    // Starts from a copy of the present names because setNames() drops whatever is not in the hash
    // it gets.
    QHash<quint16, QString> merged = m_store.names();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.value().isEmpty())
            merged.remove(it.key());
        else
            merged.insert(it.key(), it.value());
    }
    setNames(merged);
}

void NetworkNotes::pin(quint16 address, const QPointF &at)
{
    m_store.setPin(address, at);
    save();
    emit pinned(address, at);
}

void NetworkNotes::unpin(quint16 address)
{
    if (!isPinned(address))
        return;
    m_store.removePin(address);
    save();
    emit unpinned({address});
}

void NetworkNotes::unpinAll()
{
    // The addresses are copied first; after clearPins() there would be none left to name in the
    // signal.
    const QList<quint16> wasPinned = m_store.pins().keys();
    m_store.clearPins();
    save();
    emit unpinned(wasPinned);
}
