#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

class QFile;

// A log writer's disk that fills up: once full, what a file takes goes to /dev/full, which
// fails every write with ENOSPC as a full file system does. The file's descriptor is pointed
// there, so the failure comes through QFile as it would in the field; the handle the log opens
// again afterwards is the file's own. Shared between the writer a log handler calls and the
// test that fills and empties the disk.
class FullDisk
{
public:
    // Once full, the disk still takes this many bytes: room for part of a line. 0: nothing.
    explicit FullDisk(qint64 roomLeft = 0);

    void fill();
    void empty() { m_state->full = false; }

    // A line writer for LogHandler::setLineWriter() and setDefaultLineWriter().
    qint64 write(QFile &file, const QByteArray &line) const;

private:
    struct State
    {
        bool full = false;
        qint64 room = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    qint64 m_roomLeft = 0;
};
