/*
 * Starts the built kelvaro program as a child process and judges it from outside: by its exit code
 * and output, by the bytes it sends to a pseudo-terminal, and by the files mapped into its memory.
 * The two option tests take their cases from _data slots and run the program without a display,
 * one to see an answer come before a window, the other to see Qt's own options pass through. The
 * start-up test gives it the offscreen platform and a fresh settings folder instead.
 */
#include "support/ptypair.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The environment of a machine without a display: whatever needs one fails there.
QProcessEnvironment withoutDisplay()
{
    // Starts from the caller's environment, so that library paths and the like still hold, and
    // takes out the three variables that could give Qt a screen. QT_QPA_PLATFORM is among them
    // because it would choose a platform without an option on the command line.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}
} // namespace

class TstCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void options_data();
    void options();
    void toolkitOptionsReachQt_data();
    void toolkitOptionsReachQt();
    void startsWithoutLibrariesItLoadsOnUse();
};

void TstCommandLine::options_data()
{
    // A row's out that ends in a line break must equal the whole output, as for --version;
    // otherwise it is looked for within the output. An empty out or err is found in any text, so
    // it sets no condition there, except that exit code 0 also demands an empty error stream.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    QTest::newRow("--help") << QStringList {"--help"} << 0 << "--port <path>"
                            << "";
    QTest::newRow("-h") << QStringList {"-h"} << 0 << "Usage:"
                        << "";
    QTest::newRow("--version") << QStringList {"--version"} << 0 << "ZigBee Kelvaro 1.3.2\n"
                               << "";
    QTest::newRow("unknown option") << QStringList {"--frobnicate"} << 2 << ""
                                    << "Unknown option 'frobnicate'";
    QTest::newRow("--port without its path") << QStringList {"--port"} << 2 << ""
                                             << "Missing value after '--port'";
    QTest::newRow("--baud at a speed no line has") << QStringList {"--baud", "12345"} << 2 << ""
                                                   << "--baud: 12345 is not a serial line speed";
    QTest::newRow("--baud NaN") << QStringList {"--baud", "nan"} << 2 << ""
                                << "--baud: nan is not a serial line speed";
    QTest::newRow("--rotate weekly") << QStringList {"--rotate", "weekly"} << 2 << ""
                                     << "--rotate: weekly is neither daily nor none";
    QTest::newRow("--remote at no broker URL") << QStringList {"--remote", "broker.lan"} << 2 << ""
                                               << "--remote: not a broker URL";
    QTest::newRow("--remote-prefix with a wildcard")
        << QStringList {"--remote", "mqtt://broker.lan", "--remote-prefix", "sites/#"} << 2 << ""
        << "--remote-prefix: it holds the wildcard #";
    QTest::newRow("--remote-prefix alone") << QStringList {"--remote-prefix", "sites"} << 2 << ""
                                           << "--remote-prefix goes with --remote URL";
    QTest::newRow("--help names --remote") << QStringList {"--help"} << 0 << "--remote <url>"
                                           << "";
    QTest::newRow("--help names the log to play")
        << QStringList {"--help"} << 0 << "Packet logs, or folders of them, to open and play"
        << "";
    // Qt's options stand before the program's own, with the value as a separate word (-platform
    // offscreen) and joined by = (-style=fusion), so both forms must be stepped over to reach
    // --help.
    QTest::newRow("--help among Qt's options")
        << QStringList {"-platform", "offscreen", "-style=fusion", "--help"} << 0 << "--port <path>"
        << "";
    QTest::newRow("unknown option among Qt's options")
        << QStringList {"-platform", "offscreen", "--frobnicate", "-geometry", "800x600+0+0"} << 2
        << ""
        << "Unknown option 'frobnicate'";
}

void TstCommandLine::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    // None of these may need a display: the program must answer before it opens a window.
    QProcess program;
    program.setProcessEnvironment(withoutDisplay());
    program.start(QStringLiteral(KELVARO_BIN_DIR "/kelvaro"), arguments);
    // False on a timeout or a failed start, so a program that opens a window and waits for its
    // user fails here after 10 s instead of hanging the test.
    QVERIFY(program.waitForFinished(10000));
    const QString standardOut = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString standardErr = QString::fromLocal8Bit(program.readAllStandardError());
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    if (out.endsWith(QLatin1Char('\n')))
        QCOMPARE(standardOut, out);
    else
        QVERIFY2(standardOut.contains(out), qPrintable(standardOut));
    QVERIFY2(standardErr.contains(err), qPrintable(standardErr));
    if (exitCode == 0)
        QCOMPARE(standardErr, QString());
}

void TstCommandLine::toolkitOptionsReachQt_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("-platform offscreen") << QStringList {"-platform", "offscreen"};
    QTest::newRow("with -style and -geometry")
        << QStringList {"-platform", "offscreen", "-style", "fusion", "-geometry", "800x600+0+0"};
    QTest::newRow("--platform, -style=, -qwindowtitle")
        << QStringList {"--platform", "offscreen", "-style=fusion", "-qwindowtitle", "Bench"};
}

void TstCommandLine::toolkitOptionsReachQt()
{
    QFETCH(QStringList, options);
    // Without a display the window only comes up when -platform reaches Qt; it then pings the
    // dongle named with --port.
    PtyPair dongle;
    QVERIFY(dongle.isOpen());
    QProcess program;
    program.setProcessEnvironment(withoutDisplay());
    program.start(QStringLiteral(KELVARO_BIN_DIR "/kelvaro"),
                  options + QStringList {"--port", dongle.slavePath()});
    QVERIFY(program.waitForStarted(5000));
    QByteArray received;
    QElapsedTimer clock;
    // Bytes gather in received because the ping may come in pieces. The loop ends when it is
    // complete, after 10 s, or as soon as the program exits, which waitForFinished(0) asks without
    // waiting.
    clock.start();
    while (!received.contains(QByteArray::fromHex("fe00210120")) && clock.elapsed() < 10000
           && !program.waitForFinished(0))
        received += dongle.readAvailable(200);
    // The errors are read and the program is stopped before the verdict, because a failing
    // QVERIFY2 returns from the test at once and nothing placed after it would run.
    const QByteArray errors = program.readAllStandardError();
    program.terminate();
    program.waitForFinished(5000);
    QVERIFY2(received.contains(QByteArray::fromHex("fe00210120")), errors.constData());
}

void TstCommandLine::startsWithoutLibrariesItLoadsOnUse()
{
    QTemporaryDir config;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KELVARO_BIN_DIR "/kelvaro"), {});
    QVERIFY(program.waitForStarted());
    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
    // Opens the file anew for each look, since the mappings grow while the program loads its
    // plugins. A failed open gives an empty text, which QTRY_VERIFY takes as not there yet and
    // tries again.
    const auto mapped = [&maps] {
        const QByteArray text = maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
        maps.close();
        return text;
    };
    // The platform plugin comes after every library the program is linked with.
    QTRY_VERIFY(mapped().contains("libqoffscreen"));
    // The node details' charts and the publishing link's library come when they are used.
    for (const char *library : {"libQt6Charts", "libmosquitto"})
        QVERIFY2(!mapped().contains(library), library);
    program.kill();
    QVERIFY(program.waitForFinished(5000));
}

// Makes a QCoreApplication, so the test itself needs no display; the windows belong to the child
// processes.
QTEST_GUILESS_MAIN(TstCommandLine)
#include "tst_commandline.moc"
