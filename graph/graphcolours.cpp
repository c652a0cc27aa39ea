/*
 * Picks between two fixed colour sets by a flag kept as a dynamic property on the scene, so that
 * items need only their scene to find their colours. setDarkScene writes the flag and of reads it
 * at each call; a set handed out earlier does not change with it.
 */
#include "graphcolours.h"

#include <QGraphicsScene>
#include <QPalette>
#include <QVariant>

namespace {
const char DarkSceneProperty[] = "kelvaroDarkColours";
} // namespace

QColor GraphColours::stateGround(const QColor &stateColour) const
{
    if (!dark || !stateColour.isValid())
        return stateColour;
    // Deep enough for the light texts and edges of the dark set, each state still its own hue.
    if (stateColour == QColor(Qt::gray))
        return QColor(78, 78, 84);
    // QColor equality also compares the colour model, so these matches need RGB colours; the same
    // shade held as HSV falls through to the last line.
    if (stateColour == QColor(Qt::darkCyan))
        return QColor(0, 92, 96);
    if (stateColour == QColor(Qt::darkBlue))
        return QColor(36, 44, 140);
    // Divides the HSV value by 1.6, so a full 255 becomes about 159.
    return stateColour.darker(160);
}

const GraphColours &GraphColours::lightSet()
{
    static const GraphColours colours {false,
                                       QColor(Qt::white),
                                       QColor(Qt::black),
                                       QColor(Qt::black),
                                       QColor(Qt::black),
                                       QColor(Qt::black),
                                       QColor(255, 255, 255, 220)};
    return colours;
}

const GraphColours &GraphColours::darkSet()
{
    static const GraphColours colours {true,
                                       QColor(28, 28, 32),
                                       QColor(150, 150, 150),
                                       QColor(215, 215, 215),
                                       QColor(230, 230, 230),
                                       QColor(240, 240, 240),
                                       QColor(40, 40, 46, 220)};
    return colours;
}

const GraphColours &GraphColours::of(const QGraphicsScene *scene)
{
    // No scene, or no flag set yet, gives the light set, as an unset property converts to false.
    return scene && scene->property(DarkSceneProperty).toBool() ? darkSet() : lightSet();
}

void GraphColours::setDarkScene(QGraphicsScene *scene, bool dark)
{
    scene->setProperty(DarkSceneProperty, dark);
}

bool isDarkPalette(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness()
        < palette.color(QPalette::WindowText).lightness();
}
