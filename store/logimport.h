#pragma once

#include "storerecorder.h"
#include "storewriter.h"

class LogReplay;
class QIODevice;

// The network identity a packet log names in the "# Network: IDENTITY" comment right after its
// first start line; empty when it names none. The device is left where it stood.
[[nodiscard]] QString logNetworkIdentity(QIODevice *log);

// The identity a store is kept under: as given when it ends in " profile CODE", else with the
// profile its reports are read under added, as the window's notes name a network.
[[nodiscard]] QString identityWithProfile(const QString &identity, int profileCode);

// Fills a store from the logs a LogReplay plays: every report becomes a reading keyed as a live
// capture keys it, and the parent changes between them events; what the store holds already is
// kept once, so importing a log twice adds nothing. The writer waits for room rather than drop
// a reading and leaves the retention to the capture. The logs' start and stop lines become the
// store's capture starts and stops, so that the time the capture did not run reads as such. The
// replay's thread; the writing runs on the writer's.
class LogImport
{
public:
    explicit LogImport(LogReplay &replay);

    [[nodiscard]] StoreOpenResult open(const QString &path, const StoreInfo &info);
    // Once the logs are played: waits until everything is written; false when it could not be.
    [[nodiscard]] bool finish();
    const StoreWriter &writer() const { return m_writer; }

private:
    StoreWriter m_writer;
    StoreRecorder m_recorder;
    // The time of the start or stop line being recorded.
    QDateTime m_markAt;
};
