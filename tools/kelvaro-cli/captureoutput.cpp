/*
 * Turns the signals of a monitoring session into text for a terminal or a service's journal. The
 * constructor connects to the session, its model and its dispatcher; what the capture hears goes
 * to standard output, and trouble goes to standard error. The two failures that finish a capture
 * meet in endWith(), which sets the exit status and tells the owner through ended().
 */
#include "captureoutput.h"

#include "nodecsv.h"

#include "network/noderecord.h"
#include "protocol/address.h"
#include "session/monitorsession.h"

#include <cstdio>

namespace {
void printLine(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    // Standard output is usually block-buffered when it goes to a pipe or a file; the flush lets a
    // reader there see each line as it happens.
    std::fflush(stdout);
}
} // namespace

CaptureOutput::CaptureOutput(MonitorSession *session, const QString &port, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_port(port)
{
    connect(&session->model(), &NetworkModel::reportApplied, this, &CaptureOutput::printReport);
    connect(session, &MonitorSession::pingReceived, this, [this] {
        // Looked up at each ping rather than kept, so the line shows the profile the model has at
        // that moment.
        const StackProfile &profile = m_session->model().profile();
        printLine(QStringLiteral("ping %1 %2").arg(profile.code).arg(profile.shortName));
    });
    connect(&session->dispatcher(), &PacketDispatcher::unknownMessage, this,
            [] { printLine(QStringLiteral("unknown message")); });
    connect(session, &MonitorSession::noPingResponse, this,
            [this] { endWith(QStringLiteral("no ping response from %1").arg(m_port)); });
    connect(session, &MonitorSession::lineLost, this,
            [this] { endWith(QStringLiteral("lost the line to %1").arg(m_port)); });
    // Unattended, the journal is where a full disk is noticed.
    connect(session, &MonitorSession::logWriteFailed, this, [this](const QString &reason) {
        std::fprintf(stderr, "kelvaro-cli: cannot write %s: %s; the capture goes on\n",
                     qPrintable(m_session->logFileName()), qPrintable(reason));
    });
    connect(session, &MonitorSession::logWriteResumed, this, [this](qint64 notWritten) {
        std::fprintf(stderr, "kelvaro-cli: %s is written again; %lld packets were not written\n",
                     qPrintable(m_session->logFileName()), qlonglong(notWritten));
    });
}

// Call it once: each call adds new connections, and a second would print every line twice.
void CaptureOutput::printSweep()
{
    const NetworkModel *model = &m_session->model();
    connect(model, &NetworkModel::nodeRemoved, this,
            [](quint16 address, NetworkModel::RemovalReason reason) {
                // Nodes also leave the model for other reasons; those removals print nothing.
                if (reason == NetworkModel::RemovalReason::Swept)
                    printLine(QStringLiteral("removed ") + Protocol::addressText(address));
            });
    connect(model, &NetworkModel::nodeLost, this, [](quint16 address) {
        printLine(QStringLiteral("lost ") + Protocol::addressText(address));
    });
}

void CaptureOutput::printReport(quint16 address)
{
    // The signal carries only the address, so the values come from the model's record; without
    // one, nothing is printed.
    const NodeRecord *record = m_session->model().node(address);
    if (!record)
        return;
    printLine(QString::asprintf("report %s parent=%s depth=%d type=%s temperature=%d voltage=%d",
                                qPrintable(Protocol::addressText(quint16(record->shortAddress))),
                                qPrintable(Protocol::addressText(quint16(record->parentAddress))),
                                record->depth, nodeTypeName(record->nodeType).constData(),
                                record->temperature, record->voltage));
}

void CaptureOutput::endWith(const QString &reason)
{
    std::fprintf(stderr, "kelvaro-cli: %s\n", qPrintable(reason));
    // Set before the signal, so that a slot called directly by ended() already reads status 1 from
    // exitCode().
    m_exitCode = 1;
    emit ended();
}
