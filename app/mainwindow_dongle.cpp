#include "mainwindow.h"

#include "alerts/alertmonitor.h"
#include "dongle/iohandler.h"
#include "dongle/loghandler.h"
#include "serial/portdiscovery.h"

#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QSettings>
#include <QTimer>

namespace {
const QString DongleKey = QStringLiteral("Dongle");
const QString LogFileKey = QStringLiteral("LogFile");

// The speed at which a dongle last answered, under its identity (a group separator in a serial
// number would split the key).
QString baudRateKey(QString identity)
{
    identity.replace(QLatin1Char('/'), QLatin1Char('_'))
        .replace(QLatin1Char('\\'), QLatin1Char('_'));
    return QStringLiteral("DongleBaudRates/") + identity;
}
} // namespace

QString MainWindow::knownDongle()
{
    return QSettings().value(DongleKey).toString();
}

QString MainWindow::identityOfListedPort(const QString &portName) const
{
    const QList<SystemPort> ports = ioHandler->listedSystemPorts();
    const SystemPort *port = systemPortNamed(ports, portName);
    return port ? dongleIdentity(*port) : QString();
}

void MainWindow::rememberDongle()
{
    if (m_capturedIdentity.isEmpty())
        return;
    QSettings settings;
    settings.setValue(DongleKey, m_capturedIdentity);
    settings.setValue(baudRateKey(m_capturedIdentity), ioHandler->openedBaudRate());
}

int MainWindow::chosenBaudRate(const QString &portName) const
{
    if (m_options.baudRate > 0)
        return m_options.baudRate;
    QSettings settings;
    const int set = settings.value(QStringLiteral("BaudRate"), 0).toInt();
    if (set > 0)
        return set;
    const QString identity = identityOfListedPort(portName);
    if (identity.isEmpty())
        return 0;
    return settings.value(baudRateKey(identity), 0).toInt();
}

void MainWindow::startAutomatically(bool devChangeEvent)
{
    const AutomaticChoice choice = ioHandler->automaticChoice(knownDongle());
    QString port = choice.port;
    if (port.isEmpty() && !choice.candidates.isEmpty())
        port = askWhichDongle(choice.candidates);
    if (!port.isEmpty() && comPortCombo.selectPort(port))
        startCapture(devChangeEvent);
}

void MainWindow::listPortsAtStart()
{
    if (m_portsListed)
        return;
    m_portsListed = true;
    ioHandler->refreshPortList();
    comPortCombo.clear();
    portsAvailable = comPortCombo.addPorts(ioHandler->portList());
    // Only the dongle is captured unasked: a port given on the command line or a USB serial
    // device, never a PC's built-in UART (most PCs list a ttyS0 ahead of the dongle).
    // A log named on the command line plays instead.
    if (captureState == NotStarted && m_options.playLog.isEmpty())
        startAutomatically(false);
}

QString MainWindow::askWhichDongle(const QStringList &candidates)
{
    // Asked once for one set of devices: every further device change would ask again.
    if (candidates == m_declinedCandidates)
        return QString();
    QStringList entries;
    const QStringList listed = ioHandler->portList();
    for (const QString &candidate : candidates) {
        for (const QString &entry : listed) {
            if (portPath(portNameFromEntry(entry)) == portPath(candidate)) {
                entries.append(entry);
                break;
            }
        }
    }
    bool chosen = false;
    const QString entry = QInputDialog::getItem(
        this, tr("Choose the dongle"),
        tr("Several USB serial devices are plugged in.\nWhich one is the network's dongle?"),
        entries, 0, false, &chosen);
    if (!chosen || entry.isEmpty()) {
        m_declinedCandidates = candidates;
        return QString();
    }
    m_declinedCandidates.clear();
    return portNameFromEntry(entry);
}

void MainWindow::startRememberedLog()
{
    connect(logHandler, &LogHandler::writeFailed, this, &MainWindow::logWriteFailed);
    connect(logHandler, &LogHandler::writeResumed, this,
            [this] { logAlert->parentWidget()->hide(); });
    applyLogRotation();
    QSettings settings;
    if (m_options.forgetLog)
        settings.remove(LogFileKey);
    QString fileName = m_options.logFile;
    if (fileName.isEmpty() && !m_options.forgetLog)
        fileName = settings.value(LogFileKey).toString();
    if (fileName.isEmpty())
        return;
    // Appended to, never emptied: a monitor restarted after weeks keeps what it logged.
    fileName = QFileInfo(fileName).absoluteFilePath();
    settings.setValue(LogFileKey, fileName);
    logHandler->setFileName(fileName);
    showLogFailure(logHandler->startLogging(QString()));
    logEnabled = true;
}

void MainWindow::applyLogRotation()
{
    const bool daily = m_options.rotateDaily.value_or(
        QSettings().value(QStringLiteral("LogRotation")).toString() == QLatin1String("daily"));
    logHandler->setRotateDaily(daily);
}

void MainWindow::logWriteFailed(const QString &reason)
{
    // Styled when first shown: the status bar measures its hidden boxes too, and a bold font
    // set from the start would be set up for the first frame, which shows no alert.
    if (logAlert->styleSheet().isEmpty())
        logAlert->setStyleSheet(QStringLiteral("color: darkred; font-weight: bold"));
    logAlert->setText(tr("Log not written: %1").arg(reason));
    logAlert->setToolTip(tr("The capture goes on. Once the log can be written again, a comment "
                            "line in it marks the gap and counts the packets not written."));
    logAlert->parentWidget()->show();
    alertMonitor->logFailing(reason);
}
