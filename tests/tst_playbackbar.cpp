/*
 * Drives a PlaybackBar through its child widgets and checks the texts, slider values and signals
 * that result. A span sets the timeline's range and a position moves along it, both in
 * milliseconds since the epoch, while the slider counts whole seconds from the start of the span.
 * User input goes the other way, from slider or speed box to a signal. Positions set from outside
 * must stay silent, or playback would trigger seeks of its own.
 */
#include "app/playbackbar.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

namespace {
// A place on a log's timeline: the instant of a local time at UTC+1.
qint64 at(const QDate &day, const QTime &time)
{
    // The fixed offset makes the results independent of the machine's time zone: 10:00 here is
    // 09:00 UTC.
    return QDateTime(day, time, Qt::OffsetFromUTC, 3600).toMSecsSinceEpoch();
}

const QDate Day(2026, 12, 16);
} // namespace

class TstPlaybackBar : public QObject
{
    Q_OBJECT
private slots:
    void followsTheLoadedLog_data();
    void followsTheLoadedLog();
    void noLogNoTimeline();
    void keysAndClicksSeek();
    void clickGoesWhereClicked();
    void steeringIsReachableByName();
};

void TstPlaybackBar::followsTheLoadedLog_data()
{
    QTest::addColumn<qint64>("last");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("timeHalfWay");
    QTest::addColumn<QString>("length");

    // 10:00:00 to 10:40:05 is 2405 seconds. Half of it is 1202.5, which both the text (10:20:02)
    // and the slider (1202) cut down to whole seconds.
    QTest::newRow("forty minutes") << at(Day, QTime(10, 40, 5)) << 2405 << "10:20:02"
                                   << "/ 10:40:05 (0:40:05)";
    QTest::newRow("a night: full dates")
        << at(Day.addDays(1), QTime(6, 0)) << 72000 << "2026-12-16 20:00:00"
        << "/ 2026-12-17 06:00:00 (20:00:00)";
    QTest::newRow("a week") << at(Day.addDays(7), QTime(10, 0)) << 604800 << "2026-12-19 22:00:00"
                            << "/ 2026-12-23 10:00:00 (7 d 0:00:00)";
}

void TstPlaybackBar::followsTheLoadedLog()
{
    QFETCH(qint64, last);
    QFETCH(int, maximum);
    QFETCH(QString, timeHalfWay);
    QFETCH(QString, length);

    PlaybackBar bar;
    bar.setLogs(LogSet(QStringLiteral("/var/log/kelvaro/night.log")));
    const qint64 first = at(Day, QTime(10, 0));
    // The third value is the same 3600 seconds of offset that at() uses, so the bar's texts show
    // the local times the rows were written in.
    bar.setSpan({first, last, 3600});
    auto *slider = bar.findChild<QSlider *>();
    QVERIFY(slider->isEnabled());
    QCOMPARE(slider->minimum(), 0);
    QCOMPARE(slider->maximum(), maximum);
    QCOMPARE(bar.lengthText(), length);
    QCOMPARE(bar.findChild<QLabel *>(QStringLiteral("playbackFile"))->text(),
             QStringLiteral("night.log"));

    QSignalSpy seeks(&bar, &PlaybackBar::seekRequested);
    bar.setPosition(first + (last - first) / 2);
    QCOMPARE(bar.timeText(), timeHalfWay);
    QCOMPARE(slider->value(), maximum / 2);
    // Following the playback is no seek.
    QCOMPARE(seeks.size(), 0);
}

void TstPlaybackBar::noLogNoTimeline()
{
    PlaybackBar bar;
    bar.setSpan({at(Day, QTime(10, 0)), at(Day, QTime(11, 0)), 3600});
    // A real span goes in first, so the empty one has to clear what is already there and not
    // merely leave a new bar as it was.
    bar.setSpan({});
    QVERIFY(!bar.findChild<QSlider *>()->isEnabled());
    QCOMPARE(bar.timeText(), QStringLiteral("--:--:--"));
    QCOMPARE(bar.lengthText(), QString());
}

void TstPlaybackBar::keysAndClicksSeek()
{
    PlaybackBar bar;
    const qint64 first = at(Day, QTime(10, 0));
    bar.setSpan({first, at(Day, QTime(11, 0)), 3600});
    bar.setPosition(first);
    bar.show();
    auto *slider = bar.findChild<QSlider *>();
    QSignalSpy seeks(&bar, &PlaybackBar::seekRequested);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_End);
    QTest::keyClick(slider, Qt::Key_PageDown);
    slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // One seek per action. End goes to 3600 seconds, Page Down takes off a page of 180 seconds,
    // and the page step forward returns to the end.
    QCOMPARE(seeks.size(), 3);
    QCOMPARE(seeks.at(0).at(0).toLongLong(), first + 3600000);
    QCOMPARE(seeks.at(1).at(0).toLongLong(), first + 3600000 - 180000);
    QCOMPARE(seeks.at(2).at(0).toLongLong(), first + 3600000);
}

// A click on the timeline goes to the time under the pointer, as a player's timeline does, not a
// page towards it.
void TstPlaybackBar::clickGoesWhereClicked()
{
    PlaybackBar bar;
    const qint64 first = at(Day, QTime(10, 0));
    bar.setSpan({first, at(Day, QTime(11, 0)), 3600});
    bar.setPosition(first);
    bar.resize(800, bar.sizeHint().height());
    bar.show();
    // The click point is worked out from the slider's size, which is settled only once the window
    // is laid out and shown.
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    auto *slider = bar.findChild<QSlider *>();
    QSignalSpy seeks(&bar, &PlaybackBar::seekRequested);
    QTest::mouseClick(slider, Qt::LeftButton, {},
                      QPoint(slider->width() * 3 / 4, slider->height() / 2));
    QCOMPARE(seeks.size(), 1);
    const qint64 sought = seeks.at(0).at(0).toLongLong() - first;
    // Three quarters of an hour is 2700000 ms. The margin allows for the handle's width and
    // rounding, yet a single page step from the start would land at 180000 and fail.
    QVERIFY2(qAbs(sought - 2700000) < 180000, qPrintable(QString::number(sought)));
}

void TstPlaybackBar::steeringIsReachableByName()
{
    PlaybackBar bar;
    QStringList names;
    for (QWidget *child : bar.findChildren<QWidget *>()) {
        // Any widget the Tab key can reach is listed, so a new one without an accessible name adds
        // an empty string and fails the comparison.
        if (child->focusPolicy() & Qt::TabFocus)
            names << child->accessibleName();
    }
    // Sorting keeps the check independent of the order in which the children were created.
    names.sort();
    QCOMPARE(names, (QStringList {"Play", "Speed", "Step", "Timeline"}));

    QSignalSpy speeds(&bar, &PlaybackBar::speedChosen);
    auto *speed = bar.findChild<QComboBox *>();
    QCOMPARE(speed->count(), 9);
    QCOMPARE(speed->currentText(), QStringLiteral("1×"));
    QCOMPARE(speed->itemText(8), QStringLiteral("As fast as possible"));
    speed->setFocus();
    bar.show();
    // Down moves the box from 1× to the next entry, and the signal carries the factor as a number,
    // 2.0.
    QTest::keyClick(speed, Qt::Key_Down);
    QCOMPARE(speeds.size(), 1);
    QCOMPARE(speeds.at(0).at(0).toDouble(), 2.0);
    bar.setPlaying(true);
    // The name follows the state: the button called "Play" above is "Pause" while playing.
    QCOMPARE(bar.findChild<QToolButton *>()->accessibleName(), QStringLiteral("Pause"));
}

QTEST_MAIN(TstPlaybackBar)
#include "tst_playbackbar.moc"
