#include "graph/layout/treelayout.h"
#include "network/stackprofile.h"
#include "protocol/treeaddress.h"
#include "tools/kelvaro-sim/simnetwork.h"

#include <QLineF>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

namespace {
struct Member
{
    quint16 address;
    quint16 parent;
    bool branch;
};

// A random network as it forms, parents before their children: under tree addressing the
// addresses its parents hand out, else (the PRO profiles) random ones.
class RandomNetwork
{
public:
    RandomNetwork(quint32 seed, bool treeAddressing)
        : m_random(seed)
        , m_treeAddressing(treeAddressing)
    {
        m_parents.append({0, 0, 0, 0});
    }

    Member join()
    {
        for (;;) {
            Parent &parent = m_parents[int(m_random.bounded(quint32(m_parents.size())))];
            const bool branch = m_random.bounded(3) == 0;
            quint16 address = 0;
            if (m_treeAddressing) {
                if (parent.depth >= Protocol::TreeMaxDepth - 1)
                    continue;
                if (branch && parent.routers < Protocol::TreeRouters)
                    address = Protocol::routerChildAddress(parent.address, parent.depth,
                                                           ++parent.routers);
                else if (!branch && parent.endDevices < Protocol::TreeEndDevices)
                    address = Protocol::endDeviceChildAddress(parent.address, parent.depth,
                                                              ++parent.endDevices);
                else
                    continue;
            } else {
                // A PRO router too takes at most as many children as the tree would give it.
                if (parent.routers + parent.endDevices
                    >= Protocol::TreeRouters + Protocol::TreeEndDevices)
                    continue;
                ++(branch ? parent.routers : parent.endDevices);
                while (address == 0 || m_used.contains(address))
                    address = quint16(1 + m_random.bounded(0xFFF7));
            }
            m_used.insert(address);
            const Member member {address, parent.address, branch};
            if (branch)
                m_parents.append({address, parent.depth + 1, 0, 0});
            return member;
        }
    }

    QRandomGenerator &random() { return m_random; }

private:
    struct Parent
    {
        quint16 address;
        int depth;
        int routers;
        int endDevices;
    };
    QRandomGenerator m_random;
    bool m_treeAddressing;
    QList<Parent> m_parents;
    QSet<quint16> m_used;
};

// Two shown nodes closer than a disc and its margin, or an empty string.
QString overlap(const TreeLayout &layout, const QList<quint16> &addresses)
{
    // Cells as large as the least distance allowed: a clash lies in the same or a next cell.
    constexpr qreal Least = 110;
    QHash<QPair<int, int>, QList<quint16>> cells;
    for (quint16 address : addresses) {
        if (layout.isHidden(address))
            continue;
        const QPointF at = layout.position(address);
        const int cx = int(std::floor(at.x() / Least));
        const int cy = int(std::floor(at.y() / Least));
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (quint16 other : cells.value({cx + dx, cy + dy})) {
                    const QPointF d = layout.position(other) - at;
                    if (std::hypot(d.x(), d.y()) < Least)
                        return QStringLiteral("%1 and %2 at (%3, %4) and (%5, %6)")
                            .arg(address)
                            .arg(other)
                            .arg(at.x())
                            .arg(at.y())
                            .arg(layout.position(other).x())
                            .arg(layout.position(other).y());
                }
            }
        }
        cells[{cx, cy}].append(address);
    }
    return QString();
}

// An edge that crosses the disc of a node other than its two ends, or an empty string.
QString edgeUnderADisc(const TreeLayout &layout, const QList<quint16> &addresses)
{
    constexpr qreal Cell = TreeLayout::ColumnWidth;
    QHash<QPair<int, int>, QList<quint16>> cells;
    for (quint16 address : addresses) {
        if (!layout.isHidden(address))
            cells[{int(std::floor(layout.position(address).x() / Cell)),
                   int(std::floor(layout.position(address).y() / Cell))}]
                .append(address);
    }
    const auto distance = [](const QPointF &p, const QLineF &segment) {
        const QPointF d = segment.p2() - segment.p1();
        const qreal lengthSquared = QPointF::dotProduct(d, d);
        const qreal t = lengthSquared == 0
            ? 0
            : qBound(0.0, QPointF::dotProduct(p - segment.p1(), d) / lengthSquared, 1.0);
        const QPointF nearest = segment.p1() + t * d;
        return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
    };
    for (quint16 address : addresses) {
        if (address == 0 || layout.isHidden(address))
            continue;
        const QList<QPointF> path = layout.route(address);
        for (int i = 1; i < path.size(); ++i) {
            const QLineF segment(path.at(i - 1), path.at(i));
            const QRectF reach = QRectF(segment.p1(), segment.p2())
                                     .normalized()
                                     .adjusted(-TreeLayout::DiscRadius, -TreeLayout::DiscRadius,
                                               TreeLayout::DiscRadius, TreeLayout::DiscRadius);
            for (int cx = int(std::floor(reach.left() / Cell)); cx * Cell <= reach.right(); ++cx) {
                for (int cy = int(std::floor(reach.top() / Cell)); cy * Cell <= reach.bottom();
                     ++cy) {
                    for (quint16 other : cells.value({cx, cy})) {
                        if (other == address || other == layout.parentOf(address))
                            continue;
                        if (distance(layout.position(other), segment) < TreeLayout::DiscRadius)
                            return QStringLiteral("the edge of %1 to %2 crosses %3 at (%4, %5)")
                                .arg(address)
                                .arg(layout.parentOf(address))
                                .arg(other)
                                .arg(layout.position(other).x())
                                .arg(layout.position(other).y());
                    }
                }
            }
        }
    }
    return QString();
}

// Every position of one layout in the other, or the first that differs.
QString difference(const TreeLayout &a, const TreeLayout &b, const QList<quint16> &addresses)
{
    for (quint16 address : addresses) {
        if (a.position(address) != b.position(address))
            return QStringLiteral("%1 at (%2, %3) and (%4, %5)")
                .arg(address)
                .arg(a.position(address).x())
                .arg(a.position(address).y())
                .arg(b.position(address).x())
                .arg(b.position(address).y());
    }
    return QString();
}

// A layout made at once from the members, each parent before its children.
TreeLayout layoutOf(QList<Member> members, bool treeAddressing)
{
    TreeLayout layout;
    layout.setTreeAddressing(treeAddressing);
    for (qsizetype left = -1; !members.isEmpty() && members.size() != left;) {
        left = members.size();
        members.removeIf([&](const Member &m) {
            if (m.parent != 0 && !layout.contains(m.parent))
                return false;
            layout.setNode(m.address, m.parent);
            return true;
        });
    }
    layout.update();
    return layout;
}

// Small and large random networks under both addressings, each with a seed of its own.
void randomNetworkRows(quint32 firstSeed)
{
    QTest::addColumn<bool>("treeAddressing");
    QTest::addColumn<int>("nodes");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("PRO, 300 nodes") << false << 300 << firstSeed;
    QTest::newRow("PRO, 2000 nodes") << false << 2000 << firstSeed + 1;
    QTest::newRow("tree addressing, 300 nodes") << true << 300 << firstSeed + 2;
    QTest::newRow("tree addressing, 2000 nodes") << true << 2000 << firstSeed + 3;
}

QList<quint16> subtree(const TreeLayout &layout, quint16 address)
{
    QList<quint16> nodes {address};
    for (int i = 0; i < nodes.size(); ++i)
        nodes.append(layout.childrenOf(nodes.at(i)));
    return nodes;
}
} // namespace

class TestTreeLayout : public QObject
{
    Q_OBJECT
private slots:
    void randomChangesNeverOverlap_data();
    void randomChangesNeverOverlap();
    void simulatedNetworkFitsAWindow_data();
    void simulatedNetworkFitsAWindow();
    void arrivalOrderGivesTheSameLayout();
    void noEdgePassesUnderADisc_data();
    void noEdgePassesUnderADisc();
    void rowsAndSpans();
    void collapseHidesTheSubtreeInOneColumn();
    void parentInsideItsOwnSubtreeGoesToTheRoot();
};

void TestTreeLayout::randomChangesNeverOverlap_data()
{
    randomNetworkRows(1);
}

// Joins, parent changes and removals in random order: after each one no two nodes overlap,
// the positions are those a fresh layout of the same tree gives, and a join moves few others.
void TestTreeLayout::randomChangesNeverOverlap()
{
    QFETCH(bool, treeAddressing);
    QFETCH(int, nodes);
    QFETCH(quint32, seed);
    RandomNetwork network(seed, treeAddressing);
    QRandomGenerator &random = network.random();
    TreeLayout layout;
    layout.setTreeAddressing(treeAddressing);
    layout.update();
    QList<Member> members;
    QList<double> movedShares;
    int steps = 0;
    int shapeChanges = 0;
    while (layout.count() <= nodes) {
        ++steps;
        const bool wasTall = layout.isTall();
        const int roll = int(random.bounded(10));
        if (roll == 0 && members.size() > 10) {
            // A node leaves with its subtree.
            const quint16 gone = members.at(int(random.bounded(quint32(members.size())))).address;
            const QList<quint16> leaving = subtree(layout, gone);
            layout.removeNode(gone);
            members.removeIf([&](const Member &m) { return leaving.contains(m.address); });
        } else if (roll == 1 && !treeAddressing && members.size() > 10) {
            // A node reports another parent, never one from its own subtree.
            Member &mover = members[int(random.bounded(quint32(members.size())))];
            const QList<quint16> below = subtree(layout, mover.address);
            const Member &to = members.at(int(random.bounded(quint32(members.size()))));
            if (!to.branch || below.contains(to.address))
                continue;
            mover.parent = to.address;
            layout.setNode(mover.address, mover.parent);
        } else {
            Member member = network.join();
            // A parent that has left since comes back unheard, as the node table adds it: along
            // its path of addresses under tree addressing, else right under the sink.
            QList<int> path {0};
            if (treeAddressing)
                path = Protocol::treePosition(member.parent).path;
            path.append(member.parent);
            for (int i = 1; i < path.size(); ++i) {
                const auto address = quint16(path.at(i));
                if (!layout.contains(address)) {
                    layout.setNode(address, quint16(path.at(i - 1)));
                    members.append({address, quint16(path.at(i - 1)), true});
                }
            }
            layout.setNode(member.address, member.parent);
            members.append(member);
            const QList<quint16> moved = layout.update();
            QVERIFY2(moved.contains(member.address), "the joining node is placed");
            if (layout.count() > 500)
                movedShares.append(double(moved.size() - 1) / (layout.count() - 2));
        }
        layout.update();
        shapeChanges += layout.isTall() != wasTall;
        QList<quint16> addresses {0};
        for (const Member &m : std::as_const(members))
            addresses.append(m.address);
        if (steps % 25 == 0 || layout.count() < 60) {
            const QString clash = overlap(layout, addresses);
            QVERIFY2(clash.isEmpty(),
                     qPrintable(QStringLiteral("step %1: %2").arg(steps).arg(clash)));
        }
        // A fresh layout may choose the other shape where the two are close, which the live
        // one keeps until the other wins by a margin; in the same shape they agree.
        if (steps % 200 == 0) {
            const TreeLayout fresh = layoutOf(members, treeAddressing);
            if (fresh.isTall() == layout.isTall()) {
                const QString differs = difference(layout, fresh, addresses);
                QVERIFY2(differs.isEmpty(), qPrintable(differs));
            }
        }
    }
    // A change of shape moves every node: it follows the network's growth and the loss of large
    // subtrees, not each node that comes and goes near the balance (without the margin these
    // rows changed shape 11, 7, 1 and 7 times).
    QVERIFY2(shapeChanges <= 3,
             qPrintable(QStringLiteral("%1 changes of shape").arg(shapeChanges)));
    if (movedShares.isEmpty())
        return;
    std::sort(movedShares.begin(), movedShares.end());
    const double median = movedShares.at(movedShares.size() / 2);
    const double p95 = movedShares.at(movedShares.size() * 95 / 100);
    const double mean
        = std::accumulate(movedShares.begin(), movedShares.end(), 0.0) / movedShares.size();
    qInfo("others moved by a join: mean %.3f, median %.3f, 95th percentile %.3f, most %.3f", mean,
          median, p95, movedShares.last());
    // A join that outgrows the room its subtree holds pushes a side of the tree, so the bound
    // holds for the typical join, not for every one.
    QVERIFY2(median <= 0.05, qPrintable(QString::number(median)));
    // The tail at the level the holds keep it (0.34 and 0.05; without them 0.41 and 0.25);
    // under PRO it is mostly the sink's own block taking in a leaf, which no hold spares.
    const double tail = treeAddressing ? 0.1 : 0.37;
    QVERIFY2(p95 <= tail, qPrintable(QString::number(p95)));
}

void TestTreeLayout::simulatedNetworkFitsAWindow_data()
{
    QTest::addColumn<int>("profile");
    QTest::addColumn<int>("nodes");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<qreal>("leastDisc");
    // The virtual dongle's largest network at 6 pixels a disc; a small one with its node texts,
    // which give way under 40.
    for (int nodes : {30, 1000}) {
        for (quint32 seed : {1u, 2u, 3u, 4u}) {
            const qreal least = nodes == 30 ? 40 : 6;
            QTest::addRow("PRO, %d nodes, seed %u", nodes, seed) << 65 << nodes << seed << least;
            QTest::addRow("tree addressing, %d nodes, seed %u", nodes, seed)
                << 57 << nodes << seed << least;
        }
    }
}

// The virtual dongle's networks shown whole in the graph of a 1280 x 800 window, with the
// docks closed (1280 x 700 less the tool and status bars) and open (792 x 579).
void TestTreeLayout::simulatedNetworkFitsAWindow()
{
    QFETCH(int, profile);
    QFETCH(int, nodes);
    QFETCH(quint32, seed);
    QFETCH(qreal, leastDisc);
    const SimNetwork network(profile, nodes, seed, false);
    TreeLayout layout;
    layout.setTreeAddressing(StackProfile::usesTreeAddressing(profile));
    for (const SimNetwork::Node &node : network.nodes())
        layout.setNode(node.address, node.parent);
    layout.update();
    QVERIFY(layout.count() > qMin(nodes, 700));
    const QRectF shown = layout.extent().adjusted(-80, -80, 80, 80);
    // A fit never magnifies.
    const auto disc = [&](const QSizeF &viewport) {
        return 100
            * qMin(1.0, qMin(viewport.width() / shown.width(), viewport.height() / shown.height()));
    };
    const qreal closed = disc(QSizeF(1280, 700));
    const qreal open = disc(QSizeF(792, 579));
    qInfo("%d nodes in %.0f x %.0f: discs %.1f pixels, %.1f with the docks open", layout.count(),
          shown.width(), shown.height(), closed, open);
    QVERIFY2(closed >= leastDisc, qPrintable(QString::number(closed)));
    QVERIFY2(open >= leastDisc, qPrintable(QString::number(open)));
    // A large network fills the window rather than making a strip across it, and its leaf
    // blocks, tall or wide, keep clear of other nodes and their arrows.
    if (nodes >= 1000)
        QVERIFY2(shown.width() < 2.5 * shown.height(), qPrintable(QString::number(shown.width())));
    QList<quint16> addresses {0};
    for (const SimNetwork::Node &node : network.nodes())
        addresses.append(node.address);
    QCOMPARE(overlap(layout, addresses), QString());
    QCOMPARE(edgeUnderADisc(layout, addresses), QString());
}

void TestTreeLayout::arrivalOrderGivesTheSameLayout()
{
    RandomNetwork network(7, false);
    QList<Member> members;
    for (int i = 0; i < 400; ++i)
        members.append(network.join());
    const TreeLayout inOrder = layoutOf(members, false);
    // Shuffled (layoutOf still adds each parent before its children), and reversed.
    QList<Member> shuffled = members;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    QList<Member> reversed(members.crbegin(), members.crend());
    QList<quint16> addresses {0};
    for (const Member &m : std::as_const(members))
        addresses.append(m.address);
    QString differs = difference(inOrder, layoutOf(shuffled, false), addresses);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    differs = difference(inOrder, layoutOf(reversed, false), addresses);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

void TestTreeLayout::noEdgePassesUnderADisc_data()
{
    randomNetworkRows(11);
}

// Arrows into wrapped leaf blocks and to far branches alike run clear of every other disc.
void TestTreeLayout::noEdgePassesUnderADisc()
{
    QFETCH(bool, treeAddressing);
    QFETCH(int, nodes);
    QFETCH(quint32, seed);
    RandomNetwork network(seed, treeAddressing);
    QList<Member> members;
    while (members.size() < nodes)
        members.append(network.join());
    TreeLayout layout = layoutOf(members, treeAddressing);
    QList<quint16> addresses {0};
    for (const Member &m : std::as_const(members))
        addresses.append(m.address);
    QCOMPARE(edgeUnderADisc(layout, addresses), QString());
    // A collapsed router's hidden subtree draws no edges; the rest stay clear.
    layout.setCollapsed(members.at(members.size() / 2).address, true);
    layout.setCollapsed(members.first().address, true);
    layout.update();
    QCOMPARE(edgeUnderADisc(layout, addresses), QString());
}

// The sink on top; branches below it by address, the lower ones to the left of the split;
// leaves in a block to the right, wrapped when there are more than two.
void TestTreeLayout::rowsAndSpans()
{
    TreeLayout layout;
    // Two branches each side of the middle of the address space, each with one leaf.
    for (quint16 branch : {0x9000, 0x1000, 0xA000, 0x2000})
        layout.setNode(branch, 0);
    for (quint16 branch : {0x9000, 0x1000, 0xA000, 0x2000})
        layout.setNode(branch + 1, branch);
    for (quint16 leaf : {0x3005, 0x3003, 0x3001, 0x3004, 0x3002})
        layout.setNode(leaf, 0);
    layout.update();

    const auto x = [&](quint16 a) { return layout.position(a).x(); };
    const auto y = [&](quint16 a) { return layout.position(a).y(); };
    QCOMPARE(layout.position(0), QPointF(0, 0));
    for (quint16 branch : {0x9000, 0x1000, 0xA000, 0x2000}) {
        QCOMPARE(y(branch), TreeLayout::RowHeight);
        QCOMPARE(y(branch + 1), 2 * TreeLayout::RowHeight);
    }
    QVERIFY(x(0x1000) < x(0x2000));
    QVERIFY(x(0x2000) < 0);
    // The nearest higher branch, and a branch's only leaf, right under their parent.
    QCOMPARE(x(0x9000), 0);
    QCOMPARE(x(0x1001), x(0x1000));
    QVERIFY(x(0x9000) < x(0xA000));
    QVERIFY(x(0xA000) < x(0x3001));
    // Five leaves wrap into two columns, by address along each row.
    QCOMPARE(y(0x3001), TreeLayout::RowHeight);
    QCOMPARE(y(0x3002), TreeLayout::RowHeight);
    QCOMPARE(x(0x3002) - x(0x3001), TreeLayout::ColumnWidth);
    QCOMPARE(x(0x3003), x(0x3001));
    QCOMPARE(y(0x3003), TreeLayout::RowHeight + TreeLayout::BlockRowHeight);
    QCOMPARE(y(0x3005), TreeLayout::RowHeight + 2 * TreeLayout::BlockRowHeight);
    // The last leaf leaving turns its branch back into a leaf of the sink's block.
    layout.removeNode(0x1001);
    layout.update();
    QCOMPARE(y(0x1000), TreeLayout::RowHeight);
    QVERIFY(x(0x1000) > x(0xA000));
}

void TestTreeLayout::collapseHidesTheSubtreeInOneColumn()
{
    TreeLayout layout;
    layout.setNode(0x1000, 0);
    layout.setNode(0x9000, 0);
    for (quint16 child = 0x1001; child < 0x1009; ++child)
        layout.setNode(child, 0x1000);
    layout.setNode(0x1101, 0x1001);
    layout.update();
    const qreal wide = layout.position(0x9000).x() - layout.position(0x1000).x();

    layout.setCollapsed(0x1000, true);
    QList<quint16> moved = layout.update();
    QVERIFY(layout.isHidden(0x1101));
    QVERIFY(!layout.isHidden(0x1000));
    QCOMPARE(layout.position(0x1101), layout.position(0x1000));
    QCOMPARE(layout.position(0x1005), layout.position(0x1000));
    QCOMPARE(layout.subtreeSize(0x1000), 10);
    QVERIFY(moved.contains(0x1101));
    QVERIFY(layout.position(0x9000).x() - layout.position(0x1000).x() < wide);

    // A node joining a collapsed subtree stays hidden with it.
    layout.setNode(0x1102, 0x1001);
    layout.update();
    QVERIFY(layout.isHidden(0x1102));
    QCOMPARE(layout.position(0x1102), layout.position(0x1000));

    layout.setCollapsed(0x1000, false);
    layout.update();
    QVERIFY(!layout.isHidden(0x1102));
    QCOMPARE(layout.position(0x1102).y(), 3 * TreeLayout::RowHeight);
}

void TestTreeLayout::parentInsideItsOwnSubtreeGoesToTheRoot()
{
    TreeLayout layout;
    layout.setNode(1, 0);
    layout.setNode(2, 1);
    layout.setNode(3, 2);
    // A report naming a descendant as parent would close a loop.
    layout.setNode(1, 3);
    QCOMPARE(layout.parentOf(1), quint16(0));
    // A parent not in the layout stands for the sink.
    layout.setNode(4, 99);
    QCOMPARE(layout.parentOf(4), quint16(0));
    layout.update();
    QCOMPARE(layout.position(3).y(), 3 * TreeLayout::RowHeight);
}

QTEST_GUILESS_MAIN(TestTreeLayout)
#include "tst_treelayout.moc"
