#pragma once

#include <cstdio>

// Cuts raw serial bytes read from fd into packets with the reader's frame extraction, in reads
// of at most the reader's size, and writes each packet as the byte fields of a log line.
// Returns false when reading fails.
bool decodeStream(int fd, std::FILE *out);
