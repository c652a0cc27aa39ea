#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// Where outside bytes enter the monitor, as plain functions over one input: the libFuzzer
// entry points and the corpus replay of the ordinary test run call the same code. Each returns
// an empty string when every checked property held, else what went wrong. Any one thread.

// Byte stream from the dongle, cut into reads of the sizes the input's head gives.
QString fuzzFrameExtraction(const uint8_t *data, size_t size);

// A log file read back line by line and played into a fresh node table.
QString fuzzLogPlayback(const uint8_t *data, size_t size);

// Ping responses, data indications and silence sweeps applied to a fresh node table.
QString fuzzNodeTable(const uint8_t *data, size_t size);

// Messages another monitor publishes, read into a directory of sites.
QString fuzzSitePayloads(const uint8_t *data, size_t size);

// Back-fill requests a site takes and replies a watcher takes, read and written again.
QString fuzzBackfill(const uint8_t *data, size_t size);
