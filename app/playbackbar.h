#pragma once

#include "dongle/logcheck.h"
#include "dongle/logset.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QSlider;
class QToolButton;

// Steers the playback of the loaded log from under the graph: play and pause, speed, step, the
// log's timeline to seek on with the logged time, and the file's name. GUI thread.
class PlaybackBar : public QWidget
{
    Q_OBJECT
public:
    explicit PlaybackBar(QWidget *parent = nullptr);

    void setLogs(const LogSet &logs);
    void setSpan(const LogSpan &span);
    // A place on the log's timeline; the slider stays where the user holds it.
    void setPosition(qint64 timelinePosition);
    void setPlaying(bool playing);
    void setSpeed(double speed);
    double speed() const;

    // The logged time shown, and the log's end and length.
    QString timeText() const;
    QString lengthText() const;

signals:
    void playPauseClicked();
    void stepClicked();
    void speedChosen(double speed);
    void seekRequested(qint64 timelinePosition);

private:
    QString timeAt(qint64 timelinePosition) const;
    void showTime();
    void seekToSlider();

    QToolButton *m_playPause = nullptr;
    QToolButton *m_step = nullptr;
    QComboBox *m_speed = nullptr;
    QSlider *m_timeline = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_length = nullptr;
    QLabel *m_file = nullptr;
    LogSpan m_span;
    qint64 m_position = -1;
    bool m_playing = false;
};
