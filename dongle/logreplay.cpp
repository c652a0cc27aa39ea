/*
 * Reads logs line by line and hands each packet line to the dispatcher, which applies it to the
 * model. The constructor starts the playback without a look-ahead result, so the profile has to
 * come from lookAhead() or assumeProfile() before replay(). A stop keeps the reader and the line
 * it fell on, and replaying the same device then goes on from there.
 */
#include "logreplay.h"

#include <QIODevice>

LogReplay::LogReplay()
{
    // The look-ahead below sets the profile, or the caller assumes one.
    m_dispatcher.beginPlayback();
}

LogReplay::~LogReplay() = default;

LogProfileScan LogReplay::lookAhead(const QList<QIODevice *> &logs)
{
    LogProfileScan scan;
    for (QIODevice *log : logs) {
        const qint64 start = log->pos();
        scan.takeAll(log);
        // The scan moved the device; without going back, replay() would miss the packets it
        // passed.
        log->seek(start);
        if (scan.responseFound())
            break;
    }
    scan.prepare(m_model, NetworkModel::Feed::Playback);
    return scan;
}

QDateTime LogReplay::firstMomentOf(const QTime &time, const QDateTime &first)
{
    const QDateTime moment(first.date(), time, Qt::OffsetFromUTC, first.offsetFromUtc());
    // With first at 23:50, 00:10 falls on the next day, while 23:55 stays on the same one.
    return time < first.time() ? moment.addDays(1) : moment;
}

void LogReplay::stopAt(const QTime &time)
{
    m_until = time;
    m_stopMoment = m_until.isValid() && m_firstStamp.isValid()
        ? firstMomentOf(m_until, m_firstStamp)
        : QDateTime();
    m_stopped = false;
}

void LogReplay::stopAtMoment(const QDateTime &moment)
{
    m_until = QTime();
    m_stopMoment = moment;
    m_stopped = false;
}

void LogReplay::replay(QIODevice *log)
{
    // Later logs are passed over too, until stopAt() or stopAtMoment() clears the flag.
    if (m_stopped) {
        m_skippedLines = 0;
        return;
    }
    const bool resuming = m_reader && m_readerLog == log;
    if (!resuming) {
        m_reader = std::make_unique<LogReader>(log);
        m_readerLog = log;
    }
    LogLine &line = m_heldLine;
    // The held line was read but not dispatched, so it goes through the stop test again before the
    // next one is read.
    bool held = resuming;
    while (held || m_reader->next(line)) {
        held = false;
        if (line.kind == LogLineKind::Comment && m_captureMark) {
            if (line.mark.kind == LogMark::Kind::Started
                || line.mark.kind == LogMark::Kind::Stopped)
                m_captureMark(line.mark.kind == LogMark::Kind::Started, line.mark.at);
        }
        if (line.kind != LogLineKind::Packet)
            continue;
        const QDateTime stamp = line.stamp();
        if (stamp.isValid() && !m_firstStamp.isValid()) {
            m_firstStamp = stamp;
            if (m_until.isValid())
                m_stopMoment = firstMomentOf(m_until, m_firstStamp);
        }
        // A packet stamped exactly at the stop is still played, and one without a valid stamp
        // cannot cause a stop.
        if (m_stopMoment.isValid() && stamp.isValid() && stamp > m_stopMoment) {
            m_stopped = true;
            break;
        }
        ++m_packetLines;
        m_dispatcher.dispatch(line.packet, stamp, line.awake);
    }
    m_skippedLines = m_reader->malformedLines();
    if (!m_stopped) {
        m_reader.reset();
        m_readerLog = nullptr;
    }
}
