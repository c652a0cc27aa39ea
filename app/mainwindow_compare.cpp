// The comparison of two moments of the logs, in a dock made when first asked for.

#include "mainwindow.h"

#include "comparedock.h"

void MainWindow::showCompareDock()
{
    if (!compareDock) {
        compareDock = new CompareDock(m_session, networkView, this);
        addDockWidget(Qt::BottomDockWidgetArea, compareDock);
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
