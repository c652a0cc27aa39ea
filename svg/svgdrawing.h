#pragma once

#include <QtPlugin>

#include <memory>

class QIODevice;
class QPaintDevice;
class QSizeF;
class QString;

// The SVG plugin's face: Qt Svg is loaded with it, when a drawing is first exported as SVG, not
// with the window. GUI thread.
class SvgDrawingFactory
{
public:
    virtual ~SvgDrawingFactory() = default;
    // A paint device whose drawing goes to the output as an SVG document of that size, titled.
    virtual std::unique_ptr<QPaintDevice> makeDrawing(QIODevice &output, const QSizeF &size,
                                                      const QString &title)
        = 0;
};

#define SvgDrawingFactory_iid "org.orvitek.Kelvaro.SvgDrawingFactory/1"
Q_DECLARE_INTERFACE(SvgDrawingFactory, SvgDrawingFactory_iid)
