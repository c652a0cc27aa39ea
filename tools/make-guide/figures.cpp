// Build-time tool: renders the guide's pictures of the program offscreen, from the program's own
// classes, so that the guide shows what the program draws. GUI thread only.

#include "dongle/logline.h"
#include "dongle/packetdispatcher.h"
#include "graph/networkview.h"
#include "network/networkmodel.h"
#include "network/networknotes.h"

#include <QApplication>
#include <QFile>
#include <QGraphicsScene>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "guide-figures: %s\n", qPrintable(message));
    return 1;
}

// Lets the blink that follows a report run out, so the picture shows nodes at rest.
void settle()
{
    QEventLoop loop;
    QTimer::singleShot(400, &loop, &QEventLoop::quit);
    loop.exec();
}

// The graph as a capture leaves it after the log's packets: the sink receiving, the online
// background, the whole tree in view with a margin around it.
int renderGraph(const QString &logPath, const QString &output)
{
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(logPath, log.errorString()));

    NetworkModel model;
    NetworkNotes notes(&model);
    NetworkView view(&model, &notes);
    // Fed as a capture's packets come, each at its logged time, none held for a ping response.
    PacketDispatcher dispatcher(&model);
    LogReader reader(&log);
    LogLine line;
    while (reader.next(line)) {
        if (line.kind == LogLineKind::Packet)
            dispatcher.dispatch(line.packet, line.stamp());
    }
    if (reader.malformedLines() > 0)
        return fail(QStringLiteral("%1: %2 lines are not log lines")
                        .arg(logPath)
                        .arg(reader.malformedLines()));

    model.setSinkState(Receiving);
    view.setBackgroundColour(Qt::darkCyan);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QRectF tree = view.scene()->itemsBoundingRect().adjusted(-60, -40, 60, 40);
    view.resize(tree.size().toSize());
    view.show();
    view.centerOn(tree.center());
    settle();

    const QImage image = view.grab().toImage();
    if (image.isNull() || !image.save(output))
        return fail(QStringLiteral("%1: the picture could not be written").arg(output));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // No display at build time; twice the pixels so the picture stays sharp in print.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    // The items read the user's settings (temperature unit); the pictures use the defaults and
    // never see or touch the real ones.
    QTemporaryDir settingsHome;
    if (!settingsHome.isValid())
        return fail(QStringLiteral("no temporary folder for the settings"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsHome.path()));

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Orvitek"));
    QApplication::setApplicationName(QStringLiteral("ZigBee Kelvaro"));

    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args.at(0) == QLatin1String("graph"))
        return renderGraph(args.at(1), args.at(2));
    return fail(QStringLiteral("usage: guide-figures graph LOG OUTPUT.png"));
}
