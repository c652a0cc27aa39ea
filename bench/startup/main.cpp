// Start-up to the first painted main window on the offscreen platform, beside a bare Qt window
// started the same way by a program linked to Qt Widgets alone (empty, and holding one line of
// text: the first text drawn loads the desktop's font configuration, which no window that shows
// words avoids), and the resident memory of the window with 1000 nodes drawn beside the window
// holding only the sink. Each start is a process of its own, the three kinds taking turns; the
// median of several runs is printed. Usage: bench_startup [RUNS]   (default 9)

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

double monotonicMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// The last line the program printed; empty when it failed.
QByteArray run(const QString &program, QStringList arguments,
               const QProcessEnvironment &environment, bool timed)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(QDir(QCoreApplication::applicationDirPath()).filePath(program));
    if (timed)
        arguments.append(QString::number(monotonicMs(), 'f', 3));
    process.setArguments(arguments);
    process.start();
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed: %s\n", qPrintable(program),
                     qPrintable(arguments.join(QLatin1Char(' '))),
                     process.readAllStandardError().constData());
        return {};
    }
    return process.readAllStandardOutput().trimmed().split('\n').last();
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 9;
    // Offscreen, and a settings store of its own: the user's real settings stay untouched.
    QTemporaryDir config;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=false"));

    const QString window = QStringLiteral("bench_startup_window");
    const QString bare = QStringLiteral("bench_startup_bare");
    QList<double> windowMs;
    QList<double> emptyMs;
    QList<double> textMs;
    for (int i = 0; i < runs; ++i) {
        windowMs.append(run(window, {QStringLiteral("paint")}, environment, true).toDouble());
        emptyMs.append(run(bare, {QStringLiteral("empty")}, environment, true).toDouble());
        textMs.append(run(bare, {QStringLiteral("text")}, environment, true).toDouble());
    }
    const double windowMedian = median(windowMs);
    const double textMedian = median(textMs);
    const double emptyMedian = median(emptyMs);
    std::printf("start-up to first paint, median of %d (offscreen): main window %.1f ms; bare Qt "
                "window with one label %.1f ms (%.2fx), empty %.1f ms (%.2fx)\n",
                runs, windowMedian, textMedian, textMedian > 0 ? windowMedian / textMedian : 0,
                emptyMedian, emptyMedian > 0 ? windowMedian / emptyMedian : 0);

    const QList<QByteArray> memory
        = run(window, {QStringLiteral("memory")}, environment, false).split(' ');
    if (memory.size() == 3)
        std::printf("resident memory: main window with %s nodes drawn %.1f MB, with the sink "
                    "alone %.1f MB\n",
                    memory.at(2).constData(), memory.at(1).toDouble() / 1024,
                    memory.at(0).toDouble() / 1024);
    return 0;
}
