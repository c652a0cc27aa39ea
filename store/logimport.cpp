#include "logimport.h"

#include "dongle/logreplay.h"

#include <QIODevice>
#include <QRegularExpression>

namespace {
// The start line comes first in a log the monitor wrote; a few more lines allow for a note.
constexpr int LinesLookedAt = 16;

StoreWriter::Options importing()
{
    StoreWriter::Options options;
    options.waitForRoom = true;
    options.applyRetention = false;
    return options;
}
} // namespace

QString logNetworkIdentity(QIODevice *log)
{
    const qint64 start = log->pos();
    QString identity;
    LogReader reader(log);
    LogLine line;
    bool afterStart = false;
    for (int i = 0; i < LinesLookedAt && reader.next(line); ++i) {
        if (afterStart) {
            identity = networkOfComment(line.text);
            break;
        }
        afterStart = line.kind == LogLineKind::Comment && line.mark.kind == LogMark::Kind::Started;
    }
    log->seek(start);
    return identity;
}

QString identityWithProfile(const QString &identity, int profileCode)
{
    static const QRegularExpression withProfile(QStringLiteral(" profile \\d+$"));
    return withProfile.match(identity).hasMatch()
        ? identity
        : identity + QStringLiteral(" profile ") + QString::number(profileCode);
}

LogImport::LogImport(LogReplay &replay)
    : m_writer(importing())
    , m_recorder(&replay.model())
{
    m_recorder.setRecordsJoins(false);
    // Nothing else an import records is dated by the wall clock: no sweep runs on a replay.
    m_recorder.setWallClock([this] { return m_markAt; });
    replay.followCaptureMarks([this](bool started, const QDateTime &at) {
        m_markAt = at;
        const QString source = QStringLiteral("log");
        started ? m_recorder.captureStarted(source) : m_recorder.captureStopped(source);
    });
}

StoreOpenResult LogImport::open(const QString &path, const StoreInfo &info)
{
    const StoreOpenResult opened = m_writer.open(path, info);
    m_recorder.setWriter(opened ? &m_writer : nullptr);
    return opened;
}

bool LogImport::finish()
{
    return m_writer.flush() && m_writer.readingsLost() == 0;
}
