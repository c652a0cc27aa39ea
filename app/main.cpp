/*
 * Reads the command line, then either reports an error, prints the help or version, or runs the
 * main window. The toolkit's options are filtered out first, because the program's parser would
 * reject them as unknown. The rest is checked and gathered into StartOptions, which the window
 * takes when it is built. Only after all the checks does a QApplication come into being, and it
 * gets the original argv so that it still finds its own options.
 */
#include "mainwindow.h"
#include "publish/brokerurl.h"
#include "remote/sitewatch.h"
#include "serial/comport.h"
#include "serial/serialline.h"
#include "translations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLocale>

#include <cstdio>

namespace {
// The toolkit's own options, which QApplication takes from the command line itself (X11 ones
// included: Qt ignores them on other platforms) and the program's own check must let through.
struct ToolkitOption
{
    // Without dashes, as withoutToolkitOptions() compares it after stripping them.
    const char *name;
    // True when the option's value may be the next word, which then has to be dropped too.
    bool takesValue;
};

constexpr ToolkitOption ToolkitOptions[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},
    {"qwindowtitle", true},    {"session", true},
    {"style", true},           {"stylesheet", true},
    {"display", true},         {"geometry", true},
    {"title", true},           {"icon", true},
    {"visual", true},          {"reverse", false},
    {"widgetcount", false},    {"nograb", false},
    {"dograb", false},         {"sync", false},
    {"qmljsdebugger", false},
};

// The arguments without the toolkit's options and their values, "-style fusion", "--style fusion"
// and "-style=fusion" alike. Qt reads the untouched argv.
QStringList withoutToolkitOptions(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        QByteArray word(argv[i]);
        // The program's name, plain words such as log paths, and the "--" separator are not
        // options and pass through unchanged.
        if (i == 0 || !word.startsWith('-') || word == "--") {
            arguments << QString::fromLocal8Bit(argv[i]);
            continue;
        }
        word.remove(0, word.startsWith("--") ? 2 : 1);
        const qsizetype equals = word.indexOf('=');
        // An attached value, as in "-style=fusion", is cut off so that the bare name can be looked
        // up.
        const bool valueAttached = equals >= 0;
        if (valueAttached)
            word.truncate(equals);
        const ToolkitOption *option = nullptr;
        for (const ToolkitOption &known : ToolkitOptions) {
            if (word == known.name)
                option = &known;
        }
        // Not a toolkit option, so it is left for the parser to accept or report. The word is
        // taken from argv again because the copy has lost its dashes and value.
        if (!option) {
            arguments << QString::fromLocal8Bit(argv[i]);
            continue;
        }
        // Skips a value given as its own word: at "-style" the index moves on to "fusion", and the
        // loop then steps past it. With "-style=fusion" the value went with the word itself, so
        // the next one is kept.
        if (option->takesValue && !valueAttached)
            ++i;
    }
    return arguments;
}
} // namespace

int main(int argc, char *argv[])
{
    setApplicationIdentity();

    // The options are read before the application object exists, so that --help, --version
    // and a mistyped option work without a display.
    const QStringList arguments = withoutToolkitOptions(argc, argv);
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
    const QCommandLineOption baudOption(
        QStringLiteral("baud"),
        QStringLiteral("Open the dongle at <rate> baud instead of the rate from the settings or "
                       "the automatic choice."),
        QStringLiteral("rate"));
    parser.addOption(baudOption);
    const QCommandLineOption logOption(
        QStringLiteral("log"),
        QStringLiteral("Log every packet to <file> from the start, appending to it; the choice "
                       "is remembered for later runs."),
        QStringLiteral("file"));
    parser.addOption(logOption);
    const QCommandLineOption noLogOption(QStringLiteral("no-log"),
                                         QStringLiteral("Start without the remembered log file."));
    parser.addOption(noLogOption);
    const QCommandLineOption rotateOption(
        QStringLiteral("rotate"),
        QStringLiteral("daily: a new log file every day at midnight, named with the date; "
                       "none: one file. Without it, the settings decide."),
        QStringLiteral("daily|none"));
    parser.addOption(rotateOption);
    const QCommandLineOption storeOption(
        QStringLiteral("store"),
        QStringLiteral("Keep the live captures' readings in the history store <file> instead of "
                       "their network's own store in the data folder, whatever the settings say."),
        QStringLiteral("file"));
    parser.addOption(storeOption);
    const QCommandLineOption remoteOption(
        QStringLiteral("remote"),
        QStringLiteral("Watch the sites other monitors publish to the MQTT broker at <url> "
                       "(mqtt://HOST[:PORT] or mqtts://HOST[:PORT]) from the start, and list them "
                       "to be opened."),
        QStringLiteral("url"));
    parser.addOption(remoteOption);
    const QCommandLineOption remotePrefixOption(
        QStringLiteral("remote-prefix"),
        QStringLiteral("The topic prefix the watched sites publish under (default: kelvaro)."),
        QStringLiteral("prefix"));
    parser.addOption(remotePrefixOption);
    parser.addPositionalArgument(
        QStringLiteral("LOG"),
        QStringLiteral("Packet logs, or folders of them, to open and play at once as one "
                       "timeline in the order of their logged dates."),
        QStringLiteral("[LOG|FOLDER...]"));
    QString error;
    // The checks below share one error text, and each runs only while it is empty, so the user is
    // told of the first problem found.
    StartOptions options;
    // parse() only reports failure, where process() would print and exit by itself; this leaves
    // the wording and the exit code to the code below.
    if (!parser.parse(arguments))
        error = parser.errorText();
    else
        options.playLog = parser.positionalArguments();
    // rotateDaily is assigned only for a valid value, so without the option it keeps its initial
    // state and the settings can decide.
    if (error.isEmpty() && parser.isSet(rotateOption)) {
        const QString rotate = parser.value(rotateOption);
        if (rotate == QLatin1String("daily") || rotate == QLatin1String("none"))
            options.rotateDaily = rotate == QLatin1String("daily");
        else
            error = QStringLiteral("--rotate: %1 is neither daily nor none.").arg(rotate);
    }
    // value() gives an empty string for an option that was not given, so no isSet() check is
    // needed for the two file names.
    options.logFile = parser.value(logOption);
    options.forgetLog = parser.isSet(noLogOption);
    options.storeFile = parser.value(storeOption);
    if (error.isEmpty() && parser.isSet(remoteOption)) {
        options.remoteBroker = parser.value(remoteOption);
        QString urlError;
        // Parsed here only to check it; the window is handed the text as typed.
        if (!parseBrokerUrl(options.remoteBroker, urlError))
            error = QStringLiteral("--remote: %1").arg(urlError);
    }
    // A prefix alone would have no broker to apply to, so it is refused without --remote. A fault
    // in the prefix itself is reported ahead of that.
    if (error.isEmpty() && parser.isSet(remotePrefixOption)) {
        options.remotePrefix = parser.value(remotePrefixOption);
        if (const QString problem = watchPrefixProblem(options.remotePrefix); !problem.isEmpty())
            error = QStringLiteral("--remote-prefix: %1.").arg(problem);
        else if (!parser.isSet(remoteOption))
            error = QStringLiteral("--remote-prefix goes with --remote URL.");
    }
    if (error.isEmpty() && parser.isSet(baudOption)) {
        // toInt() gives 0 for a word that is not a number, so the message quotes what was typed
        // and not the converted value.
        options.baudRate = parser.value(baudOption).toInt();
        if (!SerialLine::supportsBaudRate(options.baudRate))
            error = QStringLiteral("--baud: %1 is not a serial line speed (such as 9600 or 38400).")
                        .arg(parser.value(baudOption));
    }
    // An error wins over a request for help: "--help --rotate weekly" prints the error and exits
    // with 2.
    if (!error.isEmpty()) {
        std::fprintf(stderr, "kelvaro: %s\nTry 'kelvaro --help' for the options.\n",
                     qPrintable(error));
        return 2;
    }
    // addHelpOption() also defines --help-all but returns only the --help option, so the former is
    // asked for by name.
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))
        || parser.isSet(versionOption)) {
        // Qt writes the usage line from the program's own name, which it knows once an
        // application object exists; it prints and exits.
        QCoreApplication core(argc, argv);
        parser.process(arguments);
        return 0;
    }
    // Set before the window is built, so that the extra ports are known by the time it lists any.
    ComPort::setExtraPorts(parser.values(portOption));

    // QApplication takes its own options out of argv.
    QStringList words;
    // Copied before the QApplication is made, because useDesktopStyle() gets the words as the user
    // typed them, an option such as -style included.
    for (int i = 0; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    QApplication application(argc, argv);
    useDesktopStyle(words);
    // The translations have to be in place before the window is built, as tr() yields its text at
    // the moment it is called.
    installTranslations(QLocale::system());
    auto *window = new MainWindow(options);
    window->setExePath(QCoreApplication::applicationDirPath());
    window->show();
    const int result = application.exec();
    // The window is deleted while the application object still exists, since widgets cannot
    // outlive it; the application itself goes when main() returns.
    delete window;
    return result;
}
