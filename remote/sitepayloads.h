#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// What a site publishes under PREFIX/ID, read back. Every payload is outside input: one larger
// than MaxPayload, one that is not the JSON expected, of a schema version this monitor does not
// know, or with a field of the wrong type is refused with its reason, never half taken. Fields a
// newer monitor adds to a known schema are passed over. Any thread.
namespace SitePayloads {

// Far above any payload a monitor sends (a node's state is about 200 bytes).
constexpr qsizetype MaxPayload = 16 * 1024;

// A parsed payload, or why it was refused.
template<typename T> struct Parsed
{
    std::optional<T> value;
    QString error;

    explicit operator bool() const { return value.has_value(); }
};

// PREFIX/ID/info.
struct Info
{
    // 1 for a site that published no info.
    int schema = 1;
    QString site;
    // Empty when the site did not know it.
    QString network;
    std::optional<int> profile;
    QString profileName;
    // "receiving", "idle", "no response", "not connected"; empty when not said.
    QString sink;
};

// PREFIX/ID/node/0xADDR/state.
struct NodeState
{
    quint16 address = 0;
    QString type;
    quint16 parent = 0;
    int depth = 0;
    std::optional<int> temperature;
    std::optional<double> voltage;
    QDateTime lastReport;
    bool lost = false;
    // The node's last report as the dongle delivered it (a data-indication packet); empty for a
    // node never heard (the sink, a placeholder) and from a site of the first schema.
    QByteArray report;
    // Where the node stands in the site's order of entry; none from a site of the first schema.
    std::optional<qint64> sequence;
};

// An alert a site raised, from its event stream.
struct SiteAlert
{
    QDateTime at;
    // "node-silent", ...: a rule this monitor does not know is passed over, not refused.
    QString rule;
    // -1 for an alert about the site's monitor.
    int address = -1;
    QString node;
    QString text;
};

// What a topic under the prefix is about.
struct SiteTopic
{
    enum class Kind { Status, Info, NodeState, NodeAvailability, Event };
    QString siteId;
    Kind kind = Kind::Status;
    // The node's, for the node topics.
    quint16 address = 0;
};

// The topic's site and kind; none for a topic outside prefix, a replay's, or one no monitor
// publishes.
[[nodiscard]] std::optional<SiteTopic> parseTopic(const QByteArray &prefix,
                                                  const QByteArray &topic);
// "online" is true, "offline" false.
[[nodiscard]] Parsed<bool> status(const QByteArray &payload);
[[nodiscard]] Parsed<Info> info(const QByteArray &payload);
[[nodiscard]] Parsed<NodeState> nodeState(const QByteArray &payload);
// An event; none (and no error) for an event that is not an alert.
[[nodiscard]] Parsed<std::optional<SiteAlert>> alert(const QByteArray &payload);
// "0x1A2B" as an address; none for anything else.
[[nodiscard]] std::optional<quint16> addressOf(const QString &text);

} // namespace SitePayloads
