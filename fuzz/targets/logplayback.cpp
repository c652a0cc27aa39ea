/*
 * Takes one input through the log code in three passes: a split into lines made here, a LogReader
 * over the same bytes, and a dispatch of the packet lines into a new network model. The first pass
 * builds the list that the second compares its lines with. The second adds the stamps and timeline
 * places that the third plays with. The first property that fails ends the run with a text naming
 * it.
 */
#include "fuzztargets.h"

#include "tablecheck.h"

#include "dongle/logline.h"
#include "dongle/packetdispatcher.h"
#include "network/networkmodel.h"
#include "protocol/messages.h"

#include <QBuffer>

#include <cstring>
#include <limits>
#include <memory>

// Input: the bytes of a log file. Each line is parsed from an allocation of its own exact size,
// so that a read past its fields shows, and the line reader must see the same lines in the whole
// file; the packet lines are then played into a fresh table as the playback plays them.

namespace {
// One line as the split here sees it. It owns its bytes, since the allocation a line is parsed
// from is freed before the next one.
struct ParsedLine
{
    LogLineKind kind;
    QTime time;
    QByteArray timeText;
    QByteArray packet;
    // Placed by the whole file's reader.
    QDateTime stamp;
    qint64 timeline = 0;
};

QString lineProblem(const LogLine &line, QByteArrayView text)
{
    switch (line.kind) {
    case LogLineKind::Comment:
        return text.startsWith('#') ? QString() : QStringLiteral("a comment without '#'");
    case LogLineKind::Packet:
        // A packet is its LEN byte plus LEN + 2 more, so a first byte of 5 means 8 bytes in all.
        // The minimum is tested first, so that at(0) exists.
        if (line.packet.size() < 3
            || line.packet.size() != static_cast<unsigned char>(line.packet.at(0)) + 3)
            return QStringLiteral("packet of %1 bytes announcing LEN %2")
                .arg(line.packet.size())
                .arg(line.packet.isEmpty() ? -1 : static_cast<unsigned char>(line.packet.at(0)));
        if (!line.time.isValid())
            return QStringLiteral("a packet line without a time of day");
        // The length is tested before the character after the time field is read, as a line may
        // end with that field.
        if (!text.startsWith(line.timeText) || text.size() <= line.timeText.size()
            || text.at(line.timeText.size()) != ' ')
            return QStringLiteral("time field is not the line's first field");
        return {};
    case LogLineKind::Malformed:
        return {};
    }
    // Reached only with a value that none of the cases names, since the switch has no default.
    return QStringLiteral("kind out of range");
}

// The lines of data as the log format has them: LF ends a line, a CR before it is dropped, and
// a last line without LF counts; a line longer than the longest a reader takes is malformed.
QList<ParsedLine> parseEachLine(const uint8_t *data, size_t size, QString &fault)
{
    QList<ParsedLine> lines;
    const char *text = reinterpret_cast<const char *>(data);
    size_t begin = 0;
    LogLine line;
    while (begin < size) {
        const auto *lineFeed
            = static_cast<const char *>(std::memchr(text + begin, '\n', size - begin));
        // Without an LF, begin ends up past size and the loop stops. A closing LF adds no empty
        // line: for "a\nb\n" begin goes 0, 2, 4 and two lines result.
        const size_t end = lineFeed ? size_t(lineFeed - text) : size;
        size_t length = end - begin;
        if (length > 0 && text[begin + length - 1] == '\r')
            --length;
        // The length is measured after the CR is dropped. Such a line is listed unparsed, and the
        // whole file's reader must call it malformed as well.
        if (qsizetype(length) > LongestLogLine) {
            lines.append({LogLineKind::Malformed, {}, {}, {}, {}, 0});
            begin = end + 1;
            continue;
        }
        const std::unique_ptr<char[]> own(new char[length]);
        std::memcpy(own.get(), text + begin, length);
        const QByteArrayView view(own.get(), qsizetype(length));
        parseLogLine(view, line);
        fault = lineProblem(line, view);
        if (!fault.isEmpty())
            return lines;
        // The LogLine is reused from line to line, so its packet is taken only when this line is
        // one.
        lines.append({line.kind,
                      line.time,
                      line.timeText.toByteArray(),
                      line.kind == LogLineKind::Packet ? line.packet : QByteArray(),
                      {},
                      0});
        begin = end + 1;
    }
    return lines;
}
} // namespace

QString fuzzLogPlayback(const uint8_t *data, size_t size)
{
    QString fault;
    QList<ParsedLine> lines = parseEachLine(data, size, fault);
    // On a fault the list stops short of the file's end, so it must not be compared with the
    // reader's lines.
    if (!fault.isEmpty())
        return fault;

    QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer device(&file);
    device.open(QIODevice::ReadOnly);
    // With a fixed date the stamps depend on the input alone, so an input gives the same result on
    // another day.
    LogReader reader(&device, QDate(2026, 12, 16));
    LogLine line;
    int malformed = 0;
    // The lowest value lets the first packet stand at any place on the timeline.
    qint64 lastPlace = std::numeric_limits<qint64>::min();
    for (int i = 0; reader.next(line); ++i) {
        if (i >= lines.size())
            return QStringLiteral("the reader gives more lines than the file has");
        ParsedLine &expected = lines[i];
        // The time is compared for every kind of line, the packet and the time's text only for
        // packet lines.
        if (line.kind != expected.kind || line.time != expected.time
            || (line.kind == LogLineKind::Packet
                && (line.packet != expected.packet || line.timeText != expected.timeText)))
            return QStringLiteral("line %1 reads differently in the whole file").arg(i + 1);
        if (line.kind == LogLineKind::Malformed)
            ++malformed;
        if (line.kind != LogLineKind::Packet)
            continue;
        // Equal places are allowed, as packets may share a logged time.
        if (line.timeline < lastPlace)
            return QStringLiteral("line %1 goes back on the timeline").arg(i + 1);
        if (line.stamp().isValid() && line.stamp().time() != line.time)
            return QStringLiteral("line %1 is placed at another time of day").arg(i + 1);
        lastPlace = line.timeline;
        expected.stamp = line.stamp();
        expected.timeline = line.timeline;
    }
    if (reader.malformedLines() != malformed)
        return QStringLiteral("%1 malformed lines counted, %2 seen")
            .arg(reader.malformedLines())
            .arg(malformed);

    NetworkModel model;
    // Set up while the model is still empty, before the first packet is dispatched, because
    // modelProblem() later checks the two together.
    TableCheck::EventMirror mirror(model);
    PacketDispatcher dispatcher(&model);
    dispatcher.beginPlayback();
    LogPacing pacing;
    for (const ParsedLine &played : lines) {
        if (played.kind != LogLineKind::Packet)
            continue;
        const int wait = pacing.secondsBefore(played.time);
        // A wait has to lie within 0 to 86399 s, so a line at 23:59:50 followed by one at 00:00:10
        // must not give a negative one.
        if (wait < 0 || wait >= 24 * 60 * 60)
            return QStringLiteral("a wait of %1 s").arg(wait);
        dispatcher.dispatch(played.packet, played.stamp, played.timeline);
        // The model is checked after data indications only; what another kind of packet did to it
        // is looked at with the next of them.
        if (Protocol::packetKind(played.packet) != Protocol::PacketKind::DataIndication)
            continue;
        fault = TableCheck::modelProblem(model, mirror);
        if (!fault.isEmpty())
            return fault;
    }
    return {};
}
