#pragma once

#include "portopenresult.h"

#include <QString>

#include <atomic>
#include <termios.h>

// The serial line under the reader: a termios port driven as a raw 8-N-1 line with the dongle's
// read and write timeouts. Opened and closed by one thread at a time; read() runs in the reader
// thread while write() may come from the GUI thread.
class SerialLine
{
public:
    static constexpr int ReadIntervalTimeoutMs = 100;
    static constexpr int ReadTotalTimeoutMs = 200;
    static constexpr int WriteTotalTimeoutMs = 200;

    SerialLine() = default;
    ~SerialLine();
    SerialLine(const SerialLine &) = delete;
    SerialLine &operator=(const SerialLine &) = delete;

    // The speeds a line can be set to (the standard ones from 1200 to 4000000 baud).
    static bool supportsBaudRate(int baudRate);

    // A name starting with "/" is a path, any other name is looked up under /dev. The line is
    // held exclusively: a second opener, in this process or another, is told it is busy.
    PortOpenResult open(const QString &portName, int baudRate);
    // False when no port was held.
    bool close();
    bool isOpen() const { return portHandle.load() >= 0; }
    // Discards what is pending in both directions.
    bool purge();

    // Returns once maxBytes have arrived, ReadIntervalTimeoutMs after the last byte, or
    // ReadTotalTimeoutMs after the call. A line whose device has gone (hang-up, EIO, the device
    // removed) gives -1, and only after waiting out the total timeout, so a caller that keeps
    // reading does not spin.
    int read(char *dest, int maxBytes);
    // Returns the count written within WriteTotalTimeoutMs.
    int write(const char *data, int length);

private:
    std::atomic<int> portHandle {-1};
    termios portSettings {};
};
