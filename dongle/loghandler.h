#pragma once

#include "network/modelclock.h"

#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <functional>

// Whether a stretch of logging could start, and why not: a log that cannot be written must not
// pass for one that is being written.
struct [[nodiscard]] LogOpenResult
{
    bool opened = false;
    // The system's words for the failure, or what the path is when it is no regular file; empty
    // when opened.
    QString reason;

    explicit operator bool() const { return opened; }
};

// Writes the packet log: start and stop lines around stretches of packet lines, each line
// written through to the file as soon as it is logged; a date comment wherever the local day or
// its UTC offset changes and a comment for every wall-clock step, so that readers can place the
// lines in time; optionally a file of its own for each day; a write that fails is reported and
// the gap marked once writing works again. GUI thread.
class LogHandler : public QObject
{
    Q_OBJECT
public:
    explicit LogHandler(QObject *owner = nullptr);
    ~LogHandler() override;

    // Also opened when the file was open already. Fails without a file name ever given, and for
    // anything but a regular file (a FIFO, a device, a socket), which it never waits on.
    LogOpenResult startLogging(const QString &fileName);
    void stopLogging();
    // A packet line stamped with time; without one, with the time it is written.
    void logPacket(const QByteArray &packet, const QDateTime &time);
    void logPacket(const QByteArray &packet);
    // Compares the wall clock with the monotonic one since the last look and writes a clock step
    // comment when they parted by more than 2 s; dates the log anew when the local day or its
    // offset changed. Its owner runs it every second while logging; it also runs before every
    // packet line.
    void checkClocks();
    // The network the packets come from, named by a comment after every start line and at once
    // when it changes while a file is open; empty names none.
    void setNetworkIdentity(const QString &identity);
    // The file written now or last, open or not: with daily files, the day's file.
    QString fileName() const { return m_fileName; }

    // The file the next startLogging() with an empty name appends to: a log taken up again
    // after a restart is not emptied.
    void setFileName(const QString &fileName);
    bool isLogging() const { return logFile.isOpen(); }
    // Packets not written since the handler was made, the gap still open included.
    [[nodiscard]] qint64 packetsNotWritten() const { return m_packetsNotWrittenTotal; }

    // Each stretch from the next startLogging() on goes into a file for its day, named
    // "NAME-yyyy-MM-dd.EXT"; at local midnight the day's file gets its stop line and the next
    // day's file starts with a start line.
    void setRotateDaily(bool daily);
    static QString dailyFileName(const QString &fileName, const QDate &day);

    // Where the time comes from; tests step it across midnight.
    using Clock = WallClock;
    void setClock(Clock clock);
    // What a wall-clock step is measured against; null: a monotonic clock of its own. Not owned.
    void setMonotonicClock(const ModelClock *clock);
    // Writes one line to the file and returns the count written; tests make writes fail.
    using LineWriter = std::function<qint64(QFile &file, const QByteArray &line)>;
    void setLineWriter(LineWriter writer);
    // The same for every handler without a writer of its own (the window's, in its tests).
    static void setDefaultLineWriter(LineWriter writer);

signals:
    // A line could not be written (disk full, medium removed), with the system's reason; the
    // capture goes on.
    void writeFailed(const QString &reason);
    // Lines are written again; the gap's comment line counts the packets not written.
    void writeResumed(qint64 packetsNotWritten);
    // Packets now go to this file (logging started, or the day's file began).
    void fileOpened(const QString &fileName);

private:
    LogOpenResult openFile(const QString &name, QIODevice::OpenMode mode);
    void writeComment(const QString &lead);
    // The start line of a file, the network it logs and its date.
    void beginFile();
    void writeNetwork();
    // Writes a date comment for at when the last one gave another day or offset.
    void markDate(const QDateTime &at);
    void beginClockWatch();
    bool writeLine(const QString &line, bool packet);
    // Empty once all of bytes are written; else why not, in the system's words.
    [[nodiscard]] QString writeBytes(const QByteArray &bytes);
    bool closeGap();
    void rotateIfDue();
    void scheduleMidnight();
    QDateTime now() const;

    QFile logFile;
    // The file written now or last; the file opened from a descriptor does not keep its name.
    QString m_fileName;
    QDateTime lastStamp;
    QString lastComment;
    QString m_baseName;
    QString m_networkIdentity;
    // The identity the open file names last; empty before it names any.
    QString m_namedIdentity;
    bool m_rotateDaily = false;
    // The day of the file written now when it is a daily file; null otherwise.
    QDate m_fileDay;
    Clock m_clock;
    LineWriter m_writer;
    QTimer m_midnightTimer;
    MonotonicClock m_ownMonotonicClock;
    const ModelClock *m_monotonicClock = &m_ownMonotonicClock;
    // The two clocks at the last look, and the day and offset the last date comment gave.
    qint64 m_wallAtCheck = 0;
    qint64 m_monotonicAtCheck = 0;
    QDate m_datedDay;
    int m_datedOffset = 0;
    // A write failed and nothing has been written since: when it began, the packets lost, and
    // whether the failed write left part of a line behind.
    bool m_failing = false;
    QDateTime m_gapStart;
    qint64 m_packetsNotWritten = 0;
    qint64 m_packetsNotWrittenTotal = 0;
    bool m_partialLine = false;
};
