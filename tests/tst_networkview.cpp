#include "fixtures/tablefixture.h"
#include "graph/edge.h"
#include "graph/networkview.h"
#include "graph/node.h"
#include "network/networkmodel.h"
#include "network/networkstore.h"
#include "network/noderecord.h"
#include "protocol/messages.h"
#include "support/graphfixture.h"
#include "tools/kelvaro-sim/simnetwork.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleOptionGraphicsItem>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

namespace {
const QString RouterTip = QStringLiteral("Sensor node defined as Router and Source.");
const QString SourceTip = QStringLiteral("Sensor node defined as a Source.");

// The shared fixture, with the table's addresses in order for readable failures.
struct Graph : GraphFixture
{
    QList<int> addresses() const { return TableFixture::addresses(model.table()); }
};

void feed(Graph &graph, const QByteArray &packet)
{
    TableFixture::dispatch(packet, graph.model, QDateTime(TableFixture::day(), QTime(12, 0)));
}

void report(Graph &graph, int address, int parent = 0, int temperature = 21)
{
    feed(graph, TableFixture::dataIndication(address, temperature, 30, parent));
}

Node *itemOf(const NetworkView &view, int address)
{
    return view.nodeItem(address);
}

// Empty while every record has one item showing it, and each edge runs from its node's item to
// the item of its parent (the sink's when the parent is absent); else the first mismatch.
QString pairingProblem(const Graph &graph)
{
    const NetworkView &view = graph.view;
    const NodeTable &table = graph.model.table();
    if (view.itemCount() != table.count())
        return QStringLiteral("%1 items for %2 records").arg(view.itemCount()).arg(table.count());
    for (int i = 0; i < table.count(); ++i) {
        const NodeRecord *record = table.at(i);
        const Node *item = view.nodeItem(record->shortAddress);
        if (!item || item->nodeRecord() != record)
            return QStringLiteral("no item shows index %1").arg(i);
        const Edge *edge = view.edgeItem(record->shortAddress);
        if (i == 0 ? edge != nullptr : edge == nullptr)
            return QStringLiteral("edge of index %1 wrong").arg(i);
        const Node *parent = view.nodeItem(record->parentAddress);
        if (edge
            && (edge->fromNode() != item || edge->toNode() != (parent ? parent : view.nodeItem(0))))
            return QStringLiteral("edge of index %1 joins the wrong items").arg(i);
    }
    return QString();
}

// Hue in degrees for a coloured pixel, -1 for a grey one.
int hueOf(QRgb pixel)
{
    const QColor colour(pixel);
    return colour.hsvSaturation() < 24 ? -1 : colour.hsvHue();
}

// The view's picture, and the pixel under a scene point.
struct Picture
{
    QImage image;
    const NetworkView *view;

    explicit Picture(NetworkView &shown)
        : image(shown.grab().toImage())
        , view(&shown)
    {
    }
    QRgb at(const QPointF &scenePoint) const
    {
        return image.pixel(view->viewport()->mapTo(view, view->mapFromScene(scenePoint)));
    }
};

QString describe(QRgb pixel)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}

// Lets a test paint the view's background with a painter of its own.
class BackgroundPainter : public NetworkView
{
public:
    BackgroundPainter(NetworkModel *model, NetworkNotes *notes)
        : NetworkView(model, notes)
    {
    }
    using NetworkView::drawBackground;
};

// The virtual dongle's network of count nodes under the profile, each node reporting once,
// parents first.
void feedSimulated(Graph &graph, int profile, int count, quint32 seed = 1)
{
    feed(graph, Protocol::pingResponsePacket(quint16(profile)));
    SimNetwork network(profile, count, seed, false);
    for (qsizetype i = 0; i < network.nodes().size(); ++i)
        feed(graph, network.nextReport());
}

// A name label that covers another node's disc or label, or an empty string.
QString overlappingLabel(const Graph &graph)
{
    const QList<NodeRecord *> records = graph.model.table().records();
    for (const NodeRecord *labelled : records) {
        const Node *a = graph.view.nodeItem(labelled->shortAddress);
        const QRectF label = a->nameRect().translated(a->pos());
        for (const NodeRecord *other : records) {
            const Node *b = graph.view.nodeItem(other->shortAddress);
            if (a == b)
                continue;
            QPainterPath disc;
            disc.addEllipse(b->pos(), 50, 50);
            if (disc.intersects(label) || label.intersects(b->nameRect().translated(b->pos())))
                return QStringLiteral("label of %1 over %2")
                    .arg(labelled->shortAddress)
                    .arg(other->shortAddress);
        }
    }
    return QString();
}

// Two items whose discs (100 units across) overlap, or an empty string.
QString overlappingItems(const Graph &graph)
{
    const QList<NodeRecord *> records = graph.model.table().records();
    for (int i = 0; i < records.size(); ++i) {
        const Node *a = graph.view.nodeItem(records.at(i)->shortAddress);
        for (int j = i + 1; j < records.size(); ++j) {
            const Node *b = graph.view.nodeItem(records.at(j)->shortAddress);
            if (QLineF(a->pos(), b->pos()).length() < 100)
                return QStringLiteral("%1 and %2 at (%3, %4) and (%5, %6)")
                    .arg(records.at(i)->shortAddress)
                    .arg(records.at(j)->shortAddress)
                    .arg(a->pos().x())
                    .arg(a->pos().y())
                    .arg(b->pos().x())
                    .arg(b->pos().y());
        }
    }
    return QString();
}

// A press on the item, a move by offset pixels and a release, as a mouse drag delivers them.
void drag(NetworkView &view, const Node *item, const QPoint &offset)
{
    QWidget *viewport = view.viewport();
    const QPointF from = view.mapFromScene(item->pos());
    const QPointF to = from + offset;
    QMouseEvent press(QEvent::MouseButtonPress, from, viewport->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    for (int step = 1; step <= 4; ++step) {
        const QPointF at = from + (to - from) * step / 4;
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, to, viewport->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
}

// Every item's disc inside the viewport.
QString itemOutsideView(const Graph &graph)
{
    const QRectF shown = graph.view.mapToScene(graph.view.viewport()->rect()).boundingRect();
    for (const NodeRecord *record : graph.model.table().records()) {
        const Node *item = graph.view.nodeItem(record->shortAddress);
        if (!shown.contains(item->mapRectToScene(item->shape().boundingRect())))
            return QStringLiteral("%1 at (%2, %3)")
                .arg(record->shortAddress)
                .arg(item->pos().x())
                .arg(item->pos().y());
    }
    return QString();
}

// A small network: the sink, routers 1 and 5182 with a leaf each, a leaf of the sink, and a
// placeholder for 25906 standing in for the silent parent of router 25907.
void buildSmallNetwork(Graph &graph, int temperature = 21)
{
    for (int address : {1, 5168, 5182, 10349, 31087, 25907})
        report(graph, address, 0, temperature);
}
} // namespace

class TestNetworkView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addsKeepItemsPairedWithTheTable();
    void parentChangeKeepsItemsPaired();
    void removingANodeTakesItsSubtreeFirst();
    void childStandingBeforeItsParentKeepsNoDanglingEdge();
    void nodesGoStalePastHalfTheInterval();
    void sweepRemovesOnePerTickAndGreysSilentRouters();
    void lostNodesAreGreyAndCrossedUntilTheyReport();
    void removeAllLeavesTheSink();
    void zoomStopsAtItsLimits_data();
    void zoomStopsAtItsLimits();
    void wheelNotch_data();
    void wheelNotch();
    void grabShowsNodeColours();
    void grabShowsBackgroundByState_data();
    void grabShowsBackgroundByState();
    void sceneOutlineIsOnePixelAtEveryZoom_data();
    void sceneOutlineIsOnePixelAtEveryZoom();
    void screenshot();
    void simulatedNetworkShowsNoOverlap_data();
    void simulatedNetworkShowsNoOverlap();
    void fitShowsEveryNodeLargeEnough_data();
    void fitShowsEveryNodeLargeEnough();
    void userZoomEndsAutomaticFitUntilFitAgain();
    void fitComesToRest();
    void movesGlideToTheirPlace();
    void dragPinsTheNodeForItsNetwork();
    void collapseHidesTheSubtreeAndCountsIt();
    void selectionHighlightsPathAndSubtree();
    void arrowKeysWalkTheTree_data();
    void arrowKeysWalkTheTree();
    void focusDimsAllButTheSubtree();
    void namesFollowTheNetwork();
};

void TestNetworkView::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestNetworkView::init() { }

void TestNetworkView::cleanup()
{
    QSettings().remove(QStringLiteral("NodeTimeout"));
}

void TestNetworkView::addsKeepItemsPairedWithTheTable()
{
    Graph graph;
    NetworkView &view = graph.view;
    QCOMPARE(graph.addresses(), QList<int> {0});
    QCOMPARE(pairingProblem(graph), QString());
    QVERIFY(view.nodeItem(0)->toolTip().startsWith(
        "This is the Sink node connected to the PC\n         Solid gray color"));

    // 5183 first: a placeholder for 5182 comes in before it.
    for (int address : {31087, 5183, 1, 5168, 2, 863, 5182}) {
        report(graph, address);
        QCOMPARE(pairingProblem(graph), QString());
    }
    QCOMPARE(view.itemCount(), 8);
    QCOMPARE(itemOf(view, 31087)->toolTip(), SourceTip);
    QCOMPARE(itemOf(view, 1)->toolTip(), RouterTip);
    QCOMPARE(itemOf(view, 5182)->nodeRecord()->nodeType, int(Router));
    QCOMPARE(itemOf(view, 5182)->toolTip(), RouterTip);
    // Each item stands where the layout puts it.
    for (const NodeRecord *record : graph.model.table().records()) {
        const auto address = quint16(record->shortAddress);
        QCOMPARE(view.nodeItem(address)->pos(), view.layoutPosition(address));
    }
}

void TestNetworkView::parentChangeKeepsItemsPaired()
{
    Graph graph;
    NetworkView &view = graph.view;
    feed(graph, Protocol::pingResponsePacket(65));
    report(graph, 0x0100, 0);
    report(graph, 0x0200, 0x0100);
    report(graph, 0x0300, 0x0200);
    report(graph, 0x0400, 0);
    QCOMPARE(graph.addresses(), (QList<int> {0, 0x0100, 0x0400, 0x0200, 0x0300}));
    QCOMPARE(pairingProblem(graph), QString());

    // 0x0100 now reports an absent parent: its old record goes with child and grandchild.
    report(graph, 0x0100, 0x0500);
    QCOMPARE(pairingProblem(graph), QString());
    QCOMPARE(graph.addresses(), (QList<int> {0, 0x0400, 0x0500, 0x0100}));
    QCOMPARE(itemOf(view, 0x0500)->nodeRecord()->nodeType, int(Placeholder));

    // The lost nodes come back with their next reports, under the new record.
    report(graph, 0x0200, 0x0100);
    report(graph, 0x0300, 0x0200);
    QCOMPARE(pairingProblem(graph), QString());
    QCOMPARE(graph.addresses(), (QList<int> {0, 0x0400, 0x0500, 0x0100, 0x0200, 0x0300}));
    QCOMPARE(view.edgeItem(0x0200)->toNode(), itemOf(view, 0x0100));
}

void TestNetworkView::removingANodeTakesItsSubtreeFirst()
{
    Graph graph;
    NetworkView &view = graph.view;
    // Router 1 with router 2 and leaf 5168; router 2 with router 3 and leaf 849.
    for (int address : {1, 2, 5168, 3, 849, 31087})
        report(graph, address);
    QCOMPARE(graph.model.nodeCount(), 7);
    Node *sink = view.nodeItem(0);
    QCOMPARE(sink->edges().size(), 2);

    QList<quint16> removed;
    connect(&graph.model, &NetworkModel::nodeRemoved, &graph.model,
            [&removed](quint16 address) { removed.append(address); });
    graph.model.removeSubtree(1, NetworkModel::RemovalReason::Swept);
    QCOMPARE(removed, (QList<quint16> {3, 849, 2, 5168, 1}));
    QCOMPARE(graph.addresses(), (QList<int> {0, 31087}));
    QCOMPARE(pairingProblem(graph), QString());
    QCOMPARE(sink->edges(), QList<Edge *> {view.edgeItem(31087)});

    // The sink and addresses not in the table are left alone.
    graph.model.removeSubtree(0, NetworkModel::RemovalReason::Swept);
    graph.model.removeSubtree(0x4444, NetworkModel::RemovalReason::Swept);
    QCOMPARE(graph.addresses(), (QList<int> {0, 31087}));
    QCOMPARE(pairingProblem(graph), QString());
}

void TestNetworkView::childStandingBeforeItsParentKeepsNoDanglingEdge()
{
    Graph graph;
    NetworkView &view = graph.view;
    view.resize(600, 400);
    feed(graph, Protocol::pingResponsePacket(65));
    // Past five hops the depth stops growing, so 0x0020 shares a depth with its parent 0x0010
    // and, by its lower parent address, stands before it.
    const QList<int> chain {0x0A01, 0x0A02, 0x0A03, 0x0A04, 0x0A05, 0x0010, 0x0020};
    for (int i = 0; i < chain.size(); ++i)
        report(graph, chain.at(i), i == 0 ? 0 : chain.at(i - 1));
    QCOMPARE(pairingProblem(graph), QString());
    const NodeTable &table = graph.model.table();
    QVERIFY(table.indexOf(table.find(0x0020)) < table.indexOf(table.find(0x0010)));

    // 0x0010 moves under the sink; its old record's item goes, the child's edge stays behind.
    report(graph, 0x0010, 0);
    QCOMPARE(view.itemCount(), graph.model.nodeCount());
    Edge *orphan = view.edgeItem(0x0020);
    QVERIFY(orphan);
    QCOMPARE(orphan->toNode(), nullptr);
    QVERIFY(!view.grab().isNull());
    itemOf(view, 0x0020)->setPos(-700, 900);
}

// The sweep's tick marks what has been silent past half the removal interval; a report makes it
// fresh again at the next tick. Placeholders and the sink never go stale.
void TestNetworkView::nodesGoStalePastHalfTheInterval()
{
    Graph graph;
    NetworkView &view = graph.view;
    report(graph, 5168); // its router 0x0001 stands as a placeholder
    graph.clock.advance(10000);
    graph.model.sweepOnce(20000);
    QVERIFY(!itemOf(view, 5168)->isStale());
    graph.clock.advance(1);
    graph.model.sweepOnce(20000);
    QVERIFY(itemOf(view, 5168)->isStale());
    QVERIFY(!itemOf(view, 1)->isStale());
    QVERIFY(!itemOf(view, 0)->isStale());
    QVERIFY(!view.grab().isNull());
    report(graph, 5168);
    graph.model.sweepOnce(20000);
    QVERIFY(!itemOf(view, 5168)->isStale());
}

void TestNetworkView::sweepRemovesOnePerTickAndGreysSilentRouters()
{
    Graph graph;
    NetworkView &view = graph.view;
    for (int address : {1, 5168, 31087, 31088})
        report(graph, address);
    QCOMPARE(graph.addresses(), (QList<int> {0, 1, 31087, 31088, 5168}));

    graph.clock.advance(21000);
    report(graph, 5168); // the router's child still reports
    graph.model.sweepOnce(20000);
    QCOMPARE(graph.addresses(), (QList<int> {0, 1, 31088, 5168}));
    Node *router = itemOf(view, 1);
    QCOMPARE(router->nodeRecord()->nodeType, int(Placeholder));
    QCOMPARE(router->light(), QColor(Qt::gray));
    QCOMPARE(router->toolTip(), RouterTip);
    QVERIFY(!router->isBlinking());

    graph.model.sweepOnce(20000);
    QCOMPARE(graph.addresses(), (QList<int> {0, 1, 5168}));
    graph.model.sweepOnce(20000);
    QCOMPARE(graph.addresses(), (QList<int> {0, 1, 5168}));
    QCOMPARE(pairingProblem(graph), QString());

    // Once its child has gone, the placeholder goes at a later tick; the sink never does.
    graph.clock.advance(21000);
    graph.model.sweepOnce(20000);
    QCOMPARE(graph.addresses(), (QList<int> {0, 1}));
    graph.model.sweepOnce(20000);
    QCOMPARE(graph.addresses(), QList<int> {0});
    graph.model.sweepOnce(20000);
    QCOMPARE(graph.addresses(), QList<int> {0});
    QCOMPARE(pairingProblem(graph), QString());
}

// Kept silent nodes stay, grey with a cross over the disc, each with its edge; a report brings
// the node's own colours back.
void TestNetworkView::lostNodesAreGreyAndCrossedUntilTheyReport()
{
    Graph graph;
    NetworkView &view = graph.view;
    graph.model.setKeepSilentNodes(true);
    for (int address : {1, 5168, 31087})
        report(graph, address);
    const QColor routerLight = itemOf(view, 1)->light();
    graph.clock.advance(21000);
    report(graph, 5168);
    graph.model.sweepOnce(20000);
    QCOMPARE(graph.addresses(), (QList<int> {0, 1, 31087, 5168}));
    QCOMPARE(pairingProblem(graph), QString());
    QVERIFY(itemOf(view, 1)->isLost());
    QVERIFY(itemOf(view, 31087)->isLost());
    QVERIFY(!itemOf(view, 5168)->isLost());
    QCOMPARE(itemOf(view, 1)->light(), QColor(Qt::lightGray));
    QCOMPARE(view.edgeItem(5168)->toNode(), itemOf(view, 1));

    // On the cross's bar, clear of the texts.
    const auto barPixel = [](Node *node) {
        QImage image(120, 120, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.translate(60, 60);
        QStyleOptionGraphicsItem option;
        node->paint(&painter, &option, nullptr);
        painter.end();
        return image.pixelColor(60 - 30, 60 - 30);
    };
    const QColor crossed = barPixel(itemOf(view, 1));
    QVERIFY2(crossed.red() > crossed.green() + 60, qPrintable(crossed.name()));

    report(graph, 1);
    graph.model.sweepOnce(20000);
    QVERIFY(!itemOf(view, 1)->isLost());
    QCOMPARE(itemOf(view, 1)->light(), routerLight);
    const QColor plain = barPixel(itemOf(view, 1));
    QVERIFY2(plain.red() < plain.green() + 60, qPrintable(plain.name()));
}

void TestNetworkView::removeAllLeavesTheSink()
{
    Graph graph;
    NetworkView &view = graph.view;
    buildSmallNetwork(graph);
    graph.model.clear();
    QCOMPARE(view.itemCount(), 1);
    QVERIFY(view.nodeItem(0)->edges().isEmpty());
    QCOMPARE(pairingProblem(graph), QString());
    QCOMPARE(view.scene()->items().size(), 1);

    // The view carries on with new reports.
    buildSmallNetwork(graph);
    QCOMPARE(pairingProblem(graph), QString());
}

void TestNetworkView::zoomStopsAtItsLimits_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<qreal>("step");

    QTest::newRow("plus key, at most 100 pixels a unit") << int(Qt::Key_Plus) << 1.2;
    QTest::newRow("minus key, at least 0.07 pixels a unit") << int(Qt::Key_Minus) << 1 / 1.2;
}

void TestNetworkView::zoomStopsAtItsLimits()
{
    QFETCH(int, key);
    QFETCH(qreal, step);

    NetworkModel model;
    NetworkNotes notes(&model);
    NetworkView view(&model, &notes);
    for (int i = 0; i < 60; ++i)
        QTest::keyClick(&view, Qt::Key(key));
    const qreal unit = view.transform().m11();
    QVERIFY2(unit >= 0.07 && unit <= 100, qPrintable(QString::number(unit)));
    // One more step would have crossed the limit, so this is where it stopped.
    const qreal next = unit * step;
    QVERIFY2(next < 0.07 || next > 100, qPrintable(QString::number(unit)));
    QTest::keyClick(&view, Qt::Key(key));
    QCOMPARE(view.transform().m11(), unit);
}

void TestNetworkView::wheelNotch_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<qreal>("factor");

    QTest::newRow("away from the user zooms in") << 120 << std::sqrt(2.0);
    QTest::newRow("towards the user zooms out") << -120 << 1 / std::sqrt(2.0);
}

void TestNetworkView::wheelNotch()
{
    QFETCH(int, delta);
    QFETCH(qreal, factor);

    NetworkModel model;
    NetworkNotes notes(&model);
    NetworkView view(&model, &notes);
    view.resize(400, 300);
    const QPointF centre(200, 150);
    QWheelEvent event(centre, view.mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
    QVERIFY(event.isAccepted());
    QVERIFY2(qAbs(view.transform().m11() - factor) < 1e-9,
             qPrintable(QString::number(view.transform().m11())));
}

void TestNetworkView::grabShowsNodeColours()
{
    Graph graph;
    NetworkView &view = graph.view;
    view.resize(1200, 800);
    // Without a temperature reading the discs' upper halves carry no text.
    buildSmallNetwork(graph, 0xFF);
    graph.model.setSinkState(Receiving);
    view.setBackgroundColour(Qt::darkCyan);
    QCOMPARE(itemOf(view, 25906)->nodeRecord()->nodeType, int(Placeholder));
    view.fitNetwork();

    // The gradient's focal point shows its inner colour undiluted.
    const QPointF focus(-30, -30);
    const Picture picture(view);
    const QRgb sink = picture.at(view.nodeItem(0)->pos() + focus);
    const QRgb source = picture.at(itemOf(view, 31087)->pos() + focus);
    const QRgb router = picture.at(itemOf(view, 5182)->pos() + focus);
    const QRgb placeholder = picture.at(itemOf(view, 25906)->pos() + QPointF(-40, 0));

    const int sinkHue = hueOf(sink);
    QVERIFY2(sinkHue >= 0 && (sinkHue < 10 || sinkHue > 350), qPrintable(describe(sink)));
    QVERIFY2(qAbs(hueOf(source) - 60) < 10, qPrintable(describe(source)));
    QVERIFY2(qAbs(hueOf(router) - 185) < 10, qPrintable(describe(router)));
    QCOMPARE(hueOf(placeholder), -1);
    QVERIFY2(qRed(placeholder) > 100 && qRed(placeholder) < 250, qPrintable(describe(placeholder)));

    // A report from the dongle's own address leaves the receiving sink red.
    report(graph, 0, 0, 0xFF);
    const QRgb reported = Picture(view).at(view.nodeItem(0)->pos() + focus);
    QVERIFY2(hueOf(reported) >= 0 && (hueOf(reported) < 10 || hueOf(reported) > 350),
             qPrintable(describe(reported)));

    // A receiving sink is no longer red once the dongle stops answering.
    graph.model.setSinkState(NoResponse);
    QCOMPARE(hueOf(Picture(view).at(view.nodeItem(0)->pos() + focus)), -1);
}

void TestNetworkView::grabShowsBackgroundByState_data()
{
    QTest::addColumn<QColor>("colour");

    QTest::newRow("stopped: gray") << QColor(Qt::gray);
    QTest::newRow("online: dark cyan") << QColor(Qt::darkCyan);
    QTest::newRow("playback: dark blue") << QColor(Qt::darkBlue);
}

void TestNetworkView::grabShowsBackgroundByState()
{
    QFETCH(QColor, colour);

    Graph graph;
    NetworkView &view = graph.view;
    view.resize(800, 600);
    buildSmallNetwork(graph);
    view.fitNetwork();
    // Another state first, so that a stale cached background would show.
    view.setBackgroundColour(Qt::red);
    QVERIFY(!view.grab().isNull());
    view.setBackgroundColour(colour);

    const Picture picture(view);
    const QRectF scene = view.sceneRect();
    const QPointF diagonal = scene.bottomRight() - scene.topLeft();
    // Above the sink, the top row of the fitted network: only background there.
    const QRect shown = view.viewport()->rect();
    for (const QPoint &pixel : {shown.topLeft() + QPoint(5, 5), shown.topRight() + QPoint(-5, 5),
                                QPoint(shown.width() / 4, 5)}) {
        const QPointF point = view.mapToScene(pixel);
        const QPointF along = point - scene.topLeft();
        const qreal t
            = QPointF::dotProduct(along, diagonal) / QPointF::dotProduct(diagonal, diagonal);
        const QRgb expected = qRgb(qRound(colour.red() + t * (255 - colour.red())),
                                   qRound(colour.green() + t * (255 - colour.green())),
                                   qRound(colour.blue() + t * (255 - colour.blue())));
        const QRgb actual = picture.at(point);
        QVERIFY2(qAbs(qRed(actual) - qRed(expected)) <= 4
                     && qAbs(qGreen(actual) - qGreen(expected)) <= 4
                     && qAbs(qBlue(actual) - qBlue(expected)) <= 4,
                 qPrintable(describe(actual) + " expected " + describe(expected)));
    }
}

void TestNetworkView::sceneOutlineIsOnePixelAtEveryZoom_data()
{
    QTest::addColumn<qreal>("zoom");

    QTest::newRow("unzoomed") << 1.0;
    QTest::newRow("zoomed in to the limit") << 100.0;
    QTest::newRow("zoomed out to the limit") << 0.07;
}

void TestNetworkView::sceneOutlineIsOnePixelAtEveryZoom()
{
    QFETCH(qreal, zoom);

    // The view's background as it paints it, with the scene's left edge in the middle of the
    // picture; scrolling could not bring that edge away from the window's border.
    NetworkModel model;
    NetworkNotes notes(&model);
    BackgroundPainter view(&model, &notes);
    view.setBackgroundColour(Qt::white);
    const QRectF scene = view.sceneRect();
    QImage image(200, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(100, 20);
    painter.scale(zoom, zoom);
    painter.translate(-scene.left(), 0);
    view.drawBackground(&painter, painter.transform().inverted().mapRect(QRectF(image.rect())));
    painter.end();

    int dark = 0;
    for (int x = 0; x < image.width(); ++x)
        dark += qGray(image.pixel(x, 20)) < 200 ? 1 : 0;
    QVERIFY2(dark >= 1 && dark <= 2, qPrintable(QStringLiteral("%1 dark pixels").arg(dark)));
}

void TestNetworkView::screenshot()
{
    Graph graph;
    NetworkView &view = graph.view;
    view.resize(1200, 800);
    // The row below the sink complete first: children are placed under their parents as they
    // stand when the children arrive.
    for (int address : {1, 5182, 31087, 25907, 5168, 10349, 10350})
        report(graph, address);
    graph.model.setSinkState(Receiving);
    view.setBackgroundColour(Qt::darkCyan);
    // A named node and a name too long for its label.
    graph.notes.rename(5182, QStringLiteral("Boiler room"));
    graph.notes.rename(10349,
                       QStringLiteral("North wing, second floor, the corridor by the lifts"));
    view.centerOn(0, 120);

    const QString path = QDir(QStringLiteral(KELVARO_BIN_DIR))
                             .absoluteFilePath(QStringLiteral("../graph-screenshot.png"));
    const QImage image = view.grab().toImage();
    QVERIFY(image.save(path));
    qInfo("screenshot: %s", qPrintable(QDir::cleanPath(path)));
}

void TestNetworkView::simulatedNetworkShowsNoOverlap_data()
{
    QTest::addColumn<int>("profile");
    QTest::addColumn<int>("count");
    QTest::newRow("PRO, 30 nodes") << 65 << 30;
    QTest::newRow("PRO, 100 nodes") << 65 << 100;
    QTest::newRow("tree addressing, 100 nodes") << 57 << 100;
}

// Routers of different parents and their children each keep a place of their own; the
// table's own placement (which the companion's CSV prints) stays as it was computed.
void TestNetworkView::simulatedNetworkShowsNoOverlap()
{
    QFETCH(int, profile);
    QFETCH(int, count);
    Graph graph;
    feedSimulated(graph, profile, count);
    QCOMPARE(graph.model.nodeCount(), count + 1);
    QCOMPARE(overlappingItems(graph), QString());
    QHash<quint16, QString> names;
    for (const NodeRecord *record : graph.model.table().records()) {
        const Edge *edge = graph.view.edgeItem(record->shortAddress);
        if (edge)
            QCOMPARE(edge->toNode()->nodeRecord()->shortAddress, record->parentAddress);
        names.insert(quint16(record->shortAddress),
                     QStringLiteral("A name far longer than a disc"));
    }
    // Every node named at length: no label covers a neighbour or its label.
    graph.notes.setNames(names);
    QCOMPARE(overlappingLabel(graph), QString());
}

void TestNetworkView::fitShowsEveryNodeLargeEnough_data()
{
    QTest::addColumn<int>("profile");
    QTest::addColumn<int>("count");
    QTest::newRow("PRO, 100 nodes") << 65 << 100;
    QTest::newRow("PRO, 1000 nodes") << 65 << 1000;
    QTest::newRow("tree addressing, 1000 nodes") << 57 << 1000;
}

// The view of a 1280 x 800 window (less its tool and status bars) fits the network by itself
// as it grows: every disc inside, at least 6 pixels across, and inside the scene.
void TestNetworkView::fitShowsEveryNodeLargeEnough()
{
    QFETCH(int, profile);
    QFETCH(int, count);
    Graph graph;
    NetworkView &view = graph.view;
    view.resize(1280, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    feedSimulated(graph, profile, count);
    QTRY_COMPARE(itemOutsideView(graph), QString());
    QVERIFY(view.isAutoFit());
    const qreal pixels = 100 * view.transform().m11();
    QVERIFY2(pixels >= 6, qPrintable(QString::number(pixels)));
    QVERIFY(view.sceneRect().contains(view.scene()->itemsBoundingRect()));
}

void TestNetworkView::userZoomEndsAutomaticFitUntilFitAgain()
{
    Graph graph;
    NetworkView &view = graph.view;
    view.resize(600, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    feedSimulated(graph, 65, 60);
    QTRY_COMPARE(itemOutsideView(graph), QString());

    const QPointF centre(300, 200);
    QWheelEvent event(centre, view.mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
    QVERIFY(!view.isAutoFit());
    const QTransform zoomed = view.transform();
    feedSimulated(graph, 65, 120, 2);
    QApplication::processEvents();
    QCOMPARE(view.transform(), zoomed);
    QVERIFY(!itemOutsideView(graph).isEmpty());

    QCOMPARE(view.fitAction()->shortcut(), QKeySequence(Qt::Key_F));
    view.fitAction()->trigger();
    QCOMPARE(itemOutsideView(graph), QString());
    // Fit hands the view back to the automatic fit: it follows the network as it grows again,
    // until the next zoom.
    QVERIFY(view.isAutoFit());
    feedSimulated(graph, 65, 300, 3);
    QTRY_COMPARE(itemOutsideView(graph), QString());
    QApplication::sendEvent(view.viewport(), &event);
    QVERIFY(!view.isAutoFit());
}

// A fit that brings scroll bars in or out resizes the viewport; that must not fit again and
// again, a busy loop the user would only see as a fan.
void TestNetworkView::fitComesToRest()
{
    Graph graph;
    NetworkView &view = graph.view;
    view.resize(1280, 800);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    feedSimulated(graph, 65, 1000);
    QTRY_COMPARE(itemOutsideView(graph), QString());
    QTRY_VERIFY(!view.isAnimating());
    QApplication::processEvents();
    const QSize viewport = view.viewport()->size();
    const QTransform fitted = view.transform();
    int resizes = 0;
    struct ResizeCounter : QObject
    {
        int *count;
        explicit ResizeCounter(int *counter)
            : count(counter)
        {
        }
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Resize)
                ++*count;
            return false;
        }
    } counter(&resizes);
    view.viewport()->installEventFilter(&counter);
    for (int pass = 0; pass < 20; ++pass)
        QApplication::processEvents();
    QCOMPARE(resizes, 0);
    QCOMPARE(view.viewport()->size(), viewport);
    QCOMPARE(view.transform(), fitted);
}

void TestNetworkView::movesGlideToTheirPlace()
{
    Graph graph;
    NetworkView &view = graph.view;
    view.resize(600, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    report(graph, 31088);
    Node *leaf = itemOf(view, 31088);
    const QPointF before = leaf->pos();
    // A lower sibling moves the leaf one column on, in steps.
    report(graph, 31087);
    QVERIFY(view.isAnimating());
    QCOMPARE(leaf->pos(), before);
    QTRY_COMPARE(leaf->pos(), view.layoutPosition(31088));
    QVERIFY(leaf->pos() != before);
    QVERIFY(!view.isAnimating());
}

void TestNetworkView::dragPinsTheNodeForItsNetwork()
{
    const QString identity = QStringLiteral("serial:KV-0042");
    QPointF pinnedAt;
    {
        Graph graph;
        NetworkView &view = graph.view;
        view.resize(800, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        graph.notes.setNetworkIdentity(identity);
        buildSmallNetwork(graph);
        QTRY_VERIFY(!view.isAnimating());
        Node *leaf = itemOf(view, 31087);
        const NodeRecord *record = leaf->nodeRecord();
        const QPoint tablePlace(record->posX, record->posY);

        drag(view, leaf, QPoint(0, 120));
        pinnedAt = leaf->pos();
        QVERIFY(graph.notes.isPinned(31087));
        QVERIFY(leaf->isPinned());
        QVERIFY(pinnedAt != view.layoutPosition(31087));
        // The table keeps the place it computed.
        QCOMPARE(QPoint(record->posX, record->posY), tablePlace);

        // A layout change leaves the pinned node where it was put.
        report(graph, 31088);
        report(graph, 31089);
        QTRY_VERIFY(!view.isAnimating());
        QCOMPARE(leaf->pos(), pinnedAt);
    }
    {
        // Restarted: the same network shows its pin again, once the node is back.
        Graph graph;
        graph.notes.setNetworkIdentity(identity);
        buildSmallNetwork(graph);
        QCOMPARE(itemOf(graph.view, 31087)->pos(), pinnedAt);
        QVERIFY(itemOf(graph.view, 31087)->isPinned());

        // Unpinned, it goes back into the layout, and stays unpinned after a restart.
        graph.notes.unpinAll();
        QVERIFY(!graph.notes.isPinned(31087));
        QCOMPARE(itemOf(graph.view, 31087)->pos(), graph.view.layoutPosition(31087));
    }
    {
        Graph graph;
        graph.notes.setNetworkIdentity(identity);
        buildSmallNetwork(graph);
        QVERIFY(!graph.notes.isPinned(31087));
    }
    {
        // Another dongle's network shares no pins.
        Graph graph;
        graph.notes.setNetworkIdentity(identity);
        buildSmallNetwork(graph);
        graph.view.pinNode(31087, QPointF(500, 500));
        graph.notes.setNetworkIdentity(QStringLiteral("serial:KV-0043"));
        QVERIFY(!graph.notes.isPinned(31087));
        QCOMPARE(itemOf(graph.view, 31087)->pos(), graph.view.layoutPosition(31087));
        // Nor does the same dongle under another stack profile.
        graph.notes.setNetworkIdentity(identity);
        QVERIFY(graph.notes.isPinned(31087));
        feed(graph, Protocol::pingResponsePacket(65));
        QVERIFY(!graph.notes.isPinned(31087));
    }
}

void TestNetworkView::collapseHidesTheSubtreeAndCountsIt()
{
    Graph graph;
    NetworkView &view = graph.view;
    buildSmallNetwork(graph);
    // Router 1 with a leaf of its own (5168 under tree addressing).
    QCOMPARE(view.layout().parentOf(5168), quint16(1));
    view.setCollapsed(1, true);
    QCOMPARE(itemOf(view, 1)->hiddenCount(), 1);
    QVERIFY(!itemOf(view, 5168)->isVisible());
    QVERIFY(!view.edgeItem(5168)->isVisible());
    report(graph, 2, 1);
    QCOMPARE(itemOf(view, 1)->hiddenCount(), 2);
    QVERIFY(!itemOf(view, 2)->isVisible());
    view.setCollapsed(1, false);
    QCOMPARE(itemOf(view, 1)->hiddenCount(), 0);
    QVERIFY(itemOf(view, 5168)->isVisible());
    QVERIFY(itemOf(view, 2)->isVisible());
    QCOMPARE(overlappingItems(graph), QString());
}

// Routers 1 (with 2 under it and 3 under 2) and 5; leaves 4 under 1, 6 and 7 under the sink.
void buildDeepNetwork(Graph &graph)
{
    feed(graph, Protocol::pingResponsePacket(65));
    for (const auto &[address, parent] :
         QList<QPair<int, int>> {{1, 0}, {5, 0}, {6, 0}, {7, 0}, {2, 1}, {4, 1}, {3, 2}, {8, 5}})
        report(graph, address, parent);
}

void TestNetworkView::selectionHighlightsPathAndSubtree()
{
    Graph graph;
    NetworkView &view = graph.view;
    buildDeepNetwork(graph);
    const auto highlightedEdges = [&] {
        QList<int> edges;
        for (const NodeRecord *record : graph.model.table().records()) {
            if (const Edge *edge = view.edgeItem(record->shortAddress);
                edge && edge->isHighlighted())
                edges.append(record->shortAddress);
        }
        std::sort(edges.begin(), edges.end());
        return edges;
    };
    const auto highlightedNodes = [&] {
        QList<int> nodes;
        for (const NodeRecord *record : graph.model.table().records()) {
            if (view.nodeItem(record->shortAddress)->isHighlighted())
                nodes.append(record->shortAddress);
        }
        std::sort(nodes.begin(), nodes.end());
        return nodes;
    };

    view.selectNode(2);
    QCOMPARE(highlightedEdges(), (QList<int> {1, 2}));
    QCOMPARE(highlightedNodes(), (QList<int> {2, 3}));
    // A node joining the selected subtree is highlighted with it.
    report(graph, 9, 3);
    QCOMPARE(highlightedNodes(), (QList<int> {2, 3, 9}));
    // Another selection leaves nothing of the first behind.
    view.selectNode(8);
    QCOMPARE(highlightedEdges(), (QList<int> {5, 8}));
    QCOMPARE(highlightedNodes(), (QList<int> {8}));
    // A click on the background clears it.
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      view.mapFromScene(view.layoutPosition(0) + QPointF(0, -70)));
    QCOMPARE(view.selectedNode(), -1);
    QCOMPARE(highlightedEdges(), QList<int>());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      view.mapFromScene(view.nodeItem(4)->pos()));
    QCOMPARE(view.selectedNode(), 4);
}

void TestNetworkView::arrowKeysWalkTheTree_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");
    QTest::newRow("up to the parent") << 3 << int(Qt::Key_Up) << 2;
    QTest::newRow("up from the sink stays") << 0 << int(Qt::Key_Up) << 0;
    QTest::newRow("down to the first child") << 1 << int(Qt::Key_Down) << 2;
    QTest::newRow("down from a leaf stays") << 4 << int(Qt::Key_Down) << 4;
    QTest::newRow("right to the next sibling") << 1 << int(Qt::Key_Right) << 5;
    QTest::newRow("left to the previous sibling") << 7 << int(Qt::Key_Left) << 6;
    QTest::newRow("left of the first sibling stays") << 1 << int(Qt::Key_Left) << 1;
    QTest::newRow("nothing selected: the sink") << -1 << int(Qt::Key_Down) << 0;
}

void TestNetworkView::arrowKeysWalkTheTree()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    Graph graph;
    buildDeepNetwork(graph);
    graph.view.selectNode(from);
    QTest::keyClick(&graph.view, Qt::Key(key));
    QCOMPARE(graph.view.selectedNode(), to);
}

void TestNetworkView::focusDimsAllButTheSubtree()
{
    Graph graph;
    NetworkView &view = graph.view;
    buildDeepNetwork(graph);
    view.focusSubtree(1);
    for (int address : {1, 2, 3, 4})
        QCOMPARE(view.nodeItem(address)->opacity(), 1.0);
    for (int address : {0, 5, 6, 7, 8})
        QVERIFY(view.nodeItem(address)->opacity() < 0.5);
    QVERIFY(view.edgeItem(8)->opacity() < 0.5);
    QCOMPARE(view.edgeItem(3)->opacity(), 1.0);
    // Double-clicking another node focuses its subtree instead.
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {},
                       view.mapFromScene(view.nodeItem(5)->pos()));
    QCOMPARE(view.focusedNode(), 5);
    QCOMPARE(view.nodeItem(3)->opacity() < 0.5, true);
    view.focusSubtree(-1);
    for (int address : {0, 1, 2, 3, 4, 5, 6, 7, 8})
        QCOMPARE(view.nodeItem(address)->opacity(), 1.0);
}

void TestNetworkView::namesFollowTheNetwork()
{
    const QString identity = QStringLiteral("serial:KV-0050");
    const QString other = QStringLiteral("serial:KV-0051");
    QString stores[2];
    {
        Graph graph;
        // What an earlier run of this test left behind.
        for (int i = 0; i < 2; ++i) {
            graph.notes.setNetworkIdentity(i == 0 ? other : identity);
            stores[i] = graph.notes.networkIdentity();
            QFile::remove(NetworkStore::pathFor(stores[i]));
        }
        graph.notes.setNetworkIdentity(QString());
        graph.notes.setNetworkIdentity(identity);
        buildSmallNetwork(graph);
        QSignalSpy changes(&graph.notes, &NetworkNotes::namesChanged);
        graph.view.pinNode(5168, QPointF(400, 400));
        graph.notes.rename(31087, QStringLiteral("  Boiler room "));
        graph.notes.rename(5168, QStringLiteral("Loft"));
        QCOMPARE(changes.count(), 2);
        Node *item = itemOf(graph.view, 31087);
        QCOMPARE(item->name(), QStringLiteral("Boiler room"));
        // The tooltip names the node above what its type says.
        QVERIFY(item->toolTip().startsWith(QStringLiteral("Boiler room\nSensor node")));
        // The label hangs below the disc, inside what the item repaints.
        QVERIFY(item->nameRect().top() > 50);
        QVERIFY(item->boundingRect().contains(item->nameRect()));
        // An empty name clears it, label and all.
        graph.notes.rename(5168, QString());
        QCOMPARE(itemOf(graph.view, 5168)->name(), QString());
        QCOMPARE(itemOf(graph.view, 5168)->toolTip(),
                 QStringLiteral("Sensor node defined as a Source."));
        QCOMPARE(itemOf(graph.view, 5168)->boundingRect(), QRectF(-55, -55, 111, 111));
    }
    // The file holds the names beside the pins, and a restart finds both.
    const NetworkStore stored(stores[1]);
    QCOMPARE(stored.names(), (QHash<quint16, QString> {{31087, QStringLiteral("Boiler room")}}));
    QVERIFY(stored.pins().contains(5168));
    {
        Graph graph;
        buildSmallNetwork(graph);
        QCOMPARE(itemOf(graph.view, 31087)->name(), QString());
        QSignalSpy changes(&graph.notes, &NetworkNotes::namesChanged);
        graph.notes.setNetworkIdentity(identity);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(graph.notes.name(31087), QStringLiteral("Boiler room"));
        QCOMPARE(itemOf(graph.view, 31087)->name(), QStringLiteral("Boiler room"));
        // A node that joins later shows its name too.
        report(graph, 25908);
        graph.notes.rename(25908, QStringLiteral("Porch"));

        // Another network has names of its own.
        graph.notes.setNetworkIdentity(other);
        QCOMPARE(graph.notes.names(), (QHash<quint16, QString> {}));
        QCOMPARE(itemOf(graph.view, 31087)->name(), QString());
        graph.notes.rename(31087, QStringLiteral("Garage"));
        graph.notes.setNetworkIdentity(identity);
        QCOMPARE(itemOf(graph.view, 31087)->name(), QStringLiteral("Boiler room"));
        QCOMPARE(itemOf(graph.view, 25908)->name(), QStringLiteral("Porch"));
        // A bidirectional override shows as such in the label and the tooltip, where it would
        // have turned "exe.txt" round; the name is kept as given.
        const QString turned = QString::fromUtf8("Boiler \u202Eexe.txt");
        const QString shown = QString::fromUtf8("Boiler \uFFFDexe.txt");
        graph.notes.rename(25908, turned);
        QCOMPARE(itemOf(graph.view, 25908)->name(), shown);
        QVERIFY(itemOf(graph.view, 25908)->toolTip().startsWith(shown + QLatin1Char('\n')));
        QCOMPARE(graph.notes.name(25908), turned);
        // Imported names replace the set at once.
        graph.notes.setNames({{1, QStringLiteral("First")}});
        QCOMPARE(itemOf(graph.view, 1)->name(), QStringLiteral("First"));
        QCOMPARE(itemOf(graph.view, 31087)->name(), QString());
    }
    QCOMPARE(NetworkStore(stores[0]).names().value(31087), QStringLiteral("Garage"));
    QCOMPARE(NetworkStore(stores[1]).names(),
             (QHash<quint16, QString> {{1, QStringLiteral("First")}}));
}

QTEST_MAIN(TestNetworkView)
#include "tst_networkview.moc"
