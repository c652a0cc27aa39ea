/*
 * Checks the geometry and painting of an Edge drawn from a child node to its parent, with the
 * arrow head at the parent's end. The tests build two nodes and an edge, move or pin the nodes,
 * then read the edge's line, path, arrow head and bounding rectangle or paint it into an image.
 * Nodes and edge know each other: the edge registers itself in both nodes' lists, and moving a
 * node updates the edge. Either may be deleted first, which the last test covers.
 */
#include "graph/edge.h"
#include "graph/node.h"

#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTest>

namespace {
// What an item shows does not matter to its edges.
const NodeRecord bareRecord;

// Compares each axis by itself. The expected points in the tables are rounded to three decimals,
// such as 63.660 for 63.6603, so an exact comparison would fail.
bool near(const QPointF &a, const QPointF &b)
{
    return qAbs(a.x() - b.x()) < 0.01 && qAbs(a.y() - b.y()) < 0.01;
}

// Paints the edge into a transparent image whose centre is the scene origin.
QImage render(Edge &edge)
{
    QImage image(800, 800, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(400, 400);
    // The option keeps its default, empty exposedRect. The edge must still draw with it, since
    // followsBothNodes expects an image that is not blank.
    QStyleOptionGraphicsItem option;
    edge.paint(&painter, &option, nullptr);
    return image;
}

bool isBlank(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Zero is a fully transparent pixel, the value the image was filled with, so even a
            // faint antialiased trace counts as drawn.
            if (image.pixel(x, y) != 0)
                return false;
        }
    }
    return true;
}
} // namespace

class TestEdge : public QObject
{
    Q_OBJECT
private slots:
    void followsBothNodes_data();
    void followsBothNodes();
    void routedAroundTheRows_data();
    void routedAroundTheRows();
    void partialRepaintMatchesFullPaint_data();
    void partialRepaintMatchesFullPaint();
    void sameCentreDrawsNothing();
    void deletedNodeOrEdgeLeavesNoDanglingPointer();
};

void TestEdge::followsBothNodes_data()
{
    QTest::addColumn<QPointF>("parentPos");
    QTest::addColumn<QPointF>("childPos");
    QTest::addColumn<QLineF>("line");
    QTest::addColumn<QPointF>("corner1");
    QTest::addColumn<QPointF>("corner2");

    // Each end stops 55 short of its node's centre, so the 300 between the centres leave a line
    // from 245 to 55. The arrow's corners lie 8.660 back from the tip and 5 to either side, which
    // makes its sides 10 long: 55 + 8.660 = 63.660.
    QTest::newRow("child 300 straight below its parent")
        << QPointF(0, 0) << QPointF(0, 300) << QLineF(0, 245, 0, 55) << QPointF(5, 63.660)
        << QPointF(-5, 63.660);
    QTest::newRow("child 300 to the right")
        << QPointF(0, 0) << QPointF(300, 0) << QLineF(245, 0, 55, 0) << QPointF(63.660, -5)
        << QPointF(63.660, 5);
    // The way from child to parent is (300, 400), 500 long, with direction (0.6, 0.8). The 55 at
    // each end is therefore (33, 44): the line starts at (-200 + 33, -350 + 44) and ends at (100 -
    // 33, 50 - 44).
    QTest::newRow("child up and left, parent off the origin")
        << QPointF(100, 50) << QPointF(-200, -350) << QLineF(-167, -306, 67, 6)
        << QPointF(65.804, -3.928) << QPointF(57.804, 2.072);
}

void TestEdge::followsBothNodes()
{
    QFETCH(QPointF, parentPos);
    QFETCH(QPointF, childPos);
    QFETCH(QLineF, line);
    QFETCH(QPointF, corner1);
    QFETCH(QPointF, corner2);

    Node parent(nullptr, &bareRecord);
    Node child(nullptr, &bareRecord);
    // A place no row uses, so that ends computed once at construction and never updated would miss
    // the expected line.
    child.setPos(500, 500);
    Edge edge(&child, &parent);
    QCOMPARE(parent.edges(), QList<Edge *> {&edge});
    QCOMPARE(child.edges(), QList<Edge *> {&edge});

    // Both ends must follow moves made after the edge exists.
    parent.setPos(parentPos);
    child.setPos(childPos);

    QVERIFY2(near(edge.line().p1(), line.p1()) && near(edge.line().p2(), line.p2()),
             qPrintable(QStringLiteral("line (%1, %2) - (%3, %4)")
                            .arg(edge.line().x1())
                            .arg(edge.line().y1())
                            .arg(edge.line().x2())
                            .arg(edge.line().y2())));
    QCOMPARE(qRound(edge.line().length()), qRound(line.length()));
    const QPolygonF head = edge.arrowHead();
    QCOMPARE(head.size(), 3);
    QVERIFY(near(head.at(0), line.p2()));
    // The two back corners may come in either order; only the tip has a fixed place, first in the
    // polygon.
    QVERIFY2((near(head.at(1), corner1) && near(head.at(2), corner2))
                 || (near(head.at(1), corner2) && near(head.at(2), corner1)),
             qPrintable(QStringLiteral("corners (%1, %2) and (%3, %4)")
                            .arg(head.at(1).x())
                            .arg(head.at(1).y())
                            .arg(head.at(2).x())
                            .arg(head.at(2).y())));
    // The drawing, arrow included, stays inside the announced rectangle.
    QVERIFY(edge.boundingRect().contains(head.boundingRect()));
    QVERIFY(!isBlank(render(edge)));
}

void TestEdge::routedAroundTheRows_data()
{
    QTest::addColumn<QPointF>("childPos");
    QTest::addColumn<qreal>("lane");
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<QPolygonF>("path");

    QTest::newRow("a row below, to the right")
        << QPointF(300, 300) << 0.0 << false
        << QPolygonF({{300, 245}, {300, 150}, {0, 150}, {0, 55}});
    // The bus runs 150 below the parent, whatever the child's depth: halfway would be 215 here.
    // Lane offset -60 puts the vertical part at x = 300 - 60 = 240, so the edge leaves the child
    // through its left side at 300 - 55 = 245 instead of its top.
    QTest::newRow("under another leaf of a block")
        << QPointF(300, 430) << -60.0 << false
        << QPolygonF({{245, 430}, {240, 430}, {240, 150}, {0, 150}, {0, 55}});
    QTest::newRow("pinned: straight")
        << QPointF(300, 400) << 0.0 << true << QPolygonF({{267, 356}, {33, 44}});
    QTest::newRow("dragged beside its parent: straight")
        << QPointF(300, 0) << 0.0 << false << QPolygonF({{245, 0}, {55, 0}});
}

// A child rows below its parent is reached along the bus between the rows, and from the gap
// beside its column when leaves of its block stand above it; a pinned node draws straight.
void TestEdge::routedAroundTheRows()
{
    QFETCH(QPointF, childPos);
    QFETCH(qreal, lane);
    QFETCH(bool, pinned);
    QFETCH(QPolygonF, path);

    Node parent(nullptr, &bareRecord);
    Node child(nullptr, &bareRecord);
    Edge edge(&child, &parent);
    edge.setLaneOffset(lane);
    child.setPos(childPos);
    child.setPinned(pinned);
    // QCOMPARE leaves the test on a mismatch, so the loop below never indexes past the end of a
    // shorter path.
    QCOMPARE(edge.path().size(), path.size());
    for (int i = 0; i < path.size(); ++i)
        QVERIFY2(near(edge.path().at(i), path.at(i)),
                 qPrintable(QStringLiteral("point %1 at (%2, %3)")
                                .arg(i)
                                .arg(edge.path().at(i).x())
                                .arg(edge.path().at(i).y())));
    // Bends and arrow corners must lie inside too: a view repaints an item by its bounding
    // rectangle, and parts outside it would be cut off or leave traces after a move.
    for (const QPointF &point : edge.path() + edge.arrowHead())
        QVERIFY(edge.boundingRect().contains(point));
}

void TestEdge::partialRepaintMatchesFullPaint_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QRectF>("exposed");
    QTest::addColumn<bool>("pinned");

    QTest::newRow("middle of a long diagonal") << 1.0 << QRectF(-20, -40, 30, 25) << true;
    QTest::newRow("around the arrow head") << 1.0 << QRectF(-1090, -830, 40, 40) << true;
    QTest::newRow("across the child's end") << 1.0 << QRectF(1030, 785, 30, 30) << true;
    QTest::newRow("touching the line's side only") << 1.0 << QRectF(-2, -1, 4, 4) << true;
    QTest::newRow("zoomed out") << 0.25 << QRectF(-200, -200, 160, 160) << true;
    QTest::newRow("zoomed in") << 4.0 << QRectF(-5, -5, 8, 8) << true;
    // With the parent at y = -900 the bus runs at -750, and the child's column is x = 1200. The
    // square is centred on that bend, (1200, -750).
    QTest::newRow("a bend of a routed edge") << 1.0 << QRectF(1180, -770, 40, 40) << false;
    QTest::newRow("a routed edge, zoomed out") << 0.25 << QRectF(-100, -800, 160, 160) << false;
}

// A view repaints a small exposed part with the painter clipped to it; what the edge draws
// there must be what a whole repaint draws.
void TestEdge::partialRepaintMatchesFullPaint()
{
    QFETCH(qreal, scale);
    QFETCH(QRectF, exposed);
    QFETCH(bool, pinned);

    Node parent(nullptr, &bareRecord);
    Node child(nullptr, &bareRecord);
    parent.setPos(-1200, -900);
    child.setPos(1200, 900);
    child.setPinned(pinned);
    Edge edge(&child, &parent);

    // Both images use the same transform, with the centre of the exposed part in the middle of the
    // image, so equal pixel positions show equal scene points. Only the clip and the exposedRect
    // given to the edge differ.
    const auto paintInto = [&](QImage &image, const QRectF &area, bool clip) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(image.width() / 2.0, image.height() / 2.0);
        painter.scale(scale, scale);
        painter.translate(-exposed.center());
        if (clip)
            painter.setClipRect(area);
        QStyleOptionGraphicsItem option;
        option.exposedRect = area;
        edge.paint(&painter, &option, nullptr);
    };
    // Leaves 20 pixels around the scaled part on each side. At scale 0.25 an exposed part of 160
    // by 160 becomes 40 by 40 in an image of 80 by 80.
    const QSize size = (exposed.size() * scale).toSize() + QSize(40, 40);
    QImage whole(size, QImage::Format_ARGB32_Premultiplied);
    QImage part(size, QImage::Format_ARGB32_Premultiplied);
    paintInto(whole, edge.boundingRect(), false);
    paintInto(part, exposed, true);

    // Must repeat the painter's steps in paintInto in the same order, or the pixels compared would
    // not be those of the exposed part.
    QTransform toImage;
    toImage.translate(size.width() / 2.0, size.height() / 2.0);
    toImage.scale(scale, scale);
    toImage.translate(-exposed.center().x(), -exposed.center().y());
    // Drops one pixel along each side, where the clip's edge may cover a pixel only in part and
    // the two images may rightly differ.
    const QRect inside = toImage.mapRect(exposed).toAlignedRect().adjusted(1, 1, -1, -1);
    int drawn = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            // A cut line rasterises from other end points: allow a few levels of rounding.
            const QRgb a = part.pixel(x, y);
            const QRgb b = whole.pixel(x, y);
            QVERIFY2(
                qAbs(qAlpha(a) - qAlpha(b)) <= 4 && qAbs(qRed(a) - qRed(b)) <= 4,
                qPrintable(QStringLiteral("at (%1, %2): alpha %3 where a whole repaint gives %4")
                               .arg(x)
                               .arg(y)
                               .arg(qAlpha(a))
                               .arg(qAlpha(b))));
            drawn += qAlpha(b) != 0;
        }
    }
    // Without this, a part that the edge does not reach would pass by comparing empty pixels.
    QVERIFY(drawn > 0);
}

void TestEdge::sameCentreDrawsNothing()
{
    Node parent(nullptr, &bareRecord);
    Node child(nullptr, &bareRecord);
    parent.setPos(40, 40);
    child.setPos(0, 0);
    Edge edge(&child, &parent);
    // Moving the child onto its parent leaves the edge without a direction. Dividing by the zero
    // length would give NaN corners and bounds, which the finite checks below would catch.
    child.setPos(40, 40);

    QCOMPARE(edge.line().length(), 0.0);
    QVERIFY(edge.arrowHead().isEmpty());
    const QRectF bounds = edge.boundingRect();
    QVERIFY(qIsFinite(bounds.x()) && qIsFinite(bounds.y()) && qIsFinite(bounds.width()));
    QVERIFY(isBlank(render(edge)));

    // Dragged apart again, the edge is back.
    child.setPos(40, 340);
    // The centres are 300 apart again, less 55 at each end.
    QCOMPARE(qRound(edge.line().length()), 190);
}

void TestEdge::deletedNodeOrEdgeLeavesNoDanglingPointer()
{
    Node child(nullptr, &bareRecord);
    child.setPos(0, 300);
    auto *parent = new Node(nullptr, &bareRecord);
    auto *edge = new Edge(&child, parent);

    // Deleting a node must not delete its edges: the edge is still used here and is deleted
    // separately below. It has to forget the parent, draw nothing and announce an empty rectangle.
    delete parent;
    QCOMPARE(edge->toNode(), nullptr);
    QVERIFY(edge->boundingRect().isEmpty());
    QVERIFY(isBlank(render(*edge)));
    child.setPos(10, 300); // recomputes the edge's ends without its parent

    delete edge;
    QVERIFY(child.edges().isEmpty());
    // The child must have dropped the deleted edge from its list, or this move would reach freed
    // memory.
    child.setPos(20, 300);
}

// Painting and graphics items need a GUI application object, which the guiless main does not
// create.
QTEST_MAIN(TestEdge)
#include "tst_edge.moc"
