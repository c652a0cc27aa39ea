#pragma once

#include "settings/displaysettings.h"

#include <QColor>

class QGraphicsScene;
class QPalette;

// The graph's two colour sets, light and dark, in one place: the background gradient's ends,
// the lines and outlines drawn over it and the labels' boxes. Plain values, read in the GUI thread.
struct GraphColours
{
    bool dark = false;
    // The far end of the background gradient; the near end is the state's colour.
    QColor groundEnd;
    QColor frame;
    QColor edge;
    QColor discOutline;
    QColor labelText;
    QColor labelGround;

    // The near end of the background gradient for the colour the window gives its state (gray
    // stopped, dark cyan online, dark blue playback); the dark set keeps the three apart.
    QColor stateGround(const QColor &stateColour) const;

    static const GraphColours &lightSet();
    static const GraphColours &darkSet();
    // The set the scene's items are drawn with, as the view chose it.
    static const GraphColours &of(const QGraphicsScene *scene);
    static void setDarkScene(QGraphicsScene *scene, bool dark);
};

// A palette whose window is darker than its text: the desktop's theme is dark.
bool isDarkPalette(const QPalette &palette);
