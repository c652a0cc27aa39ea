// Checks that every embedded image loads under its resource name with its size; GUI-less thread.

#include <QImage>
#include <QImageReader>
#include <QList>
#include <QSize>
#include <QTest>

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void pngLoadsWithItsSize_data();
    void pngLoadsWithItsSize();
    void windowIconHoldsBothSizes();
};

namespace {

// A drawing the renderer could not read still gives a file of the right size, only empty.
bool hasPicture(const QImage &image)
{
    int opaque = 0;
    QRgb first = image.pixel(image.width() / 2, image.height() / 2);
    bool varied = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 255)
                ++opaque;
            if (qAlpha(pixel) > 0 && (pixel & 0xffffff) != (first & 0xffffff))
                varied = true;
        }
    }
    return varied && opaque > image.width() * image.height() / 10;
}

} // namespace

void TestResources::pngLoadsWithItsSize_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QSize>("size");

    const QSize toolbar(128, 128);
    for (const char *name : { "play", "pause", "stop", "refresh", "open", "save", "settings",
                              "help", "information" }) {
        const QString resource = QStringLiteral(":/images/%1_128.png").arg(QLatin1String(name));
        QTest::newRow(qPrintable(resource)) << resource << toolbar;
    }
    QTest::newRow(":/images/orvitek_logo_red.png")
        << QStringLiteral(":/images/orvitek_logo_red.png") << QSize(78, 75);
}

void TestResources::pngLoadsWithItsSize()
{
    QFETCH(QString, resource);
    QFETCH(QSize, size);

    QImageReader reader(resource);
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), size);
    QVERIFY(image.hasAlphaChannel());
    QVERIFY(hasPicture(image));
}

void TestResources::windowIconHoldsBothSizes()
{
    QImageReader reader(QStringLiteral(":/images/orvitek.ico"));
    QCOMPARE(reader.format(), QByteArray("ico"));
    QCOMPARE(reader.imageCount(), 2);

    QList<QSize> sizes;
    for (int i = 0; i < reader.imageCount(); ++i) {
        QVERIFY(reader.jumpToImage(i));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QVERIFY(hasPicture(image));
        sizes << image.size();
    }
    QCOMPARE(sizes, (QList<QSize>{ QSize(32, 32), QSize(16, 16) }));
}

QTEST_GUILESS_MAIN(TestResources)
#include "tst_resources.moc"
