/*
 * Packs one node's readings of one hour into bytes and unpacks them again, and does the key
 * arithmetic that places such a block. encode() and decode() walk the readings with the same
 * running state, so a value is written only when it differs from the one before. merge() joins new
 * readings to unpacked ones by second and order, which gives encode() the strict order it needs.
 * The functions share no state beyond their arguments.
 */
#include "readingblock.h"

#include <algorithm>

namespace {
enum Flag : quint8 {
    TemperatureFollows = 0x01,
    VoltageFollows = 0x02,
    ParentFollows = 0x04,
    NoSensorData = 0x08,
    OrderFollows = 0x10,
    KnownFlags = 0x1F,
};

// Seven bits go into a byte, the lowest first, and the top bit marks that more follow: 300 becomes
// 0xAC 0x02.
void putNumber(QByteArray &out, quint64 value)
{
    while (value >= 0x80) {
        out.append(char(quint8(value) | 0x80));
        value >>= 7;
    }
    out.append(char(value));
}

// False when the bytes run out before one without the top bit, or when ten bytes pass without one.
// The position has moved on even then.
bool takeNumber(const quint8 *&at, const quint8 *end, quint64 &value)
{
    value = 0;
    for (int shift = 0; shift < 64 && at < end; shift += 7) {
        const quint8 byte = *at++;
        value |= quint64(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

// Rounds down where C++ division rounds towards zero: -1 by 3600 gives -1, not 0, so a second
// before the epoch falls in the hour that holds it.
qint64 floorDivide(qint64 value, qint64 by)
{
    return value >= 0 ? value / by : -((-value + by - 1) / by);
}
} // namespace

namespace ReadingBlock {

qint64 hourOf(qint64 second)
{
    return floorDivide(second, Seconds);
}

// Node 258 at second 7300 is in hour 2, so its key is 2 * 65536 + 258 = 131330; startOf() turns
// that back into 7200.
qint64 keyOf(quint16 address, qint64 second)
{
    return firstKeyOfHour(hourOf(second)) + address;
}

qint64 firstKeyOfHour(qint64 hour)
{
    return hour * 65536;
}

quint16 addressOf(qint64 key)
{
    return quint16(key & 0xFFFF);
}

qint64 startOf(qint64 key)
{
    return floorDivide(key, 65536) * Seconds;
}

bool earlier(const StoredReading &a, const StoredReading &b)
{
    return a.second < b.second || (a.second == b.second && a.order < b.order);
}

QByteArray encode(qint64 key, const StoredReading *begin, const StoredReading *end)
{
    QByteArray out;
    out.reserve(int(end - begin) * 3 + 8);
    // The state before the first reading. decode() begins from a default StoredReading, so both
    // must start with the same values or the first reading comes back wrong.
    qint64 second = startOf(key);
    quint8 temperature = Protocol::NoReading;
    quint8 voltage = Protocol::NoReading;
    quint16 parent = 0;
    for (const StoredReading *r = begin; r != end; ++r) {
        quint8 flags = 0;
        if (r->temperature != temperature)
            flags |= TemperatureFollows;
        if (r->voltage != voltage)
            flags |= VoltageFollows;
        if (r->parent != parent)
            flags |= ParentFollows;
        if (!r->hasSensorData)
            flags |= NoSensorData;
        if (r->order != 0)
            flags |= OrderFollows;
        out.append(char(flags));
        // Needs readings in order: a step backwards would wrap to a huge number, which decode()
        // refuses.
        putNumber(out, quint64(r->second - second));
        if (flags & OrderFollows)
            putNumber(out, r->order);
        if (flags & TemperatureFollows)
            out.append(char(r->temperature));
        if (flags & VoltageFollows)
            out.append(char(r->voltage));
        if (flags & ParentFollows) {
            out.append(char(r->parent & 0xFF));
            out.append(char(r->parent >> 8));
        }
        second = r->second;
        temperature = r->temperature;
        voltage = r->voltage;
        parent = r->parent;
    }
    return out;
}

bool decode(qint64 key, QByteArrayView data, std::vector<StoredReading> &out)
{
    const auto *at = reinterpret_cast<const quint8 *>(data.data());
    const quint8 *end = at + data.size();
    const qint64 start = startOf(key);
    const size_t before = out.size();
    StoredReading r;
    r.second = start;
    r.address = addressOf(key);
    bool first = true;
    while (at < end) {
        const quint8 flags = *at++;
        quint64 step = 0;
        quint64 order = 0;
        // The numbers are taken in the order encode() wrote them. Without OrderFollows the order
        // is 0, not the previous reading's.
        const bool fits = (flags & ~KnownFlags) == 0 && takeNumber(at, end, step)
            && step < quint64(Seconds) && (!(flags & OrderFollows) || takeNumber(at, end, order))
            && order <= 0xFFFF;
        const int bytes = ((flags & TemperatureFollows) ? 1 : 0)
            + ((flags & VoltageFollows) ? 1 : 0) + ((flags & ParentFollows) ? 2 : 0);
        const qint64 second = r.second + qint64(step);
        // Readings stand in order, each (second, order) once, all within the block's hour.
        if (!fits || end - at < bytes || second >= start + Seconds
            || (!first && step == 0 && order <= r.order)) {
            // Readings already taken from this block go too, so the caller gets the whole block or
            // nothing of it.
            out.resize(before);
            return false;
        }
        r.second = second;
        r.order = quint16(order);
        r.hasSensorData = !(flags & NoSensorData);
        if (flags & TemperatureFollows)
            r.temperature = *at++;
        if (flags & VoltageFollows)
            r.voltage = *at++;
        if (flags & ParentFollows) {
            r.parent = quint16(at[0] | at[1] << 8);
            at += 2;
        }
        // r lives on into the next turn, so a value whose flag is not set repeats the previous
        // reading's.
        out.push_back(r);
        first = false;
    }
    return true;
}

// Walks both lists once. Held seconds 10 and 20 merged with 15, 20, 20 and 30, all of order 0,
// give 10, 15, 20, 30 and return 2.
qsizetype merge(std::vector<StoredReading> &held, const StoredReading *begin,
                const StoredReading *end)
{
    std::vector<StoredReading> merged;
    merged.reserve(held.size() + size_t(end - begin));
    auto kept = held.cbegin();
    qsizetype added = 0;
    for (const StoredReading *r = begin; r != end; ++r) {
        while (kept != held.cend() && earlier(*kept, *r))
            merged.push_back(*kept++);
        const bool heldAlready = kept != held.cend() && !earlier(*r, *kept);
        // Catches two equal readings among the new ones, the first of which has just gone into
        // merged.
        const bool repeated = !merged.empty() && !earlier(merged.back(), *r);
        if (heldAlready || repeated)
            continue;
        merged.push_back(*r);
        ++added;
    }
    merged.insert(merged.end(), kept, held.cend());
    if (added > 0)
        held.swap(merged);
    return added;
}

} // namespace ReadingBlock
