#include "dongle/playbackpacer.h"

#include <QtTest>

// The pacer is read at chosen instants of a clock that only the test moves: no test waits.
class TestPlaybackPacer : public QObject
{
    Q_OBJECT
private slots:
    void speedScalesTheGap_data();
    void speedScalesTheGap();
    void pauseKeepsWhatIsLeft_data();
    void pauseKeepsWhatIsLeft();
    void speedChangeRescalesWhatIsLeft();
    void stepPlaysUpToTheNextReportThenPauses();
};

void TestPlaybackPacer::speedScalesTheGap_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<qint64>("wait");

    const qint64 expected[] = {32000, 16000, 8000, 4000, 2000, 1000, 500, 125, 0};
    for (int i = 0; i < int(std::size(PlaybackSpeeds)); ++i) {
        const QByteArray name = PlaybackSpeeds[i] > 0
            ? "8 s logged at " + QByteArray::number(PlaybackSpeeds[i]) + "x"
            : QByteArray("8 s logged as fast as possible");
        QTest::newRow(name.constData()) << PlaybackSpeeds[i] << expected[i];
    }
}

void TestPlaybackPacer::speedScalesTheGap()
{
    QFETCH(double, speed);
    QFETCH(qint64, wait);

    PlaybackPacer pacer;
    pacer.setSpeed(speed, 0);
    pacer.beginGap(8000, 100);
    QCOMPARE(pacer.wallWait(100), wait);
    // Half-way through, half is left; at its end, nothing.
    QCOMPARE(pacer.wallWait(100 + wait / 2), wait - wait / 2);
    QCOMPARE(pacer.wallWait(100 + wait), 0);
    QCOMPARE(pacer.wallWait(100 + wait + 5000), 0);
}

void TestPlaybackPacer::pauseKeepsWhatIsLeft_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<qint64>("leftAfterResume");

    // A 10 s gap, paused 2 s of wall time in, resumed an hour later.
    QTest::newRow("1x: 8 s left") << 1.0 << qint64(8000);
    QTest::newRow("4x: 2 s of wall time played 8 s, 0.5 s left") << 4.0 << qint64(500);
    QTest::newRow("as fast as possible: a pause still holds") << 0.0 << qint64(0);
}

void TestPlaybackPacer::pauseKeepsWhatIsLeft()
{
    QFETCH(double, speed);
    QFETCH(qint64, leftAfterResume);

    PlaybackPacer pacer;
    pacer.setSpeed(speed, 0);
    pacer.beginGap(10000, 0);
    pacer.setPaused(true, 2000);
    QVERIFY(pacer.isPaused());
    QCOMPARE(pacer.wallWait(3'600'000), -1);
    pacer.setPaused(false, 3'600'000);
    QCOMPARE(pacer.wallWait(3'600'000), leftAfterResume);
}

void TestPlaybackPacer::speedChangeRescalesWhatIsLeft()
{
    PlaybackPacer pacer;
    pacer.beginGap(60000, 0);
    // 20 s at 1x leave 40 s logged: 2.5 s at 16x.
    pacer.setSpeed(16, 20000);
    QCOMPARE(pacer.remainingLogged(20000), 40000);
    QCOMPARE(pacer.wallWait(20000), 2500);
    // 1 s at 16x is 16 s logged; the rest at a quarter of real time.
    pacer.setSpeed(0.25, 21000);
    QCOMPARE(pacer.remainingLogged(21000), 24000);
    QCOMPARE(pacer.wallWait(21000), 96000);
    pacer.setSpeed(0, 22000);
    QCOMPARE(pacer.wallWait(22000), 0);
}

void TestPlaybackPacer::stepPlaysUpToTheNextReportThenPauses()
{
    PlaybackPacer pacer;
    pacer.setPaused(true, 0);
    pacer.beginGap(30000, 0);
    QCOMPARE(pacer.wallWait(1000), -1);
    pacer.step();
    QCOMPARE(pacer.wallWait(1000), 0);
    // A ping response on the way is no report: the step goes on through it.
    pacer.packetPlayed(false);
    pacer.beginGap(30000, 1000);
    QCOMPARE(pacer.wallWait(1000), 0);
    pacer.packetPlayed(true);
    QVERIFY(pacer.isPaused());
    pacer.beginGap(5000, 1000);
    QCOMPARE(pacer.wallWait(9000), -1);
    pacer.setPaused(false, 9000);
    QCOMPARE(pacer.wallWait(9000), 5000);
}

QTEST_GUILESS_MAIN(TestPlaybackPacer)
#include "tst_playbackpacer.moc"
