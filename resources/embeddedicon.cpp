#include "embeddedicon.h"
#include "pngiconengine.h"

#include <QHash>
#include <QIconEngine>
#include <QMap>
#include <QPainter>
#include <QPixmap>
#include <QSize>
#include <QtPlugin>

namespace {

// Holds the pictures of one drawing by side and reads a picture only when it is first shown: a
// window shows each icon at one or two sizes of the several kept for menus, toolbars, window
// frames and HiDPI screens, and reading all of them would cost more at start-up than anything
// else the window does.
class EmbeddedIconEngine : public QIconEngine
{
public:
    explicit EmbeddedIconEngine(QMap<int, QString> files)
        : m_files(std::move(files))
    {
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return pictureFor(size).pixmap(size, 1.0, mode, state);
    }

    // The size comes already multiplied by the pixel ratio.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
        return pixmap(size, mode, state);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device()->devicePixelRatio();
        QPixmap picture = pixmap(rect.size() * ratio, mode, state);
        picture.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, picture);
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        if (m_files.isEmpty())
            return {};
        const int side = std::min(std::min(size.width(), size.height()), m_files.lastKey());
        return {side, side};
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int side : m_files.keys())
            sizes.append(QSize(side, side));
        return sizes;
    }

    bool isNull() override { return m_files.isEmpty(); }
    QString key() const override { return QStringLiteral("EmbeddedIconEngine"); }
    QIconEngine *clone() const override { return new EmbeddedIconEngine(m_files); }

private:
    // The smallest picture at least as large as asked for, else the largest; handed out as an
    // icon of its own, which scales it and draws the disabled and selected looks the way the
    // style wants them.
    const QIcon &pictureFor(const QSize &size)
    {
        static const QIcon none;
        if (m_files.isEmpty())
            return none;
        auto file = m_files.lowerBound(std::max(size.width(), size.height()));
        if (file == m_files.end())
            file = std::prev(file);
        auto loaded = m_loaded.find(file.key());
        if (loaded == m_loaded.end())
            loaded = m_loaded.insert(file.key(), QIcon(readPng(file.value())));
        return loaded.value();
    }

    QMap<int, QString> m_files;
    QHash<int, QIcon> m_loaded;
};

} // namespace

// Linked in with the icons: whichever program shows them reads Qt's own PNG icons late as well.
Q_IMPORT_PLUGIN(PngIconPlugin)

QIcon embeddedIcon(QLatin1StringView drawing)
{
    // The sides resources/CMakeLists.txt renders each drawing at, as <drawing>_<side>.png.
    QMap<int, QString> files;
    for (const int side : {16, 24, 32, 48, 64, 96})
        files.insert(side, QStringLiteral(":/images/%1_%2.png").arg(drawing).arg(side));
    return QIcon(new EmbeddedIconEngine(std::move(files)));
}
