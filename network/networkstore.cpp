/*
 * Pins and names live in two hashes between a load in the constructor and an explicit save(); the
 * setters change memory only. The JSON document read at the start is kept beside them, and save()
 * replaces just its own entries in it before writing the whole. With an empty identity loading is
 * skipped and saving reports success without writing.
 */
#include "networkstore.h"

#include "datafolder.h"
#include "nodename.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNotesStore, "kelvaro.notes", QtInfoMsg)

namespace {
const QString PinsKey = QStringLiteral("pins");
const QString NamesKey = QStringLiteral("names");

// Keys are short addresses in decimal.
bool addressKey(const QString &key, quint16 *address)
{
    bool isNumber = false;
    // 65535 is the highest key accepted; "65536" and "-1" are both refused, which makes load()
    // skip that entry alone.
    const uint value = key.toUInt(&isNumber);
    if (!isNumber || value > 0xFFFF)
        return false;
    *address = quint16(value);
    return true;
}
} // namespace

NetworkStore::NetworkStore(const QString &identity)
    : m_identity(identity)
{
    load();
}

QString NetworkStore::pathFor(const QString &identity)
{
    return networkFilePath(identity, QStringLiteral("json"));
}

void NetworkStore::load()
{
    QFile file(pathFor(m_identity));
    if (m_identity.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    // Text that does not parse gives an empty object here, so the store simply starts without pins
    // or names.
    m_document = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject pins = m_document.value(PinsKey).toObject();
    for (auto it = pins.begin(); it != pins.end(); ++it) {
        quint16 address = 0;
        // A pin is stored as [x, y], for example "12": [40, -15.5]; a value that is not an array
        // becomes an empty one and fails the size check below.
        const QJsonArray at = it.value().toArray();
        if (addressKey(it.key(), &address) && at.size() == 2)
            m_pins.insert(address, QPointF(at.at(0).toDouble(), at.at(1).toDouble()));
    }
    const QJsonObject names = m_document.value(NamesKey).toObject();
    for (auto it = names.begin(); it != names.end(); ++it) {
        quint16 address = 0;
        // A value that is not a string reads as empty, and setName() then keeps no name for that
        // node.
        const QString name = it.value().toString();
        if (addressKey(it.key(), &address))
            setName(address, name);
    }
}

void NetworkStore::setPin(quint16 address, const QPointF &at)
{
    m_pins.insert(address, at);
}

void NetworkStore::removePin(quint16 address)
{
    m_pins.remove(address);
}

void NetworkStore::clearPins()
{
    m_pins.clear();
}

void NetworkStore::setName(quint16 address, const QString &name)
{
    if (name.isEmpty()) {
        m_names.remove(address);
        return;
    }
    // Whoever gave it, a name past the bound is not kept whole: every start would load it
    // again and every label draw it.
    if (!NodeName::fits(name))
        qCWarning(lcNotesStore, "The name of node %d has %lld characters; kept are its first %lld",
                  int(address), qint64(name.size()), qint64(NodeName::MaxLength));
    m_names.insert(address, NodeName::cut(name));
}

void NetworkStore::setNames(const QHash<quint16, QString> &names)
{
    // The hash passed in must not be the one names() returns, as this would empty it before the
    // loop reads it.
    m_names.clear();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        setName(it.key(), it.value());
}

bool NetworkStore::save(QString *error)
{
    const QString path = pathFor(m_identity);
    // A store kept in memory only has nothing to write, which is no failure; error is left
    // untouched.
    if (path.isEmpty())
        return true;
    QJsonObject pins;
    for (auto it = m_pins.cbegin(); it != m_pins.cend(); ++it)
        pins.insert(QString::number(it.key()), QJsonArray {it.value().x(), it.value().y()});
    // Replaces the whole entry rather than merging into it, so a pin removed in memory also leaves
    // the file.
    m_document.insert(PinsKey, pins);
    QJsonObject names;
    for (auto it = m_names.cbegin(); it != m_names.cend(); ++it)
        names.insert(QString::number(it.key()), it.value());
    m_document.insert(NamesKey, names);
    m_document.insert(QStringLiteral("identity"), m_identity);

    QDir().mkpath(QFileInfo(path).absolutePath());
    // The result is the reason for a failure and is empty on success, so a caller's error text is
    // cleared by a good save.
    const QString failed = writeFileWhole(path, QJsonDocument(m_document).toJson());
    if (error)
        *error = failed;
    return failed.isEmpty();
}
