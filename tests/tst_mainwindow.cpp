/*
 * Drives the complete main window inside the test process, with scripted dongles in place of
 * hardware. A test first sets up ports, settings and a catcher for message boxes, because the
 * window may open a port, ask a question or warn while it is still being made; then it triggers
 * actions and reads the fields, the chooser and the graph through WindowProbe. Packets arrive
 * through the event loop, so what depends on them is awaited with the QTRY macros. The port lists,
 * the log line writer and the settings are shared by the whole process, and cleanup resets them
 * between tests.
 */
#include "app/alertsdock.h"
#include "app/comportcombo.h"
#include "app/mainwindow.h"
#include "dongle/loghandler.h"
#include "fixtures/tablefixture.h"
#include "graph/networkview.h"
#include "graph/node.h"
#include "network/noderecord.h"
#include "protocol/messages.h"
#include "serial/comport.h"
#include "settings/metricssettings.h"
#include "settings/monitorsettings.h"
#include "support/fulldisk.h"
#include "support/modalcatcher.h"
#include "support/permissionsenforced.h"
#include "support/scripteddongle.h"
#include "support/unopenableport.h"
#include "support/windowprobe.h"
#include "tools/kelvaro-sim/simnetwork.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <functional>
#include <iterator>
#include <memory>

namespace {

// What a scripted dongle answers to a ping. The window counts it as packet 1, shows the profile
// ZigBee 2007 for it, and logs it as a line ending in "02 61 01 40 00".
const QByteArray PingResponse64 = QByteArray::fromHex("0261014000");
// The state field is compared with its markup, so a change of colour or weight in the window has
// to be made here as well.
const QString Online = QStringLiteral("<p style=\"color:green; font-weight:bold\">ONLINE</p>");
const QString Stopped = QStringLiteral("<p>STOPPED</p>");
// The time differs from run to run, so only its form is checked, and the anchors let no other text
// stand around it.
const QRegularExpression LastPacketText(QStringLiteral("^Last packet: \\d\\d:\\d\\d:\\d\\d$"));

// The log's lines without its date comments, which tst_loghandler follows.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A file ending with a line end splits into one entry too many: "a\nb\n" gives "a", "b" and
    // "". That last empty entry is dropped below, while a last line without its end still counts.
    // An empty file comes out as no lines, just as one that cannot be opened.
    QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    lines.removeIf([](const QString &line) { return line.startsWith(QLatin1String("# Date: ")); });
    return lines;
}

// The body of GET /metrics from the loopback port, empty when nothing answers. The window
// answers on this thread, so the reply is awaited in its event loop.
QByteArray scrape(quint16 port)
{
    QNetworkAccessManager manager;
    // A proxy set up on the machine must not be asked for a loopback address.
    manager.setProxy(QNetworkProxy::NoProxy);
    std::unique_ptr<QNetworkReply> reply(manager.get(
        QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/metrics").arg(port)))));
    // A refused connection ends the wait at once with an error; a server that accepts and stays
    // silent costs the full five seconds. Both come back empty.
    if (!QTest::qWaitFor([&reply] { return reply->isFinished(); }, 5000)
        || reply->error() != QNetworkReply::NoError)
        return {};
    return reply->readAll();
}

// A loopback port nothing listens on now.
quint16 freePort()
{
    // Port 0 lets the system choose. The probe stops listening when the function returns, which
    // leaves the number free for the caller; 0 comes back when no port could be had, so callers
    // check for it.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

QStringList toolBarContents(QToolBar *toolBar)
{
    QStringList texts;
    const QList<QAction *> actions = toolBar->actions();
    // A widget placed in a toolbar is held by an action without text, which is how the port
    // chooser shows up in the list.
    for (QAction *action : actions)
        texts << (action->text().isEmpty() ? QStringLiteral("<widget>") : action->text());
    return texts;
}

} // namespace

// Each test makes its own window. Qt Test calls initTestCase once at the start and cleanup after
// every test and every data row.
class TstMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void startsWithoutPort();
    void restMadeAndPortsListedAfterTheFirstFrame();
    void windowLayout();
    void dockTitleButtons();
    void actions_data();
    void actions();
    void statusFieldsShareTheWidth();
    void statusFieldsHoldTheirLongestTexts_data();
    void statusFieldsHoldTheirLongestTexts();
    void startsCapturingWithPort();
    void noPingResponseStopsCapture();
    void reportsCountAndGrowTheGraph();
    void fitWithTheDocksOpen_data();
    void fitWithTheDocksOpen();
    void chooserEntryOpensItsPort_data();
    void chooserEntryOpensItsPort();
    void failedOpenWarnsAndRescans_data();
    void failedOpenWarnsAndRescans();
    void refreshKeepsTheChosenPort();
    void closingWhileLoggingKeepsTheLogOpen();
    void dongleChoice_data();
    void dongleChoice();
    void logFromTheCommandLineIsTakenUpAgain();
    void logWriteFailureInTheStatusBar();
    void windowKeepsItsPlacement();
    void metricsServedWhileTheSettingsAsk();
};

void TstMainWindow::initTestCase()
{
    // In test mode QStandardPaths hands out separate test folders, so the user's own files are
    // left alone.
    QStandardPaths::setTestModeEnabled(true);
    // The machine's own serial ports stay out of the chooser: the window would open them.
    ComPort::setSystemPortsListed(false);
    // Qt Test calls cleanup only after a test, so what an earlier run left in the settings is
    // removed here, ahead of the first window.
    cleanup();
}

void TstMainWindow::cleanup()
{
    ComPort::setExtraPorts({});
    ComPort::setSystemPortsListed(false);
    // An empty function drops a test's port source. Such a source may refer to variables of the
    // test that set it, so it has to be gone before another window scans.
    ComPort::setSystemPortSource({});
    LogHandler::setDefaultLineWriter({});
    // What one test's window remembers, the next window must not find.
    QSettings settings;
    // Each of these would change how the next window starts: a remembered log file would be
    // written again, a known dongle would be captured without asking, a saved placement would move
    // the docks. A new setting that outlives its window belongs in this list.
    for (const char *key : {"Dongle", "BaudRate", "DongleBaudRates", "LogFile", "LogRotation",
                            "WindowGeometry", "WindowState", "Metrics"})
        settings.remove(QLatin1String(key));
}

void TstMainWindow::startsWithoutPort()
{
    ModalCatcher catcher;
    auto window = makeWindow({});
    WindowProbe probe(window.get());

    // Pause, Stop and Play are missing from the list, as nothing is being captured and no log is
    // open.
    QCOMPARE(probe.enabledCommands(),
             QStringList(
                 {"&Capture", "&Refresh", "&Log", "&File open", "&Settings", "&Help", "&About"}));
    QStringList fields;
    for (int i = 0; i < 5; ++i)
        fields << probe.field(i);
    QCOMPARE(fields, QStringList(5, QStringLiteral("-")));
    QCOMPARE(probe.chooser()->count(), 0);
    QVERIFY(probe.chooser()->isEnabled());
    // The model and the graph hold one node before any packet arrives. The counts in the other
    // tests include it, so a first report from a new node takes them from 1 to 2.
    QCOMPARE(probe.nodeCount(), 1);
    QCOMPARE(probe.view()->itemCount(), 1);
    QCOMPARE(probe.sinkState(), int(NotConnected));
    QCOMPARE(catcher.boxes.size(), 0);
}

void TstMainWindow::restMadeAndPortsListedAfterTheFirstFrame()
{
    ModalCatcher catcher;
    ScriptedDongle dongle;
    dongle.answerPings(PingResponse64);
    // Records whether anything was painted yet when the system's ports were scanned, and
    // whether the docks' contents and the playback bar were made by the first paint.
    struct PaintSeen : QObject
    {
        // Stays null until the window is fully constructed. A paint before that would set painted
        // without recording anything, and the comparison with one entry would then fail.
        const MainWindow *window = nullptr;
        bool painted = false;
        QList<bool> completedAtPaint;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // An event filter runs before the widget handles the event, so this reads the window's
            // state just ahead of its first paint. The painted flag, set right after, keeps the
            // list to a single entry.
            if (event->type() == QEvent::Paint && !painted && window)
                completedAtPaint.append(window->windowCompleted());
            painted = painted || event->type() == QEvent::Paint;
            // The base class returns false, which lets the event go on to its widget; returning
            // true would swallow the paints this test waits for.
            return QObject::eventFilter(watched, event);
        }
    } paints;
    QList<bool> paintedAtScan;
    // Marked as a USB device, which is what lets the window capture it without being asked.
    const SystemPort usb {dongle.portPath(), QStringLiteral("USB dongle"), true};
    ComPort::setSystemPortsListed(true);
    // Every scan adds an entry, so the list compared below shows both that there was one scan and
    // that it came after a paint.
    ComPort::setSystemPortSource([&] {
        paintedAtScan.append(paints.painted);
        return QList<SystemPort> {usb};
    });
    qApp->installEventFilter(&paints);
    // Declared after the filter, the list and the port that the source lambda refers to, so the
    // window is destroyed before them.
    MainWindow window;
    paints.window = &window;
    window.show();
    QTRY_COMPARE(paintedAtScan, QList<bool>({true}));
    qApp->removeEventFilter(&paints);
    // The docks' frames are in the first frame; their contents and the playback bar follow it,
    // ahead of the scan.
    QCOMPARE(paints.completedAtPaint, QList<bool>({false}));
    // The scan comes last, so once it has been seen the rest of the window has to be there too.
    QVERIFY(window.windowCompleted());
    // What the scan found is listed and captured as it was when the window scanned at once.
    WindowProbe probe(&window);
    QCOMPARE(probe.chooser()->currentText(),
             QStringLiteral("USB dongle (%1)").arg(dongle.portPath()));
    // As wide as its entry, as a chooser filled before the window showed.
    ComPortCombo filledFirst;
    // A combo box outside the window may have another font than one in its toolbar, and the widths
    // compared below depend on the font.
    filledFirst.setFont(probe.chooser()->font());
    filledFirst.addPorts({probe.chooser()->currentText()});
    QCOMPARE(probe.chooser()->minimumSizeHint(), filledFirst.minimumSizeHint());
    // The toolbar is laid out again only after the entry has been added, so the width is awaited,
    // while the size hint above can be read at once.
    QTRY_COMPARE(probe.chooser()->width(), filledFirst.sizeHint().width());
    QTRY_COMPARE(probe.connection(), QStringLiteral("Collecting data"));
    QCOMPARE(catcher.boxes.size(), 0);
}

void TstMainWindow::windowLayout()
{
    ModalCatcher catcher;
    auto window = makeWindow({});
    WindowProbe probe(window.get());

    QCOMPARE(window->windowTitle(), QStringLiteral("ZigBee Kelvaro (1.3.2)"));
    QCOMPARE(window->minimumSize(), QSize(800, 600));
    // The desktop's font and style, not one of the window's own.
    QCOMPARE(window->font(), QApplication::font());
    QVERIFY(window->centralWidget()->isAncestorOf(probe.view()));
    QVERIFY(!window->windowIcon().isNull());
    QCOMPARE(probe.chooser()->toolTip(), QStringLiteral("Select applicable COM port."));
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Orvitek"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("ZigBee Kelvaro"));

    // findChildren lists children of one parent in the order they were added, so the titles below
    // also fix the order in which the toolbars are made.
    const QList<QToolBar *> toolBars = window->findChildren<QToolBar *>();
    QStringList titles;
    QList<QStringList> contents;
    for (QToolBar *toolBar : toolBars) {
        titles << toolBar->windowTitle();
        contents << toolBarContents(toolBar);
    }
    QCOMPARE(titles, QStringList({"&Capture", "&ComPort", "&Playback", "&Help"}));
    QCOMPARE(contents,
             QList<QStringList>({{"&Capture", "&Pause", "&Stop"},
                                 {"<widget>", "&Refresh"},
                                 {"&Log", "&File open", "&Play"},
                                 {"&Settings", "&Help", "&About"}}));
    QCOMPARE(probe.statusFields().size(), 5);
    for (QLabel *field : probe.statusFields()) {
        QCOMPARE(field->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
        QCOMPARE(field->margin(), 3);
    }
    // The indexing progress, made after the rest, still stands next to the fields (and the remote
    // site's field, which shows in their place), ahead of the boxes that show while a log is
    // written or cannot be.
    QWidgetList row;
    // A std::function, because the lambda has to call itself for nested layouts. Going into each
    // inner layout where it stands keeps the row in layout order, whether a widget is shown or
    // not.
    const std::function<void(QLayout *)> walk = [&row, &walk](QLayout *layout) {
        for (int i = 0; i < layout->count(); ++i) {
            if (QWidget *widget = layout->itemAt(i)->widget())
                row << widget;
            else if (QLayout *inner = layout->itemAt(i)->layout())
                walk(inner);
        }
    };
    walk(window->statusBar()->layout());
    const auto *progress = window->statusBar()->findChild<QProgressBar *>();
    QVERIFY(progress);
    const auto *remote = window->findChild<QLabel *>(QStringLiteral("remoteLinkLabel"));
    QVERIFY(remote);
    // The five fields take the places 0 to 4, so the remote site's box comes at 5 and the progress
    // bar at 6. It is the label's parent that is looked up, as the label sits inside that box.
    QCOMPARE(row.indexOf(remote->parentWidget()), 5);
    QCOMPARE(row.indexOf(progress), 6);
    const auto *logFile = window->findChild<QLabel *>(QStringLiteral("logFileLabel"));
    QVERIFY(logFile);
    QVERIFY(row.indexOf(logFile->parentWidget()) > 5);
}

// The docks' float and close buttons under the desktop's style: one icon of each kind, made once
// and shared by every dock, with the buttons floating, docking and closing their dock as before.
void TstMainWindow::dockTitleButtons()
{
    ModalCatcher catcher;
    // The test needs the application to run with the fusion style. The name is checked again after
    // the window is shown, so a window that replaced the application's style would be noticed.
    QCOMPARE(QApplication::style()->name(), QStringLiteral("fusion"));
    auto window = makeWindow({});
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(QApplication::style()->name(), QStringLiteral("fusion"));
    const QList<QDockWidget *> docks = window->findChildren<QDockWidget *>();
    QCOMPARE(docks.size(), 3);
    // Copies of one QIcon share a cache key, while icons made separately have different ones.
    // Three docks that leave one key in each set therefore share their icons.
    QSet<qint64> floatIcons;
    QSet<qint64> closeIcons;
    for (QDockWidget *dock : docks) {
        // Qt itself gives the buttons of a dock's title bar these object names; they are not set
        // by the window.
        auto *floatButton
            = dock->findChild<QAbstractButton *>(QStringLiteral("qt_dockwidget_floatbutton"));
        auto *closeButton
            = dock->findChild<QAbstractButton *>(QStringLiteral("qt_dockwidget_closebutton"));
        QVERIFY(floatButton && closeButton);
        QVERIFY(floatButton->isVisible() && closeButton->isVisible());
        QVERIFY(!floatButton->icon().isNull() && !closeButton->icon().isNull());
        QCOMPARE(floatButton->accessibleName(), QStringLiteral("Float"));
        QCOMPARE(closeButton->accessibleName(), QStringLiteral("Close"));
        floatIcons.insert(floatButton->icon().cacheKey());
        closeIcons.insert(closeButton->icon().cacheKey());

        // The first click floats the dock and the second docks it again. The area is checked
        // afterwards, so that a dock which merely stopped floating without getting its place back
        // would fail.
        floatButton->click();
        QTRY_VERIFY(dock->isFloating());
        floatButton->click();
        QTRY_VERIFY(!dock->isFloating());
        QVERIFY(window->dockWidgetArea(dock) != Qt::NoDockWidgetArea);
        closeButton->click();
        QTRY_VERIFY(!dock->isVisible());
        // The dock is brought back with its own toggle action, so the next one is tested in a
        // window with all docks open.
        dock->toggleViewAction()->trigger();
        QTRY_VERIFY(dock->isVisible());
    }
    QCOMPARE(floatIcons.size(), 1);
    QCOMPARE(closeIcons.size(), 1);
}

void TstMainWindow::actions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("enabled");

    // The last column is the state of a window that has no port and no log, as the test makes it:
    // what starts something is enabled, while Pause, Stop and Play wait for a capture or a log.
    QTest::newRow("capture") << "&Capture"
                             << "F5"
                             << "Start capturing data from COM port. (F5)" << true;
    QTest::newRow("pause") << "&Pause"
                           << "F6"
                           << "Pause capturing data from the COM port. (F6)" << false;
    QTest::newRow("stop") << "&Stop"
                          << "F4"
                          << "Stop data capture/playback. (F4)" << false;
    QTest::newRow("refresh") << "&Refresh"
                             << "F7"
                             << "Refresh list of serial ports. (F7)" << true;
    QTest::newRow("file open") << "&File open"
                               << "F11"
                               << "Open log file for playback (F11)" << true;
    QTest::newRow("log, no key") << "&Log"
                                 << ""
                                 << "Start logging to file" << true;
    QTest::newRow("play") << "&Play"
                          << "F10"
                          << "Start playback of log file (F10)" << false;
    QTest::newRow("settings owns F8") << "&Settings"
                                      << "F8"
                                      << "Configuration (F8)" << true;
    QTest::newRow("help, reached by F1") << "&Help"
                                         << ""
                                         << "Help information (F1)" << true;
    QTest::newRow("about on F9") << "&About"
                                 << "F9"
                                 << "About information (F9)" << true;
}

void TstMainWindow::actions()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QString, toolTip);
    QFETCH(bool, enabled);

    ModalCatcher catcher;
    auto window = makeWindow({});
    WindowProbe probe(window.get());
    QAction *action = probe.action(text);
    QVERIFY(action);
    // An empty key text makes an empty sequence, so the rows with "" demand that the action has no
    // shortcut of its own, whatever key its tip names.
    QCOMPARE(action->shortcut(), QKeySequence(key));
    QCOMPARE(action->toolTip(), toolTip);
    QCOMPARE(action->isEnabled(), enabled);
    QVERIFY(!action->icon().isNull());
}

void TstMainWindow::statusFieldsShareTheWidth()
{
    ModalCatcher catcher;
    auto window = makeWindow({});
    WindowProbe probe(window.get());
    window->resize(900, 650);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Field texts of different lengths must not change the shares, where each text fits its
    // share; a narrower window keeps a long text whole instead.
    probe.statusFields().at(1)->setText(QStringLiteral("Connected but no response"));

    // Both sizes are wider than the 900 pixels the window starts with, so the long text fits an
    // equal share in each.
    for (const QSize size : {QSize(1100, 650), QSize(1400, 800)}) {
        window->resize(size);
        QTRY_COMPARE(window->size(), size);
        // The layout follows the resize later, so the first field is awaited before its width is
        // taken as the measure for the others.
        QTRY_VERIFY(probe.statusFields().first()->width() > 100);
        const int first = probe.statusFields().first()->width();
        // One pixel of difference is allowed because a width need not divide by five: 1098 pixels
        // would give fields of 219 and 220.
        for (QLabel *field : probe.statusFields())
            QVERIFY2(qAbs(field->width() - first) <= 1,
                     qPrintable(QStringLiteral("%1 against %2").arg(field->width()).arg(first)));
    }
}

void TstMainWindow::statusFieldsHoldTheirLongestTexts_data()
{
    QTest::addColumn<qreal>("points");
    // Zero leaves the application's font as it is; the test sets a size only for values above
    // zero.
    QTest::newRow("desktop font") << 0.0;
    QTest::newRow("large font, 16 pt") << 16.0;
    QTest::newRow("small font, 6 pt") << 6.0;
}

// The fields' widths are measured after the first frame; each must hold its longest text as a
// label lays it out, markup and all.
void TstMainWindow::statusFieldsHoldTheirLongestTexts()
{
    QFETCH(qreal, points);
    const QFont before = QApplication::font();
    // The font belongs to the whole application. The guard puts it back even when a check returns
    // early, or the later tests would run with 16 or 6 points.
    auto restore = qScopeGuard([&before] { QApplication::setFont(before); });
    if (points > 0) {
        QFont font = before;
        font.setPointSizeF(points);
        QApplication::setFont(font);
    }
    // Made after the font is set, as the fields' widths are measured with the font the window
    // finds.
    auto window = makeWindow({});
    const QList<QLabel *> fields = WindowProbe(window.get()).statusFields();
    // In the order of the fields, since the loop pairs text and field by index. A longer text
    // given to a field needs its entry changed here; the size check below only notices a different
    // number of fields.
    const char *const longest[] = {
        "<p style=\"font-weight:bold\">PLAYBACK</p>",
        "Connected but no response",
        "Packets: 9999999",
        "Last packet: 00:00:00",
        "Profile: <b>ZigBee PRO(2)</b>",
    };
    QCOMPARE(fields.size(), int(std::size(longest)));
    for (int i = 0; i < fields.size(); ++i) {
        // A label of the same text, margin and font serves as the measure. It lays out the markup
        // itself, so bold text counts with its real width and the tags count for nothing.
        QLabel laidOut(QString::fromLatin1(longest[i]));
        laidOut.setMargin(fields.at(i)->margin());
        QVERIFY2(fields.at(i)->minimumWidth() >= laidOut.minimumSizeHint().width(),
                 qPrintable(QStringLiteral("%1: %2 against %3")
                                .arg(laidOut.text())
                                .arg(fields.at(i)->minimumWidth())
                                .arg(laidOut.minimumSizeHint().width())));
    }
}

void TstMainWindow::startsCapturingWithPort()
{
    ModalCatcher catcher;
    ScriptedDongle dongle;
    QVERIFY(dongle.isOpen());
    dongle.answerPings(PingResponse64);
    // Whatever the machine lists itself, the port given is the one captured.
    ComPort::setSystemPortsListed(true);
    auto window = makeWindow({dongle.portPath()});
    WindowProbe probe(window.get());

    // Before the window ever runs its event loop, the capture is on.
    QCOMPARE(probe.state(), Online);
    // While a capture runs, Capture, Refresh, Log and File open are off and the chooser is locked,
    // so the port cannot be changed under it.
    QCOMPARE(probe.enabledCommands(),
             QStringList({"&Pause", "&Stop", "&Settings", "&Help", "&About"}));
    QVERIFY(!probe.chooser()->isEnabled());
    // The dongle may have answered already, but a packet is read only when the event loop runs,
    // which the next line is the first to do.
    QCOMPARE(probe.packets(), QStringLiteral("-"));

    QTRY_COMPARE(probe.connection(), QStringLiteral("Collecting data"));
    QCOMPARE(probe.packets(), QStringLiteral("Packets: 1"));
    QCOMPARE(probe.profile(), QStringLiteral("Profile: <b>ZigBee 2007</b>"));
    QVERIFY2(LastPacketText.match(probe.lastPacket()).hasMatch(), qPrintable(probe.lastPacket()));
    QCOMPARE(probe.sinkState(), int(Receiving));
    // One answered ping is enough: the window does not ask again.
    QCOMPARE(dongle.pingRequests(), 1);
    QCOMPARE(window->windowTitle(), QStringLiteral("ZigBee Kelvaro (1.3.2)"));
    QCOMPARE(catcher.boxes.size(), 0);
}

void TstMainWindow::noPingResponseStopsCapture()
{
    ModalCatcher catcher;
    ScriptedDongle dongle;
    auto window = makeWindow({dongle.portPath()});
    WindowProbe probe(window.get());
    QCOMPARE(probe.state(), Online);

    // The dongle was given no answer for pings, so the port opens and the state shows ONLINE
    // first. The capture is ended by the window's own time limit, which has to pass within these
    // five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(probe.connection(), QStringLiteral("Connected but no response"),
                              5000);
    QCOMPARE(probe.state(), Stopped);
    QCOMPARE(probe.sinkState(), int(NoResponse));
    // The same commands as in a window started without a port, so the user can choose another one
    // and try again.
    QCOMPARE(probe.enabledCommands(),
             QStringList(
                 {"&Capture", "&Refresh", "&Log", "&File open", "&Settings", "&Help", "&About"}));
    QCOMPARE(dongle.pingRequests(), 1);
}

void TstMainWindow::fitWithTheDocksOpen_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<qreal>("leastDisc");
    // The node texts show from 40 pixels a disc; a large network keeps 6.
    QTest::newRow("30 nodes, seed 1") << 30 << 1u << 40.0;
    QTest::newRow("30 nodes, seed 2") << 30 << 2u << 40.0;
    QTest::newRow("1000 nodes, seed 1") << 1000 << 1u << 6.0;
    QTest::newRow("1000 nodes, seed 3") << 1000 << 3u << 6.0;
}

// The window as it opens, the node list, node details and alerts docks beside and under the
// graph, fits the network large enough to read.
void TstMainWindow::fitWithTheDocksOpen()
{
    QFETCH(int, count);
    QFETCH(quint32, seed);
    QFETCH(qreal, leastDisc);
    ModalCatcher catcher;
    auto window = makeWindow({});
    WindowProbe probe(window.get());
    window->resize(1280, 800);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    NetworkView *view = probe.view();
    // The docks as wide as a desktop font of 8 pixels a character makes them: the graph's
    // viewport 792 pixels wide, narrower than the test's own font leaves it.
    QDockWidget *list = nullptr;
    // Only a visible dock on the right takes width from the graph. Should there be several, the
    // last one found is used.
    for (QDockWidget *dock : window->findChildren<QDockWidget *>()) {
        if (dock->isVisible() && window->dockWidgetArea(dock) == Qt::RightDockWidgetArea)
            list = dock;
    }
    QVERIFY(list);
    // What the graph has to give up: with a viewport of 850 pixels the dock grows by 58. A
    // viewport already below 792 gives a negative number and the dock shrinks.
    const int wider = view->viewport()->width() - 792;
    window->resizeDocks({list}, {list->width() + wider}, Qt::Horizontal);
    QTRY_COMPARE(view->viewport()->width(), 792);
    const QDateTime now = QDateTime::currentDateTime();
    // The ping response goes in ahead of the reports, as in a real capture. Everything here is
    // dispatched straight to the model, without a port.
    TableFixture::dispatch(Protocol::pingResponsePacket(65), *probe.model(), now);
    SimNetwork network(65, count, seed, false);
    // One report for each node of the simulated network, all with the same time.
    for (qsizetype i = 0; i < network.nodes().size(); ++i)
        TableFixture::dispatch(network.nextReport(), *probe.model(), now);
    // Nodes and zoom may still be moving after the last report, and positions read before they
    // settle would be compared with a view that is about to change.
    QTRY_VERIFY(!view->isAnimating());
    QApplication::processEvents();
    QVERIFY(view->isAutoFit());
    QVERIFY(!view->horizontalScrollBar()->isVisible());
    QVERIFY(!view->verticalScrollBar()->isVisible());
    // The viewport's corners map to a polygon in the scene; its bounding rectangle is the part of
    // the scene the user sees without scrolling.
    const QRectF shown = view->mapToScene(view->viewport()->rect()).boundingRect();
    for (const NodeRecord *record : probe.model()->table().records()) {
        const Node *item = view->nodeItem(record->shortAddress);
        // The item's shape is measured and not its bounding rectangle, which may be larger than
        // what is drawn of the node itself.
        QVERIFY2(shown.contains(item->mapRectToScene(item->shape().boundingRect())),
                 qPrintable(QString::number(record->shortAddress)));
    }
    // A disc is taken as 100 units wide in the scene, so the view's scale gives its size on
    // screen: 0.4 makes 40 pixels, the least the small networks may have.
    const qreal disc = 100 * view->transform().m11();
    qInfo("viewport %d x %d, discs %.1f pixels", view->viewport()->width(),
          view->viewport()->height(), disc);
    QVERIFY2(disc >= leastDisc, qPrintable(QString::number(disc)));

    view->zoomBy(4);
    QKeyEvent plus(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, QStringLiteral("+"));
    QApplication::sendEvent(view, &plus);
    // Zooming by hand has to end the automatic fit, or the next change would undo what the user
    // chose. Enlarged like this, the network no longer fits and the scroll bars come back.
    QVERIFY(!view->isAutoFit());
    QTRY_VERIFY(view->horizontalScrollBar()->isVisible());
}

void TstMainWindow::reportsCountAndGrowTheGraph()
{
    ModalCatcher catcher;
    ScriptedDongle dongle;
    dongle.answerPings(PingResponse64);
    auto window = makeWindow({dongle.portPath()});
    WindowProbe probe(window.get());
    QTRY_COMPARE(probe.packets(), QStringLiteral("Packets: 1"));

    dongle.sendPacket(TableFixture::dataIndication(0x0001, 21, 30, 0x0000));
    QTRY_COMPARE(probe.packets(), QStringLiteral("Packets: 2"));
    QCOMPARE(probe.nodeCount(), 2);
    QCOMPARE(probe.view()->itemCount(), 2);

    // A node under an absent parent brings the parent's placeholder along: two items, one packet.
    dongle.sendPacket(TableFixture::dataIndication(0x0203, 22, 30, 0x0102));
    QTRY_COMPARE(probe.packets(), QStringLiteral("Packets: 3"));
    // The counts grow by two, from 2 to 4, for 0x0203 and its unseen parent 0x0102, while the
    // packet count goes up by one.
    QCOMPARE(probe.nodeCount(), 4);
    QCOMPARE(probe.view()->itemCount(), 4);

    // A known node's report still counts, and adds nothing.
    dongle.sendPacket(TableFixture::dataIndication(0x0001, 23, 30, 0x0000));
    QTRY_COMPARE(probe.packets(), QStringLiteral("Packets: 4"));
    QCOMPARE(probe.view()->itemCount(), 4);
    QVERIFY2(LastPacketText.match(probe.lastPacket()).hasMatch(), qPrintable(probe.lastPacket()));

    // A new capture counts from 1 again.
    QVERIFY(probe.trigger(QStringLiteral("&Pause")));
    QCOMPARE(probe.state(), Stopped);
    QCOMPARE(probe.packets(), QStringLiteral("Packets: 4"));
    QVERIFY(probe.trigger(QStringLiteral("&Capture")));
    QTRY_COMPARE(probe.packets(), QStringLiteral("Packets: 1"));
    QCOMPARE(catcher.boxes.size(), 0);
}

void TstMainWindow::chooserEntryOpensItsPort_data()
{
    QTest::addColumn<QString>("entry");
    // The %1 stands for the temporary folder, filled in by the test. The path is what the last
    // pair of parentheses holds, or the whole entry when there is none; "COM1" in a description
    // must not be taken for the port.
    QTest::newRow("two-digit port") << "Virtual dongle (%1/ttyUSB12)";
    QTest::newRow("COM in the description") << "USB COM1 serial bridge (%1/ttyUSB12)";
    QTest::newRow("parentheses in the description") << "Dongle (rev. COM1) (%1/ttyUSB12)";
    QTest::newRow("bare path") << "%1/ttyUSB12";
}

void TstMainWindow::chooserEntryOpensItsPort()
{
    QFETCH(QString, entry);
    QTemporaryDir dir;
    ScriptedDongle dongle;
    ScriptedDongle decoy;
    dongle.answerPings(PingResponse64);
    decoy.answerPings(PingResponse64);
    QVERIFY(QFile::link(dongle.portPath(), dir.filePath(QStringLiteral("ttyUSB12"))));
    // The decoy's name is the wanted one without its last digit. A path read as ttyUSB1 in place
    // of ttyUSB12 would open a working port, so only the decoy's ping count can tell the mistake.
    QVERIFY(QFile::link(decoy.portPath(), dir.filePath(QStringLiteral("ttyUSB1"))));

    ModalCatcher catcher;
    auto window = makeWindow({});
    WindowProbe probe(window.get());
    QVERIFY(probe.chooser()->addPorts({entry.arg(dir.path())}));
    QVERIFY(probe.trigger(QStringLiteral("&Capture")));

    QCOMPARE(probe.state(), Online);
    QTRY_COMPARE(dongle.pingRequests(), 1);
    QTRY_COMPARE(probe.connection(), QStringLiteral("Collecting data"));
    // Checked after the right dongle has answered, when a ping sent to the wrong one would have
    // been counted.
    QCOMPARE(decoy.pingRequests(), 0);
    QCOMPARE(catcher.boxes.size(), 0);
}

void TstMainWindow::failedOpenWarnsAndRescans_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("portAtStartUp");
    QTest::addColumn<QString>("informativeText");
    // The first column is a word for unopenablePort, which turns it into a port that fails in that
    // way; empty stands for no port at all. "PORT" in the expected texts is replaced with the path
    // once it is known.
    QTest::newRow("folder listed at start-up")
        << "folder" << true << "This is not a serial device.";
    QTest::newRow("Capture with an empty chooser") << "" << false << "No serial port is listed.";
    QTest::newRow("unplugged before Capture")
        << "missing" << false << "The device is not there; it may have been unplugged.";
    QTest::newRow("held by another program")
        << "held" << true
        << "The port is in use by another program. Close that program, then start the capture "
           "again. A dongle just plugged in may be probed by ModemManager for a few seconds; the "
           "rule that kelvaro-cli udev-rule PORT prints keeps it away.";
    QTest::newRow("no access for this user")
        << "denied" << true
        << "Your user account may not use this serial device. On Linux, add it to the dialout "
           "group (sudo usermod -aG dialout $USER), then log out and log in again. Or give the "
           "dongle to whoever is logged in with a udev rule: kelvaro-cli udev-rule PORT prints "
           "one and says where it goes.";
}

void TstMainWindow::failedOpenWarnsAndRescans()
{
    QFETCH(QString, device);
    QFETCH(bool, portAtStartUp);
    QFETCH(QString, informativeText);
    QTemporaryDir dir;
    ScriptedDongle dongle;
    ComPort holder(nullptr);
    // The folder, the dongle and the holder are handed in from the test so that they live as long
    // as it does: the port has to stay missing, held or denied until the window has tried it.
    const QString port = unopenablePort(device, dir, dongle, holder);
    // Only the row without a device may come back without a port; otherwise an unprepared case
    // would pass for an empty chooser.
    QVERIFY(device.isEmpty() || !port.isEmpty());
    const QString other = dir.filePath(QStringLiteral("ttyACM8"));
    QFile otherFile(other);
    // An ordinary file is enough, since this port is only listed after the rescan and not opened.
    QVERIFY(otherFile.open(QIODevice::WriteOnly));
    // Root, too, meets the denied device's mode (the window runs in this thread).
    PermissionsEnforced asAUser;
    QVERIFY(asAUser.isActive());

    ModalCatcher catcher;
    // The port list changes while the box is up; the rescan after the box must see it.
    catcher.onBox([other](QWidget *) { ComPort::setExtraPorts({other}); });
    // The failure can come in two ways: a port given at start-up is tried while the window is
    // being made, the others only when Capture is triggered. The catcher has to exist before
    // either.
    auto window = makeWindow(portAtStartUp ? QStringList {port} : QStringList {});
    WindowProbe probe(window.get());
    if (!portAtStartUp) {
        if (!port.isEmpty())
            QVERIFY(probe.chooser()->addPorts({port}));
        QVERIFY(probe.trigger(QStringLiteral("&Capture")));
    }

    QCOMPARE(catcher.boxes.size(), 1);
    const CaughtBox box = catcher.boxes.first();
    QCOMPARE(box.title, QStringLiteral("Open COM Port"));
    QCOMPARE(box.text, QStringLiteral("Not able to open ") + port);
    QCOMPARE(box.icon, int(QMessageBox::Warning));
    QCOMPARE(box.buttons, QStringList {QStringLiteral("OK")});
    // Replaces in the fetched copy, so the row itself stays unchanged. Texts without the word are
    // compared as they are.
    QCOMPARE(box.informativeText, informativeText.replace(QStringLiteral("PORT"), port));

    // No capture ever began, so the field keeps its "-" and does not change to STOPPED.
    QCOMPARE(probe.state(), QStringLiteral("-"));
    QVERIFY(probe.action(QStringLiteral("&Capture"))->isEnabled());
    // The failed port is gone from the list and the one that appeared while the box was up is
    // there, which shows that the ports were read again after the box and not before.
    QCOMPARE(probe.chooser()->count(), 1);
    QCOMPARE(probe.chooser()->currentText(), other);
    QCOMPARE(dongle.pingRequests(), 0);
}

void TstMainWindow::refreshKeepsTheChosenPort()
{
    ModalCatcher catcher;
    ScriptedDongle builtIn;
    ScriptedDongle dongle;
    dongle.answerPings(PingResponse64);
    // Neither has a USB vendor id, so nothing is captured by itself.
    const QList<SystemPort> ports {{builtIn.portPath(), QString()},
                                   {dongle.portPath(), QStringLiteral("Serial adapter")}};
    ComPort::setSystemPortsListed(true);
    ComPort::setSystemPortSource([ports] { return ports; });
    auto window = makeWindow({});
    WindowProbe probe(window.get());
    QCOMPARE(probe.state(), QStringLiteral("-"));
    QCOMPARE(probe.chooser()->count(), 2);

    probe.chooser()->setCurrentIndex(1);
    // Refresh fills the chooser anew. Falling back to the first entry would make the Capture below
    // open the built-in port, which the ping counts at the end would show.
    QVERIFY(probe.trigger(QStringLiteral("&Refresh")));
    QCOMPARE(probe.chooser()->count(), 2);
    QCOMPARE(probe.chooser()->currentIndex(), 1);

    QVERIFY(probe.trigger(QStringLiteral("&Capture")));
    QTRY_COMPARE(probe.connection(), QStringLiteral("Collecting data"));
    QCOMPARE(dongle.pingRequests(), 1);
    QCOMPARE(builtIn.pingRequests(), 0);
    QCOMPARE(catcher.boxes.size(), 0);
}

void TstMainWindow::closingWhileLoggingKeepsTheLogOpen()
{
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("capture.log"));
    ModalCatcher catcher;
    catcher.answerFileDialog(logPath);
    ScriptedDongle dongle;
    dongle.answerPings(PingResponse64);
    auto window = makeWindow({});
    WindowProbe probe(window.get());

    QVERIFY(probe.trigger(QStringLiteral("&Log")));
    QCOMPARE(catcher.fileDialogs, 1);
    // Only the start line so far: logging was switched on before any port was open, so the log
    // cannot name a network yet.
    QCOMPARE(readLines(logPath).size(), 1);

    ComPort::setExtraPorts({dongle.portPath()});
    QVERIFY(probe.trigger(QStringLiteral("&Refresh")));
    QVERIFY(probe.trigger(QStringLiteral("&Capture")));
    QTRY_COMPARE(probe.packets(), QStringLiteral("Packets: 1"));
    dongle.sendPacket(TableFixture::dataIndication(0x0001, 21, 30, 0x0000));
    QTRY_COMPARE(probe.packets(), QStringLiteral("Packets: 2"));

    // Closing hides the window but does not destroy it. The log therefore has four lines and no
    // stop line until the reset below.
    QVERIFY(window->close());
    QStringList lines = readLines(logPath);
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.at(0).startsWith(QStringLiteral("# Logging started: ")));
    // The log names the network its packets come from once the capture knows it.
    QCOMPARE(lines.at(1), QStringLiteral("# Network: port:") + dongle.portPath());
    QVERIFY(lines.at(2).endsWith(QStringLiteral(" 02 61 01 40 00 ")));
    // The report sent above, byte by byte in hex: address 0x0001 stands as "01 00" with its low
    // byte first, and 21 and 30 as "15" and "1e".
    QVERIFY(lines.at(3).endsWith(QStringLiteral(" 0a 46 87 01 00 5a 5a 5a 5a 15 1e 00 00 ")));

    // The program's end, which destroys the window and its handlers, closes the log properly.
    window.reset();
    lines = readLines(logPath);
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines.at(4).startsWith(QStringLiteral("# Logging stopped: ")));
}

namespace {
// Every port made here has the same vendor and product id, and the tests give both the same
// description, so only the serial number and the path tell two dongles apart.
SystemPort usbPort(const QString &path, const QString &description, const QString &serial)
{
    SystemPort port(path, description, true);
    port.serialNumber = serial;
    port.vendorId = 0x0451;
    port.productId = 0x16a8;
    return port;
}
} // namespace

void TstMainWindow::dongleChoice_data()
{
    QTest::addColumn<bool>("bothListed");
    QTest::addColumn<QString>("known");
    // The row of the question's list to pick; -1 cancels; no question expected when empty.
    QTest::addColumn<QVariant>("answer");
    // The dongle captured: 0 the first, 1 the second, -1 none.
    QTest::addColumn<int>("captured");

    // An answer that is an invalid QVariant means that no question may appear, which is not the
    // same as -1, a question that is cancelled.
    QTest::newRow("only USB device: captured unasked") << false << "" << QVariant() << 0;
    // The setting names a dongle by its serial number, so the second one is recognised although it
    // is listed last.
    QTest::newRow("known dongle among two: captured unasked")
        << true << "serial:B2" << QVariant() << 1;
    QTest::newRow("two unknown: asked, second chosen") << true << "" << QVariant(1) << 1;
    QTest::newRow("two unknown: asked, cancelled") << true << "" << QVariant(-1) << -1;
}

void TstMainWindow::dongleChoice()
{
    QFETCH(bool, bothListed);
    QFETCH(QString, known);
    QFETCH(QVariant, answer);
    QFETCH(int, captured);
    if (!known.isEmpty())
        QSettings().setValue(QStringLiteral("Dongle"), known);
    ModalCatcher catcher;
    QStringList asked;
    // Installed before the window is made, because the question comes up during that call and the
    // test could not go on without an answer.
    catcher.onOtherModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        if (!dialog)
            return;
        asked = dialog->comboBoxItems();
        if (answer.toInt() < 0) {
            dialog->reject();
            return;
        }
        // The dialog is answered by the text of the row, as a user would pick it: answer 1 selects
        // the second dongle's entry.
        dialog->setTextValue(asked.value(answer.toInt()));
        dialog->accept();
    });
    ScriptedDongle builtIn;
    ScriptedDongle first;
    ScriptedDongle second;
    first.answerPings(PingResponse64);
    second.answerPings(PingResponse64);
    // The port without USB data leads the list, so a window that simply took the first one would
    // be found out by the ping count at the end.
    QList<SystemPort> ports {
        SystemPort(builtIn.portPath()),
        usbPort(first.portPath(), QStringLiteral("Sensor kit"), QStringLiteral("A1"))};
    if (bothListed)
        ports.append(
            usbPort(second.portPath(), QStringLiteral("Sensor kit"), QStringLiteral("B2")));
    ComPort::setSystemPortsListed(true);
    ComPort::setSystemPortSource([ports] { return ports; });
    auto window = makeWindow({});
    WindowProbe probe(window.get());

    if (answer.isValid()) {
        // The question offers the two USB devices only; the built-in port is left out of it. Equal
        // descriptions are told apart by the path in parentheses.
        QCOMPARE(asked,
                 QStringList({QStringLiteral("Sensor kit (%1)").arg(first.portPath()),
                              QStringLiteral("Sensor kit (%1)").arg(second.portPath())}));
    } else {
        QVERIFY(asked.isEmpty());
    }
    ScriptedDongle *dongles[] = {&first, &second};
    if (captured < 0) {
        QCOMPARE(probe.state(), QStringLiteral("-"));
    } else {
        QTRY_COMPARE(probe.connection(), QStringLiteral("Collecting data"));
        QCOMPARE(dongles[captured]->pingRequests(), 1);
        // With two dongles in the array, 1 - captured is the index of the other one, which must
        // not have been opened.
        QCOMPARE(dongles[1 - captured]->pingRequests(), 0);
        // The dongle that answered is the one known from now on.
        QCOMPARE(QSettings().value(QStringLiteral("Dongle")).toString(),
                 captured == 0 ? QStringLiteral("serial:A1") : QStringLiteral("serial:B2"));
    }
    QCOMPARE(builtIn.pingRequests(), 0);
    QCOMPARE(catcher.boxes.size(), 0);
}

void TstMainWindow::logFromTheCommandLineIsTakenUpAgain()
{
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("unattended.log"));
    ModalCatcher catcher;
    ScriptedDongle dongle;
    dongle.answerPings(PingResponse64);
    StartOptions options;
    options.logFile = logPath;
    auto window = makeWindow({dongle.portPath()}, options);
    WindowProbe probe(window.get());
    QTRY_COMPARE(probe.packets(), QStringLiteral("Packets: 1"));
    window.reset();
    // Start, network, ping response, stop.
    QCOMPARE(readLines(logPath).size(), 4);

    // The next run logs on into the same file without being told, and empties nothing.
    window = makeWindow({dongle.portPath()});
    WindowProbe again(window.get());
    QTRY_COMPARE(again.packets(), QStringLiteral("Packets: 1"));
    window.reset();
    const QStringList lines = readLines(logPath);
    // Two runs of four lines each. The second run starts at index 4, so its network line is at 5,
    // its ping response at 6 and its stop line at 7.
    QCOMPARE(lines.size(), 8);
    QVERIFY(lines.at(4).startsWith(QStringLiteral("# Logging started: ")));
    QVERIFY(lines.at(6).endsWith(QStringLiteral(" 02 61 01 40 00 ")));

    // --rotate daily: the day's file, named with its date.
    options.rotateDaily = true;
    window = makeWindow({dongle.portPath()}, options);
    WindowProbe daily(window.get());
    QTRY_COMPARE(daily.packets(), QStringLiteral("Packets: 1"));
    window.reset();
    // The options still name the same log file, but its eight lines stay untouched: with daily
    // files this run's four lines go to the file that carries the date.
    QCOMPARE(readLines(logPath).size(), 8);
    QCOMPARE(readLines(LogHandler::dailyFileName(logPath, QDate::currentDate())).size(), 4);

    // --no-log starts without it and forgets it.
    options = StartOptions();
    // The options were made afresh above, so neither the file name nor the daily rotation is
    // carried into this start.
    options.forgetLog = true;
    window = makeWindow({}, options);
    window.reset();
    // Started without options, this window shows that the log was forgotten for good. The one
    // before it would leave the file alone even if the setting had stayed.
    window = makeWindow({});
    window.reset();
    QCOMPARE(readLines(logPath).size(), 8);
    QCOMPARE(catcher.boxes.size(), 0);
}

void TstMainWindow::logWriteFailureInTheStatusBar()
{
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("full.log"));
    // Room for part of a line: the write that fills the disk says nothing of why.
    FullDisk disk(5);
    // The writer keeps a copy of the disk, so filling and emptying the local one works only
    // because the copies share their state. It is set before the window, whose log handler takes
    // the default writer.
    LogHandler::setDefaultLineWriter(
        [disk](QFile &file, const QByteArray &line) { return disk.write(file, line); });
    ModalCatcher catcher;
    ScriptedDongle dongle;
    dongle.answerPings(PingResponse64);
    StartOptions options;
    options.logFile = logPath;
    auto window = makeWindow({dongle.portPath()}, options);
    WindowProbe probe(window.get());
    auto *alert = window->findChild<QLabel *>(QStringLiteral("logAlert"));
    QVERIFY(alert);
    QTRY_COMPARE(probe.packets(), QStringLiteral("Packets: 1"));
    // Asks whether the label would show if the window did, as this window is never shown here and
    // isVisible() would be false in either case.
    QVERIFY(!alert->isVisibleTo(window.get()));

    disk.fill();
    dongle.sendPacket(TableFixture::dataIndication(0x0001, 21, 30, 0x0000));
    // The second packet fails too: the five characters of room went to the first one. Both still
    // count as received.
    dongle.sendPacket(TableFixture::dataIndication(0x0001, 22, 30, 0x0000));
    QTRY_COMPARE(probe.packets(), QStringLiteral("Packets: 3"));
    QVERIFY(alert->isVisibleTo(window.get()));
    QCOMPARE(alert->text(), QStringLiteral("Log not written: No space left on device"));
    // The alert says the same.
    auto *alerts = window->findChild<AlertsDock *>();
    QVERIFY(alerts);
    QStringList failures;
    for (const Alert &raised : alerts->alerts()) {
        if (raised.rule == AlertRule::LogFailing)
            failures << raised.text;
    }
    // Two packets failed but one alert is raised, as it is the same trouble going on.
    QCOMPARE(failures, QStringList {QStringLiteral("No space left on device")});
    // The capture goes on, and the five fields keep their places.
    QCOMPARE(probe.state(), Online);
    QCOMPARE(probe.statusFields().size(), 5);

    disk.empty();
    // It takes a further packet to notice that there is room again; the note on the gap is then
    // written ahead of that packet's line.
    dongle.sendPacket(TableFixture::dataIndication(0x0001, 23, 30, 0x0000));
    QTRY_COMPARE(probe.packets(), QStringLiteral("Packets: 4"));
    QVERIFY(!alert->isVisibleTo(window.get()));
    // The window is still open, so there is no stop line. The six are the start, the network, the
    // ping response, the five characters of the broken line, the note on the gap of 2 packets, and
    // the packet with 23, which is 17 in hex.
    const QStringList lines = readLines(logPath);
    // The part of a line the disk took stands on a line of its own.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.at(3).size(), 5);
    QVERIFY2(lines.at(4).startsWith(QStringLiteral("# Log gap: 2 packets not written from ")),
             qPrintable(lines.at(4)));
    QVERIFY(lines.at(5).endsWith(QStringLiteral(" 0a 46 87 01 00 5a 5a 5a 5a 17 1e 00 00 ")));
    QCOMPARE(catcher.boxes.size(), 0);
}

// Makes a QApplication, which widgets need. The macro uses only the class declared above, so the
// tests defined after it still belong to it.
QTEST_MAIN(TstMainWindow)
// The size and the docks the user left the window with are those it comes back with; the
// first start takes more than the least room the docks and toolbars need.
void TstMainWindow::windowKeepsItsPlacement()
{
    ModalCatcher catcher;
    auto first = makeWindow({});
    // The first start has no saved placement, so the width is the window's own choice and must not
    // fall below what it needs.
    QVERIFY(first->width() >= first->minimumWidth());
    first->show();
    QVERIFY(QTest::qWaitForWindowExposed(first.get()));
    // A size measured from the minimum is one the window can really take, and it is unlikely to be
    // the size of a first start.
    first->resize(first->minimumWidth() + 150, first->minimumHeight() + 90);
    const QSize size = first->size();
    auto *alerts = first->findChild<QDockWidget *>(QStringLiteral("alertsDock"));
    auto *details = first->findChild<QDockWidget *>(QStringLiteral("nodeDetailsDock"));
    QVERIFY(alerts && details);
    alerts->hide();
    first->addDockWidget(Qt::LeftDockWidgetArea, details);
    QVERIFY(first->close());
    // The first window is closed and destroyed before the second is made, so whatever it saves at
    // either point is there to be read.
    first.reset();

    auto second = makeWindow({});
    second->show();
    QVERIFY(QTest::qWaitForWindowExposed(second.get()));
    QCOMPARE(second->size(), size);
    // The earlier pointers went with the first window, so both docks are looked up again by the
    // object names they keep from one window to the next.
    alerts = second->findChild<QDockWidget *>(QStringLiteral("alertsDock"));
    details = second->findChild<QDockWidget *>(QStringLiteral("nodeDetailsDock"));
    QVERIFY(alerts->isHidden());
    QCOMPARE(second->dockWidgetArea(details), Qt::LeftDockWidgetArea);
}

// The endpoint comes with its plugin when the settings ask for it, shows the live capture, moves
// when the port changes and says why when it cannot listen.
void TstMainWindow::metricsServedWhileTheSettingsAsk()
{
    ModalCatcher catcher;
    ScriptedDongle dongle;
    dongle.answerPings(PingResponse64);
    const quint16 port = freePort();
    QVERIFY(port != 0);
    // Saved before the window is made, as the window reads these settings when it starts.
    MetricsSettings metrics;
    metrics.enabled = true;
    metrics.port = port;
    metrics.save();

    auto window = makeWindow({dongle.portPath()});
    WindowProbe probe(window.get());
    QTRY_COMPARE(probe.connection(), QStringLiteral("Collecting data"));
    const QByteArray live = scrape(port);
    // The site is the dongle's port name, as the published topics have it.
    const QString site = QFileInfo(dongle.portPath()).fileName();
    // At this moment there is one live capture, one node and one packet, so all three series have
    // the value 1. The line ends on both sides make sure that the whole line matches and not the
    // start of a longer number such as 10.
    for (const char *series : {"kelvaro_capture_live", "kelvaro_nodes", "kelvaro_packets_total"})
        QVERIFY2(live.contains(QStringLiteral("\n%1{site=\"%2\"} 1\n").arg(series, site).toUtf8()),
                 live.constData());

    // A port taken by another program: the window says so and serves nowhere.
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    metrics.port = taken.serverPort();
    // Changes the settings of the running window, which has to act at once: the message is checked
    // without waiting.
    window->findChild<MonitorSettings *>()->setMetrics(metrics);
    QVERIFY2(
        window->statusBar()->currentMessage().startsWith(QLatin1String("Metrics not served: ")),
        qPrintable(window->statusBar()->currentMessage()));
    // The old port is given up even though the new one could not be had, so no endpoint is left
    // behind at an address the settings no longer name.
    QVERIFY(scrape(port).isEmpty());

    metrics.enabled = false;
    window->findChild<MonitorSettings *>()->setMetrics(metrics);
    // Closed before the scrape, since a listening server that never answers would keep it waiting
    // for five seconds. With the port free again, an answer could come only from a window that
    // still serves.
    taken.close();
    QVERIFY(scrape(metrics.port).isEmpty());
    QCOMPARE(catcher.boxes.size(), 0);
}

#include "tst_mainwindow.moc"
