// The window's exports: the graph as a picture, the node list as a table, the tree as a graph
// description, and the names; each of the network whose tab is shown.

#include "mainwindow.h"

#include "nodelistdock.h"

#include "graph/graphexport.h"
#include "graph/networkview.h"
#include "inspect/nodeexport.h"
#include "inspect/nodelistmodel.h"
#include "network/networknotes.h"
#include "network/wholefile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QStandardPaths>

namespace {
// An image export offers 1 to 8 pixels per unit of the drawing and starts at 2, where one unit
// spans two pixels.
constexpr int DefaultPictureScale = 2;
constexpr int LargestPictureScale = 8;
} // namespace

// Returns an empty string when the dialog is cancelled, which every export here takes as the sign
// to stop without a message. The filter is only a choice in the dialog; the suffix is given
// without its dot.
QString MainWindow::askExportFile(const QString &title, const QString &filter,
                                  const QString &suffix)
{
    QString name = QFileDialog::getSaveFileName(this, title, QString(), filter);
    // Only a name with no suffix at all gets one: "graph" becomes "graph.png", while "graph.old"
    // stays as typed.
    if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + suffix;
    return name;
}

// An empty error text from writeFileWhole() means success. A failure is shown to the user here, so
// the exports call this last and need not look at the result.
bool MainWindow::writeExport(const QString &fileName, const QByteArray &contents)
{
    const QString error = writeFileWhole(fileName, contents);
    if (error.isEmpty())
        return true;
    // Both values go into one arg() call, so a file name that itself contains "%2" is not mistaken
    // for the place of the error text.
    QMessageBox::warning(this, tr("Export"), tr("Could not write %1: %2").arg(fileName, error));
    return false;
}

// Asks for the scale first and the file second; cancelling either ends the export before anything
// is drawn.
void MainWindow::exportGraphPng()
{
    bool chosen = false;
    const int scale = QInputDialog::getInt(this, tr("Export graph as PNG"),
                                           tr("Pixels per unit of the drawing:"),
                                           DefaultPictureScale, 1, LargestPictureScale, 1, &chosen);
    if (!chosen)
        return;
    const QString name = askExportFile(tr("Export graph as PNG"), tr("PNG pictures (*.png)"),
                                       QStringLiteral("png"));
    if (name.isEmpty())
        return;
    // A null image means that no picture could be made at this scale. The return comes before
    // writeExport(), so a file already under the chosen name keeps its contents.
    const QImage image = graphImage(*shownView()->scene(), scale);
    if (image.isNull()) {
        QMessageBox::warning(
            this, tr("Export"),
            tr("The graph is too large for a picture at %1 pixels per unit.").arg(scale));
        return;
    }
    // The picture is encoded in memory, so that writeExport() gets the bytes in one piece and
    // reports a failed write as for the other exports.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    writeExport(name, png);
}

void MainWindow::exportGraphSvg()
{
    const QString name = askExportFile(tr("Export graph as SVG"), tr("SVG drawings (*.svg)"),
                                       QStringLiteral("svg"));
    if (name.isEmpty())
        return;
    // Drawn into memory for the same reason as the PNG, and also because drawing can fail halfway:
    // the error then returns before the chosen file is touched.
    QByteArray svg;
    QBuffer buffer(&svg);
    buffer.open(QIODevice::WriteOnly);
    QString error;
    if (!writeGraphSvg(*shownView()->scene(), buffer, windowTitle(), &error)) {
        QMessageBox::warning(this, tr("Export"), tr("Could not draw the graph: %1").arg(error));
        return;
    }
    writeExport(name, svg);
}

// Reads the list model of the tab shown, and does so even while the node list's dock is hidden.
void MainWindow::exportNodeListCsv()
{
    const QString name = askExportFile(tr("Export node list as CSV"), tr("CSV tables (*.csv)"),
                                       QStringLiteral("csv"));
    if (!name.isEmpty())
        writeExport(name, nodeListCsv(*shownNodeList()->listModel()));
}

void MainWindow::exportNodeListJson()
{
    const QString name = askExportFile(tr("Export node list as JSON"), tr("JSON files (*.json)"),
                                       QStringLiteral("json"));
    if (!name.isEmpty())
        writeExport(name, nodeListJson(*shownNodeList()->listModel()));
}

// The tree comes from the shown network's model and the names from its notes, so both must be
// taken for the same tab.
void MainWindow::exportTreeDot()
{
    const QString name = askExportFile(tr("Export tree as Graphviz DOT"),
                                       tr("Graphviz files (*.dot *.gv)"), QStringLiteral("dot"));
    if (!name.isEmpty())
        writeExport(name, networkDot(shownModel(), shownNotes().names()));
}

void MainWindow::importNames()
{
    // Not wherever the last file dialog was: a dialog left in a folder of devices or /proc
    // would read them to tell their types, and a device read can wait for ever.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString name = QFileDialog::getOpenFileName(this, tr("Import names"), folder,
                                                      tr("CSV tables (*.csv);;All files (*)"));
    if (name.isEmpty())
        return;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        QMessageBox::warning(this, tr("Import names"),
                             tr("Could not read %1: %2").arg(name, file.errorString()));
        return;
    }
    // The whole file is parsed before any name is touched. One bad line therefore rejects the
    // import as a whole, and mergeNames() below only ever sees a complete result.
    const NamesImport imported = parseNamesCsv(file.readAll());
    if (!imported.ok()) {
        // The line number fills %1 first; the file name and the error then go in together, so a
        // "%3" within the file name is left alone.
        QMessageBox::warning(this, tr("Import names"),
                             tr("Line %1 of %2: %3.\nNo name was changed.")
                                 .arg(imported.errorLine)
                                 .arg(QFileInfo(name).fileName(), imported.error));
        return;
    }
    shownNotes().mergeNames(imported.names);
}

void MainWindow::exportNames()
{
    const QString name
        = askExportFile(tr("Export names"), tr("CSV tables (*.csv)"), QStringLiteral("csv"));
    if (!name.isEmpty())
        writeExport(name, namesCsv(shownNotes().names()));
}
