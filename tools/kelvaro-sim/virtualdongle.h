#pragma once

#include "simnetwork.h"

#include "dongle/logline.h"
#include "serial/frameextractor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QQueue>
#include <QTimer>

#include <memory>
#include <random>

class QSocketNotifier;

struct SimOptions
{
    int profile = 64;
    bool pingReply = true;
    int replyDelayMs = 0;
    int nodes = 20;
    int intervalMs = 2000;
    quint32 seed = 0;
    bool churn = false;
    bool noise = false;
    QString replayLog;
    double speed = 1.0;
    qint64 count = -1; // negative: report for ever
    double rate = 0; // data indications per second; 0: the network's own pace, or the line's
    QString link;
    QString sentLog;
};

// Plays the dongle on the master side of a pseudo-terminal: answers pings, and after the first
// one sends a simulated network's reports, a counted burst of them, or a log's packets. Main
// thread, driven by its event loop.
class VirtualDongle : public QObject
{
    Q_OBJECT
public:
    explicit VirtualDongle(const SimOptions &options, QObject *parent = nullptr);
    ~VirtualDongle() override;

    // Opens the pseudo-terminal (and the link and logs the options name); false with a reason.
    bool open(QString &error);
    // The path the monitor opens.
    QString farEnd() const { return m_farEnd; }
    qint64 framesSent() const { return m_framesSent; }

signals:
    // The counted reports or the log's packets are all out and read by the far end.
    void finished();

private:
    struct PendingFrame
    {
        qint64 end = 0;
        QByteArray packet;
    };

    void readRequests();
    void answerPing();
    void startSending();
    void pump();
    void produce();
    void produceReplay();
    void startTickAt(double dueMs);
    void sendFrame(const QByteArray &packet);
    void addNoise(const QByteArray &frame);
    void flush();
    void noteWritten();
    void checkDrained();
    bool sourceDone() const;
    qsizetype pendingBytes() const { return m_out.size() - m_outPos; }
    bool readNextReplayLine();

    SimOptions m_options;
    int m_master = -1;
    // Held open by the dongle itself: the line keeps its raw settings between the monitor's
    // opens, reads on the master never see a hang-up, and the far end's unread input can be
    // measured before closing.
    int m_slave = -1;
    QString m_farEnd;
    bool m_linkMade = false;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    FrameExtractor m_extractor;

    SimNetwork m_network;
    std::mt19937 m_noiseRandom;
    bool m_sending = false;
    QElapsedTimer m_clock;
    double m_nextDueMs = 0;
    qint64 m_reportsSent = 0;
    QTimer m_tick;

    QFile m_replayFile;
    std::unique_ptr<LogReader> m_replayReader;
    LogLine m_replayLine;
    LogPacing m_replayPacing;
    bool m_replayHasLine = false;
    bool m_replayEnded = false;

    QByteArray m_out;
    qsizetype m_outPos = 0;
    qint64 m_bytesQueued = 0;
    qint64 m_bytesWritten = 0;
    QQueue<PendingFrame> m_frames;
    qint64 m_framesSent = 0;
    QFile m_sentLog;

    QTimer m_drainTimer;
    QElapsedTimer m_drainClock;
    int m_quietChecks = 0;
};
