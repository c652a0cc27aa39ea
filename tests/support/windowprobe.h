#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

#include "app/mainwindow.h"

class ComPortCombo;
class MainWindow;
class NetworkModel;
class NetworkView;
class QAction;
class QLabel;

// Reads the main window the way its user sees it: actions by their texts, the five status
// fields, the port chooser, the graph and the sink's state. GUI thread.
class WindowProbe
{
public:
    explicit WindowProbe(MainWindow *window)
        : m_window(window)
    {
    }

    // The action whose text is text ("&Capture", "&Stop", ...); null when there is none.
    QAction *action(const QString &text) const;
    // Triggers the action when it is enabled, as a click or its key would; false otherwise.
    bool trigger(const QString &text) const;
    QList<QLabel *> statusFields() const;
    QString field(int index) const;
    QString state() const { return field(0); }
    QString connection() const { return field(1); }
    QString packets() const { return field(2); }
    QString lastPacket() const { return field(3); }
    QString profile() const { return field(4); }
    ComPortCombo *chooser() const;
    NetworkView *view() const;
    NetworkModel *model() const;
    MonitorSession *session() const;
    // The sink record's state (1 not connected, 2 receiving, 3 idle, 4 no response).
    int sinkState() const;
    // Records in the window's node table, the sink included.
    int nodeCount() const;
    // Texts of the enabled actions among the capture, port and file commands, in a fixed order.
    QStringList enabledCommands() const;

private:
    MainWindow *m_window;
};

// A window whose chooser lists only extraPorts (the machine's own ports
// must be left out with ComPort::setSystemPortsListed(false)), its ports listed and its automatic
// capture started.
std::unique_ptr<MainWindow> makeWindow(const QStringList &extraPorts,
                                       const StartOptions &options = StartOptions());

// Packet log lines for playback fixtures, as the log writer writes them.
QString logLine(const QString &time, const QByteArray &packet);
