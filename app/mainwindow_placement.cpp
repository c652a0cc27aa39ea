#include "mainwindow.h"

#include "settings/windowsettings.h"

#include <QScreen>
#include <QStyle>

namespace {
// Bumped when the docks or toolbars change so much that an old arrangement would mislead:
// restoreState() then refuses the stored one and the window starts as new.
constexpr int PlacementVersion = 1;
} // namespace

void MainWindow::restorePlacement()
{
    const WindowPlacement placement = WindowPlacement::load();
    if (!restoreGeometry(placement.geometry)) {
        // The first start: the graph wants room, so most of the screen rather than the least
        // the docks and toolbars need.
        if (const QScreen *screen = this->screen()) {
            const QRect available = screen->availableGeometry();
            const QSize size = (available.size() * 0.85).expandedTo(minimumSize());
            setGeometry(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter,
                                            size.boundedTo(available.size()), available));
        }
    }
    restoreState(placement.state, PlacementVersion);
}

void MainWindow::savePlacement() const
{
    WindowPlacement {saveGeometry(), saveState(PlacementVersion)}.save();
}
