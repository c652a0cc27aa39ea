#include "capturesession.h"

#include "logreplay.h"

#include "dongle/iohandler.h"
#include "dongle/loghandler.h"
#include "network/noderecord.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
void printLine(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}
} // namespace

StdoutRedirect::StdoutRedirect(Target target)
{
    std::fflush(stdout);
    const int to = target == Target::StandardError ? STDERR_FILENO
                                                   : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (to < 0)
        return;
    m_saved = ::dup(STDOUT_FILENO);
    if (m_saved >= 0)
        ::dup2(to, STDOUT_FILENO);
    if (to != STDERR_FILENO)
        ::close(to);
}

StdoutRedirect::~StdoutRedirect()
{
    std::fflush(stdout);
    if (m_saved < 0)
        return;
    ::dup2(m_saved, STDOUT_FILENO);
    ::close(m_saved);
}

CaptureSession::CaptureSession(const QString &port, const QString &logFile, QObject *parent)
    : QObject(parent)
    , m_port(port)
    , m_logFile(logFile)
{
    {
        StdoutRedirect discovery(StdoutRedirect::Target::Nowhere);
        m_ioHandler = new IoHandler(this);
    }
    m_ioHandler->setModel(&m_model);
    connect(&m_model, &NetworkModel::reportApplied, this, &CaptureSession::printReport);
    connect(m_ioHandler, &IoHandler::unknownMessage, this, &CaptureSession::unknownMessage);
    if (!m_logFile.isEmpty()) {
        m_logHandler = new LogHandler;
        m_ioHandler->setLogHandler(m_logHandler);
        // Unattended, the journal is where a full disk is noticed.
        connect(m_logHandler, &LogHandler::writeFailed, this, [this](const QString &reason) {
            std::fprintf(stderr, "kelvaro-cli: cannot write %s: %s; the capture goes on\n",
                         qPrintable(m_logHandler->currentFileName()), qPrintable(reason));
        });
        connect(m_logHandler, &LogHandler::writeResumed, this, [this](qint64 notWritten) {
            std::fprintf(stderr,
                         "kelvaro-cli: %s is written again; %lld packets were not written\n",
                         qPrintable(m_logHandler->currentFileName()), qlonglong(notWritten));
        });
    }
}

CaptureSession::~CaptureSession()
{
    stop();
    delete m_ioHandler;
    delete m_logHandler;
}

void CaptureSession::setBaudRate(int baudRate)
{
    m_ioHandler->setBaudRate(baudRate);
}

void CaptureSession::setRotateDaily(bool daily)
{
    m_rotateDaily = daily;
    if (m_logHandler)
        m_logHandler->setRotateDaily(daily);
}

bool CaptureSession::start(QString &error)
{
    if (m_logHandler) {
        // The log handler keeps quiet about a file it cannot open; the companion must not.
        QFile probe(m_rotateDaily ? LogHandler::dailyFileName(m_logFile, QDate::currentDate())
                                  : m_logFile);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Append)) {
            error = QStringLiteral("cannot write %1").arg(m_logFile);
            return false;
        }
    }
    if (!m_ioHandler->openPort(m_port, m_port)) {
        error = QStringLiteral("cannot open %1").arg(m_port);
        return false;
    }
    m_running = true;
    if (m_logHandler)
        m_logHandler->startLogging(m_logFile);
    return true;
}

void CaptureSession::stop()
{
    if (!m_running)
        return;
    m_running = false;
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

void CaptureSession::printReport(quint16 address)
{
    const NodeRecord *record = m_model.node(address);
    if (!record)
        return;
    printLine(QString::asprintf(
        "report 0x%04X parent=0x%04X depth=%d type=%s temperature=%d voltage=%d",
        unsigned(record->shortAddress), unsigned(record->parentAddress), record->depth,
        nodeTypeName(record->nodeType).constData(), record->temperature, record->voltage));
}

void CaptureSession::unknownMessage()
{
    printLine(QStringLiteral("unknown message"));
}
