// Checks that every embedded image loads under its resource name and draws a picture at the sizes
// it is shown at.

#include "resources/embeddedicon.h"

#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QTest>

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void iconRendersAtEverySize_data();
    void iconRendersAtEverySize();
    void logoLoadsWithItsSize();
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

void TestResources::iconRendersAtEverySize_data()
{
    QTest::addColumn<QString>("drawing");

    for (const char *name : {"play", "pause", "stop", "refresh", "open", "save", "settings", "help",
                             "information", "orvitek"}) {
        QTest::newRow(name) << QString::fromLatin1(name);
    }
}

// Menus and toolbars ask for 16, 24 and 32 px, window frames for up to 48, all doubled on a HiDPI
// screen: each comes from a picture drawn at least that large, never from a smaller one scaled up.
void TestResources::iconRendersAtEverySize()
{
    QFETCH(QString, drawing);

    const QIcon icon = embeddedIcon(QLatin1StringView(drawing.toLatin1()));
    const QList<std::pair<int, qreal>> shown
        = {{16, 1.0}, {24, 1.0}, {32, 1.0}, {48, 1.0}, {16, 2.0}, {24, 2.0}, {32, 2.0}, {48, 2.0}};
    for (const auto &[side, ratio] : shown) {
        const QImage image = icon.pixmap(QSize(side, side), ratio).toImage();
        QCOMPARE(image.size(), QSize(side, side) * ratio);
        QCOMPARE(icon.actualSize(QSize(side, side) * ratio), QSize(side, side) * ratio);
        QVERIFY2(hasPicture(image),
                 qPrintable(QStringLiteral("%1 px, ratio %2").arg(side).arg(ratio)));
    }
    // A disabled toolbar button shows the style's greyed picture (the test runs as a widgets
    // application, as the window does), not the normal one.
    const QSize toolbar(24, 24);
    QVERIFY(icon.pixmap(toolbar, QIcon::Disabled).toImage()
            != icon.pixmap(toolbar, QIcon::Normal).toImage());
}

void TestResources::logoLoadsWithItsSize()
{
    QImageReader reader(QStringLiteral(":/images/orvitek_logo_red.png"));
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), QSize(78, 75));
    QVERIFY(image.hasAlphaChannel());
    QVERIFY(hasPicture(image));
    // Drawn anew at twice the size for HiDPI screens.
    const QImage doubled(QStringLiteral(":/images/orvitek_logo_red@2x.png"));
    QCOMPARE(doubled.size(), QSize(156, 150));
    QVERIFY(hasPicture(doubled));
}

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
