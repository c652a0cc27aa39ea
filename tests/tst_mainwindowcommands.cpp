#include "app/mainwindow.h"
#include "network/networkview.h"
#include "network/node.h"
#include "network/nodedb.h"
#include "serial/comport.h"
#include "support/modalcatcher.h"
#include "support/nodetable.h"
#include "support/scripteddongle.h"
#include "support/windowprobe.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QGraphicsScene>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QByteArray PingResponse64 = QByteArray::fromHex("0261014000");
const QString Stopped = QStringLiteral("<p>STOPPED</p>");
const QString Playing = QStringLiteral("<p style=\"color:blue; font-weight:bold\">PLAYBACK</p>");

// Writes a packet log: a ping response, then a report from each address, all in one second
// unless gapAfterFirst puts the later reports that many seconds after the first.
QString writeLog(const QTemporaryDir &dir, const QString &name, const QList<int> &addresses,
                 int gapAfterFirst = 0)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QString text = QStringLiteral("# Logging started: Tue Dec 15 10:00:00 2026\n");
    text += logLine(QStringLiteral("10:00:00"), PingResponse64);
    for (int i = 0; i < addresses.size(); ++i) {
        const QTime time = QTime(10, 0).addSecs(i == 0 ? 0 : gapAfterFirst);
        text += logLine(time.toString(QStringLiteral("hh:mm:ss")),
                        NodeTable::dataIndication(addresses.at(i), 21, 30, 0));
    }
    file.write(text.toLatin1());
    return path;
}

// Plays a log holding one node's report to its end.
void playOneNode(ModalCatcher &catcher, const WindowProbe &probe)
{
    QTemporaryDir dir;
    catcher.answerFileDialog(writeLog(dir, QStringLiteral("one.log"), {0x0001}));
    QVERIFY(probe.trigger(QStringLiteral("&File open")));
    QVERIFY(probe.trigger(QStringLiteral("&Play")));
    QTRY_COMPARE(probe.state(), Stopped);
    QTRY_COMPARE(probe.view()->itemCount(), 2);
}

// Answers the next settings dialog: Fahrenheit chosen when asked, then OK or Cancel.
void answerSettings(ModalCatcher &catcher, bool chooseFahrenheit, bool confirm)
{
    catcher.onOtherModal([chooseFahrenheit, confirm](QWidget *dialog) {
        if (chooseFahrenheit)
            dialog->findChild<QRadioButton *>(QStringLiteral("radioFahrenheit"))->click();
        auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        buttons->button(confirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
}

QImage renderItem(QGraphicsItem *item)
{
    const QRectF area = item->sceneBoundingRect();
    QImage image(area.size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    item->scene()->render(&painter, QRectF(), area);
    return image;
}

// Opens a URL handed to QDesktopServices in place of the system's viewer.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void openUrl(const QUrl &url) { urls << url; }
};

// What Help did for a program in programDir: the files it opened and the boxes it showed.
struct HelpOutcome
{
    bool triggered = false;
    QList<QUrl> urls;
    QList<CaughtBox> boxes;
};

HelpOutcome pressHelp(const QString &programDir)
{
    UrlRecorder viewer;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "openUrl");
    ModalCatcher catcher;
    auto window = makeWindow({});
    WindowProbe probe(window.get());
    window->setExePath(programDir);
    const bool triggered = probe.trigger(QStringLiteral("&Help"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    return {triggered, viewer.urls, catcher.boxes};
}

} // namespace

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
    void logDialogCancelled();
    void settingsRelabelNodes_data();
    void settingsRelabelNodes();
    void settingsStartTheSweep();
    void help_data();
    void help();
    void helpInstalledGuide_data();
    void helpInstalledGuide();
    void about();
    void keys_data();
    void keys();
    void windowStates_data();
    void windowStates();

private:
    QTemporaryDir m_dir;
};

void TstMainWindowCommands::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // The machine's own serial ports stay out of the chooser: the window would open them.
    ComPort::setSystemPortsListed(false);
}

void TstMainWindowCommands::init()
{
    setApplicationIdentity();
    QSettings().clear();
}

void TstMainWindowCommands::cleanup()
{
    ComPort::setExtraPorts({});
    Node::setClockOffset(0);
}

void TstMainWindowCommands::playbackAfterCapture_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("nodesAtPlay");

    QTest::newRow("Pause keeps the graph") << "&Pause" << 2;
    QTest::newRow("Stop clears it for the playback") << "&Stop" << 1;
}

void TstMainWindowCommands::playbackAfterCapture()
{
    QFETCH(QString, ending);
    QFETCH(int, nodesAtPlay);
    const QString log = writeLog(m_dir, QStringLiteral("one-node.log"), {0x0203});

    ModalCatcher catcher;
    ScriptedDongle dongle;
    dongle.answerPings(PingResponse64);
    auto window = makeWindow({dongle.portPath()});
    WindowProbe probe(window.get());
    dongle.sendPacket(NodeTable::dataIndication(0x0001, 21, 30, 0));
    QTRY_COMPARE(probe.packets(), QStringLiteral("Packets: 2"));
    QCOMPARE(NodeDb::nodeCount(), 2);

    QVERIFY(probe.trigger(ending));
    QCOMPARE(probe.state(), Stopped);
    QCOMPARE(NodeDb::nodeCount(), 2);

    catcher.answerFileDialog(log);
    QVERIFY(probe.trigger(QStringLiteral("&File open")));
    QCOMPARE(catcher.fileDialogs, 1);
    QVERIFY(probe.action(QStringLiteral("&Play"))->isEnabled());

    QVERIFY(probe.trigger(QStringLiteral("&Play")));
    QCOMPARE(probe.state(), Playing);
    QCOMPARE(probe.enabledCommands(), QStringList({"&Stop", "&Settings", "&Help", "&About"}));
    QCOMPARE(NodeDb::nodeCount(), nodesAtPlay);
    QCOMPARE(probe.view()->itemCount(), nodesAtPlay);

    QTRY_COMPARE(probe.state(), Stopped);
    QTRY_COMPARE(probe.view()->itemCount(), nodesAtPlay + 1);
    QCOMPARE(NodeDb::nodeCount(), nodesAtPlay + 1);
    QCOMPARE(probe.packets(), QStringLiteral("Packets: 2"));
    QCOMPARE(catcher.boxes.size(), 0);
}

void TstMainWindowCommands::playbackStoppedThenTwoPlaybacks()
{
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
    QTRY_COMPARE(NodeDb::nodeCount(), 2);
    QVERIFY(probe.trigger(QStringLiteral("&Stop")));
    QTRY_COMPARE(probe.state(), Stopped);
    QCOMPARE(NodeDb::nodeCount(), 2);

    catcher.answerFileDialog(quick);
    QVERIFY(probe.trigger(QStringLiteral("&File open")));
    for (int run = 0; run < 2; ++run) {
        QVERIFY(probe.trigger(QStringLiteral("&Play")));
        QCOMPARE(NodeDb::nodeCount(), 1);
        QCOMPARE(probe.view()->itemCount(), 1);
        // The playback ends by itself at the end of the file.
        QTRY_COMPARE(probe.state(), Stopped);
        QTRY_COMPARE(NodeDb::nodeCount(), 3);
        QCOMPARE(probe.connection(), QStringLiteral("-"));
        QVERIFY(probe.action(QStringLiteral("&Play"))->isEnabled());
        QVERIFY(probe.action(QStringLiteral("&Capture"))->isEnabled());
    }
}

void TstMainWindowCommands::logDialogCancelled()
{
    ModalCatcher catcher;
    auto window = makeWindow({});
    WindowProbe probe(window.get());
    catcher.answerFileDialog(QString());
    const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);
    QVERIFY(probe.trigger(QStringLiteral("&Log")));
    QCOMPARE(catcher.fileDialogs, 1);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), before);
    QCOMPARE(QDir::current().exists(QStringLiteral("Kelvaro.log")), false);
    QVERIFY(probe.action(QStringLiteral("&Log"))->isEnabled());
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
    Node *node = probe.view()->nodeItem(1);
    QVERIFY(node);
    QTRY_VERIFY(!node->isBlinking());
    const QImage before = renderItem(node);

    answerSettings(catcher, true, confirm);
    QVERIFY(probe.trigger(QStringLiteral("&Settings")));

    QCOMPARE(QSettings().value(QStringLiteral("TempInCelsius"), true).toBool(), !confirm);
    QCOMPARE(renderItem(node) != before, confirm);
}

void TstMainWindowCommands::settingsStartTheSweep()
{
    ModalCatcher catcher;
    auto window = makeWindow({});
    WindowProbe probe(window.get());
    playOneNode(catcher, probe);
    if (QTest::currentTestFailed())
        return;

    // The node has been silent for a minute, but a playback runs no sweep: a running one would
    // have removed it at its first tick...
    Node::setClockOffset(60000);
    QTest::qWait(1200);
    QCOMPARE(probe.view()->itemCount(), 2);

    // ...until the settings dialog closes, even with Cancel.
    answerSettings(catcher, false, false);
    QVERIFY(probe.trigger(QStringLiteral("&Settings")));
    QTRY_COMPARE_WITH_TIMEOUT(probe.view()->itemCount(), 1, 3000);
    QCOMPARE(NodeDb::nodeCount(), 1);
}

void TstMainWindowCommands::help_data()
{
    QTest::addColumn<bool>("guidePresent");
    QTest::newRow("guide missing") << false;
    QTest::newRow("guide present") << true;
}

void TstMainWindowCommands::help()
{
    QFETCH(bool, guidePresent);
    QTemporaryDir install;
    QVERIFY(QDir(install.path()).mkdir(QStringLiteral("bin")));
    const QString guide = install.path() + QStringLiteral("/bin/../Kelvaro User's Guide.pdf");
    if (guidePresent) {
        QFile file(guide);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const HelpOutcome help = pressHelp(install.path() + QStringLiteral("/bin"));
    QVERIFY(help.triggered);

    if (guidePresent) {
        QCOMPARE(help.urls, QList<QUrl> {QUrl::fromLocalFile(guide)});
        QCOMPARE(help.boxes.size(), 0);
        return;
    }
    QCOMPARE(help.urls.size(), 0);
    QCOMPARE(help.boxes.size(), 1);
    const CaughtBox box = help.boxes.first();
    QCOMPARE(box.text,
             QStringLiteral("<h3>File not found!</h3><p>") + guide + QStringLiteral("</p>"));
    QVERIFY(box.text.endsWith(QStringLiteral("/bin/../Kelvaro User's Guide.pdf</p>")));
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
    for (const QString &guide :
         besideToo ? QStringList {beside, installed} : QStringList {installed}) {
        QFile file(guide);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const HelpOutcome help = pressHelp(prefix.path() + QStringLiteral("/bin"));
    QVERIFY(help.triggered);

    QCOMPARE(help.boxes.size(), 0);
    QCOMPARE(help.urls, QList<QUrl> {QUrl::fromLocalFile(besideToo ? beside : installed)});
}

void TstMainWindowCommands::about()
{
    ModalCatcher catcher;
    auto window = makeWindow({});
    WindowProbe probe(window.get());
    QVERIFY(probe.trigger(QStringLiteral("&About")));
    QCOMPARE(catcher.boxes.size(), 1);
    const CaughtBox box = catcher.boxes.first();
    QCOMPARE(box.title, QStringLiteral("About ZigBee Kelvaro"));
    QVERIFY(box.text.contains(QStringLiteral("<h3>ZigBee Kelvaro Ver. 1.3.2</h3>")));
    QVERIFY(box.text.startsWith(QStringLiteral("<span style=\"font-size:10pt\">Orvitek</span>")));
    QVERIFY(box.text.contains(QStringLiteral("without any warranty")));
    QCOMPARE(box.iconPixmapSize, QSize(78, 75));
    QCOMPARE(box.buttons, QStringList {QStringLiteral("OK")});
}

void TstMainWindowCommands::keys_data()
{
    QTest::addColumn<int>("key");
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
        dialog->close();
    });
    auto window = makeWindow({});
    window->setExePath(m_dir.filePath(QStringLiteral("no-such-folder")));
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key(key));
    QTRY_COMPARE(opened, opens);
}

void TstMainWindowCommands::windowStates_data()
{
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<bool>("fullScreen");

    const int altReturn = int(Qt::Key_Return) | int(Qt::AltModifier);
    const int esc = int(Qt::Key_Escape);
    QTest::newRow("ESC in a normal window does nothing") << false << QList<int> {esc} << false;
    QTest::newRow("ALT+RETURN goes full screen") << false << QList<int> {altReturn} << true;
    QTest::newRow("ALT+RETURN twice comes back")
        << false << QList<int> {altReturn, altReturn} << false;
    QTest::newRow("ESC leaves full screen") << false << QList<int> {altReturn, esc} << false;
    QTest::newRow("maximised comes back normal")
        << true << QList<int> {altReturn, altReturn} << false;
}

void TstMainWindowCommands::windowStates()
{
    QFETCH(bool, maximised);
    QFETCH(QList<int>, keys);
    QFETCH(bool, fullScreen);
    ModalCatcher catcher;
    auto window = makeWindow({});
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
    QCOMPARE(catcher.boxes.size(), 0);
}

QTEST_MAIN(TstMainWindowCommands)
#include "tst_mainwindowcommands.moc"
