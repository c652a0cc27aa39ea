/*
 * Draws into an SVG document through Qt Svg, behind an interface that names no type of that
 * library.
 */
#include "svgdrawing.h"

#include <QObject>
#include <QRectF>
#include <QSvgGenerator>

// The plugin's one object. GUI thread.
class SvgDrawingPlugin : public QObject, public SvgDrawingFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SvgDrawingFactory_iid)
    Q_INTERFACES(SvgDrawingFactory)
public:
    std::unique_ptr<QPaintDevice> makeDrawing(QIODevice &output, const QSizeF &size,
                                              const QString &title) override
    {
        auto drawing = std::make_unique<QSvgGenerator>();
        drawing->setOutputDevice(&output);
        drawing->setSize(size.toSize());
        // The size above is rounded to whole numbers, the view box is not: 100.6 by 50.2 becomes
        // 101 by 50.
        drawing->setViewBox(QRectF(QPointF(0, 0), size));
        drawing->setTitle(title);
        return drawing;
    }
};

#include "svgdrawingplugin.moc"
