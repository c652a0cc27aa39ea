/*
 * Finds the main window's parts through Qt's object tree and reads what they show. trigger() and
 * enabledCommands() both rest on action(), and field() rests on statusFields(); lookups run afresh
 * on each call, so the probe keeps nothing but a window pointer it does not own. makeWindow() sets
 * the extra ports, builds the window and runs the event loop until the window is complete.
 */
#include "windowprobe.h"

#include <QMenu>

#include "app/comportcombo.h"
#include "app/mainwindow.h"
#include "dongle/logline.h"
#include "graph/networkview.h"
#include "network/networkmodel.h"
#include "network/noderecord.h"
#include "serial/comport.h"

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QTest>

QAction *WindowProbe::action(const QString &text) const
{
    const QList<QAction *> actions = m_window->findChildren<QAction *>();
    // A menu's own action can carry a command's text ("&Capture", "&Help"): commands only.
    for (QAction *candidate : actions) {
        if (candidate->text() == text && !candidate->menu())
            return candidate;
    }
    return nullptr;
}

bool WindowProbe::trigger(const QString &text) const
{
    QAction *found = action(text);
    if (!found || !found->isEnabled())
        return false;
    found->trigger();
    return true;
}

QList<QLabel *> WindowProbe::statusFields() const
{
    // Labels nested inside other status bar widgets are left out, as they would shift the indexes
    // that field() uses.
    return m_window->statusBar()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
}

QString WindowProbe::field(int index) const
{
    const QList<QLabel *> fields = statusFields();
    // An index past the last label gives a marker text, so a comparison fails readably.
    return index < fields.size() ? fields.at(index)->text() : QStringLiteral("<no field>");
}

ComPortCombo *WindowProbe::chooser() const
{
    return m_window->findChild<ComPortCombo *>();
}

NetworkView *WindowProbe::view() const
{
    // This monitor's, whichever network's tab is shown.
    return m_window->findChild<NetworkView *>(QStringLiteral("networkView"));
}

NetworkModel *WindowProbe::model() const
{
    return &m_window->session().model();
}

MonitorSession *WindowProbe::session() const
{
    return &m_window->session();
}

int WindowProbe::sinkState() const
{
    return model() ? model()->sinkState() : -1;
}

int WindowProbe::nodeCount() const
{
    return model() ? model()->nodeCount() : -1;
}

QStringList WindowProbe::enabledCommands() const
{
    // Each text must match its action's exactly, ampersand included.
    static const char *const commands[]
        = {"&Capture",   "&Pause", "&Stop",     "&Refresh", "&Log",
           "&File open", "&Play",  "&Settings", "&Help",    "&About"};
    QStringList enabled;
    for (const char *text : commands) {
        const QAction *found = action(QLatin1String(text));
        if (found && found->isEnabled())
            enabled << QLatin1String(text);
    }
    return enabled;
}

QString logLine(const QString &time, const QByteArray &packet)
{
    // The closing newline lets results be joined directly into a log.
    return time + QLatin1Char(' ') + QString::fromLatin1(packetFields(packet)) + QLatin1Char('\n');
}

std::unique_ptr<MainWindow> makeWindow(const QStringList &extraPorts, const StartOptions &options)
{
    // Set before the window exists, because the window lists its ports on its first event loop
    // turn.
    ComPort::setExtraPorts(extraPorts);
    auto window = std::make_unique<MainWindow>(options);
    // A hidden window makes its docks' contents and playback bar and lists the system's ports on
    // its first event loop turn.
    if (!QTest::qWaitFor([&window] { return window->windowCompleted() && window->portsListed(); }))
        qWarning("The window has not been completed and listed its ports within 5 s.");
    // A timeout only warns; the window is returned either way.
    return window;
}
