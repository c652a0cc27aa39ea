#include "metricstext.h"

#include "protocol/address.h"

#include <QLocale>

#include <optional>

namespace {
// One family's samples, written out with its HELP and TYPE lines only when it has any.
class Family
{
public:
    Family(const char *name, const char *type, const char *help)
        : m_name(name)
        , m_type(type)
        , m_help(help)
    {
    }

    void add(const QByteArray &labels, const QByteArray &value)
    {
        m_samples += m_name + '{' + labels + "} " + value + '\n';
    }

    void writeTo(QByteArray &text) const
    {
        if (m_samples.isEmpty())
            return;
        text += "# HELP " + m_name + ' ' + m_help + '\n';
        text += "# TYPE " + m_name + ' ' + m_type + '\n';
        text += m_samples;
    }

private:
    QByteArray m_name;
    QByteArray m_type;
    QByteArray m_help;
    QByteArray m_samples;
};

QByteArray label(const char *name, const QString &value)
{
    return name + QByteArray("=\"") + escapedLabelValue(value) + '"';
}

QByteArray number(double value)
{
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}
} // namespace

QByteArray escapedLabelValue(const QString &value)
{
    QByteArray escaped;
    const QByteArray utf8 = value.toUtf8();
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
    const QByteArray site = label("site", snapshot.site);
    QByteArray text;

    Family live("kelvaro_capture_live", "gauge",
                "1 while a live capture runs, else 0. The node series and kelvaro_nodes are "
                "exposed only while it is 1: they vanish when the capture ends or a log is "
                "played back.");
    live.add(site, snapshot.live ? "1" : "0");
    live.writeTo(text);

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

    Family info("kelvaro_node_info", "gauge",
                "Always 1: the node's name as the user gave it, its type and its parent. Join on "
                "address, so a rename leaves the other series as they are.");
    Family temperature("kelvaro_node_temperature_celsius", "gauge",
                       "The temperature of the node's last report; no sample when it carried "
                       "none.");
    Family voltage("kelvaro_node_supply_voltage_volts", "gauge",
                   "The supply voltage of the node's last report; no sample when the stack "
                   "profile reports none.");
    Family lastReport("kelvaro_node_last_report_timestamp_seconds", "gauge",
                      "Unix time of the node's last report.");
    Family depth("kelvaro_node_depth", "gauge", "Hops between the node and the sink (0).");
    Family lost("kelvaro_node_lost", "gauge",
                "1 while the node is kept though silent past the removal interval, else 0.");
    for (const NodeSample &node : snapshot.nodes) {
        const QByteArray labels
            = site + ',' + label("address", Protocol::addressText(node.address));
        info.add(
            labels + ',' + label("name", node.name) + ',' + label("type", node.type) + ','
                + label("parent", node.parent ? Protocol::addressText(*node.parent) : QString()),
            "1");
        if (node.celsius)
            temperature.add(labels, number(qint64(*node.celsius)));
        if (node.volts)
            voltage.add(labels, number(*node.volts));
        if (node.lastReport)
            lastReport.add(labels, QByteArray::number(*node.lastReport, 'f', 3));
        depth.add(labels, number(qint64(node.depth)));
        lost.add(labels, node.lost ? "1" : "0");
    }
    for (const Family *family : {&info, &temperature, &voltage, &lastReport, &depth, &lost})
        family->writeTo(text);
    return text;
}
