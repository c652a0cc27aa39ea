// What the monitoring session tells, shown: the state and the status fields, the port chooser,
// and the boxes that say why a port or a log could not be opened.

#include "mainwindow.h"

#include "nodedetailsdock.h"
#include "playbackbar.h"
#include "windowpublishing.h"

#include "graph/networkview.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>

namespace {
// How long the status bar tells what became of the history store.
constexpr int HistoryMessageMs = 15000;
} // namespace

// Ties the session to the window: its signals end in slots or lambdas that update labels, the
// status bar or message boxes, and it gets two callbacks, for warnings and for choosing a dongle.
// Data flows mainly from session to window; the port chooser also sends its text back, so
// showPorts has to silence it while refilling. followHistoryStore passes the store's path on to
// the details dock and to publishing. Call this once for a session, since a second call would
// connect the signals again and double the boxes. The last methods start the work put off until
// the first paint and shut the session down with the window.
void MainWindow::bindSession()
{
    MonitorSession *session = m_session;
    connect(session, &MonitorSession::stateChanged, this, &MainWindow::updateStateDisplay);
    connect(session, &MonitorSession::connectionChanged, this, &MainWindow::showConnection);
    connect(session, &MonitorSession::portsChanged, this, &MainWindow::showPorts);
    // This signal fires for changes made in code as well as by the user, so code that refills the
    // chooser has to block it, as showPorts does.
    connect(&comPortCombo, &QComboBox::currentTextChanged, session, &MonitorSession::choosePort);
    connect(session, &MonitorSession::portsRefreshFailed, this, [this] {
        QMessageBox::warning(this, tr("Refresh COM port"), tr("Not able to refresh COM Port"),
                             QMessageBox::Ok, QMessageBox::NoButton);
    });
    connect(session, &MonitorSession::openFailed, this, &MainWindow::showOpenFailure);
    connect(session, &MonitorSession::closeFailed, this, [this] {
        QMessageBox::warning(this, tr("Close COM Port"), tr("Not able to close COM port"),
                             QMessageBox::Ok, QMessageBox::NoButton);
    });
    connect(session, &MonitorSession::pingReceived, this, &MainWindow::showProfile);
    connect(session, &MonitorSession::packetCounted, this, &MainWindow::showPacketCount);
    connect(session, &MonitorSession::logOpenFailed, this, &MainWindow::showLogFailure);
    connect(session, &MonitorSession::logFileOpened, this, [this](const QString &fileName) {
        logFileLabel->setText(tr("Log: %1").arg(QFileInfo(fileName).fileName()));
        logFileLabel->setToolTip(tr("Packets are written to %1").arg(fileName));
        // The parent widget is switched rather than the label, so what surrounds the label goes
        // with it. isLogging decides, not the signal alone.
        logFileLabel->parentWidget()->setVisible(m_session->isLogging());
    });
    connect(session, &MonitorSession::logWriteFailed, this, &MainWindow::showLogWriteFailure);
    // The alert has no timeout, unlike the history messages: it stays up until this signal hides
    // it.
    connect(session, &MonitorSession::logWriteResumed, this,
            [this] { logAlert->parentWidget()->hide(); });
    connect(session, &MonitorSession::storeOpened, this, &MainWindow::followHistoryStore);
    // The capture goes on without its history; the status bar says so for a while.
    connect(session, &MonitorSession::storeOpenFailed, this, [this](const QString &reason) {
        statusBar()->showMessage(tr("History not kept: %1").arg(reason), HistoryMessageMs);
    });
    connect(session, &MonitorSession::storeWriteFailed, this, [this](const QString &reason) {
        statusBar()->showMessage(tr("History not written: %1").arg(reason), HistoryMessageMs);
    });
    // The status bar holds one temporary message at a time, so this takes the place of a failure
    // message that is still up.
    connect(session, &MonitorSession::storeWriteResumed, this, [this](qint64 readingsLost) {
        statusBar()->showMessage(
            tr("History written again; readings lost in the gap: %1").arg(readingsLost),
            HistoryMessageMs);
    });
    // The box is modal: whoever calls the presenter gets control back only when the user has
    // closed it.
    session->setWarningPresenter([this](const QString &title, const QString &text) {
        QMessageBox::warning(this, title, text);
    });
    session->setDongleChooser(
        [this](const QStringList &entries) { return askWhichDongle(entries); });
}

// The two readers of the store follow different rules. The dock gets the path for as long as the
// graph came from a capture; in a state that is neither Online nor Playback the flag keeps its
// last value, so a stopped capture still has its earlier days. Publishing gets the path only while
// history is being recorded.
void MainWindow::followHistoryStore()
{
    // The graph holds what the last feed brought: a capture's earlier days are in its store, a
    // played log's are not.
    if (m_session->state() == MonitorSession::State::Online)
        m_graphFromCapture = true;
    else if (m_session->state() == MonitorSession::State::Playback)
        m_graphFromCapture = false;
    // Either reader may not exist yet. Calling this again with the same path costs the dock
    // nothing, as it returns early.
    if (nodeDetailsDock)
        nodeDetailsDock->setHistoryStore(m_graphFromCapture ? m_session->storePath() : QString());
    if (publishing)
        publishing->setHistoryStore(m_session->isRecordingHistory() ? m_session->storePath()
                                                                    : QString());
}

// Refills the chooser from scratch. Without the blocker, clear() would send an empty text to
// choosePort before the session's own choice is set again.
void MainWindow::showPorts(const QStringList &entries, const QString &chosen)
{
    // What the session chose is what the chooser shows; only the user's choice goes back.
    const QSignalBlocker quiet(&comPortCombo);
    comPortCombo.clear();
    comPortCombo.addPorts(entries);
    // findText gives -1 for a port that is not in the list, which leaves nothing selected.
    comPortCombo.setCurrentIndex(comPortCombo.findText(chosen));
}

void MainWindow::showConnection(MonitorSession::Connection connection)
{
    // There is no default case, so a compiler that checks switches over enums can point out a
    // state added later.
    switch (connection) {
    case MonitorSession::Connection::Unknown:
        connectionLabel->setText(QStringLiteral("-"));
        break;
    case MonitorSession::Connection::Disconnected:
        connectionLabel->setText(tr("Disconnected"));
        break;
    case MonitorSession::Connection::CollectingData:
        connectionLabel->setText(tr("Collecting data"));
        break;
    case MonitorSession::Connection::NoResponse:
        connectionLabel->setText(tr("Connected but no response"));
        break;
    }
}

void MainWindow::showPacketCount(qint32 count, const QDateTime &time)
{
    packetsLabel->setText(tr("Packets: %1").arg(count));
    // The words stand in quotes inside the format because toString would read letters such as "a"
    // and "s" in them as parts of the time. A translation has to keep the quotes. 14:03:09 gives
    // "Last packet: 14:03:09".
    lastPacketLabel->setText(time.toString(tr("'Last packet:' hh:mm:ss")));
}

void MainWindow::showProfile()
{
    profileLabel->setText(tr("Profile: <b>") + m_session->model().profile().shortName
                          + QStringLiteral("</b>"));
}

// The headline names the port, and the cause picks the advice below it.
void MainWindow::showOpenFailure(const QString &portName, const PortOpenResult &failure)
{
    QMessageBox box(QMessageBox::Warning, tr("Open COM Port"), tr("Not able to open ") + portName,
                    QMessageBox::Ok, this);
    switch (failure.error) {
    case OpenError::Permission:
        box.setInformativeText(
            tr("Your user account may not use this serial device. On Linux, add it to the "
               "dialout group (sudo usermod -aG dialout $USER), then log out and log in again. "
               "Or give the dongle to whoever is logged in with a udev rule: "
               "kelvaro-cli udev-rule %1 prints one and says where it goes.")
                .arg(portName));
        break;
    case OpenError::Busy:
        box.setInformativeText(tr("The port is in use by another program. Close that program, "
                                  "then start the capture again. A dongle just plugged in may "
                                  "be probed by ModemManager for a few seconds; the rule that "
                                  "kelvaro-cli udev-rule %1 prints keeps it away.")
                                   .arg(portName));
        break;
    case OpenError::Missing:
        // An empty name means there was no port to try, so unplugging cannot be the reason.
        box.setInformativeText(portName.isEmpty()
                                   ? tr("No serial port is listed.")
                                   : tr("The device is not there; it may have been unplugged."));
        break;
    case OpenError::NotSerialDevice:
        box.setInformativeText(tr("This is not a serial device."));
        break;
    case OpenError::Other:
        box.setInformativeText(tr("The system reports: %1.").arg(failure.message));
        break;
    // Without a cause the box shows its headline alone.
    case OpenError::None:
        break;
    }
    box.exec();
}

// A log that cannot be opened needs the user to choose another, so this box waits for an answer. A
// write that fails during a capture goes to showLogWriteFailure, which interrupts nothing.
void MainWindow::showLogFailure(const QString &fileName, const LogOpenResult &result)
{
    QMessageBox box(QMessageBox::Warning, tr("Log file"),
                    tr("Not able to write the log file ") + fileName, QMessageBox::Ok, this);
    box.setInformativeText(tr("Nothing is logged until another log file is chosen. The system "
                              "reports: %1.")
                               .arg(result.reason));
    box.exec();
}

void MainWindow::showLogWriteFailure(const QString &reason)
{
    // Styled when first shown: the status bar measures its hidden boxes too, and a bold font
    // set from the start would be set up for the first frame, which shows no alert.
    if (logAlert->styleSheet().isEmpty())
        logAlert->setStyleSheet(QStringLiteral("color: darkred; font-weight: bold"));
    // A further failure replaces the text, so the alert shows the latest reason.
    logAlert->setText(tr("Log not written: %1").arg(reason));
    logAlert->setToolTip(tr("The capture goes on. Once the log can be written again, a comment "
                            "line in it marks the gap and counts the packets not written."));
    logAlert->parentWidget()->show();
}

QString MainWindow::askWhichDongle(const QStringList &entries)
{
    bool chosen = false;
    const QString entry = QInputDialog::getItem(
        this, tr("Choose the dongle"),
        tr("Several USB serial devices are plugged in.\nWhich one is the network's dongle?"),
        entries, 0, false, &chosen);
    // On cancel getItem still returns the preselected first entry, so only the flag tells a cancel
    // from a choice. The caller gets an empty string for a cancel.
    return chosen ? entry : QString();
}

// Acts on the window's own events, so the window has to be installed as a filter on itself. The
// paint event is passed on, not consumed.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::Paint && !m_firstFramePainted) {
        // Set before the work is queued, so later paints skip this block and the work starts once.
        m_firstFramePainted = true;
        // Queued behind the rest of the frame, which is painted and shown first.
        for (const auto work : std::as_const(m_onFirstPaint))
            QTimer::singleShot(0, this, work);
        // The timers hold their own copies, so clearing the list cancels nothing.
        m_onFirstPaint.clear();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The docks kept are this monitor's, as they stood in its tab.
    closeSites();
    savePlacement();
    // Closed while the window still stands, so the slots bound in bindSession can still show what
    // the session reports.
    m_session->close();
    event->accept();
}
