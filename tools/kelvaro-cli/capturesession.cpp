#include "capturesession.h"

#include "compressedtime.h"
#include "nodecsv.h"

#include "dongle/iohandler.h"
#include "dongle/loghandler.h"
#include "network/noderecord.h"
#include "protocol/address.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {
void printLine(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}
} // namespace

CaptureSession::CaptureSession(const QString &port, const QString &logFile, QObject *parent)
    : QObject(parent)
    , m_port(port)
    , m_logFile(logFile)
{
    m_ioHandler = new IoHandler(&m_dispatcher);
    connect(&m_model, &NetworkModel::reportApplied, this, &CaptureSession::printReport);
    connect(&m_dispatcher, &PacketDispatcher::pingReceived, this, &CaptureSession::pingReceived);
    connect(&m_dispatcher, &PacketDispatcher::unknownMessage, this,
            &CaptureSession::unknownMessage);
    connect(m_ioHandler, &IoHandler::noPingResponse, this, &CaptureSession::noPingResponse);
    connect(m_ioHandler, &IoHandler::lineLost, this, &CaptureSession::lineLost);
    if (!m_logFile.isEmpty()) {
        m_logHandler = new LogHandler;
        m_dispatcher.setLogHandler(m_logHandler);
        // Unattended, the journal is where a full disk is noticed.
        connect(m_logHandler, &LogHandler::writeFailed, this, [this](const QString &reason) {
            std::fprintf(stderr, "kelvaro-cli: cannot write %s: %s; the capture goes on\n",
                         qPrintable(m_logHandler->fileName()), qPrintable(reason));
        });
        connect(m_logHandler, &LogHandler::writeResumed, this, [this](qint64 notWritten) {
            std::fprintf(stderr,
                         "kelvaro-cli: %s is written again; %lld packets were not written\n",
                         qPrintable(m_logHandler->fileName()), qlonglong(notWritten));
        });
    }
}

CaptureSession::~CaptureSession()
{
    stop();
    delete m_ioHandler;
    delete m_logHandler;
}

void CaptureSession::setTime(CompressedTime *time)
{
    m_time = time;
    m_model.setClock(time);
    const WallClock wall = [time] { return time->wallNow(); };
    m_dispatcher.setWallClock(wall);
    if (m_logHandler) {
        m_logHandler->setClock(wall);
        m_logHandler->setMonotonicClock(time);
    }
}

void CaptureSession::setNodeTimeout(int seconds)
{
    m_nodeTimeoutMs = qint64(seconds) * 1000;
    // One tick a second of the capture's own time, as the window's sweep ticks.
    const double scale = m_time ? m_time->scale() : 1.0;
    m_sweepTimer.setInterval(std::max(1, int(1000 / scale)));
    connect(&m_sweepTimer, &QTimer::timeout, this, &CaptureSession::sweep);
    connect(&m_model, &NetworkModel::nodeRemoved, this,
            [](quint16 address, NetworkModel::RemovalReason reason) {
                if (reason == NetworkModel::RemovalReason::Swept)
                    printLine(QStringLiteral("removed ") + Protocol::addressText(address));
            });
    connect(&m_model, &NetworkModel::nodeLost, this, [](quint16 address) {
        printLine(QStringLiteral("lost ") + Protocol::addressText(address));
    });
    m_sweepTimer.start();
}

void CaptureSession::sweep()
{
    if (m_running && m_nodeTimeoutMs > 0)
        m_model.sweepOnce(m_nodeTimeoutMs);
}

void CaptureSession::setBaudRate(int baudRate)
{
    m_ioHandler->setBaudRate(baudRate);
}

void CaptureSession::setRotateDaily(bool daily)
{
    if (m_logHandler)
        m_logHandler->setRotateDaily(daily);
}

bool CaptureSession::start(QString &error)
{
    const PortOpenResult opened = m_ioHandler->openPort(m_port, m_port);
    if (!opened) {
        error = QStringLiteral("cannot open %1: %2").arg(m_port, opened.message);
        return false;
    }
    // The port first, so that a port that cannot be opened leaves an existing log untouched.
    // Packets queued meanwhile wait for the event loop, which runs only once logging has begun.
    if (m_logHandler) {
        // Appended to, never emptied: a capture started again by its service after the dongle
        // went away keeps what the last one logged.
        m_logHandler->setFileName(m_logFile);
        const LogOpenResult logging = m_logHandler->startLogging(QString());
        if (!logging) {
            m_ioHandler->closePort();
            error = QStringLiteral("cannot write %1: %2").arg(m_logFile, logging.reason);
            return false;
        }
    }
    m_running = true;
    return true;
}

void CaptureSession::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_sweepTimer.stop();
    m_ioHandler->closePort();
    // The reader has ended; the packets it queued before that are still owed a handling and a
    // log line.
    QCoreApplication::sendPostedEvents(m_ioHandler);
    if (m_logHandler)
        m_logHandler->stopLogging();
    emit stopped();
}

void CaptureSession::pingReceived()
{
    const StackProfile &profile = m_model.profile();
    printLine(QStringLiteral("ping %1 %2").arg(profile.code).arg(profile.shortName));
}

void CaptureSession::noPingResponse()
{
    // As the window does: no answer within the ping check's second ends the capture.
    if (!m_running)
        return;
    std::fprintf(stderr, "kelvaro-cli: no ping response from %s\n", qPrintable(m_port));
    m_exitCode = 1;
    stop();
}

void CaptureSession::lineLost()
{
    // As the window does: a dongle that goes away ends the capture.
    if (!m_running)
        return;
    std::fprintf(stderr, "kelvaro-cli: lost the line to %s\n", qPrintable(m_port));
    m_exitCode = 1;
    stop();
}

void CaptureSession::printReport(quint16 address)
{
    const NodeRecord *record = m_model.node(address);
    if (!record)
        return;
    printLine(QString::asprintf("report %s parent=%s depth=%d type=%s temperature=%d voltage=%d",
                                qPrintable(Protocol::addressText(quint16(record->shortAddress))),
                                qPrintable(Protocol::addressText(quint16(record->parentAddress))),
                                record->depth, nodeTypeName(record->nodeType).constData(),
                                record->temperature, record->voltage));
}

void CaptureSession::unknownMessage()
{
    printLine(QStringLiteral("unknown message"));
}
