/*
 * Turns one snapshot into the exposition text, with no state kept between calls. Each family
 * gathers its samples in a buffer of its own and is then copied to the text whole. The
 * capture-wide families are written one by one as they are made. The node families are filled side
 * by side in a single walk over the nodes and written afterwards, because the format wants all
 * lines of a family together.
 */
#include "metricstext.h"

#include "protocol/address.h"

#include <QLocale>

#include <optional>

namespace {
// One family's samples, written out with its HELP and TYPE lines only when it has any.
class Family
{
public:
    // samples is only an estimate for the reserve: more samples still fit, at the price of the
    // buffer growing.
    Family(const char *name, const char *type, const char *help, qsizetype samples = 1)
        : m_name(name)
        , m_type(type)
        , m_help(help)
    {
        // A node's line is about a hundred bytes: grown by appends alone, a thousand nodes'
        // lines would be copied over and over.
        m_samples.reserve(samples * 112);
    }

    // labels goes in as it stands, so the caller has joined the pairs with commas and escaped the
    // values. For kelvaro_capture_live, labels site="A" and value 1 give the line
    // kelvaro_capture_live{site="A"} 1.
    void add(const QByteArray &labels, const QByteArray &value)
    {
        m_samples.append(m_name).append('{').append(labels).append("} ").append(value);
        m_samples.append('\n');
    }

    // What writeTo() adds, its two comment lines taken generously.
    qsizetype size() const { return m_samples.size() + m_help.size() + 2 * m_name.size() + 32; }

    void writeTo(QByteArray &text) const
    {
        if (m_samples.isEmpty())
            return;
        text.append("# HELP ").append(m_name).append(' ').append(m_help).append('\n');
        text.append("# TYPE ").append(m_name).append(' ').append(m_type).append('\n');
        text.append(m_samples);
    }

private:
    QByteArray m_name;
    QByteArray m_type;
    QByteArray m_help;
    QByteArray m_samples;
};

// Writes no comma: the caller puts one between two labels. Only the value is escaped, so name must
// be a valid label name already.
void appendLabel(QByteArray &labels, const char *name, const QString &value)
{
    labels.append(name).append("=\"").append(escapedLabelValue(value)).append('"');
}

// Gives the fewest digits that read back as the same double, 3.3 as "3.3", with a decimal point
// whatever the locale.
QByteArray number(double value)
{
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

// An int converts equally well to double and to qint64, so a call with one would be ambiguous;
// hence the qint64 casts at the calls.
QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}
} // namespace

// Works on the UTF-8 bytes: those of a multi-byte character are all 0x80 or above, so none is
// taken for one of the three escaped characters.
QByteArray escapedLabelValue(const QString &value)
{
    QByteArray escaped;
    const QByteArray utf8 = value.toUtf8();
    // Enough when nothing needs escaping; each escape adds one byte more.
    escaped.reserve(utf8.size());
    for (const char c : utf8) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '"')
            escaped += "\\\"";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

QByteArray metricsText(const MetricsSnapshot &snapshot)
{
    // Starts the labels of every sample, so it is escaped and written just once.
    QByteArray site;
    appendLabel(site, "site", snapshot.site);
    QByteArray text;

    Family live("kelvaro_capture_live", "gauge",
                "1 while a live capture runs, else 0. The node series and kelvaro_nodes are "
                "exposed only while it is 1: they vanish when the capture ends or a log is "
                "played back.");
    live.add(site, snapshot.live ? "1" : "0");
    live.writeTo(text);

    // Only this count tests live. The node families below go by the list alone, so they vanish
    // only when a snapshot that is not live comes with no nodes.
    if (snapshot.live) {
        Family nodes("kelvaro_nodes", "gauge", "Nodes in the network, the sink included.");
        nodes.add(site, number(qint64(snapshot.nodes.size())));
        nodes.writeTo(text);
    }

    const MonitorCounters &counters = snapshot.counters;
    struct Counter
    {
        const char *name;
        const char *help;
        // Unset leaves the family out; a set 0 is exposed as 0.
        std::optional<qint64> value;
    };
    const Counter monitorCounters[] = {
        {"kelvaro_packets_total", "Packets received from the dongle since the capture began.",
         counters.packets},
        {"kelvaro_damaged_frames_total",
         "Frame starts the serial reader dropped as damaged: a bad check byte, or a length no "
         "read can complete.",
         counters.damagedFrames},
        {"kelvaro_log_gap_packets_total", "Packets the packet log could not write.",
         counters.logGapPackets},
        {"kelvaro_mqtt_dropped_events_total",
         "Events the MQTT link dropped because its outbox was full; present while publishing.",
         counters.mqttDroppedEvents},
        {"kelvaro_store_write_errors_total",
         "Writes the history store could not make; present while a store is kept.",
         counters.storeWriteErrors},
    };
    for (const Counter &counter : monitorCounters) {
        Family family(counter.name, "counter", counter.help);
        if (counter.value)
            family.add(site, number(*counter.value));
        family.writeTo(text);
    }

    const qsizetype nodes = snapshot.nodes.size();
    // Info lines carry three labels more than the others, hence twice the room: ten nodes reserve
    // 2240 bytes here and 1120 in each family below.
    Family info("kelvaro_node_info", "gauge",
                "Always 1: the node's name as the user gave it, its type and its parent. Join on "
                "address, so a rename leaves the other series as they are.",
                2 * nodes);
    Family temperature("kelvaro_node_temperature_celsius", "gauge",
                       "The temperature of the node's last report; no sample when it carried "
                       "none.",
                       nodes);
    Family voltage("kelvaro_node_supply_voltage_volts", "gauge",
                   "The supply voltage of the node's last report; no sample when the stack "
                   "profile reports none.",
                   nodes);
    Family lastReport("kelvaro_node_last_report_timestamp_seconds", "gauge",
                      "Unix time of the node's last report.", nodes);
    Family depth("kelvaro_node_depth", "gauge", "Hops between the node and the sink (0).", nodes);
    Family lost("kelvaro_node_lost", "gauge",
                "1 while the node is kept though silent past the removal interval, else 0.", nodes);
    QByteArray labels;
    QByteArray infoLabels;
    for (const NodeSample &node : snapshot.nodes) {
        labels = site;
        labels.append(',');
        appendLabel(labels, "address", Protocol::addressText(node.address));
        // Both sets begin with the same site and address, which is what a join on address relies
        // on.
        infoLabels = labels;
        infoLabels.append(',');
        appendLabel(infoLabels, "name", node.name);
        infoLabels.append(',');
        appendLabel(infoLabels, "type", node.type);
        infoLabels.append(',');
        // A node without a parent gets parent="", so that all info lines have the same label
        // names.
        appendLabel(infoLabels, "parent",
                    node.parent ? Protocol::addressText(*node.parent) : QString());
        info.add(infoLabels, "1");
        // A missing reading adds no sample, since a 0 would pass for a measured value.
        if (node.celsius)
            temperature.add(labels, number(qint64(*node.celsius)));
        if (node.volts)
            voltage.add(labels, number(*node.volts));
        // Fixed notation with three decimals keeps the milliseconds: 1700000000.5 is written as
        // 1700000000.500.
        if (node.lastReport)
            lastReport.add(labels, QByteArray::number(*node.lastReport, 'f', 3));
        depth.add(labels, number(qint64(node.depth)));
        lost.add(labels, node.lost ? "1" : "0");
    }
    const Family *nodeFamilies[] = {&info, &temperature, &voltage, &lastReport, &depth, &lost};
    qsizetype size = text.size();
    for (const Family *family : nodeFamilies)
        size += family->size();
    // One allocation for all the node families. The sum is an upper bound: the fixed parts of a
    // gauge's two comment lines take 23 of the 32 bytes allowed, and empty families are counted
    // too.
    text.reserve(size);
    for (const Family *family : nodeFamilies)
        family->writeTo(text);
    return text;
}
