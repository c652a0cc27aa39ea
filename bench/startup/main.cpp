// Start-up to the first painted main window on the offscreen platform, beside a bare Qt window
// started the same way (empty, and holding one line of text: the first text drawn loads the
// desktop's font configuration, which no window that shows words avoids), and the resident memory
// of the window with 1000 nodes drawn beside the window holding only the sink. Each start is a
// process of its own; the median of several runs is printed. Usage: bench_startup [RUNS]   (default
// 7)

#include "app/mainwindow.h"
#include "dongle/packetdispatch.h"
#include "graph/networkview.h"
#include "protocol/messages.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {
constexpr int NodesDrawn = 1000;

double monotonicMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Reports the time of the first paint of any widget, once the paint cycle it belongs to is
// over: the first frame of the window is then complete.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(double spawnedMs)
        : m_spawnedMs(spawnedMs)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, qApp, [this] {
                std::printf("%.2f\n", monotonicMs() - m_spawnedMs);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    double m_spawnedMs;
    bool m_seen = false;
};

QByteArray report(int address, int parent)
{
    Protocol::DataIndication report;
    report.shortAddress = quint16(address);
    report.temperature = quint8(20 + address % 7);
    report.voltage = 33;
    report.parent = quint16(parent);
    report.hasParent = true;
    return Protocol::dataIndicationPacket(report);
}

// A child process: "window" or "bare" paints once and prints the milliseconds since spawnedMs;
// "text" is the bare window with a label; "memory" prints the resident kB with the sink alone, then
// with NodesDrawn nodes drawn.
int child(int argc, char *argv[], const QByteArray &mode, double spawnedMs)
{
    const bool bareMode = mode == "bare" || mode == "text";
    if (!bareMode)
        setApplicationIdentity();
    QApplication app(argc, argv);
    FirstPaint firstPaint(spawnedMs);
    if (mode != "memory")
        app.installEventFilter(&firstPaint);
    QWidget bare;
    MainWindow *window = nullptr;
    if (bareMode) {
        if (mode == "text")
            (new QLabel(QStringLiteral("Kelvaro"), &bare))->move(10, 10);
        bare.resize(1024, 768);
        bare.show();
    } else {
        window = new MainWindow;
        window->setExePath(QCoreApplication::applicationDirPath());
        window->show();
    }
    if (mode != "memory") {
        const int result = QApplication::exec();
        delete window;
        return result;
    }

    QApplication::processEvents();
    const long sinkOnly = residentKb();
    auto *view = qobject_cast<NetworkView *>(window->centralWidget());
    if (!view)
        return 1;
    NetworkModel &model = *view->model();
    applyPacket(Protocol::pingResponsePacket(64), model, QDateTime::currentDateTime());
    // A tree six wide under each router, as the reports of a PRO network name their parents.
    for (int i = 1; i <= NodesDrawn; ++i)
        applyPacket(report(i, i <= 6 ? 0 : (i - 1) / 6), model, QDateTime::currentDateTime());
    view->viewport()->repaint();
    QApplication::processEvents();
    std::printf("%ld %ld %d\n", sinkOnly, residentKb(), model.nodeCount() - 1);
    delete window;
    return 0;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

QByteArray runChild(const QString &mode, QProcessEnvironment environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments({QStringLiteral("--child"), mode, QString::number(monotonicMs(), 'f', 3)});
    process.start();
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s run failed: %s\n", qPrintable(mode),
                     process.readAllStandardError().constData());
        return {};
    }
    // The port discovery writes its diagnostics to standard output first; the figure is last.
    return process.readAllStandardOutput().trimmed().split('\n').last();
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0)
        return child(argc, argv, argv[2], QByteArray(argv[3]).toDouble());

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 7;
    // Offscreen, and a settings store of its own: the user's real settings stay untouched.
    QTemporaryDir config;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=false"));

    QList<double> windowMs;
    QList<double> bareMs;
    QList<double> textMs;
    for (int i = 0; i < runs; ++i) {
        windowMs.append(runChild(QStringLiteral("window"), environment).toDouble());
        bareMs.append(runChild(QStringLiteral("bare"), environment).toDouble());
        textMs.append(runChild(QStringLiteral("text"), environment).toDouble());
    }
    std::printf("start-up to first paint, median of %d (offscreen): main window %.1f ms, bare Qt "
                "window %.1f ms, bare Qt window with one label %.1f ms\n",
                runs, median(windowMs), median(bareMs), median(textMs));

    const QList<QByteArray> memory = runChild(QStringLiteral("memory"), environment).split(' ');
    if (memory.size() == 3)
        std::printf("resident memory: main window with %s nodes drawn %.1f MB, with the sink "
                    "alone %.1f MB\n",
                    memory.at(2).constData(), memory.at(1).toDouble() / 1024,
                    memory.at(0).toDouble() / 1024);
    return 0;
}
