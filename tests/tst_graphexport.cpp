/*
 * Builds a small network from dispatched packets and checks its graph as a raster image and as an
 * SVG document. Both tests call fill() on a fresh GraphFixture, then hand the scene of its view to
 * the export function. The image test compares size and sampled pixels with the scene's own
 * geometry, while the SVG test parses the output and looks for each node's address.
 */
#include "fixtures/tablefixture.h"
#include "graph/graphexport.h"
#include "graph/node.h"
#include "protocol/messages.h"
#include "support/graphfixture.h"

#include <QBuffer>
#include <QGraphicsScene>
#include <QXmlStreamReader>
#include <QtTest>

// Tests of the graph's picture exports: every node drawn, at the scale asked for. GUI thread.
class TestGraphExport : public QObject
{
    Q_OBJECT

private slots:
    void pngAtScale_data();
    void pngAtScale();
    void svgShowsEveryNode();
};

namespace {
// The ping response goes first, then three reports with parent 0, and last 0x0E03 naming the
// already reported 0x1A2B as parent, so the graph gets a second level.
void fill(GraphFixture &f)
{
    TableFixture::dispatch(Protocol::pingResponsePacket(64), f.model,
                           QDateTime(TableFixture::day(), QTime(9, 0)));
    for (const int address : {0x1A2B, 0x0C01, 0x0D02})
        TableFixture::dispatch(TableFixture::dataIndication(address, 21, 30, 0), f.model,
                               QDateTime(TableFixture::day(), QTime(9, 0, 1)));
    TableFixture::dispatch(TableFixture::dataIndication(0x0E03, 22, 30, 0x1A2B), f.model,
                           QDateTime(TableFixture::day(), QTime(9, 0, 2)));
}
} // namespace

void TestGraphExport::pngAtScale_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::newRow("1x") << 1.0;
    QTest::newRow("2x") << 2.0;
    QTest::newRow("half") << 0.5;
}

void TestGraphExport::pngAtScale()
{
    QFETCH(qreal, scale);
    GraphFixture f;
    fill(f);
    QGraphicsScene &scene = *f.view.scene();
    const QImage image = graphImage(scene, scale);
    QVERIFY(!image.isNull());
    const QRectF items = scene.itemsBoundingRect();
    // The picture is the items' rectangle plus 20 scene units on each side, then scaled: items 300
    // wide at 0.5 give (300 + 40) * 0.5 = 170 pixels. One pixel of slack covers rounding.
    QVERIFY(qAbs(image.width() - (items.width() + 40) * scale) <= 1);
    QVERIFY(qAbs(image.height() - (items.height() + 40) * scale) <= 1);
    // The corners are the white ground; a sensor's disc is its yellow, just above its middle.
    QCOMPARE(image.pixel(0, 0), qRgb(255, 255, 255));
    // Takes a scene point to an image pixel in the export's order: subtract the items' corner, add
    // the 20 unit margin, scale last.
    const QPointF sensor
        = (f.view.nodeItem(0x0C01)->pos() + QPointF(0, -40) - items.topLeft() + QPointF(20, 20))
        * scale;
    const QColor disc = image.pixelColor(sensor.toPoint());
    QVERIFY2(disc.blue() < disc.red() / 2 && disc.green() > disc.red() / 2,
             qPrintable(disc.name()));

    // With the margin alone each side would be at least 40 * 1000 pixels, and such a request must
    // give a null image.
    QVERIFY(graphImage(scene, 1000).isNull());
}

void TestGraphExport::svgShowsEveryNode()
{
    GraphFixture f;
    fill(f);
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QString error;
    QVERIFY(writeGraphSvg(*f.view.scene(), buffer, QStringLiteral("Network"), &error));

    QXmlStreamReader xml(buffer.data());
    QStringList texts;
    while (!xml.atEnd()) {
        // Child elements are included because reading an element's text otherwise raises an error
        // at the first nested element.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"text")
            texts << xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    for (const char *address : {"0x1A2B", "0x0C01", "0x0D02", "0x0E03"})
        QVERIFY2(texts.contains(QLatin1String(address)), address);
    QVERIFY(texts.contains(QStringLiteral("SINK")) || texts.join(' ').contains("SINK"));
}

QTEST_MAIN(TestGraphExport)
#include "tst_graphexport.moc"
