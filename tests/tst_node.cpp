/*
 * Paints single graph nodes off screen and checks their texts, colours, extent, flash and silence.
 * A test builds a Graph fixture, sends packets through feed() into its model, and fetches the item
 * the view made for an address. The item's paint() then runs on a TextRecorder, which keeps texts
 * and pen colours, or on a QImage, whose pixels are compared or measured. Time has two sources,
 * the fixture's clock and the stamp given with a packet, and tests that cover both live and played
 * feeds move the two by the same amount.
 */
#include "fixtures/tablefixture.h"
#include "graph/networkview.h"
#include "graph/node.h"
#include "network/networkmodel.h"
#include "network/noderecord.h"
#include "protocol/messages.h"
#include "support/graphfixture.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>
#include <QStyleOptionGraphicsItem>
#include <QTest>

namespace {
struct DrawnText
{
    QString text;
    QColor colour;
};

// Records the texts a painter draws, with the pen colour of each.
class TextRecorder : public QPaintDevice
{
public:
    QList<DrawnText> texts;

    QPaintEngine *paintEngine() const override { return &engine; }

protected:
    // QPainter asks for these before it draws. Fixed values of 400 by 400 pixels at 96 dpi and
    // ratio 1 keep the device independent of the screen. Metrics not listed, such as the size in
    // millimetres, report 0.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 400;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    // Receives what QPainter would draw and keeps only text. Declaring every feature stops
    // QPainter from emulating operations, so text arrives in drawTextItem() as strings and not as
    // shapes.
    class Engine : public QPaintEngine
    {
    public:
        explicit Engine(TextRecorder *owner)
            : QPaintEngine(AllFeatures)
            , owner(owner)
        {
        }
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        // A text item carries no colour, so the engine has to remember the pen. Qt passes state as
        // changes: the pen is read only when its dirty flag is set, and the last one holds until
        // then.
        void updateState(const QPaintEngineState &state) override
        {
            if (state.state() & DirtyPen)
                pen = state.pen();
        }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
        void drawPath(const QPainterPath &) override { }
        void drawTextItem(const QPointF &, const QTextItem &item) override
        {
            owner->texts.append({item.text(), pen.color()});
        }
        Type type() const override { return User; }

    private:
        TextRecorder *owner;
        QPen pen;
    };
    // Mutable because paintEngine() is const but must return a pointer to a non-const engine.
    mutable Engine engine {this};
};

using Graph = GraphFixture;

// The default stamp is the 12:34:56 that the rows of texts_data() expect as the time line. The
// date comes from the fixture, so callers choose only the time of day.
void feed(Graph &graph, const QByteArray &packet, const QTime &stamp = QTime(12, 34, 56),
          NetworkModel::Feed from = NetworkModel::Feed::Live)
{
    TableFixture::dispatch(packet, graph.model, QDateTime(TableFixture::day(), stamp), from);
}

Node *itemOf(const NetworkView &view, int address)
{
    return view.nodeItem(address);
}

// The smallest rectangle holding every pixel the item painted, in item coordinates.
QRectF paintedArea(Node &node)
{
    QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Puts the item's origin at the centre of the image, so 150 units on either side can be seen
    // and anything beyond is clipped unnoticed.
    painter.translate(150, 150);
    QStyleOptionGraphicsItem option;
    node.paint(&painter, &option, nullptr);
    painter.end();
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Any trace of alpha counts, so half-covered antialiased edge pixels widen the area
            // too. The pixel at (97, 150) becomes the unit square at (-53, 0).
            if (qAlpha(image.pixel(x, y)) != 0)
                area |= QRect(x - 150, y - 150, 1, 1);
        }
    }
    return area;
}

// The item as its paint draws it, on white.
QImage render(Node &node)
{
    QImage image(120, 120, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(60, 60);
    QStyleOptionGraphicsItem option;
    node.paint(&painter, &option, nullptr);
    return image;
}

// Notes, at each paint of the view, whether the node is drawn flashed.
class PaintWatch : public QObject
{
public:
    QList<bool> blinkingAtPaint;

    // Paint events of a scroll area go to its viewport, so the filter has to sit there and not on
    // the view. The node is held by reference and must outlive the watch.
    PaintWatch(NetworkView &view, const Node &node)
        : node(node)
    {
        view.viewport()->installEventFilter(this);
    }
    // Runs before the viewport handles the event, so the state noted is the one about to be drawn.
    // Returning false lets the paint go on; true would swallow it.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            blinkingAtPaint.append(node.isBlinking());
        return false;
    }

private:
    const Node &node;
};

} // namespace

class TestNode : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void texts_data();
    void texts();
    void paintStaysInsideBoundingRect_data();
    void paintStaysInsideBoundingRect();
    void idleByModelClock_data();
    void idleByModelClock();
    void reportRestartsSilenceAndBlinks_data();
    void reportRestartsSilenceAndBlinks();
    void flashLastsItsTimeAndEndsByItself();
    void sinkLookFollowsOnlyItsState_data();
    void sinkLookFollowsOnlyItsState();
    void respacedSiblingStaysSilent_data();
    void respacedSiblingStaysSilent();
};

void TestNode::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestNode::init() { }

// Runs after each data row, so a unit stored under this key by one row cannot change the texts of
// the next.
void TestNode::cleanup()
{
    QSettings().remove(QStringLiteral("TempInCelsius"));
}

// A profile of 0, an empty report and a sink state of 0 mean that the step is left out. The texts
// are listed in drawing order, and one colour holds for the whole row.
void TestNode::texts_data()
{
    QTest::addColumn<int>("profile");
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<int>("sinkState");
    QTest::addColumn<bool>("celsius");
    QTest::addColumn<int>("address");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QColor>("colour");

    const QByteArray source = TableFixture::dataIndication(31087, 21, 30);
    QTest::newRow("code 57 source: temperature, address, time, voltage")
        << 57 << source << 0 << true << 31087 << QStringList {"21°C", "0x796F", "12:34:56", "3.0V"}
        << QColor(Qt::black);
    // 21 times 1.8 plus 32 is 69.8, cut to 69 and not rounded.
    QTest::newRow("code 57 source in Fahrenheit")
        << 57 << source << 0 << false << 31087 << QStringList {"69°F", "0x796F", "12:34:56", "3.0V"}
        << QColor(Qt::black);
    QTest::newRow("PRO source: no voltage line")
        << 65 << source << 0 << true << 31087 << QStringList {"21°C", "0x796F", "12:34:56"}
        << QColor(Qt::black);
    QTest::newRow("PRO router without sensor data: address and time only")
        << 65 << TableFixture::dataIndication(0x1234, 0xFF, 0xFF) << 0 << true << 0x1234
        << QStringList {"0x1234", "12:34:56"} << QColor(Qt::white);
    // 5183 reports, and its tree parent 5182 (0x143E) enters as a placeholder. Its readings are
    // zero bytes, drawn as 32°F and 0.0V, and without a stamp there is no time line.
    QTest::newRow("placeholder never heard: zero degrees, no time")
        << 57 << TableFixture::dataIndication(5183, 20, 30) << 0 << false << 5182
        << QStringList {"32°F", "0x143E", "0.0V"} << QColor(Qt::white);
    // The voltage byte of 33 is not drawn because no ping response has set a profile.
    QTest::newRow("tree router with no temperature reading")
        << 0 << TableFixture::dataIndication(1, 0xFF, 33) << 0 << true << 1
        << QStringList {"0x0001", "12:34:56"} << QColor(Qt::white);
    QTest::newRow("sink not connected") << 0 << QByteArray() << 1 << true << 0
                                        << QStringList {"SINK", "NOT CONN."} << QColor(Qt::white);
    QTest::newRow("sink receiving")
        << 0 << QByteArray() << 2 << true << 0 << QStringList {"SINK", "RX"} << QColor(Qt::white);
    QTest::newRow("sink idle") << 0 << QByteArray() << 3 << true << 0
                               << QStringList {"SINK", "IDLE"} << QColor(Qt::white);
    QTest::newRow("sink not responding") << 0 << QByteArray() << 4 << true << 0
                                         << QStringList {"SINK", "NO RESP."} << QColor(Qt::white);
}

void TestNode::texts()
{
    QFETCH(int, profile);
    QFETCH(QByteArray, report);
    QFETCH(int, sinkState);
    QFETCH(bool, celsius);
    QFETCH(int, address);
    QFETCH(QStringList, texts);
    QFETCH(QColor, colour);

    Graph graph;
    NetworkView &view = graph.view;
    // The ping response goes first because the profile must be known when the report is parsed and
    // drawn.
    if (profile != 0)
        feed(graph, Protocol::pingResponsePacket(quint16(profile)));
    if (!report.isEmpty())
        feed(graph, report);
    if (sinkState != 0)
        graph.model.setSinkState(sinkState);
    view.setCelsius(celsius);

    Node *node = itemOf(view, address);
    QVERIFY(node);
    QCOMPARE(node->nodeRecord()->shortAddress, address);
    TextRecorder recorder;
    QPainter painter(&recorder);
    QStyleOptionGraphicsItem option;
    node->paint(&painter, &option, nullptr);
    painter.end();

    QStringList drawn;
    for (const DrawnText &text : std::as_const(recorder.texts)) {
        drawn.append(text.text);
        QCOMPARE(text.colour, colour);
    }
    QCOMPARE(drawn, texts);
}

void TestNode::paintStaysInsideBoundingRect_data()
{
    QTest::addColumn<int>("sinkState");
    QTest::addColumn<bool>("blink");

    QTest::newRow("source, normal look") << 0 << false;
    QTest::newRow("source, blinking after a report") << 0 << true;
    // A pen is centred on its outline, so one 5 wide paints 2.5 units outside the shape; the
    // bounding rectangle has to allow for that.
    QTest::newRow("sink idle, 5 wide outline") << int(Idle) << false;
}

void TestNode::paintStaysInsideBoundingRect()
{
    QFETCH(int, sinkState);
    QFETCH(bool, blink);

    Graph graph;
    feed(graph, TableFixture::dataIndication(31087, 21, 30));
    Node *node = graph.view.nodeItem(sinkState != 0 ? 0 : 31087);
    if (sinkState != 0)
        graph.model.setSinkState(sinkState);
    // Starts the flash directly, as a change of the stamp would, without a second report.
    if (blink)
        node->refresh(NodeField::Stamp);

    // Anything painted outside the announced rectangle stays behind as a trail when the
    // node moves.
    const QRectF painted = paintedArea(*node);
    QVERIFY2(node->boundingRect().contains(painted),
             qPrintable(QStringLiteral("painted (%1, %2) to (%3, %4)")
                            .arg(painted.left())
                            .arg(painted.top())
                            .arg(painted.right())
                            .arg(painted.bottom())));
    // Rules out a pass by a node that paints little: a small area would lie inside almost any
    // rectangle.
    QVERIFY(painted.width() >= 100);
}

void TestNode::idleByModelClock_data()
{
    QTest::addColumn<QTime>("stamp");
    QTest::addColumn<int>("address");

    // The time of day in a stamp never ages a node; the model's clock does.
    QTest::newRow("source stamped now") << QTime(14, 0) << 31087;
    QTest::newRow("source stamped before midnight") << QTime(23, 59, 50) << 31087;
    // 5182 sends nothing itself; it enters with the report of 5183 and its silence counts from
    // then.
    QTest::newRow("placeholder, from its creation") << QTime(0, 0, 40) << 5182;
}

void TestNode::idleByModelClock()
{
    QFETCH(QTime, stamp);
    QFETCH(int, address);

    Graph graph;
    feed(graph, TableFixture::dataIndication(31087, 21, 30), stamp);
    feed(graph, TableFixture::dataIndication(5183, 21, 30), stamp);
    // Both packets are in before the first check, so the placeholder exists, and the clock has not
    // moved since.
    QCOMPARE(graph.model.idleTime(quint16(address)), 0);
    graph.clock.advance(25000);
    QCOMPARE(graph.model.idleTime(quint16(address)), 25000);
}

void TestNode::reportRestartsSilenceAndBlinks_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("placeholder");

    QTest::newRow("played source") << false << false;
    QTest::newRow("live source") << true << false;
    QTest::newRow("played placeholder") << false << true;
    QTest::newRow("live placeholder") << true << true;
}

// Feeds 5183 once, which also creates its parent 5182 as a placeholder, then lets 30 seconds pass
// on both time sources and reports again from one of the two. For a heard node the silence
// restarts and it flashes; for a placeholder neither happens.
void TestNode::reportRestartsSilenceAndBlinks()
{
    QFETCH(bool, online);
    QFETCH(bool, placeholder);

    Graph graph;
    const NetworkModel::Feed from
        = online ? NetworkModel::Feed::Live : NetworkModel::Feed::Playback;
    const QTime stamp(9, 0);
    feed(graph, TableFixture::dataIndication(5183, 21, 30), stamp, from);
    const int address = placeholder ? 5182 : 5183;
    Node *node = itemOf(graph.view, address);
    QCOMPARE(node->nodeRecord()->nodeType, placeholder ? int(Placeholder) : int(Router));
    QVERIFY(!node->isBlinking());

    // Live reports age on the capture clock, played ones on their logged times.
    graph.clock.advance(30000);
    const QTime later = stamp.addSecs(30);
    // A report with no temperature leaves a placeholder a placeholder.
    feed(graph, TableFixture::dataIndication(address, placeholder ? 0 : 22, 30), later, from);

    if (placeholder) {
        // Neither heard nor blinking.
        QCOMPARE(node->nodeRecord()->nodeType, int(Placeholder));
        QVERIFY(!node->isBlinking());
        QCOMPARE(graph.model.idleTime(quint16(address)), 30000);
        return;
    }
    QCOMPARE(graph.model.idleTime(quint16(address)), 0);
    QCOMPARE(node->nodeRecord()->lastSeen.time(), later);
    QVERIFY(node->isBlinking());
    QTRY_VERIFY_WITH_TIMEOUT(!node->isBlinking(), 1000);
}

void TestNode::flashLastsItsTimeAndEndsByItself()
{
    Graph graph;
    NetworkView &view = graph.view;
    view.resize(400, 400);
    view.centerOn(0, 100);
    view.show();
    // Without an exposed window no paint events arrive, and the watch would have nothing to note.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    feed(graph, TableFixture::dataIndication(31087, 21, 30));
    Node *node = itemOf(view, 31087);
    QTRY_VERIFY(!node->isBlinking());
    const QImage normal = render(*node);

    PaintWatch watch(view, *node);
    node->refresh(NodeField::Stamp);
    const QImage flashed = render(*node);
    QVERIFY(flashed != normal);
    // A repaint during the flash shows it again: a paint does not use it up.
    QCOMPARE(render(*node), flashed);

    // No report follows: the flash ends by itself and the window shows the normal look.
    QTRY_VERIFY_WITH_TIMEOUT(!node->isBlinking(), 1000);
    QCOMPARE(render(*node), normal);
    // The node's state alone does not prove that the window was redrawn. The last noted paint must
    // have found the node unflashed; the empty check comes first because last() needs an element.
    QTRY_VERIFY(!watch.blinkingAtPaint.isEmpty() && !watch.blinkingAtPaint.last());
}

void TestNode::sinkLookFollowsOnlyItsState_data()
{
    QTest::addColumn<int>("sinkState");
    QTest::addColumn<QColor>("light");
    QTest::addColumn<QColor>("dark");
    QTest::addColumn<QString>("text");

    QTest::newRow("receiving stays red")
        << int(Receiving) << QColor(Qt::red) << QColor(Qt::darkRed) << "RX";
    QTest::newRow("idle stays grey")
        << int(Idle) << QColor(Qt::gray) << QColor(Qt::darkGray) << "IDLE";
    QTest::newRow("no response stays grey")
        << int(NoResponse) << QColor(Qt::gray) << QColor(Qt::darkGray) << "NO RESP.";
}

void TestNode::sinkLookFollowsOnlyItsState()
{
    QFETCH(int, sinkState);
    QFETCH(QColor, light);
    QFETCH(QColor, dark);
    QFETCH(QString, text);

    Graph graph;
    graph.model.setSinkState(sinkState);
    // The dongle's own address reports a reading; the sink's record takes it in.
    feed(graph, TableFixture::dataIndication(0, 21, 30));
    Node *sink = graph.view.nodeItem(0);
    // Proves that the report reached the sink's record; otherwise the colour checks would pass
    // without testing anything.
    QCOMPARE(sink->nodeRecord()->temperature, quint8(21));
    QCOMPARE(sink->light(), light);
    QCOMPARE(sink->dark(), dark);

    TextRecorder recorder;
    QPainter painter(&recorder);
    QStyleOptionGraphicsItem option;
    sink->paint(&painter, &option, nullptr);
    painter.end();
    QStringList drawn;
    for (const DrawnText &one : std::as_const(recorder.texts))
        drawn.append(one.text);
    // No temperature line, although the record now holds 21.
    QCOMPARE(drawn, QStringList({QStringLiteral("SINK"), text}));
}

void TestNode::respacedSiblingStaysSilent_data()
{
    QTest::addColumn<bool>("online");

    QTest::newRow("offline") << false;
    QTest::newRow("online") << true;
}

void TestNode::respacedSiblingStaysSilent()
{
    QFETCH(bool, online);

    Graph graph;
    const NetworkModel::Feed from
        = online ? NetworkModel::Feed::Live : NetworkModel::Feed::Playback;
    const QTime stamp(9, 0);
    feed(graph, TableFixture::dataIndication(31087, 21, 30), stamp, from);
    Node *node = itemOf(graph.view, 31087);
    graph.clock.advance(30000);

    // A new sibling with a lower address moves the silent node aside; that is no report.
    const QPointF before = node->pos();
    // The clock and the stamp both stand 30 seconds on, so the silence of 31087 is 30000 ms
    // whichever one the feed ages by.
    feed(graph, TableFixture::dataIndication(5182, 21, 30), stamp.addSecs(30), from);
    QCOMPARE(node->pos(), graph.view.layoutPosition(31087));
    QVERIFY(node->pos() != before);
    QCOMPARE(graph.model.idleTime(31087), 30000);
    QCOMPARE(node->nodeRecord()->lastSeen.time(), stamp);
    QVERIFY(!node->isBlinking());
}

// Widgets and text painting need the QApplication that this macro creates. The moc output is
// included because a class with Q_OBJECT is declared in a source file.
QTEST_MAIN(TestNode)
#include "tst_node.moc"
