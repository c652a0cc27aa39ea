#pragma once

#include "dongle/packetdispatch.h"
#include "network/nodedb.h"
#include "network/nodesync.h"

#include <QByteArray>
#include <QList>

class QIODevice;

// Plays packet logs into the node table as fast as they can be read: the playback's packet
// handling with each report stamped with its logged time, and the window's synchronisation
// after every report, without items and without a removal sweep. The table's thread.
class LogReplay
{
public:
    // Starts from a table that holds only the sink, as the view enters it.
    LogReplay();

    // Before the first packet: reads the logs ahead, in order, for their first ping response
    // (each log read is rewound) and sets its profile when reports come before it.
    LogProfileScan lookAhead(const QList<QIODevice *> &logs);
    // Reads logs that hold no ping response under this profile.
    void assumeProfile(quint16 code) { m_nodeDb.setProfile(code); }

    void replay(QIODevice *log);

    qint64 packetLines() const { return m_packetLines; }
    // Lines of the last replayed log that were too short for their LEN.
    int skippedLines() const { return m_skippedLines; }

private:
    NodeDb m_nodeDb;
    TableOnlyItems m_items;
    qint64 m_packetLines = 0;
    int m_skippedLines = 0;
};

// Empties the node table and enters the sink as the view does, so that reports find their parents.
void enterSinkRecord();

// Sink, Router, Placeholder, Source, or None for a record not yet classified.
QByteArray nodeTypeName(int nodeType);

// The node table as CSV: a header line, then one line per record in table order.
QByteArray nodeTableCsv();
