/*
 * Renders a graph scene apart from its window, as a raster image or through an SVG paint device
 * that a plugin makes. Both ways take the bounds of the items plus a margin, hold the scene in its
 * light colours while they paint it over a white ground, and give it back as it was. That switch
 * is undone by a guard's destructor, so each way out of the functions restores the colours.
 */
#include "graphexport.h"

#include "graphcolours.h"
#include "programplugin.h"

#include "svg/svgdrawing.h"

#include <QGraphicsScene>
#include <QIODevice>
#include <QPaintDevice>
#include <QPainter>

#include <memory>

namespace {
constexpr qreal Margin = 20;
// Past this many pixels a picture no longer fits in memory comfortably.
constexpr qreal MaximumPixels = 16384.0 * 16384.0;

QRectF drawnArea(const QGraphicsScene &scene)
{
    return scene.itemsBoundingRect().adjusted(-Margin, -Margin, Margin, Margin);
}

// A picture goes into documents and onto paper: it is drawn in the light colours on white,
// whatever the window shows.
class LightColours
{
public:
    explicit LightColours(QGraphicsScene &scene)
        : m_scene(scene)
        , m_dark(GraphColours::of(&scene).dark)
    {
        GraphColours::setDarkScene(&m_scene, false);
    }
    ~LightColours() { GraphColours::setDarkScene(&m_scene, m_dark); }
    LightColours(const LightColours &) = delete;
    LightColours &operator=(const LightColours &) = delete;

private:
    QGraphicsScene &m_scene;
    bool m_dark;
};

} // namespace

QImage graphImage(QGraphicsScene &scene, qreal scale)
{
    const QRectF area = drawnArea(scene);
    const QSizeF size = area.size() * scale;
    // Checked before the image is allocated: an area of 1000 by 500 at scale 2 asks for 2000 *
    // 1000 = 2 million pixels, against a limit of about 268 million.
    if (area.isEmpty() || scale <= 0 || size.width() * size.height() > MaximumPixels)
        return {};
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    const LightColours light(scene);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    scene.render(&painter, QRectF(QPointF(0, 0), size), area);
    return image;
}

bool writeGraphSvg(QGraphicsScene &scene, QIODevice &device, const QString &title, QString *error)
{
    // Both statics are filled on the first call only: a failed load keeps its text, and later
    // calls report it again without another try.
    static QString loadError;
    static SvgDrawingFactory *const factory
        = programPlugin<SvgDrawingFactory>(QStringLiteral("kelvaro_svg"), loadError);
    if (!factory) {
        if (error)
            *error = loadError;
        return false;
    }
    const QRectF area = drawnArea(scene);
    const std::unique_ptr<QPaintDevice> svg = factory->makeDrawing(device, area.size(), title);
    const LightColours light(scene);
    QPainter painter;
    if (!painter.begin(svg.get())) {
        if (error)
            *error = device.errorString();
        return false;
    }
    painter.fillRect(QRectF(QPointF(0, 0), area.size()), Qt::white);
    scene.render(&painter, QRectF(QPointF(0, 0), area.size()), area);
    painter.end();
    return true;
}
