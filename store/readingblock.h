#pragma once

#include "storedreading.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

// How the store packs readings: one block a node and hour, the hour's readings in order of second
// and order, each written as the change from the reading before it. A block's key is its hour
// since the epoch times 65536 plus the node's address, so an hour's blocks lie side by side and
// new hours go at the end. A reading takes a flags byte and its seconds since the reading before
// as a variable-length number (one byte for up to 127 s), then only what changed: the order
// within its second when it is not 0, the temperature and voltage bytes, the parent's two bytes
// (low byte first). The first reading is measured from the hour's start, against a temperature
// and voltage of 0xFF and a parent of 0. Any thread.
namespace ReadingBlock {

constexpr qint64 Seconds = 3600;

[[nodiscard]] qint64 hourOf(qint64 second);
[[nodiscard]] qint64 keyOf(quint16 address, qint64 second);
[[nodiscard]] qint64 firstKeyOfHour(qint64 hour);
[[nodiscard]] quint16 addressOf(qint64 key);
// The first second the block of key holds.
[[nodiscard]] qint64 startOf(qint64 key);

// Readings ordered by second, then order; address does not count.
[[nodiscard]] bool earlier(const StoredReading &a, const StoredReading &b);

// The block of readings [begin, end), which share key's node and hour and stand in order without
// two of the same second and order.
[[nodiscard]] QByteArray encode(qint64 key, const StoredReading *begin, const StoredReading *end);
// Appends the readings of a block to out; false, with out as it was, for bytes that encode()
// cannot have written for key.
[[nodiscard]] bool decode(qint64 key, QByteArrayView data, std::vector<StoredReading> &out);

// Adds to held (in order, without repeats) the readings of [begin, end) (in order) whose second
// and order it does not hold yet; what held has stays as it is. Returns how many were added.
qsizetype merge(std::vector<StoredReading> &held, const StoredReading *begin,
                const StoredReading *end);

} // namespace ReadingBlock
