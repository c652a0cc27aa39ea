#pragma once

#include <QString>

class QSettings;

// How captures run: the silence that removes a node, whether silent nodes are kept as lost,
// the dongle's line speed and daily log files.
struct CaptureSettings
{
    // What the Settings dialog lets the user choose, and so what is read from the store.
    static constexpr int MinNodeTimeoutSeconds = 1;
    static constexpr int MaxNodeTimeoutSeconds = 180;
    // The fastest line speed there is a name for; the port says whether it has it.
    static constexpr int MaxBaudRate = 4000000;

    // A node silent this long is swept out (or turns lost); 0 sweeps nothing.
    int nodeTimeoutSeconds = 20;
    bool keepSilentNodes = false;
    // 0: the rate the dongle last answered at, else the automatic choice.
    int baudRate = 0;
    bool rotateDaily = false;

    qint64 nodeTimeoutMs() const { return qint64(nodeTimeoutSeconds) * 1000; }

    static CaptureSettings load();
    // From another program's store: the companion reads the window's.
    static CaptureSettings load(const QSettings &store);
    void save() const;
    bool operator==(const CaptureSettings &other) const
    {
        return nodeTimeoutSeconds == other.nodeTimeoutSeconds
            && keepSilentNodes == other.keepSilentNodes && baudRate == other.baudRate
            && rotateDaily == other.rotateDaily;
    }
    bool operator!=(const CaptureSettings &other) const { return !(*this == other); }
};

// What the program remembers of the dongles it captured from: the last one that answered, and
// the line speed each answered at, by identity. Read and written when used.
namespace DongleMemory {
// The identity of the dongle that answered last; empty before any did.
QString knownDongle();
// The line speed the dongle with this identity last answered at; 0 when none is known.
int baudRateOf(const QString &identity);
// The dongle answered at this speed: it becomes the known dongle.
void remember(const QString &identity, int baudRate);
} // namespace DongleMemory

// The packet log the window takes up again at its next start, appending to it.
namespace RememberedLog {
// Empty when none is remembered.
QString file();
void set(const QString &fileName);
void forget();
} // namespace RememberedLog
