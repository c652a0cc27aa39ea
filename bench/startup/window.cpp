// The main window started as the program starts it, linked as the program is. Usage:
// bench_startup_window paint SPAWNED_MS prints the milliseconds to its first painted frame;
// bench_startup_window memory prints the resident kB with the sink alone, then with 1000 nodes
// drawn, then the nodes drawn.

#include "firstpaint.h"

#include "app/mainwindow.h"
#include "dongle/packetdispatcher.h"
#include "graph/networkview.h"
#include "network/networkmodel.h"
#include "protocol/messages.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>

namespace {
constexpr int NodesDrawn = 1000;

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

int memory(MainWindow &window)
{
    // Whatever the window leaves for its first ticks (the port scan) is done first.
    QApplication::processEvents();
    QApplication::processEvents();
    const long sinkOnly = residentKb();
    // The graph shares the central area with the playback bar.
    auto *view = window.findChild<NetworkView *>();
    if (!view)
        return 1;
    NetworkModel &model = *view->model();
    PacketDispatcher dispatcher(&model);
    dispatcher.dispatch(Protocol::pingResponsePacket(64), QDateTime::currentDateTime());
    // A tree six wide under each router, as the reports of a PRO network name their parents.
    for (int i = 1; i <= NodesDrawn; ++i)
        dispatcher.dispatch(report(i, i <= 6 ? 0 : (i - 1) / 6), QDateTime::currentDateTime());
    view->viewport()->repaint();
    QApplication::processEvents();
    std::printf("%ld %ld %d\n", sinkOnly, residentKb(), model.nodeCount() - 1);
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    const bool paint = qstrcmp(argv[1], "paint") == 0;
    if (paint && argc != 3)
        return 2;
    std::fprintf(stderr, "MARK main %.3f\n", monotonicMs());
    FirstPaint firstPaint(paint ? QByteArray(argv[2]).toDouble() : 0);
    setApplicationIdentity();
    QApplication app(argc, argv);
    if (paint)
        app.installEventFilter(&firstPaint);
    std::fprintf(stderr, "MARK app %.3f\n", monotonicMs());
    MainWindow window;
    std::fprintf(stderr, "MARK built %.3f\n", monotonicMs());
    window.setExePath(QCoreApplication::applicationDirPath());
    window.show();
    std::fprintf(stderr, "MARK shown %.3f\n", monotonicMs());
    return paint ? QApplication::exec() : memory(window);
}
