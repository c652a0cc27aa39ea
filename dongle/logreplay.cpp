#include "logreplay.h"

#include "logline.h"

#include <QIODevice>

LogReplay::LogReplay()
{
    // The look-ahead below sets the profile, or the caller assumes one.
    m_dispatcher.beginPlayback();
}

LogProfileScan LogReplay::lookAhead(const QList<QIODevice *> &logs)
{
    LogProfileScan scan;
    for (QIODevice *log : logs) {
        const qint64 start = log->pos();
        scan.takeAll(log);
        log->seek(start);
        if (scan.responseFound())
            break;
    }
    scan.prepare(m_model, NetworkModel::Feed::Playback);
    return scan;
}

void LogReplay::replay(QIODevice *log)
{
    LogReader reader(log);
    LogLine line;
    while (!m_stopped && reader.next(line)) {
        if (line.kind != LogLineKind::Packet)
            continue;
        const QDateTime stamp = line.stamp();
        if (m_until.isValid() && stamp.isValid()) {
            if (!m_stopMoment.isValid()) {
                m_stopMoment
                    = QDateTime(stamp.date(), m_until, Qt::OffsetFromUTC, stamp.offsetFromUtc());
                if (m_until < stamp.time())
                    m_stopMoment = m_stopMoment.addDays(1);
            }
            if (stamp > m_stopMoment) {
                m_stopped = true;
                break;
            }
        }
        ++m_packetLines;
        m_dispatcher.dispatch(line.packet, stamp, line.awake);
    }
    m_skippedLines = reader.malformedLines();
}
