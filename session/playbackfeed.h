#pragma once

#include "dongle/playbackhandler.h"
#include "seek/logindexbuilder.h"

#include <QObject>
#include <QString>

class NetworkModel;
class NodeHistory;
class PacketDispatcher;

// A packet log as a feed: the playback that reads it in its thread and hands its packets to the
// dispatcher, steered (pause, step, speed, seek), and the log's seek index built beside it, by
// which a seek restores the model and the nodes' histories from the nearest checkpoint. GUI
// thread.
class PlaybackFeed : public QObject
{
    Q_OBJECT
public:
    PlaybackFeed(PacketDispatcher *dispatcher, NetworkModel *model, NodeHistory *history,
                 QObject *parent = nullptr);

    PlaybackHandler &handler() { return m_handler; }
    LogIndexBuilder &indexBuilder() { return m_index; }

    // The logs played from now on, as one; their span is read and their index built in the
    // background, the index reading logs without a ping response under profileCode as the
    // playback would.
    void setLogs(const LogSet &logs, quint16 profileCode);
    bool hasFile() const { return !m_logs.isEmpty(); }
    const LogSet &logs() const { return m_logs; }

    // Starts a run from the log's start, paused before its first report or not.
    void start(bool paused);
    void stop() { m_handler.stop(); }
    void setPaused(bool paused) { m_handler.setPaused(paused); }
    bool isPaused() const { return m_handler.isPaused(); }
    void step() { m_handler.step(); }
    void seek(qint64 timelinePosition) { m_handler.seek(timelinePosition); }
    void setSpeed(double speed) { m_handler.setSpeed(speed); }

private:
    // The model brought to the place through the log's index, when it is built for the file.
    std::optional<PlaybackResume> seekThroughIndex(const LogSet &logs, qint64 timelinePosition);

    NetworkModel *m_model;
    NodeHistory *m_history;
    PlaybackHandler m_handler;
    LogIndexBuilder m_index;
    LogSet m_logs;
    // What the index was built for: the logs' paths, sizes and times when they were set.
    QString m_indexKey;
};
