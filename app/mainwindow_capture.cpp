/*
 * Runs the live capture on the dongle's serial port, from opening the port to following the dongle
 * as it is pulled and plugged back. startCapture takes the port chosen in the combo box and
 * stopCapture closes it. A device change event, caught in eventFilter, leads to handleDevChange; a
 * broken line leads to lineLost. Both refresh the port list before they judge whether the captured
 * port is gone, then pass through stopForLostPort and resumeLostPort. captureState decides what
 * each of these may do, while lostPort, m_lostIdentity and lostPortGone remember the dongle to
 * wait for.
 */
#include "mainwindow.h"

#include "serial/devicewatcher.h"
#include "dongle/iohandler.h"
#include "dongle/loghandler.h"
#include "dongle/packetdispatcher.h"
#include "dongle/playbackhandler.h"
#include "graph/networkview.h"
#include "network/networkmodel.h"
#include "network/networknotes.h"
#include "serial/portdiscovery.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>

void MainWindow::onStartCapture()
{
    startCapture(false);
}

void MainWindow::startCapture()
{
    startCapture(false);
}

// devChangeEvent is true when a device change, not the user, starts the capture; a successful open
// then sets devChangeBusy. A failed open leaves captureState as it was, so from NotStarted the
// next device change tries startAutomatically again.
void MainWindow::startCapture(bool devChangeEvent)
{
    const QString entry = comPortCombo.currentText();
    packetCount = 0;
    const QString portName = portNameFromEntry(entry);
    packetDispatcher->setLogHandler(logEnabled ? logHandler : nullptr);
    // Must come before openPort, which follows with this speed. chosenBaudRate prefers the command
    // line, then the BaudRate setting, then the speed remembered for this dongle, and gives 0 when
    // none is known.
    ioHandler->setBaudRate(chosenBaudRate(portName));
    const PortOpenResult opened = ioHandler->openPort(portName, entry);
    if (opened) {
        portOpen = true;
        capturedPort = portName;
        // Looked up now, while the port is listed: after an unplug the refreshed list may no
        // longer hold it, and stopForLostPort and rememberDongle still need the identity.
        m_capturedIdentity = identityOfListedPort(portName);
        // Pins belong to the dongle's network; a device without an identity is known by port.
        networkNotes->setNetworkIdentity(
            m_capturedIdentity.isEmpty() ? QStringLiteral("port:") + portName : m_capturedIdentity);
        if (devChangeEvent)
            devChangeBusy = true;
        networkView->startNodeTimer();
        captureState = Online;
        updateStateDisplay();
        // The capture goes on unlogged; the user is told, as the data is not being kept.
        if (logEnabled)
            showLogFailure(logHandler->startLogging(QString()));
    } else {
        portOpen = false;
        showOpenFailure(portName, opened);
        // Reached only after the user has closed the modal message box, so the list shows the
        // ports as they are by then.
        refreshComPort();
    }
}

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
    case OpenError::None:
        break;
    }
    box.exec();
}

void MainWindow::showLogFailure(const LogOpenResult &result)
{
    // Success passes silently, so callers hand over the result of startLogging unchecked.
    if (result)
        return;
    QMessageBox box(QMessageBox::Warning, tr("Log file"),
                    tr("Not able to write the log file ") + logHandler->fileName(), QMessageBox::Ok,
                    this);
    box.setInformativeText(tr("Nothing is logged until another log file is chosen. The system "
                              "reports: %1.")
                               .arg(result.reason));
    box.exec();
}

// A playback is paused in place, but a live capture is stopped and its port closed. Capturing
// again is a fresh startCapture, with the packet count back at 0.
void MainWindow::onPauseCapture()
{
    if (captureState == Playback) {
        togglePlaybackPause();
        return;
    }
    stopCapture(false);
    clearOnPlayback = false;
}

void MainWindow::onStopCapture()
{
    stopCapture(false);
    playbackHandler->stop();
    clearOnPlayback = true;
}

void MainWindow::stopCapture()
{
    stopCapture(false);
}

void MainWindow::stopCapture(bool devChangeEvent)
{
    networkView->stopNodeTimer();
    // Stopping is also asked for when no port is open, as in a playback; portOpen then skips the
    // close and its warning.
    if (portOpen && !ioHandler->closePort())
        QMessageBox::warning(this, tr("Close COM Port"), tr("Not able to close COM port"),
                             QMessageBox::Ok, QMessageBox::NoButton);
    portOpen = false;
    setSinkState(portsAvailable ? Idle : NotConnected);
    if (devChangeEvent)
        devChangeBusy = true;
    playbackHandler->stop();
    logHandler->stopLogging();
    captureState = Stopped;
    updateStateDisplay();
}

void MainWindow::refreshComPort()
{
    // Read before the combo box is cleared below, which would lose the user's choice.
    const QString chosen = portNameFromEntry(comPortCombo.currentText());
    m_portsListed = true;
    if (ioHandler->refreshPortList()) {
        comPortCombo.clear();
        portsAvailable = comPortCombo.addPorts(ioHandler->portList());
        // The port the user chose stays chosen while it is listed, so that the next Capture
        // opens it and not whatever the system lists first.
        if (portsAvailable && !comPortCombo.selectPort(chosen))
            comPortCombo.selectPort(ioHandler->automaticChoice(knownDongle()).port);
        if (!portsAvailable) {
            setSinkState(NotConnected);
            connectionLabel->setText(tr("Disconnected"));
        }
        return;
    }
    portsAvailable = false;
    setSinkState(NotConnected);
    connectionLabel->setText(tr("Disconnected"));
    QMessageBox::warning(this, tr("Refresh COM port"), tr("Not able to refresh COM Port"),
                         QMessageBox::Ok, QMessageBox::NoButton);
}

void MainWindow::setSinkState(int state)
{
    networkModel->setSinkState(state);
}

void MainWindow::showPacketInfo(const QDateTime &time)
{
    ++packetCount;
    packetsLabel->setText(tr("Packets: %1").arg(packetCount));
    // The quoted part of the format is literal text: a packet at 14:05:09 shows as "Last packet:
    // 14:05:09".
    lastPacketLabel->setText(time.toString(tr("'Last packet:' hh:mm:ss")));
}

void MainWindow::pingReceived(const QDateTime &time)
{
    // A played response counts at its logged time, as played reports do.
    lastPacketTime = time;
    connectionLabel->setText(tr("Collecting data"));
    profileLabel->setText(tr("Profile: <b>") + networkModel->profile().shortName
                          + QStringLiteral("</b>"));
    setSinkState(Receiving);
    // A played response says nothing of the dongle plugged in now.
    if (captureState == Online)
        rememberDongle();
    showPacketInfo(lastPacketTime);
    updateStateDisplay();
}

void MainWindow::noPingResponse()
{
    // Stops first, because stopCapture sets the sink to Idle or NotConnected itself and would
    // overwrite the NoResponse set below.
    stopCapture(false);
    if (portsAvailable) {
        connectionLabel->setText(tr("Connected but no response"));
        setSinkState(NoResponse);
    } else {
        setSinkState(NotConnected);
        connectionLabel->setText(tr("Disconnected"));
    }
}

void MainWindow::showReport(quint16 address, const QDateTime &stamp)
{
    Q_UNUSED(address);
    showPacketInfo(stamp);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::Paint && !m_firstFramePainted) {
        m_firstFramePainted = true;
        // Queued behind the rest of the frame, which is painted and shown first.
        for (const auto work : std::as_const(m_onFirstPaint))
            QTimer::singleShot(0, this, work);
        m_onFirstPaint.clear();
    }
    if (watched == this && event->type() == DeviceChangeEvent::EventType) {
        if (devChangeBusy) {
            devChangeMissed = true;
        } else {
            // Started before the change is handled, since handling may open a dialog that runs its
            // own event loop. If a capture is started or stopped, devChangeBusy holds back further
            // device events until this timer fires after 2 seconds; they are only noted in
            // devChangeMissed.
            QTimer::singleShot(2000, this, &MainWindow::timeOutDevChange);
            handleDevChange();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::handleDevChange()
{
    refreshComPort();
    if (captureState == NotStarted)
        startAutomatically(true);
    else if (captureState == Stopped && !lostPort.isEmpty())
        resumeLostPort();
    // Checked last, so a capture started or resumed just above is also tested against the list.
    if (captureState == Online && (!portsAvailable || !portListed(capturedPort))) {
        stopForLostPort(true);
        // Gone and back under a new name within one look.
        resumeLostPort();
    }
}

void MainWindow::resumeLostPort()
{
    // A dongle known by its serial number comes back under whatever name the system gives it
    // (ttyACM0 becomes ttyACM1 after a resume).
    const SystemPort *back = portWithIdentity(ioHandler->listedSystemPorts(), m_lostIdentity);
    // A new name is proof enough that the device went away: ttyACM0 lost and ttyACM1 listed with
    // the same serial identity reopens at once. Under the same name it must have been missing from
    // the list first, which lostPortGone records.
    if (back && m_lostIdentity.startsWith(QLatin1String("serial:"))
        && (portPath(back->portName) != portPath(lostPort) || lostPortGone)) {
        if (comPortCombo.selectPort(back->portName)) {
            startCapture(true);
            lostPort.clear();
        }
        return;
    }
    if (!portListed(lostPort)) {
        lostPortGone = true;
        return;
    }
    // A port that never left the list is a line that broke without the device going away:
    // opening it again would only fail again.
    if (!lostPortGone || !comPortCombo.selectPort(lostPort))
        return;
    startCapture(true);
    // Cleared whether or not the port opened, so one return of the device gives one attempt.
    lostPort.clear();
}

void MainWindow::lineLost()
{
    if (captureState != Online)
        return;
    refreshComPort();
    stopForLostPort(false);
    resumeLostPort();
}

void MainWindow::stopForLostPort(bool devChangeEvent)
{
    const QString port = capturedPort;
    stopCapture(devChangeEvent);
    // The dongle is gone whatever else is listed (a PC's own ttyS0).
    setSinkState(NotConnected);
    lostPort = port;
    m_lostIdentity = m_capturedIdentity;
    // Relies on the callers having refreshed the list. False means the port is still listed, and
    // resumeLostPort then waits for it to vanish before reopening it under that name.
    lostPortGone = !portListed(port);
}

bool MainWindow::portListed(const QString &portName) const
{
    const QStringList entries = ioHandler->portList();
    return std::any_of(entries.cbegin(), entries.cend(), [&portName](const QString &entry) {
        return portPath(portNameFromEntry(entry)) == portPath(portName);
    });
}

void MainWindow::timeOutDevChange()
{
    // Cleared before the event is posted, or eventFilter would only note it as missed again.
    // Several missed changes end in one event, as handleDevChange looks at the whole port list
    // anyway.
    devChangeBusy = false;
    // A dongle plugged back within the hold-off after it was pulled must not go unnoticed.
    if (devChangeMissed) {
        devChangeMissed = false;
        QCoreApplication::postEvent(this, new DeviceChangeEvent);
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    savePlacement();
    // Closes the port directly rather than through stopCapture, so a failing close raises no
    // message box while the window goes away.
    ioHandler->closePort();
    playbackHandler->stop();
    event->accept();
}
