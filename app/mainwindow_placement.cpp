#include "mainwindow.h"

#include <QScreen>
#include <QSettings>
#include <QStyle>

namespace {
// Bumped when the docks or toolbars change so much that an old arrangement would mislead:
// restoreState() then refuses the stored one and the window starts as new.
constexpr int PlacementVersion = 1;

const QString GeometryKey = QStringLiteral("WindowGeometry");
const QString StateKey = QStringLiteral("WindowState");
} // namespace

void MainWindow::restorePlacement()
{
    const QSettings settings;
    if (!restoreGeometry(settings.value(GeometryKey).toByteArray())) {
        // The first start: the graph wants room, so most of the screen rather than the least
        // the docks and toolbars need.
        if (const QScreen *screen = this->screen()) {
            const QRect available = screen->availableGeometry();
            const QSize size = (available.size() * 0.85).expandedTo(minimumSize());
            setGeometry(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter,
                                            size.boundedTo(available.size()), available));
        }
    }
    restoreState(settings.value(StateKey).toByteArray(), PlacementVersion);
}

void MainWindow::savePlacement() const
{
    QSettings settings;
    settings.setValue(GeometryKey, saveGeometry());
    settings.setValue(StateKey, saveState(PlacementVersion));
}
