/*
 * Builds the playback controls and turns what the user does with them into signals, while the
 * setters bring the shown state in from outside. A click on play, step or a speed is only
 * reported; the button's look changes when setPlaying is called. A span and a position, both in
 * milliseconds, feed the slider, which counts whole seconds from the span's first moment, and the
 * time labels. Each setter that moves the slider blocks its signals, so a valueChanged that gets
 * through comes from the user and becomes a seek request.
 */
#include "playbackbar.h"

#include "dongle/playbackpacer.h"
#include "resources/embeddedicon.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProxyStyle>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr qint64 DayMs = 86400000;

// Splits a length into days and a clock by whole-number division, dropping the milliseconds. For
// 93784000 ms there are 93784 s: hours 26 % 24 = 2, minutes 1563 % 60 = 3, seconds 4, and one full
// day, which gives "1 d 2:03:04". Below a day the clock stands alone.
QString lengthOf(qint64 ms)
{
    const qint64 seconds = ms / 1000;
    const QString clock = QStringLiteral("%1:%2:%3")
                              .arg(seconds / 3600 % 24)
                              .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                              .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    const qint64 days = ms / DayMs;
    return days > 0 ? PlaybackBar::tr("%n d %1", nullptr, int(days)).arg(clock) : clock;
}

// The timeline goes where it is clicked, as a player's timeline does, and the handle can be
// dragged on from there; the desktop's style draws it all the same.
class TimelineStyle : public QProxyStyle
{
public:
    // A proxy without a base would take the platform's default style, not the one the window
    // runs with.
    TimelineStyle()
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
    {
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // The hint is a mask of mouse buttons: those named here set the slider to the clicked
        // place, where a style may otherwise move it by a page.
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton | Qt::MiddleButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
} // namespace

PlaybackBar::PlaybackBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("playbackBar"));
    setAccessibleName(tr("Playback"));
    // The timeline gets a row of its own, as wide as the graph, whatever the speed names and the
    // file name take beneath it.
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(4, 2, 4, 2);
    rows->setSpacing(0);
    auto *timelineRow = new QHBoxLayout;
    auto *layout = new QHBoxLayout;
    rows->addLayout(timelineRow);
    rows->addLayout(layout);

    m_playPause = new QToolButton(this);
    m_playPause->setFocusPolicy(Qt::StrongFocus);
    m_playPause->setAutoRaise(true);
    connect(m_playPause, &QToolButton::clicked, this, &PlaybackBar::playPauseClicked);
    layout->addWidget(m_playPause);

    m_step = new QToolButton(this);
    m_step->setFocusPolicy(Qt::StrongFocus);
    m_step->setAutoRaise(true);
    m_step->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    m_step->setAccessibleName(tr("Step"));
    m_step->setToolTip(tr("Play the next report and pause"));
    connect(m_step, &QToolButton::clicked, this, &PlaybackBar::stepClicked);
    layout->addWidget(m_step);

    m_speed = new QComboBox(this);
    m_speed->setAccessibleName(tr("Speed"));
    m_speed->setToolTip(tr("Playback speed"));
    // Each entry carries its speed as item data, so speed() and setSpeed() work on the number and
    // never on the translated text. A speed of zero or less stands for no pacing.
    for (const double speed : PlaybackSpeeds) {
        m_speed->addItem(speed > 0 ? tr("%1×").arg(speed) : tr("As fast as possible"), speed);
    }
    // findData returns -1 for a value that is not listed, and the box would then start with
    // nothing selected; 1.0 has to stay among the speeds.
    m_speed->setCurrentIndex(m_speed->findData(1.0));
    // activated comes only from the user's choice, not from setCurrentIndex, so setSpeed can
    // follow the player without sending speedChosen back.
    connect(m_speed, &QComboBox::activated, this,
            [this](int index) { emit speedChosen(m_speed->itemData(index).toDouble()); });
    layout->addWidget(m_speed);

    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("playbackTime"));
    m_time->setAccessibleName(tr("Logged time"));
    timelineRow->addWidget(m_time);

    // In whole seconds from the log's first packet: an int holds 68 years of them.
    m_timeline = new QSlider(Qt::Horizontal, this);
    m_timeline->setAccessibleName(tr("Timeline"));
    m_timeline->setToolTip(tr("Drag or click to show the network as it was then"));
    // Without tracking, valueChanged waits until the handle is released, so a drag makes one seek
    // instead of one for every step. sliderMoved still fires meanwhile and keeps the time label
    // with the handle.
    m_timeline->setTracking(false);
    m_timeline->setFocusPolicy(Qt::StrongFocus);
    auto *timelineStyle = new TimelineStyle;
    // setStyle does not take ownership, so the slider is made the parent and the style goes with
    // it.
    timelineStyle->setParent(m_timeline);
    m_timeline->setStyle(timelineStyle);
    // Dragging, and a click, seek where the slider is let go; keys seek at once.
    connect(m_timeline, &QSlider::valueChanged, this, &PlaybackBar::seekToSlider);
    // The long long factor keeps the product in 64 bits: as an int it would overflow past 2147483
    // seconds, less than 25 days of log.
    connect(m_timeline, &QSlider::sliderMoved, this,
            [this](int value) { m_time->setText(timeAt(m_span.first + value * 1000ll)); });
    timelineRow->addWidget(m_timeline, 1);

    m_length = new QLabel(this);
    m_length->setObjectName(QStringLiteral("playbackLength"));
    m_length->setAccessibleName(tr("End and length of the log"));
    timelineRow->addWidget(m_length);
    layout->addStretch(1);

    m_file = new QLabel(this);
    m_file->setObjectName(QStringLiteral("playbackFile"));
    m_file->setAccessibleName(tr("Log file played"));
    m_file->setStyleSheet(QStringLiteral("font-weight: bold"));
    layout->addWidget(m_file);

    // Both calls use the widgets made above, so they come last; they give the bar its look before
    // a log is loaded.
    setPlaying(false);
    setSpan({});
}

void PlaybackBar::setLogs(const LogSet &logs)
{
    m_file->setText(logs.displayName());
    // Many logs are named from the first to the last, which is what their order is.
    const QStringList &files = logs.files();
    // One or two files are listed in full; of five, the first and last are shown with "3 more"
    // between them. Both names go into a single arg call, so a "%2" inside a file name is not
    // taken for a placeholder.
    m_file->setToolTip(files.size() <= 2 ? files.join(u'\n')
                                         : tr("%1\n… %n more …\n%2", nullptr, int(files.size()) - 2)
                                               .arg(files.first(), files.last()));
}

void PlaybackBar::setSpan(const LogSpan &span)
{
    m_span = span;
    {
        // A new range can clamp the slider's value, and the valueChanged from that would ask for a
        // seek nobody made.
        const QSignalBlocker quiet(m_timeline);
        m_timeline->setRange(0, int(span.length() / 1000));
        // A page is a twentieth of the log, 180 s for one hour. Logs under 20 s would come to 0,
        // hence the minimum of one second.
        m_timeline->setPageStep(qMax(1, m_timeline->maximum() / 20));
    }
    m_timeline->setEnabled(!span.isEmpty());
    m_length->setText(span.isEmpty()
                          ? QString()
                          : tr("/ %1 (%2)").arg(timeAt(span.last), lengthOf(span.length())));
    // A negative position means none was set yet, so the span's start is taken. A known one is set
    // again, because the slider's value and the label's text both depend on the span just stored.
    setPosition(m_position < 0 ? span.first : m_position);
}

void PlaybackBar::setPosition(qint64 timelinePosition)
{
    m_position = timelinePosition;
    // A handle the user holds is left alone, or playback would pull it away in mid-drag. Otherwise
    // the value is the whole seconds since the start: 2500 ms in gives 2. Signals are blocked so
    // that playback moving on does not ask for a seek.
    if (!m_timeline->isSliderDown()) {
        const QSignalBlocker quiet(m_timeline);
        m_timeline->setValue(int((timelinePosition - m_span.first) / 1000));
    }
    showTime();
}

void PlaybackBar::setPlaying(bool playing)
{
    m_playing = playing;
    m_playPause->setIcon(embeddedIcon(QLatin1StringView(playing ? "pause" : "play")));
    m_playPause->setAccessibleName(playing ? tr("Pause") : tr("Play"));
    m_playPause->setToolTip(playing ? tr("Pause the playback") : tr("Play the log on"));
}

void PlaybackBar::setSpeed(double speed)
{
    // A speed that is not in the list leaves the choice as it is.
    const int index = m_speed->findData(speed);
    if (index >= 0)
        m_speed->setCurrentIndex(index);
}

double PlaybackBar::speed() const
{
    return m_speed->currentData().toDouble();
}

QString PlaybackBar::timeText() const
{
    return m_time->text();
}

QString PlaybackBar::lengthText() const
{
    return m_length->text();
}

QString PlaybackBar::timeAt(qint64 timelinePosition) const
{
    if (m_span.isEmpty() || timelinePosition < 0)
        return QStringLiteral("--:--:--");
    // All three moments use the span's own UTC offset, not this computer's time zone. With an
    // offset of 7200 s, 23:00 UTC reads 01:00 on the next day, and the dates compared below are
    // those shifted ones: a log from 23:50 to 00:10 gets dates though it lasts twenty minutes.
    const QDateTime at
        = QDateTime::fromMSecsSinceEpoch(timelinePosition, Qt::OffsetFromUTC, m_span.utcOffset);
    const QDateTime first
        = QDateTime::fromMSecsSinceEpoch(m_span.first, Qt::OffsetFromUTC, m_span.utcOffset);
    const QDateTime last
        = QDateTime::fromMSecsSinceEpoch(m_span.last, Qt::OffsetFromUTC, m_span.utcOffset);
    // A log that runs over more than one day tells which day each moment is on.
    if (first.date() != last.date())
        return at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return at.toString(QStringLiteral("hh:mm:ss"));
}

void PlaybackBar::showTime()
{
    m_time->setText(timeAt(m_position));
}

// Reads the value from the slider itself, as valueChanged arrives once it is set. Seeks land on
// whole seconds after the span's first moment: value 90 asks for first + 90000 ms.
void PlaybackBar::seekToSlider()
{
    if (m_span.isEmpty())
        return;
    emit seekRequested(m_span.first + m_timeline->value() * 1000ll);
}
