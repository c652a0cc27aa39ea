#pragma once

#include <QImage>

class QGraphicsScene;
class QIODevice;
class QString;

// The network's drawing in its light colours on a white ground, cut to the items with a margin,
// scale pixels to a scene unit; a null image when there is nothing to draw or it would be too
// large.
QImage graphImage(QGraphicsScene &scene, qreal scale);

// The same drawing as SVG, texts kept as text; false with the reason when it could not be written.
bool writeGraphSvg(QGraphicsScene &scene, QIODevice &device, const QString &title, QString *error);
