#include "mainwindow.h"
#include "serial/comport.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

int main(int argc, char *argv[])
{
    setApplicationIdentity();

    // The options are read before the application object exists, so that --help, --version
    // and a mistyped option work without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Monitor of a ZigBee sensor network: pings the dongle on a serial port, draws the "
        "network from the nodes' reports, logs packets and plays logs back."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption portOption(
        QStringList {QStringLiteral("p"), QStringLiteral("port")},
        QStringLiteral("Also list the serial port at <path>, such as a virtual dongle's "
                       "pseudo-terminal; may be given more than once."),
        QStringLiteral("path"));
    parser.addOption(portOption);
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "kelvaro: %s\nTry 'kelvaro --help' for the options.\n",
                     qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(helpOption)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(versionOption)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    ComPort::setExtraPorts(parser.values(portOption));

    QApplication application(argc, argv);
    auto *window = new MainWindow;
    window->setExePath(QCoreApplication::applicationDirPath());
    window->show();
    const int result = application.exec();
    delete window;
    return result;
}
