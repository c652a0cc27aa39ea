// CPU time per sensor report through the whole graph path: packet dispatch into the network
// model, its change signals and the view's items, on the offscreen platform, for growing
// networks. Run it with QT_QPA_PLATFORM=offscreen.

#include "dongle/packetdispatcher.h"
#include "graph/networkview.h"
#include "network/networkmodel.h"
#include "network/networknotes.h"
#include "protocol/messages.h"
#include "protocol/treeaddress.h"

#include <QApplication>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QStringList>

#include <cstdio>
#include <ctime>

namespace {

struct Member
{
    int address;
    int parent;
};

double cpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Nodes of a full tree under tree addressing (6 routers and 14 end devices per parent), level by
// level, so that every parent reports before its children.
QList<Member> treeMembers(int count)
{
    using namespace Protocol;
    QList<Member> members;
    QList<Member> routers {{0, 0}};
    for (int depth = 0; depth < TreeMaxDepth && members.size() < count; ++depth) {
        QList<Member> nextRouters;
        for (const Member &parent : std::as_const(routers)) {
            for (int k = 1; k <= TreeRouters + TreeEndDevices && members.size() < count; ++k) {
                const auto at = quint16(parent.address);
                const bool router = k <= TreeRouters;
                const int address = router ? routerChildAddress(at, depth, k)
                                           : endDeviceChildAddress(at, depth, k - TreeRouters);
                members.append({address, parent.address});
                if (router)
                    nextRouters.append(members.last());
            }
        }
        routers = nextRouters;
    }
    return members;
}

QByteArray report(const Member &member, int temperature)
{
    Protocol::DataIndication report;
    report.shortAddress = quint16(member.address);
    report.temperature = quint8(temperature);
    report.voltage = 33;
    report.parent = quint16(member.parent);
    report.hasParent = true;
    return Protocol::dataIndicationPacket(report);
}

struct Figures
{
    double build = 0;
    double steady = 0;
    double framePainted = 0;
    double reportPainted = 0;
};

// The live handler's part of one report: stamp and dispatch; the view follows the model.
void handle(const QByteArray &packet, PacketDispatcher &dispatcher)
{
    dispatcher.dispatch(packet, QDateTime::currentDateTime());
}

Figures run(int count, quint16 profile, int steadyReports)
{
    Figures figures;
    NetworkModel model;
    NetworkNotes notes(&model);
    NetworkView view(&model, &notes);
    view.resize(1280, 800);
    view.setOnline(true);
    view.setBackgroundColour(Qt::darkCyan);
    view.show();
    QApplication::processEvents();
    PacketDispatcher dispatcher(&model);
    handle(Protocol::pingResponsePacket(profile), dispatcher);

    const QList<Member> members = treeMembers(count);
    QList<QByteArray> packets;
    for (const Member &member : members)
        packets.append(report(member, 20));

    double start = cpuSeconds();
    for (const QByteArray &packet : std::as_const(packets))
        handle(packet, dispatcher);
    figures.build = (cpuSeconds() - start) / packets.size();
    // The steady figures start once the joins' moves have come to rest.
    do
        QApplication::processEvents();
    while (view.isAnimating());
    if (model.nodeCount() != count + 1 || view.itemCount() != count + 1)
        std::fprintf(stderr, "network of %d holds %d records and %d items\n", count,
                     model.nodeCount(), view.itemCount());

    for (int i = 0; i < packets.size(); ++i)
        packets[i] = report(members.at(i), 21 + i % 7);
    start = cpuSeconds();
    for (int i = 0; i < steadyReports; ++i)
        handle(packets.at(i % packets.size()), dispatcher);
    figures.steady = (cpuSeconds() - start) / steadyReports;

    // With the event loop run, and the view repainted, after every batch of reports: a batch
    // of 256 is 100 frames a second at the target rate; a batch of 1 is the pessimistic case.
    const auto painted = [&](int batch) {
        const double begin = cpuSeconds();
        for (int i = 0; i < steadyReports; ++i) {
            handle(packets.at(i % packets.size()), dispatcher);
            if ((i + 1) % batch == 0)
                QApplication::processEvents();
        }
        return (cpuSeconds() - begin) / steadyReports;
    };
    figures.framePainted = painted(256);
    figures.reportPainted = painted(1);
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // A saturated 38400-baud line carries one 15-byte frame every 3.9 ms; a hundred times that
    // leaves 39 microseconds per report.
    const double budget = 1.0 / (100 * 38400.0 / 10 / 15);
    std::printf("budget per report at 100x a saturated 38400-baud line: %.1f us\n", budget * 1e6);
    std::printf(
        "CPU microseconds per report: joining nodes; then steady reports without painting,\n"
        "with a repaint every 256 reports, and with a repaint after every report\n");
    std::printf("%-8s %6s %8s %8s %10s %10s\n", "profile", "nodes", "join", "steady", "paint/256",
                "paint/1");
    // "bench_graph NODES PROFILE" runs one network only, for a profiler.
    const QStringList args = app.arguments();
    const QList<int> counts
        = args.size() > 2 ? QList<int> {args.at(1).toInt()} : QList<int> {50, 1000, 10000};
    const QList<quint16> profiles
        = args.size() > 2 ? QList<quint16> {args.at(2).toUShort()} : QList<quint16> {57, 65};
    for (quint16 profile : profiles) {
        double previous = 0;
        for (int count : counts) {
            const Figures figures = run(count, profile, 4000);
            std::printf("%-8d %6d %8.1f %8.1f %10.1f %10.1f", profile, count, figures.build * 1e6,
                        figures.steady * 1e6, figures.framePainted * 1e6,
                        figures.reportPainted * 1e6);
            if (previous > 0)
                std::printf("   steady x%.2f", figures.steady / previous);
            std::printf("%s\n", figures.steady > budget ? "   OVER BUDGET" : "");
            previous = figures.steady;
        }
    }
    return 0;
}
