/*
 * Turns topics and payloads from the broker into typed values, or into a reason for refusing them.
 * The JSON readers share one path: objectOf bounds and parses the payload, Fields reads the
 * members and remembers the first one that is wrong, and the reader checks that error before it
 * converts or combines what it read. Results are built in a local value and returned only at the
 * end, so a payload that fails late leaves nothing behind. No state is kept between calls.
 */
#include "sitepayloads.h"

#include "network/nodename.h"
#include "protocol/messages.h"
#include "publish/networkpublisher.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QList>

#include <algorithm>
#include <cmath>

namespace SitePayloads {
namespace {

// The payload as a JSON object, or why it is none.
std::optional<QJsonObject> objectOf(const QByteArray &payload, QString &error)
{
    // The size is tested before parsing, so an oversized payload costs no parse. Exactly
    // MaxPayload bytes still pass.
    if (payload.size() > MaxPayload) {
        error = QStringLiteral("a payload of %1 bytes (at most %2)")
                    .arg(payload.size())
                    .arg(MaxPayload);
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        // Two failures meet here: text that does not parse, and valid JSON of another shape, such
        // as an array, for which the parser has no error to report.
        error = parseError.error != QJsonParseError::NoError
            ? QStringLiteral("not JSON: %1").arg(parseError.errorString())
            : QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    return document.object();
}

// Reads the object's fields, each of one type, missing or null where allowed; the first wrong
// one is the error.
class Fields
{
public:
    // A failed read returns an empty value and reading goes on, so callers can read several fields
    // in a row and test error() once. Until that test the values mean nothing.
    explicit Fields(const QJsonObject &object)
        : m_object(object)
    {
    }

    QString text(const char *name, bool required)
    {
        const QJsonValue value = m_object.value(QLatin1String(name));
        if (value.isString())
            return value.toString();
        // A missing or null field is an error only when required; a value of another type is one
        // even when optional. An empty string counts as present, so it satisfies required.
        if (!(value.isUndefined() || value.isNull()) || required)
            wrong(name, "a text");
        return QString();
    }

    std::optional<double> number(const char *name, bool required)
    {
        const QJsonValue value = m_object.value(QLatin1String(name));
        if (value.isDouble() && std::isfinite(value.toDouble()))
            return value.toDouble();
        if (!(value.isUndefined() || value.isNull()) || required)
            wrong(name, "a number");
        return std::nullopt;
    }

    // A whole number within [low, high].
    std::optional<int> whole(const char *name, bool required, int low, int high)
    {
        // JSON has one number type, so 57 and 57.0 both arrive as the double 57 and pass, while
        // 57.5 fails the floor test. The range is tested before the cast because converting a
        // double that an int cannot hold is undefined. When number() found nothing, it has already
        // recorded any error.
        const std::optional<double> value = number(name, required);
        if (!value)
            return std::nullopt;
        if (*value != std::floor(*value) || *value < low || *value > high) {
            wrong(name, "a whole number in range");
            return std::nullopt;
        }
        return int(*value);
    }

    bool flag(const char *name)
    {
        const QJsonValue value = m_object.value(QLatin1String(name));
        if (value.isBool())
            return value.toBool();
        // Unlike the other readers, this one takes null as wrong; only a missing field reads as
        // false.
        if (!value.isUndefined())
            wrong(name, "true or false");
        return false;
    }

    std::optional<quint16> address(const char *name, bool required)
    {
        const QString value = text(name, required);
        if (value.isEmpty())
            return std::nullopt;
        const std::optional<quint16> parsed = addressOf(value);
        if (!parsed)
            wrong(name, "an address such as 0x1A2B");
        return parsed;
    }

    const QString &error() const { return m_error; }

private:
    void wrong(const char *name, const char *what)
    {
        // The first error is kept, so the reason names the earliest field read that was wrong,
        // whatever fails after it.
        if (m_error.isEmpty())
            m_error
                = QStringLiteral("\"%1\" is not %2").arg(QLatin1String(name), QLatin1String(what));
    }

    QJsonObject m_object;
    QString m_error;
};

// The empty value is what makes the result test false; the error is only the explanation.
template<typename T> Parsed<T> refused(const QString &error)
{
    return Parsed<T> {std::nullopt, error};
}

} // namespace

std::optional<quint16> addressOf(const QString &text)
{
    if (text.size() != 6 || !text.startsWith(QLatin1String("0x")))
        return std::nullopt;
    // Four hex digits exactly: the number parser would let a sign, spaces or a NUL through.
    uint value = 0;
    // Each digit shifts the value by four bits: 0x1A2B runs through 1, 26, 418 and 6699. Four
    // digits reach 0xFFFF at most, so the cast to quint16 loses nothing.
    for (qsizetype i = 2; i < 6; ++i) {
        const char16_t c = text.at(i).unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + uint(digit);
    }
    return quint16(value);
}

std::optional<SiteTopic> parseTopic(const QByteArray &prefix, const QByteArray &topic)
{
    // The slash belongs to the test: with the prefix "net", the topic "network/a/status" must not
    // match. The prefix is cut off by length, so it may contain slashes itself.
    if (!topic.startsWith(prefix + '/'))
        return std::nullopt;
    const QList<QByteArray> levels = topic.mid(prefix.size() + 1).split('/');
    if (levels.isEmpty() || levels.first().isEmpty())
        return std::nullopt;
    SiteTopic parsed;
    parsed.siteId = QString::fromUtf8(levels.first());
    using Kind = SiteTopic::Kind;
    // The number of levels separates the forms: "a/status" has two, "a/node/0x1A2B/state" four.
    // split() keeps empty levels, so a trailing slash makes "a/status/" three levels and it
    // matches neither.
    if (levels.size() == 2) {
        const QByteArray &leaf = levels.at(1);
        if (leaf == "status")
            parsed.kind = Kind::Status;
        else if (leaf == "info")
            parsed.kind = Kind::Info;
        else if (leaf == "event")
            parsed.kind = Kind::Event;
        else
            return std::nullopt;
        return parsed;
    }
    if (levels.size() == 4 && levels.at(1) == "node") {
        const std::optional<quint16> address = addressOf(QString::fromLatin1(levels.at(2)));
        if (!address)
            return std::nullopt;
        parsed.address = *address;
        if (levels.at(3) == "state")
            parsed.kind = Kind::NodeState;
        else if (levels.at(3) == "availability")
            parsed.kind = Kind::NodeAvailability;
        else
            return std::nullopt;
        return parsed;
    }
    // A replay's topics, and anything else, are not a live site's.
    return std::nullopt;
}

Parsed<bool> status(const QByteArray &payload)
{
    // The bytes must match exactly: other capitals, a trailing newline or an empty payload are
    // refused.
    if (payload == "online")
        return {true, {}};
    if (payload == "offline")
        return {false, {}};
    return refused<bool>(QStringLiteral("a status neither online nor offline"));
}

Parsed<Info> info(const QByteArray &payload)
{
    QString error;
    const std::optional<QJsonObject> object = objectOf(payload, error);
    if (!object)
        return refused<Info>(error);
    Fields fields(*object);
    Info info;
    // The schema is read and judged before any other field, so a newer one is refused for its
    // version and not for a field whose type has changed. The wide upper bound lets such a number
    // through to the message that names it.
    const std::optional<int> schema = fields.whole("schema", true, 1, 1000000);
    if (!fields.error().isEmpty())
        return refused<Info>(fields.error());
    // The info came with schema 2; a later one may mean what this monitor cannot read.
    if (*schema < 2 || *schema > PublishedSchema)
        return refused<Info>(
            QStringLiteral("schema %1, which this monitor does not know").arg(*schema));
    info.schema = *schema;
    // Names from afar are held to the bound of names given here.
    info.site = NodeName::cut(fields.text("site", true));
    info.network = fields.text("network", false);
    // The bound matches the quint16 that RemoteNetwork::takeInfo casts the profile to.
    info.profile = fields.whole("profile", false, 0, 0xFFFF);
    info.profileName = fields.text("profileName", false);
    info.sink = fields.text("sink", false);
    if (!fields.error().isEmpty())
        return refused<Info>(fields.error());
    return {info, {}};
}

Parsed<NodeState> nodeState(const QByteArray &payload)
{
    QString error;
    const std::optional<QJsonObject> object = objectOf(payload, error);
    if (!object)
        return refused<NodeState>(error);
    Fields fields(*object);
    NodeState state;
    const std::optional<quint16> address = fields.address("address", true);
    state.type = fields.text("type", true);
    const std::optional<quint16> parent = fields.address("parent", false);
    // The 0 only fills in after a failed read; the error test below then refuses the whole state.
    state.depth = fields.whole("depth", true, 0, 255).value_or(0);
    state.temperature = fields.whole("temperature", false, -1000, 1000);
    state.voltage = fields.number("voltage", false);
    const QString lastReport = fields.text("lastReport", false);
    state.lost = fields.flag("lost");
    const QString report = fields.text("report", false);
    const std::optional<double> sequence = fields.number("seq", false);
    const std::optional<double> lastReportMs = fields.number("lastReportMs", false);
    if (!fields.error().isEmpty())
        return refused<NodeState>(fields.error());
    if (!report.isEmpty()) {
        // The report's DATA bytes in hex: 8 bytes, or 10 with the parent.
        const QByteArray data = QByteArray::fromHex(report.toLatin1());
        const bool hex = std::all_of(report.cbegin(), report.cend(), [](QChar c) {
            return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f');
        });
        if (!hex || (report.size() != 16 && report.size() != 20))
            return refused<NodeState>(QStringLiteral("\"report\" is not 8 or 10 bytes in hex"));
        state.report = Protocol::makePacket(Protocol::DataIndicationCommand, data);
    }
    if (sequence) {
        // Up to 9.0e15, just below 2^53, a double holds every whole number exactly, so the order
        // of entry survives the conversion to qint64.
        if (*sequence != std::floor(*sequence) || std::abs(*sequence) > 9.0e15)
            return refused<NodeState>(QStringLiteral("\"seq\" is not a whole number"));
        state.sequence = qint64(*sequence);
    }
    state.address = *address;
    state.parent = parent.value_or(0);
    // Without "lastReport" the time stays invalid, which SiteDirectory::Site::lastReport passes
    // over; "lastReportMs" alone is then ignored.
    if (!lastReport.isEmpty()) {
        state.lastReport = QDateTime::fromString(lastReport, Qt::ISODateWithMs);
        if (!state.lastReport.isValid())
            return refused<NodeState>(QStringLiteral("\"lastReport\" is not an ISO 8601 time"));
    }
    if (lastReportMs && state.lastReport.isValid()) {
        // The ISO time's offset, the milliseconds' precision; a value far from it is refused.
        const auto msecs = qint64(*lastReportMs);
        // Both fields must name the same moment to within a second: if the ISO time falls on a
        // full second, milliseconds 250 later are taken and 1000 later are refused.
        if (*lastReportMs != std::floor(*lastReportMs)
            || std::abs(msecs - state.lastReport.toMSecsSinceEpoch()) >= 1000)
            return refused<NodeState>(
                QStringLiteral("\"lastReportMs\" is not the time \"lastReport\" gives"));
        state.lastReport.setMSecsSinceEpoch(msecs);
    }
    return {state, {}};
}

Parsed<std::optional<SiteAlert>> alert(const QByteArray &payload)
{
    QString error;
    const std::optional<QJsonObject> object = objectOf(payload, error);
    if (!object)
        return refused<std::optional<SiteAlert>>(error);
    Fields fields(*object);
    // A missing "event" also differs from "alert", so the error is tested inside the branch to
    // tell a malformed payload from an event of another kind.
    if (fields.text("event", true) != QLatin1String("alert")) {
        if (!fields.error().isEmpty())
            return refused<std::optional<SiteAlert>>(fields.error());
        // The outer optional is set and holds an empty inner one: read without fault, but no
        // alert. A bare nullopt here would look like a refusal.
        return {std::optional<SiteAlert>(), {}};
    }
    SiteAlert alert;
    // The rule is passed on as text without a check against known names.
    alert.rule = fields.text("rule", true);
    const std::optional<quint16> address = fields.address("address", false);
    alert.node = NodeName::cut(fields.text("node", false));
    alert.text = fields.text("text", true);
    const QString time = fields.text("time", true);
    if (!fields.error().isEmpty())
        return refused<std::optional<SiteAlert>>(fields.error());
    alert.address = address ? int(*address) : -1;
    alert.at = QDateTime::fromString(time, Qt::ISODateWithMs);
    if (!alert.at.isValid())
        return refused<std::optional<SiteAlert>>(
            QStringLiteral("\"time\" is not an ISO 8601 time"));
    return {std::optional<SiteAlert>(alert), {}};
}

} // namespace SitePayloads
