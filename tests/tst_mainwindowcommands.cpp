/*
 * Drives a complete main window through its menu commands, dialogs, drops, command-line options
 * and keys, and checks the labels, graph, alerts and message boxes that result. The helpers write
 * small packet logs, feed a scripted dongle or arrange the answer to the next dialog. An answer
 * has to be arranged before the command that opens the dialog, since the command returns only when
 * the dialog has closed. Each test builds its own window, after the ModalCatcher that answers for
 * it. The settings and the list of extra ports belong to the whole process, so init and cleanup
 * reset them around each test.
 */
#include "app/alertsdock.h"
#include "app/mainwindow.h"
#include "app/playbackbar.h"
#include "dongle/logreplay.h"
#include "fixtures/tablefixture.h"
#include "graph/networkview.h"
#include "graph/node.h"
#include "network/networkmodel.h"
#include "seek/logindexbuilder.h"
#include "serial/comport.h"
#include "support/modalcatcher.h"
#include "support/permissionsenforced.h"
#include "support/scripteddongle.h"
#include "support/windowprobe.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

namespace {

// Ages the window's nodes by milliseconds on a clock that outlives every window.
void silenceFor(const WindowProbe &probe, qint64 milliseconds)
{
    // One clock serves all calls and is not set back between them, so each call moves on from the
    // time the last one reached. It is installed before it advances, so that the step happens on
    // the clock the model reads.
    static ManualClock clock;
    probe.model()->setClock(&clock);
    clock.advance(milliseconds);
}

// Counts as one packet wherever it is sent or logged, and adds no node: with one report after it
// the window shows "Packets: 2" and a graph of two, the sink and the reporting node.
const QByteArray PingResponse64 = QByteArray::fromHex("0261014000");
// The state label is compared as its whole rich text, so a change of colour or markup in the
// window has to be made in these strings too.
const QString Stopped = QStringLiteral("<p>STOPPED</p>");
const QString Playing = QStringLiteral("<p style=\"color:blue; font-weight:bold\">PLAYBACK</p>");

// Writes content to path, replacing what it held.
bool writeFile(const QString &path, const QByteArray &content)
{
    // Opening with WriteOnly truncates the file, and leaving the function closes it, so a caller
    // can hand the path on at once. Empty content succeeds, 0 bytes written of 0, which the empty
    // log and the empty guide files rely on.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Writes a packet log: a ping response, then a report from each address, all in one second
// unless gapAfterFirst puts the later reports that many seconds after the first.
QString writeLog(const QTemporaryDir &dir, const QString &name, const QList<int> &addresses,
                 int gapAfterFirst = 0)
{
    // The path doubles as the result: it is empty if the file could not be written in full, so a
    // caller can compare it with the path it expects.
    const QString path = dir.filePath(name);
    QString text = QStringLiteral("# Logging started: Tue Dec 15 10:00:00 2026\n");
    text += logLine(QStringLiteral("10:00:00"), PingResponse64);
    for (int i = 0; i < addresses.size(); ++i) {
        // The gap is not added up from report to report. Addresses {1, 2, 2} with a gap of 3 give
        // reports at 10:00:00, 10:00:03 and 10:00:03.
        const QTime time = QTime(10, 0).addSecs(i == 0 ? 0 : gapAfterFirst);
        text += logLine(time.toString(QStringLiteral("hh:mm:ss")),
                        TableFixture::dataIndication(addresses.at(i), 21, 30, 0));
    }
    return writeFile(path, text.toLatin1()) ? path : QString();
}

// Chooses the log through the file dialog and starts playing it.
void playLog(ModalCatcher &catcher, const WindowProbe &probe, const QString &log)
{
    catcher.answerFileDialog(log);
    // A failed check in a helper returns from the helper alone, and the test that called it runs
    // on. Tests that cannot go on without the result ask QTest::currentTestFailed() afterwards.
    QVERIFY(probe.trigger(QStringLiteral("&File open")));
    QVERIFY(probe.trigger(QStringLiteral("&Play")));
}

// Starts a window on the scripted dongle and waits until its report of node 0x0001 is counted.
void captureOneNode(ScriptedDongle &dongle, std::unique_ptr<MainWindow> &window)
{
    // The dongle has to know its answer before the window exists, because the window starts
    // capturing from the port it is given as soon as it is made.
    dongle.answerPings(PingResponse64);
    // Goes into the caller's pointer rather than a local one, so the window and its capture stay
    // alive after this returns, also when the wait below fails.
    window = makeWindow({dongle.portPath()});
    dongle.sendPacket(TableFixture::dataIndication(0x0001, 21, 30, 0));
    QTRY_COMPARE(WindowProbe(window.get()).packets(), QStringLiteral("Packets: 2"));
}

// Plays a log holding one node's report to its end.
void playOneNode(ModalCatcher &catcher, const WindowProbe &probe)
{
    // The folder and the log in it are deleted on return, so the playback has to be over by then;
    // the wait for the stopped state sees to that.
    QTemporaryDir dir;
    playLog(catcher, probe, writeLog(dir, QStringLiteral("one.log"), {0x0001}));
    QTRY_COMPARE(probe.state(), Stopped);
    // Two items are the sink and node 0x0001. If the graph already held 0x0001 from a capture, the
    // count stays at two.
    QTRY_COMPARE(probe.view()->itemCount(), 2);
}

// Answers the next settings dialog: Fahrenheit chosen when asked, then OK or Cancel.
void answerSettings(ModalCatcher &catcher, bool chooseFahrenheit, bool confirm)
{
    // The handler runs later, from within the dialog's own event loop, when this function has long
    // returned; the flags are therefore captured by value.
    catcher.onOtherModal([chooseFahrenheit, confirm](QWidget *dialog) {
        if (chooseFahrenheit)
            dialog->findChild<QRadioButton *>(QStringLiteral("radioFahrenheit"))->click();
        // Clicking a button of the box ends the dialog as a user would, which lets the command
        // that opened it return.
        auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        buttons->button(confirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
}

QImage renderItem(QGraphicsItem *item)
{
    // Renders the part of the scene that the item covers, not the item by itself, so whatever else
    // is drawn in that rectangle is in the image too.
    const QRectF area = item->sceneBoundingRect();
    QImage image(area.size().toSize(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels. Without the fill, two renderings of an unchanged
    // item could differ where nothing is painted.
    image.fill(Qt::white);
    QPainter painter(&image);
    item->scene()->render(&painter, QRectF(), area);
    return image;
}

// What Help did for a program in programDir: the files it handed to the opener and the boxes
// it showed. viewerPresent says whether the opener manages to open them.
struct HelpOutcome
{
    bool triggered = false;
    QList<QUrl> urls;
    QList<CaughtBox> boxes;
};

HelpOutcome pressHelp(const QString &programDir, bool viewerPresent = true)
{
    // Declared before the window because the opener, which the window holds, refers to it: locals
    // are destroyed in reverse order, so the list outlives the window.
    QList<QUrl> opened;
    ModalCatcher catcher;
    auto window = makeWindow({});
    WindowProbe probe(window.get());
    window->setUrlOpener([&opened, viewerPresent](const QUrl &url) {
        opened << url;
        return viewerPresent;
    });
    window->setExePath(programDir);
    // Pressed in a statement of its own, so that the opener's list and the catcher's boxes are
    // filled before they are copied into the outcome.
    const bool triggered = probe.trigger(QStringLiteral("&Help"));
    return {triggered, opened, catcher.boxes};
}

// The alert command set to a script that leaves a file behind when it runs, with a removal
// interval of a second and no notifications; the settings go with it.
class AlertHook
{
public:
    // If the script cannot be written, the settings stay untouched and isSet() stays false, so a
    // test has to check isSet() first: otherwise a command that never ran would prove nothing.
    // Created before the window, it has the settings stored by the time the window is made.
    explicit AlertHook(const QString &script)
        : m_marker(script + QStringLiteral("-ran"))
    {
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // Each run appends its arguments as one line, so runs() shows how often the command ran
        // and with what. The path is quoted for the shell and encoded as the file system expects
        // it.
        file.write("#!/bin/sh\necho \"$@\" >> \"" + m_marker.toLocal8Bit() + "\"\n");
        // Closed before it is made executable: this flushes the script, and the system may refuse
        // to run a file that is still open for writing.
        file.close();
        // Adds the owner's execute bit to the bits already there, so the script stays readable for
        // the shell that interprets it.
        m_set = file.setPermissions(file.permissions() | QFile::ExeOwner);
        QSettings settings;
        settings.setValue(QStringLiteral("NodeTimeout"), 1);
        settings.setValue(QStringLiteral("Alerts/Command"), script);
        settings.setValue(QStringLiteral("Alerts/Notify"), false);
    }
    ~AlertHook()
    {
        QSettings settings;
        // Removing a group's name removes the keys below it, here both Alerts/Command and
        // Alerts/Notify.
        settings.remove(QStringLiteral("NodeTimeout"));
        settings.remove(QStringLiteral("Alerts"));
    }
    bool isSet() const { return m_set; }
    // Tells only what has happened so far. A false means something only once the alerts that could
    // have run the command have been seen, so the tests wait for those first.
    bool ran() const { return QFile::exists(m_marker); }
    // Empty when the command has not run; serves as the text of a failed check.
    QByteArray runs() const
    {
        QFile file(m_marker);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QString m_marker;
    bool m_set = false;
};

} // namespace

// Qt Test calls the private slots in the order they are declared. A slot ending in _data is no
// test but fills the table for the slot of the same name, which then runs once for each row, with
// init and cleanup around every run.
class TstMainWindowCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void playbackAfterCapture_data();
    void playbackAfterCapture();
    void playbackStoppedThenTwoPlaybacks();
    void lastPacketDuringPlayback_data();
    void lastPacketDuringPlayback();
    void playedSilencesAreMarkedAndRunNoCommand();
    void playRightAfterStop();
    void barFollowsTheLoadedLog();
    void seeksRaiseOnlyReplayedAlerts();
    void notALogIsRefusedBeforeAnythingIsCleared_data();
    void notALogIsRefusedBeforeAnythingIsCleared();
    void logsOpenFromCommandLineDropAndRecent();
    void logDialogCancelled();
    void readOnlyLogIsReported();
    void captureIntoLogThatBecameUnwritable();
    void settingsRelabelNodes_data();
    void settingsRelabelNodes();
    void stoppedGraphOutlivesTheSettings_data();
    void stoppedGraphOutlivesTheSettings();
    void settingsReloadTheRunningSweep();
    void help_data();
    void help();
    void helpInstalledGuide_data();
    void helpInstalledGuide();
    void about_data();
    void about();
    void keys_data();
    void keys();
    void windowStates_data();
    void windowStates();
    void fKeyFitsTheNetwork();

private:
    // Shared by all tests and kept until the object goes, so files from earlier tests are still
    // there. A test that reuses a name replaces the file.
    QTemporaryDir m_dir;
};

void TstMainWindowCommands::initTestCase()
{
    // Sends the standard writable locations to test folders, so that nothing stored there mixes
    // with the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // The machine's own serial ports stay out of the chooser: the window would open them.
    ComPort::setSystemPortsListed(false);
}

void TstMainWindowCommands::init()
{
    // QSettings without arguments finds its store through the application's identity, so the
    // identity has to be set before the store is cleared.
    setApplicationIdentity();
    QSettings().clear();
}

void TstMainWindowCommands::cleanup()
{
    // A scripted dongle goes away with its test; its port must not be offered to the next window.
    ComPort::setExtraPorts({});
    // A log chosen in one test is not taken up again by the next window.
    QSettings().remove(QStringLiteral("LogFile"));
}

void TstMainWindowCommands::playbackAfterCapture_data()
{
    QTest::addColumn<QString>("ending");
    // Counts the sink: 2 is the sink with the captured node, 1 is the sink alone.
    QTest::addColumn<int>("nodesAtPlay");

    QTest::newRow("Pause keeps the graph") << "&Pause" << 2;
    QTest::newRow("Stop clears it for the playback") << "&Stop" << 1;
}

void TstMainWindowCommands::playbackAfterCapture()
{
    QFETCH(QString, ending);
    QFETCH(int, nodesAtPlay);
    // The address differs from the captured 0x0001, so the played node always adds one to the
    // count instead of refreshing a node already there.
    const QString log = writeLog(m_dir, QStringLiteral("one-node.log"), {0x0203});

    ModalCatcher catcher;
    ScriptedDongle dongle;
    std::unique_ptr<MainWindow> window;
    captureOneNode(dongle, window);
    if (QTest::currentTestFailed())
        return;
    WindowProbe probe(window.get());
    QCOMPARE(probe.nodeCount(), 2);

    QVERIFY(probe.trigger(ending));
    QCOMPARE(probe.state(), Stopped);
    // Neither command empties the graph by itself. After Stop the clearing waits until Play, which
    // is why the counts part only further down.
    QCOMPARE(probe.nodeCount(), 2);

    catcher.answerFileDialog(log);
    QVERIFY(probe.trigger(QStringLiteral("&File open")));
    QCOMPARE(catcher.fileDialogs, 1);
    QVERIFY(probe.action(QStringLiteral("&Play"))->isEnabled());

    QVERIFY(probe.trigger(QStringLiteral("&Play")));
    QCOMPARE(probe.state(), Playing);
    // The whole list is compared, so it also proves that Capture, Refresh, Log, File open and Play
    // are off while a log plays.
    QCOMPARE(probe.enabledCommands(),
             QStringList({"&Pause", "&Stop", "&Settings", "&Help", "&About"}));
    // Compared without waiting: the log's packets come in through the event loop, so this is still
    // the graph as Play left it.
    QCOMPARE(probe.nodeCount(), nodesAtPlay);
    QCOMPARE(probe.view()->itemCount(), nodesAtPlay);

    QTRY_COMPARE(probe.state(), Stopped);
    // The log adds one node: 2 becomes 3 after Pause, 1 becomes 2 after Stop.
    QTRY_COMPARE(probe.view()->itemCount(), nodesAtPlay + 1);
    QCOMPARE(probe.nodeCount(), nodesAtPlay + 1);
    // The counter starts again with the playback even where the graph is kept: one ping response
    // and one report, not added to the two captured packets.
    QCOMPARE(probe.packets(), QStringLiteral("Packets: 2"));
    QCOMPARE(catcher.boxes.size(), 0);
}

void TstMainWindowCommands::playbackStoppedThenTwoPlaybacks()
{
    // Node 0x0002 reports a minute after 0x0001, so the playback is certain to be still under way
    // when Stop is pressed.
    const QString slow = writeLog(m_dir, QStringLiteral("slow.log"), {0x0001, 0x0002}, 60);
    const QString quick = writeLog(m_dir, QStringLiteral("quick.log"), {0x0203, 0x0204});
    ModalCatcher catcher;
    auto window = makeWindow({});
    WindowProbe probe(window.get());

    // A file chosen before any capture: Play and Capture both on offer, Stop not.
    catcher.answerFileDialog(slow);
    QVERIFY(probe.trigger(QStringLiteral("&File open")));
    QCOMPARE(probe.enabledCommands(),
             QStringList({"&Capture", "&Refresh", "&Log", "&File open", "&Play", "&Settings",
                          "&Help", "&About"}));
    QVERIFY(probe.trigger(QStringLiteral("&Play")));
    QTRY_COMPARE(probe.nodeCount(), 2);
    QVERIFY(probe.trigger(QStringLiteral("&Stop")));
    QTRY_COMPARE(probe.state(), Stopped);
    // Still the sink and 0x0001: the report that was due after the stop has not come in.
    QCOMPARE(probe.nodeCount(), 2);

    catcher.answerFileDialog(quick);
    QVERIFY(probe.trigger(QStringLiteral("&File open")));
    // The second run plays the same file without choosing it again, and has to begin as the first
    // did, from an emptied graph.
    for (int run = 0; run < 2; ++run) {
        QVERIFY(probe.trigger(QStringLiteral("&Play")));
        // The sink alone: the first run clears the node of the slow log, the second clears the two
        // nodes of the run before.
        QCOMPARE(probe.nodeCount(), 1);
        QCOMPARE(probe.view()->itemCount(), 1);
        // The playback ends by itself at the end of the file.
        QTRY_COMPARE(probe.state(), Stopped);
        QTRY_COMPARE(probe.nodeCount(), 3);
        QCOMPARE(probe.connection(), QStringLiteral("-"));
        QVERIFY(probe.action(QStringLiteral("&Play"))->isEnabled());
        QVERIFY(probe.action(QStringLiteral("&Capture"))->isEnabled());
    }
}

// A log in which node 0x0001 falls silent: its alert shows in the list marked replayed, and the
// command the settings name never runs.
void TstMainWindowCommands::playedSilencesAreMarkedAndRunNoCommand()
{
    const AlertHook hook(m_dir.filePath(QStringLiteral("hook")));
    QVERIFY(hook.isSet());
    // Node 0x0001 is last heard at 10:00:00 and the log goes on to 10:00:03. These three seconds
    // exceed the one-second interval the hook has set, so the node counts as silent.
    const QString log
        = writeLog(m_dir, QStringLiteral("silences.log"), {0x0001, 0x0002, 0x0002}, 3);
    ModalCatcher catcher;
    auto window = makeWindow({});
    WindowProbe probe(window.get());
    auto *alerts = window->findChild<AlertsDock *>();
    QVERIFY(alerts);
    playLog(catcher, probe, log);
    QTRY_COMPARE(probe.state(), Stopped);
    // The alerts may come in after the state has changed, so they are waited for before the first
    // one is taken.
    QTRY_VERIFY(!alerts->alerts().isEmpty());
    const Alert first = alerts->alerts().first();
    QCOMPARE(first.rule, AlertRule::NodeSilent);
    QCOMPARE(first.address, 0x0001);
    QVERIFY(first.replayed);
    QVERIFY(alerts->list()
                ->topLevelItem(alerts->list()->topLevelItemCount() - 1)
                ->text(4)
                .startsWith(QLatin1String("(replayed) ")));
    // Checked last, when the alert that could have run the command is known to have been raised.
    QVERIFY(!hook.ran());
}

void TstMainWindowCommands::barFollowsTheLoadedLog()
{
    const QString log = writeLog(m_dir, QStringLiteral("bar.log"), {0x0001, 0x0002}, 3);
    ModalCatcher catcher;
    auto window = makeWindow({});
    WindowProbe probe(window.get());
    auto *bar = window->findChild<PlaybackBar *>();
    QVERIFY(bar);
    // The window is never shown in this test, so isVisible() would be false for the bar in any
    // case. isHidden() tells whether the bar itself has been hidden.
    QVERIFY(bar->isHidden());

    catcher.answerFileDialog(log);
    QVERIFY(probe.trigger(QStringLiteral("&File open")));
    QVERIFY(!bar->isHidden());
    QCOMPARE(bar->findChild<QLabel *>(QStringLiteral("playbackFile"))->text(),
             QStringLiteral("bar.log"));
    // The length becomes known some time after the file is opened, hence the wait. It gives the
    // time of the last packet and, in brackets, the span from the first: 10:00:03 less 10:00:00 is
    // 0:00:03.
    QTRY_COMPARE(bar->lengthText(), QStringLiteral("/ 10:00:03 (0:00:03)"));
    QCOMPARE(bar->timeText(), QStringLiteral("10:00:00"));

    // Play starts at the recorded pace whatever speed was chosen; Pause holds the playback in
    // its three-second gap, and Pause again lets it go on.
    auto *speed = bar->findChild<QComboBox *>();
    // End selects the last entry of the list, for which speed() gives 0.0. A value other than 1.0
    // is needed here to show that Play sets the speed back.
    QTest::keyClick(speed, Qt::Key_End);
    QCOMPARE(bar->speed(), 0.0);
    QVERIFY(probe.trigger(QStringLiteral("&Play")));
    QCOMPARE(bar->speed(), 1.0);
    // The first report plays at once; a pause made before it would hold it back too.
    QTRY_COMPARE(probe.nodeCount(), 2);
    QVERIFY(probe.trigger(QStringLiteral("&Pause")));
    // A held playback still counts as playing. This differs from a capture, where Pause leads to
    // the stopped state.
    QCOMPARE(probe.state(), Playing);
    QVERIFY(probe.trigger(QStringLiteral("&Pause")));
    QTRY_COMPARE(probe.state(), Stopped);
    // The sink and both nodes: the report after the gap was held back, not lost.
    QCOMPARE(probe.nodeCount(), 3);
    QCOMPARE(bar->timeText(), QStringLiteral("10:00:03"));
    QVERIFY(!bar->isHidden());
}

// Seeks back and forth over a log full of silences: the table is the one a fresh replay up to
// the moment gives, and no alert they raise is a live one: the command never runs.
void TstMainWindowCommands::seeksRaiseOnlyReplayedAlerts()
{
    // With an interval of one second, the nodes that fall quiet after ten give the seeks plenty of
    // silences to pass over.
    const AlertHook hook(m_dir.filePath(QStringLiteral("seek-hook")));
    QVERIFY(hook.isSet());
    // Nodes 1 to 4 report at ten, then only node 2 for an hour.
    QByteArray text = "# Logging started: Tue Dec 15 10:00:00 2026\n"
        + logLine(QStringLiteral("10:00:00"), PingResponse64).toLatin1();
    for (int address = 1; address <= 4; ++address)
        text += logLine(QStringLiteral("10:00:00"), TableFixture::dataIndication(address, 21, 30))
                    .toLatin1();
    // The reported value cycles through 20 to 24, so neighbouring minutes differ: minute 1 gives
    // 21, minute 30 gives 20. A seek that ends a minute off shows in the temperature compared
    // below.
    for (int minute = 1; minute <= 60; ++minute)
        text += logLine(QTime(10, 0).addSecs(60 * minute).toString(QStringLiteral("hh:mm:ss")),
                        TableFixture::dataIndication(2, 20 + minute % 5, 30))
                    .toLatin1();
    const QString log = m_dir.filePath(QStringLiteral("silences-seek.log"));
    QVERIFY(writeFile(log, text));

    ModalCatcher catcher;
    auto window = makeWindow({});
    WindowProbe probe(window.get());
    auto *alerts = window->findChild<AlertsDock *>();
    auto *slider = window->findChild<PlaybackBar *>()->findChild<QSlider *>();
    catcher.answerFileDialog(log);
    QVERIFY(probe.trigger(QStringLiteral("&File open")));
    QTRY_VERIFY(slider->isEnabled());
    // The slider counts seconds from the log's first packet: 60 reports a minute apart end at
    // 3600.
    QCOMPARE(slider->maximum(), 3600);
    // The seeks start from the log's index, as they do once a log has been read.
    QTRY_VERIFY(probe.session()->playback().indexBuilder().index());

    // Jumps to the end, back to the start, forward twice and back again. 1830 and 90 lie half a
    // minute past a report, so the moment sought need not be that of a packet.
    for (const int seconds : {3600, 0, 1830, 3600, 90}) {
        // Moving the slider is enough to start the playback; Play is not pressed in this test.
        slider->setValue(seconds);
        QCOMPARE(probe.state(), Playing);
        QByteArray upTo;
        // Collects the log's lines up to the moment sought, relying on their being in time order.
        // For 90 the limit is 10:01:30: the report of 10:01:00 is kept and that of 10:02:00 ends
        // the loop. The header, and the empty piece that split() leaves after the last newline,
        // carry no time and are passed through.
        for (const QByteArray &line : text.split('\n')) {
            if (!line.startsWith('#') && line.size() > 8
                && QTime::fromString(QString::fromLatin1(line.left(8)), QStringLiteral("hh:mm:ss"))
                    > QTime(10, 0).addSecs(seconds))
                break;
            upTo += line + '\n';
        }
        QBuffer buffer(&upTo);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        // A replay without a window, made anew for each position, so nothing from an earlier seek
        // can leak into the expected table.
        LogReplay fresh;
        fresh.lookAhead({&buffer});
        fresh.replay(&buffer);
        // The seek finishes through the event loop, so the window's table may need a moment to
        // match.
        QTRY_COMPARE(TableFixture::addresses(probe.model()->table()),
                     TableFixture::addresses(fresh.model().table()));
        QCOMPARE(probe.model()->node(2)->temperature, fresh.model().node(2)->temperature);
    }
    // The silences were seen, and told as the log's.
    QTRY_VERIFY(!alerts->alerts().isEmpty());
    for (const Alert &alert : alerts->alerts())
        QVERIFY(alert.replayed);
    // A failure prints the arguments of the runs, which show the alerts that were taken for live
    // ones.
    QVERIFY2(!hook.ran(), hook.runs().constData());
}

void TstMainWindowCommands::notALogIsRefusedBeforeAnythingIsCleared_data()
{
    QTest::addColumn<QByteArray>("content");
    // A fragment of the box's informative text. Each row has its own, so a file refused for
    // another row's reason fails the test.
    QTest::addColumn<QString>("reason");
    QTest::newRow("binary") << QByteArray::fromHex("89504e470d0a1a0a0000") << "binary data";
    QTest::newRow("empty") << QByteArray() << "is empty";
    QTest::newRow("no packet line")
        << QByteArray("# Logging started\nhello\n") << "none of its lines is a packet line";
}

void TstMainWindowCommands::notALogIsRefusedBeforeAnythingIsCleared()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString bad = m_dir.filePath(QStringLiteral("bad.log"));
    QVERIFY(writeFile(bad, content));

    ModalCatcher catcher;
    auto window = makeWindow({});
    WindowProbe probe(window.get());
    // Leaves something to lose: a graph of two, a log named in the bar and one entry among the
    // recent logs.
    playOneNode(catcher, probe);
    auto *bar = window->findChild<PlaybackBar *>();
    const QString lengthBefore = bar->lengthText();

    // Opened to be played, as a drop or a recent log is: a log would clear the graph first.
    QVERIFY(!window->openLog(bad, true));
    // The box has already been answered when openLog returns, so no waiting is needed.
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes.first().title, QStringLiteral("Open log file"));
    QVERIFY2(catcher.boxes.first().informativeText.contains(reason),
             qPrintable(catcher.boxes.first().informativeText));
    QCOMPARE(probe.nodeCount(), 2);
    QCOMPARE(bar->findChild<QLabel *>(QStringLiteral("playbackFile"))->text(),
             QStringLiteral("one.log"));
    QCOMPARE(bar->lengthText(), lengthBefore);
    // The one entry is the log played before; a refused file does not enter the list.
    QCOMPARE(QSettings().value(QStringLiteral("RecentLogs")).toStringList().size(), 1);
}

void TstMainWindowCommands::logsOpenFromCommandLineDropAndRecent()
{
    // Log i holds a single node, 0x0100 + i, so the nodes in the graph tell which logs have been
    // played: 0x0103 can come only from logs.at(3).
    QStringList logs;
    for (int i = 0; i < 12; ++i)
        logs << writeLog(m_dir, QStringLiteral("log%1.log").arg(i), {0x0100 + i});

    // Named on the command line: played at once, no capture begun.
    ModalCatcher catcher;
    StartOptions options;
    options.playLog = QStringList {logs.at(0)};
    auto window = makeWindow({}, options);
    WindowProbe probe(window.get());
    QTRY_VERIFY(probe.model()->node(0x0100));
    QTRY_COMPARE(probe.state(), Stopped);

    // Dropped on the window: the graph shows that log alone.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(logs.at(1))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    // The state was already stopped before the drop, so waiting for that alone could succeed
    // before the log has played. The node is waited for first, here and in the playbacks below.
    QTRY_VERIFY(probe.model()->node(0x0101));
    QVERIFY(!probe.model()->node(0x0100));
    QTRY_COMPARE(probe.state(), Stopped);

    // Opened without being played, which is enough to enter the list. With the two logs played
    // before, twelve have been opened, so logs 0 and 1 fall off the end.
    for (int i = 2; i < 12; ++i)
        QVERIFY(window->openLog(logs.at(i), false));
    // The last ten, the latest first.
    QStringList expected;
    for (int i = 11; i >= 2; --i)
        expected << QFileInfo(logs.at(i)).absoluteFilePath();
    QCOMPARE(QSettings().value(QStringLiteral("RecentLogs")).toStringList(), expected);

    QMenu *recent = nullptr;
    for (QMenu *menu : window->menuBar()->findChildren<QMenu *>()) {
        if (menu->title() == QStringLiteral("&Recent logs"))
            recent = menu;
    }
    QVERIFY(recent);
    // The menu is not popped up here; the signal that comes before a real popup is sent by hand
    // before the entries are read.
    emit recent->aboutToShow();
    QCOMPARE(recent->actions().size(), 10);
    // The tenth entry, at index 9, is the oldest one left. Its shortcut is the digit 0, as 10
    // would take two keys.
    QCOMPARE(recent->actions().at(9)->text(), QStringLiteral("&0 log2.log"));
    recent->actions().at(9)->trigger();
    QTRY_VERIFY(probe.model()->node(0x0102));
    QTRY_COMPARE(probe.state(), Stopped);
    // Opening a log from the list moves it to the front.
    QCOMPARE(QSettings().value(QStringLiteral("RecentLogs")).toStringList().first(),
             QFileInfo(logs.at(2)).absoluteFilePath());
    QCOMPARE(catcher.boxes.size(), 0);

    // Two files dropped together play as one: both logs' nodes are in the graph.
    mime.setUrls({QUrl::fromLocalFile(logs.at(3)), QUrl::fromLocalFile(logs.at(4))});
    QDragEnterEvent enterBoth(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enterBoth);
    QVERIFY(enterBoth.isAccepted());
    QDropEvent dropBoth(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &dropBoth);
    QTRY_VERIFY(probe.model()->node(0x0104));
    QTRY_COMPARE(probe.state(), Stopped);
    // Checked after the playback of 0x0104 has ended: the second log must not have cleared the
    // node of the first.
    QVERIFY(probe.model()->node(0x0103));

    // A folder with a file that is no log: the logs play, the file is named without holding
    // them up, and the folder is what Recent logs keeps.
    QTemporaryDir folder;
    for (int i = 5; i < 8; ++i)
        QVERIFY(QFile::copy(logs.at(i), folder.filePath(QFileInfo(logs.at(i)).fileName())));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("notes.txt")), "the hall sensor moved\n"));
    // Succeeds although one file in the folder is refused; the other three are enough.
    QVERIFY(window->openLogs({folder.path()}, true));
    // Looked up as a child of the window while the playback is under way, since the message does
    // not block as the other boxes do.
    auto *skipped = window->findChild<QMessageBox *>(QStringLiteral("skippedLogsMessage"));
    QVERIFY(skipped);
    QVERIFY(skipped->informativeText().contains(QStringLiteral("notes.txt")));
    QTRY_COMPARE(probe.state(), Stopped);
    for (int i = 5; i < 8; ++i)
        QVERIFY(probe.model()->node(quint16(0x0100 + i)));
    auto *label = window->findChild<QLabel *>(QStringLiteral("playbackFile"));
    QVERIFY(label);
    // Only the files that play are counted: four lie in the folder, and notes.txt is left out.
    QVERIFY2(label->text().endsWith(QStringLiteral("(3 logs)")), qPrintable(label->text()));
    QCOMPARE(QSettings().value(QStringLiteral("RecentLogs")).toStringList().first(),
             QFileInfo(folder.path()).absoluteFilePath());
}

void TstMainWindowCommands::lastPacketDuringPlayback_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("lastPacket");

    const QByteArray report = TableFixture::dataIndication(0x0001, 21, 30, 0);
    // Times just before ten on a made-up day: the label can show them only if it takes the time
    // from the log and not from the computer's clock.
    QTest::newRow("a played ping response, at its logged time")
        << logLine(QStringLiteral("09:59:58"), PingResponse64) << "Last packet: 09:59:58";
    // The second report adds no node, so this row shows that the label follows each packet and not
    // just the arrival of new nodes.
    QTest::newRow("a known node's later report, at its own time")
        << logLine(QStringLiteral("10:00:00"), PingResponse64)
            + logLine(QStringLiteral("10:00:00"), report)
            + logLine(QStringLiteral("10:00:01"), report)
        << "Last packet: 10:00:01";
}

void TstMainWindowCommands::lastPacketDuringPlayback()
{
    QFETCH(QString, log);
    QFETCH(QString, lastPacket);

    const QString path = m_dir.filePath(QStringLiteral("last-packet.log"));
    QVERIFY(writeFile(path, log.toLatin1()));
    ModalCatcher catcher;
    auto window = makeWindow({});
    WindowProbe probe(window.get());
    playLog(catcher, probe, path);
    QTRY_COMPARE(probe.state(), Stopped);
    // These logs have no header line, so every newline ends a packet: one in the first row, three
    // in the second.
    QCOMPARE(probe.packets(), QStringLiteral("Packets: %1").arg(log.count('\n')));
    QCOMPARE(probe.lastPacket(), lastPacket);
}

void TstMainWindowCommands::playRightAfterStop()
{
    // The minute between the reports keeps the first playback from ending by itself before Stop.
    const QString log = writeLog(m_dir, QStringLiteral("replayed.log"), {0x0001, 0x0002}, 60);
    ModalCatcher catcher;
    auto window = makeWindow({});
    WindowProbe probe(window.get());
    playLog(catcher, probe, log);
    QTRY_COMPARE(probe.nodeCount(), 2);
    QVERIFY(probe.trigger(QStringLiteral("&Stop")));

    // Play again at once, before the stopped playback's end has come through (no dialog: its
    // event loop would deliver it); the file now paces its second report a second later.
    QCOMPARE(writeLog(m_dir, QStringLiteral("replayed.log"), {0x0203, 0x0204}, 1), log);
    QVERIFY(probe.trigger(QStringLiteral("&Play")));
    QCOMPARE(probe.state(), Playing);
    // The sink and 0x0203. The nodes of the first playback were cleared by Play, otherwise the
    // count would be higher.
    QTRY_COMPARE(probe.nodeCount(), 2);
    QCOMPARE(probe.state(), Playing);
    // The second report comes a second later, unless the old end cut the playback short.
    QTRY_COMPARE(probe.nodeCount(), 3);
    QVERIFY(probe.model()->node(0x0204));
    QTRY_COMPARE(probe.state(), Stopped);
    // One ping response and two reports; nothing of the stopped playback is counted in.
    QCOMPARE(probe.packets(), QStringLiteral("Packets: 3"));
}

void TstMainWindowCommands::logDialogCancelled()
{
    ModalCatcher catcher;
    auto window = makeWindow({});
    WindowProbe probe(window.get());
    // An empty name makes the catcher cancel the dialog.
    catcher.answerFileDialog(QString());
    // Earlier tests leave files in this folder, so the listing is compared with itself and not
    // with an empty one.
    const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);
    QVERIFY(probe.trigger(QStringLiteral("&Log")));
    QCOMPARE(catcher.fileDialogs, 1);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), before);
    QCOMPARE(QDir::current().exists(QStringLiteral("Kelvaro.log")), false);
    QVERIFY(probe.action(QStringLiteral("&Log"))->isEnabled());
}

void TstMainWindowCommands::readOnlyLogIsReported()
{
    // The reasons themselves come from the log handler (tst_loghandler); the file dialog takes
    // only a file in an existing folder.
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("read-only.log"));
    QFile readOnly(name);
    QVERIFY(readOnly.open(QIODevice::WriteOnly));
    readOnly.close();
    // The file has to exist before it loses its write permission, hence the opening and closing
    // above.
    QVERIFY(readOnly.setPermissions(QFileDevice::ReadOwner));
    // Root, too, meets the file's mode (the window runs in this thread).
    PermissionsEnforced asAUser;
    QVERIFY(asAUser.isActive());

    ModalCatcher catcher;
    // The file dialog asks before it replaces the file, from inside the catcher's poll, where
    // the catcher's timer cannot fire: a timer of this test's own answers Yes.
    QTimer replace;
    int replaceQuestions = 0;
    connect(&replace, &QTimer::timeout, this, [&replaceQuestions] {
        auto *question = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Only a box with a Yes button is answered here. The window's own warning must be left to
        // the catcher, which records it for the checks below. The visibility test avoids counting
        // a box that is not on screen yet.
        if (question && question->isVisible() && question->button(QMessageBox::Yes)) {
            ++replaceQuestions;
            question->button(QMessageBox::Yes)->click();
        }
    });
    replace.start(10);
    auto window = makeWindow({});
    WindowProbe probe(window.get());
    catcher.answerFileDialog(name);
    QVERIFY(probe.trigger(QStringLiteral("&Log")));
    // The timer has to run through the whole command, since the question comes up within it, and
    // is not needed afterwards.
    replace.stop();

    QCOMPARE(catcher.fileDialogs, 1);
    QCOMPARE(replaceQuestions, 1);
    QCOMPARE(catcher.boxes.size(), 1);
    const CaughtBox box = catcher.boxes.first();
    QCOMPARE(box.title, QStringLiteral("Log file"));
    QCOMPARE(box.text, QStringLiteral("Not able to write the log file ") + name);
    QCOMPARE(box.informativeText,
             QStringLiteral("Nothing is logged until another log file is chosen. The system "
                            "reports: Permission denied."));
    QCOMPARE(box.icon, int(QMessageBox::Warning));
    QCOMPARE(QFileInfo(readOnly).size(), 0);
}

void TstMainWindowCommands::captureIntoLogThatBecameUnwritable()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("logs"));
    QVERIFY(QDir().mkdir(folder));
    const QString log = folder + QStringLiteral("/capture.log");
    ScriptedDongle dongle;
    dongle.answerPings(PingResponse64);
    ModalCatcher catcher;
    auto window = makeWindow({});
    WindowProbe probe(window.get());
    catcher.answerFileDialog(log);
    QVERIFY(probe.trigger(QStringLiteral("&Log")));
    QCOMPARE(catcher.boxes.size(), 0);

    // The window was made without a port, so that the log could be chosen before a capture began.
    // The dongle is listed only now, and Refresh makes the window notice it.
    ComPort::setExtraPorts({dongle.portPath()});
    QVERIFY(probe.trigger(QStringLiteral("&Refresh")));
    QVERIFY(probe.trigger(QStringLiteral("&Capture")));
    // The ping response alone: the dongle sends no report in this test.
    QTRY_COMPARE(probe.packets(), QStringLiteral("Packets: 1"));
    QVERIFY(probe.trigger(QStringLiteral("&Stop")));
    QCOMPARE(catcher.boxes.size(), 0);

    // The log's folder goes away between two captures.
    QVERIFY(QDir(folder).removeRecursively());
    // The log is opened again for each capture, so the loss of the folder shows here, and the box
    // has come and gone when the command returns.
    QVERIFY(probe.trigger(QStringLiteral("&Capture")));
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes.first().title, QStringLiteral("Log file"));
    QCOMPARE(catcher.boxes.first().text, QStringLiteral("Not able to write the log file ") + log);
    QVERIFY(catcher.boxes.first().informativeText.endsWith(
        QStringLiteral("The system reports: No such file or directory.")));
    // The capture itself goes on, unlogged.
    QVERIFY(probe.state().contains(QStringLiteral("ONLINE")));
    // The counter starts again with the second capture, and its own ping response brings it back
    // to one.
    QTRY_COMPARE(probe.packets(), QStringLiteral("Packets: 1"));
    QVERIFY(!QFile::exists(log));
}

void TstMainWindowCommands::settingsRelabelNodes_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("Fahrenheit with OK relabels at once") << true;
    QTest::newRow("Fahrenheit then Cancel changes nothing") << false;
}

void TstMainWindowCommands::settingsRelabelNodes()
{
    QFETCH(bool, confirm);
    ModalCatcher catcher;
    auto window = makeWindow({});
    WindowProbe probe(window.get());
    playOneNode(catcher, probe);
    if (QTest::currentTestFailed())
        return;
    // Address 0x0001, the node that playOneNode has just added.
    Node *node = probe.view()->nodeItem(1);
    QVERIFY(node);
    // Blinking changes how the node is drawn. An image taken during it would differ from the later
    // one even if the label stayed the same.
    QTRY_VERIFY(!node->isBlinking());
    const QImage before = renderItem(node);

    answerSettings(catcher, true, confirm);
    QVERIFY(probe.trigger(QStringLiteral("&Settings")));

    // The default is true, so a key that was never stored reads as Celsius. Cancel thus has to
    // give true, and OK with Fahrenheit chosen false.
    QCOMPARE(QSettings().value(QStringLiteral("TempInCelsius"), true).toBool(), !confirm);
    QCOMPARE(renderItem(node) != before, confirm);
}

void TstMainWindowCommands::stoppedGraphOutlivesTheSettings_data()
{
    QTest::addColumn<bool>("dongle");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("play");
    // Idle is expected where the window has a port, NotConnected where it has none, whatever was
    // played afterwards.
    QTest::addColumn<int>("sinkState");

    QTest::newRow("paused capture") << true << "&Pause" << false << int(Idle);
    QTest::newRow("stopped capture") << true << "&Stop" << false << int(Idle);
    QTest::newRow("finished playback, no port listed")
        << false << QString() << true << int(NotConnected);
    QTest::newRow("paused capture, then a finished playback")
        << true << "&Pause" << true << int(Idle);
}

void TstMainWindowCommands::stoppedGraphOutlivesTheSettings()
{
    QFETCH(bool, dongle);
    QFETCH(QString, ending);
    QFETCH(bool, play);
    QFETCH(int, sinkState);

    ModalCatcher catcher;
    // Made in every row, but the window learns of its port only in the rows with a dongle.
    ScriptedDongle scripted;
    std::unique_ptr<MainWindow> window;
    if (dongle)
        captureOneNode(scripted, window);
    else
        window = makeWindow({});
    if (QTest::currentTestFailed())
        return;
    WindowProbe probe(window.get());
    if (dongle)
        QVERIFY(probe.trigger(ending));
    // The played node is again 0x0001, so after a paused capture it joins the node already in the
    // graph and the count stays at two.
    if (play)
        playOneNode(catcher, probe);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(probe.state(), Stopped);
    // Nothing is read any more: the sink must not claim to be receiving.
    QCOMPARE(probe.sinkState(), sinkState);

    // The node has been silent for a minute; closing the dialog with OK must not start a sweep
    // that would empty the graph within a second.
    silenceFor(probe, 60000);
    answerSettings(catcher, false, true);
    QVERIFY(probe.trigger(QStringLiteral("&Settings")));
    // Asked of the session itself: right after the dialog the items would still be there even if a
    // sweep had just been started.
    QVERIFY(!probe.session()->isSweeping());
    QCOMPARE(probe.view()->itemCount(), 2);
    QCOMPARE(probe.sinkState(), sinkState);
}

void TstMainWindowCommands::settingsReloadTheRunningSweep()
{
    ModalCatcher catcher;
    ScriptedDongle dongle;
    std::unique_ptr<MainWindow> window;
    captureOneNode(dongle, window);
    if (QTest::currentTestFailed())
        return;
    WindowProbe probe(window.get());
    QCOMPARE(probe.view()->itemCount(), 2);
    QVERIFY(probe.session()->isSweeping());

    // Silent for 6 s: within the capture's 20 s, beyond the 5 s that the dialog then stores.
    silenceFor(probe, 6000);
    // Stored directly, after the node has aged: the running sweep goes on with its old interval
    // until OK in the dialog makes it load the new one.
    QSettings().setValue(QStringLiteral("NodeTimeout"), 5);
    answerSettings(catcher, false, true);
    QVERIFY(probe.trigger(QStringLiteral("&Settings")));
    // The time allowed is real time, for the running sweep to come round; the node's age was
    // already set above. The one item left is the sink.
    QTRY_COMPARE_WITH_TIMEOUT(probe.view()->itemCount(), 1, 2500);
    QCOMPARE(probe.state(),
             QStringLiteral("<p style=\"color:green; font-weight:bold\">ONLINE</p>"));
}

void TstMainWindowCommands::help_data()
{
    QTest::addColumn<bool>("guidePresent");
    QTest::addColumn<bool>("viewerPresent");
    QTest::newRow("guide missing") << false << true;
    // An opener that could open the file makes no difference in the first row, since it must not
    // be called at all.
    QTest::newRow("guide present") << true << true;
    QTest::newRow("guide present, no PDF viewer") << true << false;
}

void TstMainWindowCommands::help()
{
    QFETCH(bool, guidePresent);
    QFETCH(bool, viewerPresent);
    QTemporaryDir install;
    // The guide's path leads through bin/.. and so can be written only if bin exists.
    QVERIFY(QDir(install.path()).mkdir(QStringLiteral("bin")));
    const QString guide = install.path() + QStringLiteral("/bin/../Kelvaro User's Guide.pdf");
    if (guidePresent)
        QVERIFY(writeFile(guide, {}));
    const HelpOutcome help = pressHelp(install.path() + QStringLiteral("/bin"), viewerPresent);
    QVERIFY(help.triggered);

    if (guidePresent) {
        QCOMPARE(help.urls, QList<QUrl> {QUrl::fromLocalFile(guide)});
        if (viewerPresent) {
            QCOMPARE(help.boxes.size(), 0);
            return;
        }
        // Nothing took the guide: the user is told where it is.
        QCOMPARE(help.boxes.size(), 1);
        const CaughtBox box = help.boxes.first();
        // The path shown here is tidied, without the bin/.. that the URL handed to the opener and
        // the box for an absent guide contain.
        QVERIFY2(box.text.endsWith(QLatin1Char('\n') + install.path()
                                   + QStringLiteral("/Kelvaro User's Guide.pdf")),
                 qPrintable(box.text));
        QCOMPARE(box.buttons, QStringList {QStringLiteral("OK")});
        return;
    }
    QCOMPARE(help.urls.size(), 0);
    QCOMPARE(help.boxes.size(), 1);
    const CaughtBox box = help.boxes.first();
    QCOMPARE(box.text,
             QStringLiteral("<h3>File not found!</h3><p>") + guide + QStringLiteral("</p>"));
    QVERIFY(box.text.endsWith(QStringLiteral("/bin/../Kelvaro User's Guide.pdf</p>")));
    // This empty title is what the F1 row of keys_data expects after "QMessageBox:".
    QCOMPARE(box.title, QString());
    QCOMPARE(box.icon, int(QMessageBox::Warning));
    QCOMPARE(box.buttons, QStringList {QStringLiteral("Cancel")});
}

void TstMainWindowCommands::helpInstalledGuide_data()
{
    QTest::addColumn<bool>("besideToo");
    QTest::newRow("installed guide only") << false;
    QTest::newRow("guide beside the program's folder wins") << true;
}

// An installed tree keeps the guide in share/doc/kelvaro, not above bin/.
void TstMainWindowCommands::helpInstalledGuide()
{
    QFETCH(bool, besideToo);
    QTemporaryDir prefix;
    QDir root(prefix.path());
    QVERIFY(root.mkpath(QStringLiteral("bin")) && root.mkpath(QStringLiteral("share/doc/kelvaro")));
    const QString beside = prefix.path() + QStringLiteral("/bin/../Kelvaro User's Guide.pdf");
    const QString installed
        = prefix.path() + QStringLiteral("/bin/../share/doc/kelvaro/Kelvaro User's Guide.pdf");
    // With both guides present the one above bin/ has to win, so the order in which the window
    // looks matters and not just that it finds one.
    for (const QString &guide :
         besideToo ? QStringList {beside, installed} : QStringList {installed})
        QVERIFY(writeFile(guide, {}));
    const HelpOutcome help = pressHelp(prefix.path() + QStringLiteral("/bin"));
    QVERIFY(help.triggered);

    QCOMPARE(help.boxes.size(), 0);
    // Exactly one URL: the second guide must not be opened as well.
    QCOMPARE(help.urls, QList<QUrl> {QUrl::fromLocalFile(besideToo ? beside : installed)});
}

void TstMainWindowCommands::about_data()
{
    QTest::addColumn<bool>("browserPresent");
    QTest::newRow("browser present") << true;
    QTest::newRow("no browser") << false;
}

void TstMainWindowCommands::about()
{
    QFETCH(bool, browserPresent);
    QList<QUrl> opened;
    // Starts as true so that the check at the end fails if the box has no label with a link, in
    // which case the handler would never set it.
    bool linkHandledByBox = true;
    QList<CaughtBox> shownOverAbout;
    ModalCatcher catcher;
    // The user follows the web site's link in the About box; a catcher of its own answers what
    // that opens, as the outer one is busy until the About box closes.
    catcher.onBox([&linkHandledByBox, &shownOverAbout](QWidget *shown) {
        const QList<QLabel *> labels = shown->findChildren<QLabel *>();
        for (QLabel *label : labels) {
            if (!label->text().contains(QLatin1String("<a href")))
                continue;
            // If the label opened links itself, Qt would start the browser directly, and neither
            // the opener nor the message for an absent browser would come into play.
            linkHandledByBox = label->openExternalLinks();
            ModalCatcher inner;
            emit label->linkActivated(QStringLiteral("https://www.orvitek.example/"));
            // Copied while the inner catcher still exists. A box that the link brought up has been
            // answered by the time the emit returns.
            shownOverAbout = inner.boxes;
        }
    });
    auto window = makeWindow({});
    WindowProbe probe(window.get());
    window->setUrlOpener([&opened, browserPresent](const QUrl &url) {
        opened << url;
        return browserPresent;
    });
    QVERIFY(probe.trigger(QStringLiteral("&About")));
    QCOMPARE(catcher.boxes.size(), 1);
    const CaughtBox box = catcher.boxes.first();
    QCOMPARE(box.title, QStringLiteral("About ZigBee Kelvaro"));
    QVERIFY(box.text.contains(QStringLiteral("<h3>ZigBee Kelvaro Ver. 1.3.2</h3>")));
    QVERIFY(box.text.startsWith(QStringLiteral("<span style=\"font-size:10pt\">Orvitek</span>")));
    QVERIFY(box.text.contains(QStringLiteral("without any warranty")));
    QCOMPARE(box.iconPixmapSize, QSize(78, 75));
    QCOMPARE(box.buttons, QStringList {QStringLiteral("OK")});

    QVERIFY(!linkHandledByBox);
    QCOMPARE(opened, QList<QUrl> {QUrl(QStringLiteral("https://www.orvitek.example/"))});
    // With a browser nothing more is shown; without one a single box names the address, so that
    // the user can copy it.
    QCOMPARE(shownOverAbout.size(), browserPresent ? 0 : 1);
    if (!browserPresent)
        QVERIFY2(
            shownOverAbout.first().text.endsWith(QStringLiteral("\nhttps://www.orvitek.example/")),
            qPrintable(shownOverAbout.first().text));
}

void TstMainWindowCommands::keys_data()
{
    QTest::addColumn<int>("key");
    // A message box is identified by its class and window title, any other dialog by its object
    // name.
    QTest::addColumn<QString>("opens");

    QTest::newRow("F1 opens the help") << int(Qt::Key_F1) << "QMessageBox:";
    QTest::newRow("F8 opens the settings, not the help") << int(Qt::Key_F8) << "SettingsWindow";
    QTest::newRow("F9 opens the about box")
        << int(Qt::Key_F9) << "QMessageBox:About ZigBee Kelvaro";
}

void TstMainWindowCommands::keys()
{
    QFETCH(int, key);
    QFETCH(QString, opens);
    ModalCatcher catcher;
    QString opened;
    catcher.onBox([&opened](QWidget *box) { opened = "QMessageBox:" + box->windowTitle(); });
    catcher.onOtherModal([&opened](QWidget *dialog) {
        opened = dialog->objectName();
        // Closed from within the handler, as the key press does not return until the dialog's
        // event loop has ended.
        dialog->close();
    });
    auto window = makeWindow({});
    // No guide can be found from this folder, so F1 brings up the message box that the row expects
    // instead of handing a file to the system.
    window->setExePath(m_dir.filePath(QStringLiteral("no-such-folder")));
    window->show();
    // Shortcuts act only in the active window, so a key sent earlier could be lost.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key(key));
    QTRY_COMPARE(opened, opens);
}

void TstMainWindowCommands::windowStates_data()
{
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<bool>("fullScreen");

    // Key and modifiers share one integer, since Qt keeps the modifiers in bits of their own.
    // windowStates takes them apart again with KeyboardModifierMask.
    const int altReturn = int(Qt::Key_Return) | int(Qt::AltModifier);
    const int esc = int(Qt::Key_Escape);
    QTest::newRow("ESC in a normal window does nothing")
        << false << false << QList<int> {esc} << false;
    QTest::newRow("ALT+RETURN goes full screen")
        << false << false << QList<int> {altReturn} << true;
    QTest::newRow("ALT+RETURN twice comes back")
        << false << false << QList<int> {altReturn, altReturn} << false;
    QTest::newRow("ESC leaves full screen")
        << false << false << QList<int> {altReturn, esc} << false;
    // Leaving full screen does not bring back the maximised state: the expected state is the
    // normal one in this row too.
    QTest::newRow("maximised comes back normal")
        << true << false << QList<int> {altReturn, altReturn} << false;
    // Two rows show the order in which ESC works: the first press gives up the focus and leaves
    // the window full screen, and only the second press ends that.
    QTest::newRow("ESC ends a focused subtree first")
        << false << true << QList<int> {altReturn, esc} << true;
    QTest::newRow("a second ESC leaves full screen")
        << false << true << QList<int> {altReturn, esc, esc} << false;
}

void TstMainWindowCommands::windowStates()
{
    QFETCH(bool, maximised);
    QFETCH(bool, focused);
    QFETCH(QList<int>, keys);
    QFETCH(bool, fullScreen);
    ModalCatcher catcher;
    auto window = makeWindow({});
    NetworkView *view = WindowProbe(window.get()).view();
    // Address 0 is the sink, which is there without any capture. focusedNode() then gives 0, and
    // -1 once no subtree is focused.
    if (focused)
        view->focusSubtree(0);
    if (maximised)
        window->showMaximized();
    else
        window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    for (int key : keys)
        QTest::keyClick(window.get(), Qt::Key(key & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
    QCOMPARE(window->isFullScreen(), fullScreen);
    QCOMPARE(window->windowState(), fullScreen ? Qt::WindowFullScreen : Qt::WindowNoState);
    // The condition is grouped as (ESC pressed or not focused) ? -1 : 0. ALT+RETURN carries its
    // modifier in the number, so contains() matches a plain ESC only.
    QCOMPARE(view->focusedNode(), keys.contains(int(Qt::Key_Escape)) || !focused ? -1 : 0);
    QCOMPARE(catcher.boxes.size(), 0);
}

// F reaches the graph's "Fit network" wherever the focus is in the window.
void TstMainWindowCommands::fKeyFitsTheNetwork()
{
    ModalCatcher catcher;
    auto window = makeWindow({});
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    NetworkView *view = WindowProbe(window.get()).view();
    // Starts from a scale of 5 so that the key has something to undo; an untouched view could
    // already be at 1.0 and the test would pass without it.
    view->setTransform(QTransform::fromScale(5, 5));
    // Sent to the window and not to the view, which shows that the key works without the graph
    // having the focus.
    QTest::keyClick(window.get(), Qt::Key_F);
    // Only the sink: fit shows it at its natural size, never magnified.
    QCOMPARE(view->transform().m11(), 1.0);
    QCOMPARE(catcher.boxes.size(), 0);
}

// Supplies main() with a QApplication and runs the class. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstMainWindowCommands)
#include "tst_mainwindowcommands.moc"
