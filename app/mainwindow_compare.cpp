// The comparison of two moments of the logs, in a dock made when first asked for.

#include "mainwindow.h"

#include "alertsdock.h"
#include "comparedock.h"

void MainWindow::showCompareDock()
{
    if (!compareDock) {
        compareDock = new CompareDock(m_session, networkView, this);
        addDockWidget(Qt::BottomDockWidgetArea, compareDock);
        // A tab beside the alerts rather than a column of its own: its list needs the width.
        if (alertsDock && !alertsDock->isFloating()
            && dockWidgetArea(alertsDock) == Qt::BottomDockWidgetArea)
            tabifyDockWidget(alertsDock, compareDock);
        connect(compareDock, &CompareDock::exportRequested, this,
                [this](const QString &title, const QString &filter, const QString &suffix,
                       const QByteArray &contents) {
                    const QString name = askExportFile(title, filter, suffix);
                    if (!name.isEmpty())
                        writeExport(name, contents);
                });
    }
    compareDock->prepare();
    compareDock->show();
    compareDock->raise();
}
