/*
 * Records the running capture into its network's store by tying one recorder, which lives as long
 * as this object, to a writer made anew for each store. start() notes the network and open()
 * builds the writer, checks the store and attaches the recorder. stop(), a changed place or
 * another network ends that through closeWriter(), which detaches the recorder before the writer
 * goes. The identity outlives a refused or disabled store, so recording can still begin later in
 * the same capture.
 */
#include "livehistory.h"

#include "alerts/alertmonitor.h"
#include "network/networkmodel.h"
#include "store/readingstore.h"

LiveHistory::LiveHistory(const NetworkModel *model, const AlertMonitor *alerts, QObject *parent)
    : QObject(parent)
    , m_recorder(model)
{
    m_recorder.followAlerts(alerts);
}

LiveHistory::~LiveHistory()
{
    // The recorder must not hand the writer anything while it goes.
    m_recorder.setWriter(nullptr);
}

void LiveHistory::setSettings(const StoreSettings &settings)
{
    const bool placeChanged
        = settings.enabled != m_settings.enabled || settings.folder != m_settings.folder;
    m_settings = settings;
    if (m_writer)
        m_writer->setRetentionDays(m_settings.retentionDays);
    // A new retention alone reaches the running writer above; only a new place needs another
    // store. open() reads m_settings, so they are replaced first.
    if (placeChanged && !m_identity.isEmpty())
        open();
}

void LiveHistory::setStoreFile(const QString &path)
{
    // Takes effect at the next open(); a store already open stays in use.
    m_storeFile = path;
}

void LiveHistory::setWallClock(const WallClock &clock)
{
    m_wallClock = clock;
    m_recorder.setWallClock(clock);
}

QString LiveHistory::storePathFor(const QString &identity) const
{
    // A set file wins even when the settings disable recording.
    if (!m_storeFile.isEmpty())
        return m_storeFile;
    return m_settings.enabled ? ReadingStore::pathFor(identity, m_settings.folder) : QString();
}

void LiveHistory::start(const QString &identity, int profileCode, const QString &source)
{
    if (identity.isEmpty())
        return;
    // Each live ping response calls start(), so a repeat must not reopen the store. After a
    // refusal nothing is recording, and the next response tries again.
    if (isRecording() && identity == m_identity && profileCode == m_profileCode)
        return;
    m_identity = identity;
    m_profileCode = profileCode;
    m_source = source;
    open();
}

void LiveHistory::stop()
{
    // The stop must be told while the recorder still has its writer.
    if (isRecording())
        m_recorder.captureStopped(m_source);
    closeWriter();
    m_identity.clear();
}

void LiveHistory::open()
{
    if (isRecording())
        m_recorder.captureStopped(m_source);
    closeWriter();
    const QString path = storePathFor(m_identity);
    if (path.isEmpty())
        return;
    StoreWriter::Options options;
    // The writer keeps its own copy, so a later setWallClock() reaches it only at the next open().
    const WallClock clock = m_wallClock;
    options.clock = [clock] { return wallClockNow(clock).toSecsSinceEpoch(); };
    m_writer = std::make_unique<StoreWriter>(options);
    connect(m_writer.get(), &StoreWriter::writeFailed, this, &LiveHistory::writeFailed);
    connect(m_writer.get(), &StoreWriter::writeResumed, this, &LiveHistory::writeResumed);
    const StoreOpenResult result = m_writer->open(path, StoreInfo {m_identity, m_profileCode});
    QString refusal = result ? QString() : result.reason;
    // A store keeps one profile's bytes: another's reports would read as garbage in it.
    if (result && m_writer->info().profileCode != m_profileCode)
        refusal = QStringLiteral("%1 keeps reports of profile %2, not of the dongle's profile %3")
                      .arg(path, QString::number(m_writer->info().profileCode),
                           QString::number(m_profileCode));
    if (!refusal.isEmpty()) {
        closeWriter();
        emit openFailed(refusal);
        return;
    }
    m_writer->setRetentionDays(m_settings.retentionDays);
    m_path = path;
    m_recorder.setWriter(m_writer.get());
    m_recorder.captureStarted(m_source);
    emit opened(m_path);
}

void LiveHistory::closeWriter()
{
    m_recorder.setWriter(nullptr);
    if (!m_writer)
        return;
    m_writer->close();
    // Added before the writer is destroyed: 2 errors from closed writers and 3 from this one make
    // 5, and writeErrors() reports the same total before and after.
    m_closedWriteErrors += m_writer->writeErrors();
    m_closedReadingsLost += m_writer->readingsLost();
    m_writer.reset();
}

void LiveHistory::logGap(const QDateTime &from, const QDateTime &to, qint64 packetsNotWritten)
{
    m_recorder.logGap(from, to, packetsNotWritten);
}

qint64 LiveHistory::writeErrors() const
{
    return m_closedWriteErrors + (m_writer ? m_writer->writeErrors() : 0);
}

qint64 LiveHistory::readingsLost() const
{
    return m_closedReadingsLost + (m_writer ? m_writer->readingsLost() : 0);
}
