#pragma once

#include <QHash>
#include <QJsonObject>
#include <QPointF>
#include <QString>

// What the user keeps about one network between runs (the pins and names of its nodes, by short
// address), in one file per network identity under the user's data folder, written whole and
// atomically. Other entries of the file are kept as they were. GUI thread.
class NetworkStore
{
public:
    // An empty identity keeps everything in memory only.
    explicit NetworkStore(const QString &identity = QString());

    [[nodiscard]] const QString &identity() const { return m_identity; }
    // The file that holds the identity's entries; empty for no identity.
    [[nodiscard]] static QString pathFor(const QString &identity);

    [[nodiscard]] const QHash<quint16, QPointF> &pins() const { return m_pins; }
    void setPin(quint16 address, const QPointF &at);
    void removePin(quint16 address);
    void clearPins();

    // The names the user gave the nodes; this store is their only owner.
    [[nodiscard]] const QHash<quint16, QString> &names() const { return m_names; }
    // An empty name clears the node's name; a name longer than NodeName::MaxLength is cut to it,
    // with a warning, wherever it came from (the file as well).
    void setName(quint16 address, const QString &name);
    void setNames(const QHash<quint16, QString> &names);

    // Writes the file; false (with the reason) when it could not.
    bool save(QString *error = nullptr);

private:
    void load();

    QString m_identity;
    QHash<quint16, QPointF> m_pins;
    QHash<quint16, QString> m_names;
    // The whole file as read, so that entries this class does not know survive a save.
    QJsonObject m_document;
};
