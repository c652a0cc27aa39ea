#pragma once

#include "network/modelclock.h"
#include "settings/storesettings.h"
#include "store/storerecorder.h"
#include "store/storewriter.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AlertMonitor;
class NetworkModel;

// The live captures' part of a network's history: while a capture of a known network runs,
// every report and what happens to the network go into that network's store, on the writer's
// thread. Played logs are never recorded: only start() opens a store, and stop() closes it.
// GUI thread.
class LiveHistory : public QObject
{
    Q_OBJECT
public:
    LiveHistory(const NetworkModel *model, const AlertMonitor *alerts, QObject *parent = nullptr);
    ~LiveHistory() override;

    // Whether captures are recorded, where and for how long; a capture running is recorded, or
    // not, from now on.
    void setSettings(const StoreSettings &settings);
    // Every capture is recorded into this file rather than its network's own; empty for the
    // settings' choice.
    void setStoreFile(const QString &path);
    // Stamps for the events no report dates, and the writer's seconds (its gaps, its retention).
    void setWallClock(const WallClock &clock);

    // A capture of the network identified so (its profile included), read under profile, runs
    // from now on; source names where it is read (the port).
    void start(const QString &identity, int profileCode, const QString &source);
    void stop();
    bool isRecording() const { return m_writer && m_writer->isOpen(); }
    // The packet log missed packets from from to to.
    void logGap(const QDateTime &from, const QDateTime &to, qint64 packetsNotWritten);

    // The store the last capture was recorded into, kept after it stops; empty before.
    const QString &path() const { return m_path; }
    // Transactions that failed and readings dropped for want of room, over the session's life.
    qint64 writeErrors() const;
    qint64 readingsLost() const;

signals:
    // A capture is recorded into path from now on.
    void opened(const QString &path);
    // The capture is not recorded; the reason names the store.
    void openFailed(const QString &reason);
    void writeFailed(const QString &reason);
    void writeResumed(qint64 readingsLost);

private:
    QString storePathFor(const QString &identity) const;
    void open();
    void closeWriter();

    StoreRecorder m_recorder;
    std::unique_ptr<StoreWriter> m_writer;
    StoreSettings m_settings;
    QString m_storeFile;
    WallClock m_wallClock;
    // The capture running, when there is one.
    QString m_identity;
    int m_profileCode = 0;
    QString m_source;
    QString m_path;
    // Counted by writers closed before.
    qint64 m_closedWriteErrors = 0;
    qint64 m_closedReadingsLost = 0;
};
