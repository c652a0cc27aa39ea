// The graph's layout at 100, 1000 and 10,000 nodes: laying out a whole tree, placing one
// joining node, and painting one full frame of the view at "fit" in a 1280 x 800 window. Run it
// with QT_QPA_PLATFORM=offscreen.

#include "dongle/packetdispatcher.h"
#include "graph/layout/treelayout.h"
#include "graph/networkview.h"
#include "network/networkmodel.h"
#include "network/networknotes.h"
#include "protocol/messages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QRandomGenerator>
#include <QSet>
#include <QTime>

#include <algorithm>
#include <cstdio>

namespace {

struct Member
{
    quint16 address;
    quint16 parent;
};

// A PRO network as it forms: random addresses, a random parent among the routers, at most 20
// children each (6 of them routers); parents before their children.
QList<Member> proNetwork(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    struct Parent
    {
        quint16 address;
        int routers;
        int children;
    };
    QList<Parent> parents {{0, 0, 0}};
    QSet<quint16> used {0};
    QList<Member> members;
    while (members.size() < count) {
        Parent &parent = parents[int(random.bounded(quint32(parents.size())))];
        if (parent.children >= 20)
            continue;
        quint16 address = 0;
        while (used.contains(address))
            address = quint16(1 + random.bounded(0xFFF7));
        used.insert(address);
        ++parent.children;
        const bool router = parent.routers < 6 && random.bounded(3) == 0;
        members.append({address, parent.address});
        if (router) {
            ++parent.routers;
            parents.append({address, 0, 0});
        }
    }
    return members;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Milliseconds to lay the whole tree out at once.
double wholeLayout(const QList<Member> &members)
{
    QList<double> times;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        TreeLayout layout;
        for (const Member &m : members)
            layout.setNode(m.address, m.parent);
        layout.update();
        times.append(timer.nsecsElapsed() / 1e6);
    }
    return median(times);
}

// Milliseconds to place one node joining the laid-out tree, the median and the slowest of
// 1000 joins under random parents (each leaves again, untimed).
QPair<double, double> oneJoin(const QList<Member> &members)
{
    TreeLayout layout;
    for (const Member &m : members)
        layout.setNode(m.address, m.parent);
    layout.update();
    QRandomGenerator random(99);
    QList<double> times;
    for (int i = 0; i < 1000; ++i) {
        quint16 address = 0;
        while (address == 0 || layout.contains(address))
            address = quint16(1 + random.bounded(0xFFF7));
        const quint16 parent = members.at(int(random.bounded(quint32(members.size())))).parent;
        QElapsedTimer timer;
        timer.start();
        layout.setNode(address, parent);
        layout.update();
        times.append(timer.nsecsElapsed() / 1e6);
        layout.removeNode(address);
        layout.update();
    }
    return {median(times), *std::max_element(times.cbegin(), times.cend())};
}

// Milliseconds to paint the view's whole frame, fitted to a 1280 x 800 window's graph area.
double framePainted(const QList<Member> &members)
{
    NetworkModel model;
    NetworkNotes notes(&model);
    NetworkView view(&model, &notes);
    view.setAnimationDuration(0);
    view.resize(1280, 700);
    view.setBackgroundColour(Qt::darkCyan);
    view.show();
    PacketDispatcher dispatcher(&model);
    dispatcher.dispatch(Protocol::pingResponsePacket(65),
                        QDateTime(QDate(2026, 12, 16), QTime(12, 0)));
    for (const Member &m : members) {
        Protocol::DataIndication report;
        report.shortAddress = m.address;
        report.temperature = 21;
        report.voltage = 33;
        report.parent = m.parent;
        report.hasParent = true;
        dispatcher.dispatch(Protocol::dataIndicationPacket(report),
                            QDateTime(QDate(2026, 12, 16), QTime(12, 0)));
    }
    QApplication::processEvents();
    view.fitNetwork();
    if (view.itemCount() != members.size() + 1)
        std::fprintf(stderr, "%d items for %d nodes\n", view.itemCount(), int(members.size()));
    QList<double> times;
    for (int frame = 0; frame < 10; ++frame) {
        QElapsedTimer timer;
        timer.start();
        view.viewport()->repaint();
        times.append(timer.nsecsElapsed() / 1e6);
    }
    return median(times);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    std::printf("milliseconds: the whole layout; one join (median, slowest of 1000); one frame at "
                "fit\ngoals: a join under 1 ms at 10,000 nodes; a frame under 16 ms at 1000, "
                "under 50 ms at 10,000\n");
    std::printf("%6s %8s %8s %8s %8s\n", "nodes", "layout", "join", "slowest", "frame");
    for (int count : {100, 1000, 10000}) {
        const QList<Member> members = proNetwork(count, 1);
        const double layout = wholeLayout(members);
        const auto join = oneJoin(members);
        const double frame = framePainted(members);
        std::printf("%6d %8.3f %8.3f %8.3f %8.1f\n", count, layout, join.first, join.second, frame);
    }
    return 0;
}
