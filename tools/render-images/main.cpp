// Build-time tool: renders one SVG drawing to a PNG of one size, or to an ICO holding several
// sizes.

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSize>
#include <QSvgRenderer>

#include <cstdio>

namespace {

constexpr int iconDirSize = 6;
constexpr int iconEntrySize = 16;

// Little-endian fields of the ICO headers, read and written byte by byte through the array's
// own bounds (the optimiser mistakes pointer arithmetic on a fresh QByteArray for an overrun).
quint32 readLittleEndian(const QByteArray &bytes, int at, int size)
{
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | quint8(bytes.at(at + i));
    return value;
}

void writeLittleEndian(QByteArray &bytes, int at, int size, quint32 value)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char(value >> 8 * i & 0xFF);
}

int fail(const QString &message)
{
    std::fprintf(stderr, "render-images: %s\n", qPrintable(message));
    return 1;
}

QImage render(QSvgRenderer &renderer, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QByteArray encode(const QImage &image, const char *format, bool stored = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // For a PNG, the highest quality is no compression at all.
    if (stored)
        writer.setQuality(100);
    if (!writer.write(image))
        return {};
    return bytes;
}

// Qt's ico writer puts one image in each file; a window icon wants several sizes in one, so the
// single-image files are joined: one directory entry each, offsets moved past the new directory.
QByteArray joinIcons(const QList<QByteArray> &singles)
{
    QByteArray directory(iconDirSize, '\0');
    writeLittleEndian(directory, 2, 2, 1);
    writeLittleEndian(directory, 4, 2, quint32(singles.size()));
    QByteArray images;
    const quint32 dataStart = iconDirSize + iconEntrySize * quint32(singles.size());
    for (const QByteArray &single : singles) {
        if (single.size() < iconDirSize + iconEntrySize || readLittleEndian(single, 2, 2) != 1
            || readLittleEndian(single, 4, 2) != 1)
            return {};
        QByteArray entry = single.mid(iconDirSize, iconEntrySize);
        const quint32 length = readLittleEndian(entry, 8, 4);
        const quint32 offset = readLittleEndian(entry, 12, 4);
        if (offset > quint32(single.size()) || length > quint32(single.size()) - offset)
            return {};
        writeLittleEndian(entry, 12, 4, dataStart + quint32(images.size()));
        directory += entry;
        images += single.mid(int(offset), int(length));
    }
    return directory + images;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // A picture the program embeds and reads at start-up is stored without compression: the
    // program then copies it instead of inflating it.
    const bool stored = !args.isEmpty() && args.first() == QLatin1String("--stored");
    if (stored)
        args.removeFirst();
    if (args.size() < 3)
        return fail(QStringLiteral(
            "usage: render-images [--stored] SOURCE.svg OUTPUT.png|OUTPUT.ico WxH [WxH...]"));

    const QString source = args.at(0);
    const QString output = args.at(1);
    const bool icon = output.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive);
    if (!icon && !output.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        return fail(QStringLiteral("%1: only .png and .ico outputs are made").arg(output));

    static const QRegularExpression sizePattern(QStringLiteral("^(\\d{1,3})x(\\d{1,3})$"));
    QList<QSize> sizes;
    for (const QString &text : args.mid(2)) {
        const QRegularExpressionMatch match = sizePattern.match(text);
        const QSize size = match.hasMatch()
            ? QSize(match.captured(1).toInt(), match.captured(2).toInt())
            : QSize();
        // An ICO directory entry holds each side in one byte.
        if (size.isEmpty() || (icon && (size.width() > 256 || size.height() > 256)))
            return fail(QStringLiteral("%1: not a size such as 128x128").arg(text));
        sizes << size;
    }
    if (!icon && sizes.size() != 1)
        return fail(QStringLiteral("%1: a PNG has exactly one size").arg(output));

    QSvgRenderer renderer(source);
    if (!renderer.isValid())
        return fail(QStringLiteral("%1: not a drawing this renderer can read").arg(source));

    QByteArray bytes;
    if (icon) {
        QList<QByteArray> singles;
        for (const QSize &size : sizes)
            singles << encode(render(renderer, size), "ico");
        bytes = joinIcons(singles);
    } else {
        bytes = encode(render(renderer, sizes.first()), "png", stored);
    }
    if (bytes.isEmpty())
        return fail(QStringLiteral("%1: the image could not be encoded").arg(output));

    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return fail(QStringLiteral("%1: %2").arg(output, file.errorString()));
    return 0;
}
