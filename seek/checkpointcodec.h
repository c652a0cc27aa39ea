#pragma once

#include "inspect/nodehistory.h"
#include "network/networkmodel.h"
#include "seek/networkledger.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// One checkpoint of a seek index as bytes, so that a month of them waits on disk rather than in
// memory: the network model, the nodes' counts and the ledger. Reading takes bytes from outside
// the program (a file anyone could have changed) and returns nothing for what does not read
// back whole. Any thread.
struct StoredCheckpoint
{
    NetworkModel::Checkpoint model;
    NodeHistory::Checkpoint history;
    NetworkLedger::Entries ledger;
    qint64 ledgerStampMs = -1;

    [[nodiscard]] static QByteArray encode(const NetworkModel::Checkpoint &model,
                                           const NodeHistory::Checkpoint &history,
                                           const NetworkLedger::Entries &ledger,
                                           qint64 ledgerStampMs);
    [[nodiscard]] static std::optional<StoredCheckpoint> decode(QByteArrayView bytes);
};
