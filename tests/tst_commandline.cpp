#include <QProcess>
#include <QTest>

class TstCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void options_data();
    void options();
};

void TstCommandLine::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    QTest::newRow("--help") << QStringList {"--help"} << 0 << "--port <path>" << "";
    QTest::newRow("-h") << QStringList {"-h"} << 0 << "Usage:" << "";
    QTest::newRow("--version") << QStringList {"--version"} << 0 << "ZigBee Kelvaro 1.3.2\n" << "";
    QTest::newRow("unknown option") << QStringList {"--frobnicate"} << 2 << ""
                                    << "Unknown option 'frobnicate'";
    QTest::newRow("--port without its path") << QStringList {"--port"} << 2 << ""
                                             << "Missing value after '--port'";
    QTest::newRow("stray argument") << QStringList {"ttyACM0"} << 2 << ""
                                    << "Unexpected argument 'ttyACM0'";
}

void TstCommandLine::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    // None of these may need a display: the program must answer before it opens a window.
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(KELVARO_BIN_DIR "/kelvaro"), arguments);
    QVERIFY(program.waitForFinished(10000));
    const QString standardOut = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString standardErr = QString::fromLocal8Bit(program.readAllStandardError());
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

QTEST_GUILESS_MAIN(TstCommandLine)
#include "tst_commandline.moc"
