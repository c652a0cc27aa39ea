#include "monitorsession.h"

#include "serial/comport.h"
#include "serial/devicewatcher.h"
#include "store/logimport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {
// A device change starts or stops a capture at most once in this long: one plug-in is told as a
// burst of changes.
constexpr int DeviceHoldOffMs = 2000;
constexpr int TickMs = 1000;
} // namespace

MonitorSession::MonitorSession(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    connect(&m_dispatcher, &PacketDispatcher::pingReceived, this, &MonitorSession::onPing);
    const auto packet = [this] { m_alerts.packetReceived(); };
    connect(&m_dispatcher, &PacketDispatcher::dataReceived, this, packet);
    connect(&m_dispatcher, &PacketDispatcher::pingReceived, this, packet);
    connect(&m_dispatcher, &PacketDispatcher::unknownMessage, this, packet);
    connect(&m_model, &NetworkModel::reportApplied, this,
            [this](quint16, const QDateTime &stamp) { countPacket(stamp); });

    IoHandler &io = m_live.handler();
    connect(&io, &IoHandler::noPingResponse, this, &MonitorSession::onNoPingResponse);
    connect(&io, &IoHandler::lineLost, this, &MonitorSession::onLineLost);

    connect(&m_log, &LogHandler::fileOpened, this, &MonitorSession::logFileOpened);
    connect(&m_log, &LogHandler::writeFailed, this, [this](const QString &reason) {
        m_logFailingSince = wallClockNow(m_wallClock);
        emit logWriteFailed(reason);
        m_alerts.logFailing(reason);
    });
    connect(&m_log, &LogHandler::writeResumed, this, [this](qint64 packetsNotWritten) {
        m_liveHistory.logGap(m_logFailingSince, wallClockNow(m_wallClock), packetsNotWritten);
        emit logWriteResumed(packetsNotWritten);
    });

    connect(&m_liveHistory, &LiveHistory::opened, this, &MonitorSession::storeOpened);
    connect(&m_liveHistory, &LiveHistory::openFailed, this, &MonitorSession::storeOpenFailed);
    connect(&m_liveHistory, &LiveHistory::writeFailed, this, &MonitorSession::storeWriteFailed);
    connect(&m_liveHistory, &LiveHistory::writeResumed, this, &MonitorSession::storeWriteResumed);

    PlaybackHandler &playback = m_playback.handler();
    connect(&playback, &PlaybackHandler::playbackStopped, this, &MonitorSession::playbackEnded);
    connect(&playback, &PlaybackHandler::pausedChanged, this,
            &MonitorSession::playbackPausedChanged);
    connect(&playback, &PlaybackHandler::spanChanged, this, &MonitorSession::playbackSpanChanged);
    connect(&playback, &PlaybackHandler::positionChanged, this,
            &MonitorSession::playbackPositionChanged);
    LogIndexBuilder &index = m_playback.indexBuilder();
    connect(&index, &LogIndexBuilder::progressed, this, &MonitorSession::indexProgressed);
    connect(&index, &LogIndexBuilder::finished, this, &MonitorSession::indexFinished);

    m_ticks.setInterval(TickMs);
    connect(&m_ticks, &QTimer::timeout, this, &MonitorSession::tick);
    m_ticks.start();

    if (m_options.followPorts) {
        auto *watcher = new DeviceWatcher(this);
        watcher->watchPaths(ComPort::extraPorts());
    }
    setCaptureSettings(m_settings);
}

// The members end in reverse order: the playback first, then the port, whose last packets are
// still handled and logged, then the log, whose end writes the stop line.
MonitorSession::~MonitorSession() = default;

// Settings ------------------------------------------------------------------------------------

void MonitorSession::setCaptureSettings(const CaptureSettings &settings)
{
    m_settings = settings;
    m_model.setKeepSilentNodes(settings.keepSilentNodes);
    m_alerts.setRemovalInterval(settings.nodeTimeoutMs());
    applyRotation();
}

void MonitorSession::setRotationOverride(std::optional<bool> daily)
{
    m_rotationOverride = daily;
    applyRotation();
}

void MonitorSession::applyRotation()
{
    m_log.setRotateDaily(m_rotationOverride.value_or(m_settings.rotateDaily));
}

void MonitorSession::setAlertSettings(const AlertSettings &settings)
{
    m_alerts.setSettings(settings);
}

void MonitorSession::setClocks(ModelClock *clock, const WallClock &wallClock, double timeScale)
{
    m_model.setClock(clock);
    m_dispatcher.setWallClock(wallClock);
    m_log.setClock(wallClock);
    m_liveHistory.setWallClock(wallClock);
    m_wallClock = wallClock;
    m_log.setMonotonicClock(clock);
    m_ticks.setInterval(std::max(1, int(TickMs / timeScale)));
}

void MonitorSession::setWarningPresenter(IoHandler::WarningPresenter presenter)
{
    m_live.handler().setWarningPresenter(std::move(presenter));
}

// State ---------------------------------------------------------------------------------------

void MonitorSession::enter(State state)
{
    m_state = state;
    followStateWithAlerts();
    // A capture or playback the user started replaces the one the dongle's loss ended.
    if (m_state != State::Stopped)
        m_live.forgetLost();
    emit stateChanged(m_state);
    // Nothing is read from the dongle while stopped; what went before says why (no response).
    if (m_state == State::Stopped)
        setConnection(Connection::Unknown);
}

void MonitorSession::followStateWithAlerts()
{
    const bool replaying = m_state == State::Playback;
    // What the log's end left silent is told as the log's, before the playback is over.
    if (m_alerts.isReplaying() && !replaying)
        m_alerts.tick();
    m_alerts.setReplaying(replaying);
    if ((m_state == State::Online) != m_alerts.isCapturing())
        m_alerts.setCapturing(m_state == State::Online);
}

void MonitorSession::setConnection(Connection connection)
{
    m_connection = connection;
    emit connectionChanged(connection);
}

void MonitorSession::countPacket(const QDateTime &time)
{
    ++m_packetCount;
    if (m_state == State::Online)
        ++m_livePackets;
    emit packetCounted(m_packetCount, time);
}

QString MonitorSession::networkIdentity() const
{
    return m_live.capturedPort().isEmpty() ? QString() : m_live.networkIdentity();
}

void MonitorSession::tick()
{
    // Only a running capture sweeps: a stopped graph is being studied, and a played one ages on
    // its log's time.
    if (isSweeping())
        m_model.sweepOnce(m_settings.nodeTimeoutMs());
    if (m_log.isLogging())
        m_log.checkClocks();
    // A stopped graph is being studied: its nodes age, but nothing is happening to them.
    if (m_state == State::Online || m_state == State::Playback)
        m_alerts.tick();
}

// Ports ---------------------------------------------------------------------------------------

bool MonitorSession::refreshPorts()
{
    const bool listed = m_live.refresh(DongleMemory::knownDongle());
    if (!listed || !m_live.portsAvailable()) {
        m_model.setSinkState(NotConnected);
        setConnection(Connection::Disconnected);
    }
    emit portsChanged(m_live.entries(), m_live.chosenEntry());
    if (!listed)
        emit portsRefreshFailed();
    return listed;
}

void MonitorSession::listPortsAtStart(bool startAutomatically)
{
    if (m_live.portsListed())
        return;
    m_live.listOnce();
    emit portsChanged(m_live.entries(), m_live.chosenEntry());
    // Only the dongle is captured unasked: a port given on the command line or a USB serial
    // device, never a PC's built-in UART (most PCs list a ttyS0 ahead of the dongle).
    if (m_state == State::NotStarted && startAutomatically)
        this->startAutomatically(false);
}

void MonitorSession::choosePort(const QString &entry)
{
    m_live.chooseEntry(entry);
}

void MonitorSession::startAutomatically(bool devChangeEvent)
{
    const AutomaticChoice choice = m_live.automaticChoice(DongleMemory::knownDongle());
    QString port = choice.port;
    if (port.isEmpty() && !choice.candidates.isEmpty())
        port = askWhichDongle(choice.candidates);
    if (!port.isEmpty() && m_live.choosePort(port)) {
        emit portsChanged(m_live.entries(), m_live.chosenEntry());
        // A failure is told by openFailed().
        static_cast<void>(openCapture(devChangeEvent));
    }
}

QString MonitorSession::askWhichDongle(const QStringList &candidates)
{
    // Asked once for one set of devices: every further device change would ask again.
    if (candidates == m_declinedCandidates || !m_chooseDongle)
        return QString();
    const QString entry = m_chooseDongle(m_live.entriesOf(candidates));
    if (entry.isEmpty()) {
        m_declinedCandidates = candidates;
        return QString();
    }
    m_declinedCandidates.clear();
    return portNameFromEntry(entry);
}

// Capture -------------------------------------------------------------------------------------

PortOpenResult MonitorSession::startCapture()
{
    return openCapture(false);
}

PortOpenResult MonitorSession::openCapture(bool devChangeEvent)
{
    m_packetCount = 0;
    m_dispatcher.setLogHandler(m_logEnabled ? &m_log : nullptr);
    const QString portName = m_live.chosenPortName();
    int baudRate = m_options.baudRate > 0 ? m_options.baudRate : m_settings.baudRate;
    if (baudRate <= 0 && m_options.rememberDongle)
        baudRate = DongleMemory::baudRateOf(m_live.identityOf(portName));
    const PortOpenResult opened = m_live.open(baudRate);
    if (!opened) {
        emit openFailed(portName, opened);
        if (m_options.followPorts)
            refreshPorts();
        return opened;
    }
    // Pins and names belong to the dongle's network, and the log names it; a device without an
    // identity is known by its port.
    m_notes.setNetworkIdentity(m_live.networkIdentity());
    m_log.setNetworkIdentity(m_live.networkIdentity());
    if (devChangeEvent)
        m_devChangeBusy = true;
    enter(State::Online);
    // The capture goes on unlogged; the user is told, as the data is not being kept.
    if (m_logEnabled) {
        const LogOpenResult logging = m_log.startLogging(QString());
        if (!logging)
            emit logOpenFailed(m_log.fileName(), logging);
    }
    return opened;
}

void MonitorSession::pause()
{
    if (m_state == State::Playback) {
        togglePlaybackPause();
        return;
    }
    endCapture(false);
    m_clearOnPlayback = false;
}

void MonitorSession::stop()
{
    endCapture(false);
    m_playback.stop();
    m_clearOnPlayback = true;
}

void MonitorSession::close()
{
    m_live.close();
    m_playback.stop();
}

void MonitorSession::endCapture(bool devChangeEvent)
{
    if (m_live.isOpen() && !m_live.close())
        emit closeFailed();
    m_model.setSinkState(m_live.portsAvailable() ? Idle : NotConnected);
    if (devChangeEvent)
        m_devChangeBusy = true;
    m_playback.stop();
    m_log.stopLogging();
    m_liveHistory.stop();
    enter(State::Stopped);
}

void MonitorSession::onNoPingResponse()
{
    endCapture(false);
    emit noPingResponse();
    if (m_live.portsAvailable()) {
        setConnection(Connection::NoResponse);
        m_model.setSinkState(NoResponse);
    } else {
        m_model.setSinkState(NotConnected);
        setConnection(Connection::Disconnected);
    }
}

void MonitorSession::onPing(const QDateTime &time)
{
    // A played response counts at its logged time, as played reports do.
    m_lastPacketTime = time;
    setConnection(Connection::CollectingData);
    m_model.setSinkState(Receiving);
    // A played response says nothing of the dongle plugged in now.
    if (m_state == State::Online && m_options.rememberDongle)
        DongleMemory::remember(m_live.capturedIdentity(), m_live.handler().openedBaudRate());
    // The answer settles the profile the reports are read under: the network's store is known.
    if (m_state == State::Online)
        m_liveHistory.start(identityWithProfile(m_live.networkIdentity(), m_model.profile().code),
                            m_model.profile().code, m_live.capturedPort());
    countPacket(m_lastPacketTime);
    emit pingReceived(time);
    enter(m_state);
}

void MonitorSession::onLineLost()
{
    if (m_state == State::Online) {
        if (m_options.followPorts)
            refreshPorts();
        stopForLostPort(false);
        emit lineLost();
        if (m_options.followPorts)
            resumeLostPort();
    }
    m_alerts.dongleLost(QCoreApplication::translate("Alerts", "the line to the dongle was lost"));
}

void MonitorSession::stopForLostPort(bool devChangeEvent)
{
    endCapture(devChangeEvent);
    // The dongle is gone whatever else is listed (a PC's own ttyS0).
    m_model.setSinkState(NotConnected);
    m_live.markLost();
}

void MonitorSession::resumeLostPort()
{
    const QString port = m_live.returnedPort();
    if (port.isEmpty())
        return;
    emit portsChanged(m_live.entries(), m_live.chosenEntry());
    static_cast<void>(openCapture(true));
    m_live.forgetLost();
}

bool MonitorSession::event(QEvent *event)
{
    if (event->type() != DeviceChangeEvent::EventType)
        return QObject::event(event);
    if (m_devChangeBusy) {
        m_devChangeMissed = true;
    } else {
        QTimer::singleShot(DeviceHoldOffMs, this, &MonitorSession::endDeviceHoldOff);
        handleDeviceChange();
    }
    return true;
}

void MonitorSession::handleDeviceChange()
{
    refreshPorts();
    if (m_state == State::NotStarted)
        startAutomatically(true);
    else if (m_state == State::Stopped && m_live.isWaitingForLost())
        resumeLostPort();
    if (m_state == State::Online
        && (!m_live.portsAvailable() || !m_live.isListed(m_live.capturedPort()))) {
        stopForLostPort(true);
        // Gone and back under a new name within one look.
        resumeLostPort();
    }
}

void MonitorSession::endDeviceHoldOff()
{
    m_devChangeBusy = false;
    // A dongle plugged back within the hold-off after it was pulled must not go unnoticed.
    if (m_devChangeMissed) {
        m_devChangeMissed = false;
        QCoreApplication::postEvent(this, new DeviceChangeEvent);
    }
}

// Packet log ----------------------------------------------------------------------------------

void MonitorSession::startLogging(const QString &fileName)
{
    const LogOpenResult opened = m_log.startLogging(fileName);
    m_logEnabled = true;
    if (m_options.rememberLog)
        RememberedLog::set(QFileInfo(fileName).absoluteFilePath());
    enter(m_state);
    if (!opened)
        emit logOpenFailed(m_log.fileName(), opened);
}

void MonitorSession::takeUpLog(const QString &fileName, bool forget)
{
    if (forget && m_options.rememberLog)
        RememberedLog::forget();
    QString name = fileName;
    if (name.isEmpty() && !forget && m_options.rememberLog)
        name = RememberedLog::file();
    if (name.isEmpty())
        return;
    // Appended to, never emptied: a monitor restarted after weeks keeps what it logged.
    name = QFileInfo(name).absoluteFilePath();
    if (m_options.rememberLog)
        RememberedLog::set(name);
    logTo(name);
    const LogOpenResult opened = m_log.startLogging(QString());
    if (!opened)
        emit logOpenFailed(m_log.fileName(), opened);
}

void MonitorSession::logTo(const QString &fileName)
{
    m_log.setFileName(fileName);
    m_logEnabled = true;
}

// Playback ------------------------------------------------------------------------------------

MonitorSession::OpenLogResult MonitorSession::openLog(const QString &fileName, bool play,
                                                      LogFileCheck *check)
{
    if (m_state == State::Online)
        return OpenLogResult::CaptureRunning;
    const LogFileCheck checked = checkLogFile(fileName);
    if (check)
        *check = checked;
    if (!checked.isLog())
        return OpenLogResult::NotALog;
    return playLogs(LogSet(fileName), play);
}

MonitorSession::OpenLogResult MonitorSession::openLogs(const QStringList &paths, bool play,
                                                       LogSet *found)
{
    if (m_state == State::Online)
        return OpenLogResult::CaptureRunning;
    const LogSet logs = LogSet::collect(paths);
    if (found)
        *found = logs;
    if (logs.isEmpty())
        return OpenLogResult::NotALog;
    return playLogs(logs, play);
}

MonitorSession::OpenLogResult MonitorSession::playLogs(const LogSet &logs, bool play)
{
    if (m_state == State::Playback) {
        // The end of this run arrives after the next has begun, and is not told.
        m_playback.stop();
        m_state = State::Stopped;
    }
    // Before the handler reads the log's span, so that what shows it is there to hear it.
    emit playbackFileChanged(logs);
    m_playback.setLogs(logs, quint16(m_model.profile().code));
    enter(m_state);
    if (play) {
        // Another log's network is no part of this one.
        m_model.clear();
        this->play();
    }
    return OpenLogResult::Opened;
}

void MonitorSession::play()
{
    // Play begins at the log's start and at its recorded pace, whatever was chosen before.
    m_playback.setSpeed(1);
    emit playbackSpeedChanged(1);
    playFromStart(false);
}

void MonitorSession::playFromStart(bool paused)
{
    if (m_clearOnPlayback)
        m_model.clear();
    m_playback.start(paused);
    enterPlayback();
}

void MonitorSession::enterPlayback()
{
    // A log names the network it was captured from; an older one goes by the file's name.
    QString identity;
    QFile log(m_playback.logs().firstFile());
    if (log.open(QIODevice::ReadOnly))
        identity = logNetworkIdentity(&log);
    if (identity.isEmpty())
        identity = QStringLiteral("log:") + QFileInfo(log.fileName()).fileName();
    m_notes.setNetworkIdentity(identity);
    m_packetCount = 0;
    enter(State::Playback);
}

void MonitorSession::togglePlaybackPause()
{
    if (m_state == State::Playback) {
        m_playback.setPaused(!m_playback.isPaused());
        return;
    }
    if (!m_playback.hasFile() || m_state == State::Online)
        return;
    // A log played to its end or stopped plays again from its start, at the speed chosen.
    playFromStart(false);
}

void MonitorSession::stepPlayback()
{
    if (m_state != State::Playback) {
        if (!m_playback.hasFile() || m_state == State::Online)
            return;
        playFromStart(true);
    }
    m_playback.step();
}

void MonitorSession::seekPlayback(qint64 timelinePosition)
{
    if (!m_playback.hasFile() || m_state == State::Online)
        return;
    // A stopped log being scrubbed stays where it is put. The state changes first: what the
    // seek replays raises only replayed alerts.
    if (m_state != State::Playback) {
        m_playback.setPaused(true);
        enterPlayback();
    }
    m_playback.seek(timelinePosition);
}

void MonitorSession::playbackEnded()
{
    // Whatever runs next, the log's times no longer age the nodes.
    m_model.useCaptureClock();
    // The end of a playback that was stopped already must not stop what runs now (a capture
    // started right after Stop).
    if (m_state != State::Playback)
        return;
    m_playback.stop();
    // The played ping response set the sink receiving; no dongle is read once the log ends.
    m_model.setSinkState(m_live.portsAvailable() ? Idle : NotConnected);
    enter(State::Stopped);
}
