#pragma once

#include "network/networkmodel.h"

#include <functional>

class QIODevice;
struct LogLine;

// What a log says about its stack profile before its first packet is handled: a log cut from
// the middle of a capture starts with reports, which only its first ping response can place.
// A replay of several logs feeds them in order. Any thread; prepare() on the table's thread.
class LogProfileScan
{
public:
    // Takes the next line of the log; lines after the first ping response change nothing.
    void take(const LogLine &line);
    // Reads device from where it stands up to its first ping response, or to its end, as long as
    // keepReading allows.
    void takeAll(QIODevice *device, const std::function<bool()> &keepReading = {});

    bool responseFound() const { return m_responseFound; }
    quint16 profileCode() const { return m_code; }

    // When reports come before the first ping response, sets that response's profile for the
    // feed now. False when the log holds no ping response: the caller chooses the profile.
    bool prepare(NetworkModel &model, NetworkModel::Feed feed) const;

private:
    bool m_responseFound = false;
    bool m_reportsFirst = false;
    quint16 m_code = 0;
};
