// Checks that every embedded image loads under its resource name and draws a picture at the sizes
// it is shown at.

#include "resources/embeddedicon.h"
#include "resources/pngiconengine.h"

#include <QFile>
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
    void iconNamedByPngFiles_data();
    void iconNamedByPngFiles();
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

void TestResources::iconNamedByPngFiles_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QSize>("asked");
    QTest::addColumn<QSize>("shown");
    const QString play = QStringLiteral(":/images/play_%1.png");
    QTest::newRow("one file, at its size")
        << QStringList {play.arg(24)} << QSize(24, 24) << QSize(24, 24);
    QTest::newRow("one file, smaller")
        << QStringList {play.arg(48)} << QSize(16, 16) << QSize(16, 16);
    QTest::newRow("one file, never scaled up")
        << QStringList {play.arg(16)} << QSize(32, 32) << QSize(16, 16);
    QTest::newRow("the file nearest the size of three")
        << QStringList {play.arg(16), play.arg(32), play.arg(64)} << QSize(32, 32) << QSize(32, 32);
    QTest::newRow("a missing file beside one there")
        << QStringList {QStringLiteral(":/images/none_32.png"), play.arg(24)} << QSize(24, 24)
        << QSize(24, 24);
}

// An icon named by PNG files reads them late, but shows what the files hold, at the sizes and in
// the looks Qt's own icons are shown at.
void TestResources::iconNamedByPngFiles()
{
    QFETCH(QStringList, files);
    QFETCH(QSize, asked);
    QFETCH(QSize, shown);
    QIcon icon;
    for (const QString &file : std::as_const(files))
        icon.addFile(file);
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.actualSize(asked), shown);
    const QImage image = icon.pixmap(asked).toImage();
    QCOMPARE(image.size(), shown);

    // The same pictures handed to an icon outright: the same pixels, the same greyed look.
    QIcon given;
    for (const QString &file : std::as_const(files)) {
        if (QFile::exists(file))
            given.addPixmap(QPixmap(file));
    }
    QCOMPARE(image, given.pixmap(asked).toImage());
    QCOMPARE(icon.pixmap(asked, QIcon::Disabled).toImage(),
             given.pixmap(asked, QIcon::Disabled).toImage());
    QCOMPARE(icon.pixmap(asked, 2.0).toImage(), given.pixmap(asked, 2.0).toImage());
    QCOMPARE(icon.availableSizes(), given.availableSizes());
}

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
