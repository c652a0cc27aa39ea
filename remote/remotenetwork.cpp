#include "remotenetwork.h"

#include "protocol/messages.h"

#include <algorithm>
#include <cmath>

namespace {
// The report a site of the first schema did not send, made again from what its state says: the
// readings in the units the dongle sends them and the parent it names. Empty for a node that was
// never heard.
QByteArray reportOf(const SitePayloads::NodeState &state)
{
    if (state.type != QLatin1String("router") && state.type != QLatin1String("source"))
        return QByteArray();
    Protocol::DataIndication report;
    report.shortAddress = state.address;
    report.temperature = state.temperature && *state.temperature >= 0 && *state.temperature < 0xFF
        ? quint8(*state.temperature)
        : Protocol::NoReading;
    report.voltage = state.voltage && *state.voltage >= 0 && *state.voltage < 25.5
        ? quint8(std::lround(*state.voltage * 10))
        : Protocol::NoReading;
    report.parent = state.parent;
    report.hasParent = true;
    return Protocol::dataIndicationPacket(report);
}
} // namespace

namespace {
// The sink's state as a site's info names it; 0 for a name this monitor does not know.
int sinkStateOf(const QString &name)
{
    const std::pair<const char *, SinkState> states[] = {{"not connected", NotConnected},
                                                         {"receiving", Receiving},
                                                         {"idle", Idle},
                                                         {"no response", NoResponse}};
    for (const auto &[text, state] : states) {
        if (name == QLatin1String(text))
            return state;
    }
    return 0;
}
} // namespace

RemoteNetwork::RemoteNetwork(const QString &siteId, QObject *parent)
    : QObject(parent)
    , m_siteId(siteId)
    , m_notes(&m_model)
    , m_history(&m_model)
{
}

RemoteNetwork::~RemoteNetwork() = default;

QString RemoteNetwork::name() const
{
    return m_info && !m_info->site.isEmpty() ? m_info->site : m_siteId;
}

QString RemoteNetwork::linkText() const
{
    QString text = !m_online ? tr("waiting for the site")
        : *m_online          ? tr("online")
                             : tr("offline");
    if (!m_historyNote.isEmpty())
        text += QStringLiteral("; ") + m_historyNote;
    if (m_refused > 0)
        text += QStringLiteral("; ") + tr("%n payload(s) refused", nullptr, int(m_refused));
    return text;
}

void RemoteNetwork::takeStatus(bool online)
{
    if (m_online == online)
        return;
    m_online = online;
    emit linkChanged();
}

void RemoteNetwork::takeInfo(const std::optional<SitePayloads::Info> &info)
{
    if (info && info->profile
        && (!m_model.profile().isSet() || m_model.profile().code != *info->profile))
        m_model.setProfile(quint16(*info->profile));
    // The sink stands as the site says it does; a site that does not say leaves it be.
    if (const int sink = info ? sinkStateOf(info->sink) : 0;
        sink != 0 && sink != m_model.sinkState())
        m_model.setSinkState(sink);
    // Names and pins go by the network the site watches; a site of the first schema says
    // nothing of it, and its notes go by the site.
    const QString identity
        = info && !info->network.isEmpty() ? info->network : QStringLiteral("site:") + m_siteId;
    if (identity != m_notesIdentity) {
        m_notesIdentity = identity;
        m_notes.setNetworkIdentity(identity);
    }
    m_info = info;
    emit linkChanged();
}

void RemoteNetwork::takeNodeStates(QList<SitePayloads::NodeState> states)
{
    // The site's order of entry decides where nodes stand; states of the first schema keep the
    // order they came in.
    std::stable_sort(states.begin(), states.end(),
                     [](const SitePayloads::NodeState &a, const SitePayloads::NodeState &b) {
                         return a.sequence.value_or(0) < b.sequence.value_or(0);
                     });
    // A site of the first schema publishes no info; one of the second that names no profile
    // has not heard its dongle yet, and places nodes as a model without one does, as here.
    if (!m_info && !m_model.profile().isSet())
        guessProfile(states);
    for (const SitePayloads::NodeState &state : std::as_const(states))
        enter(state);
}

void RemoteNetwork::guessProfile(const QList<SitePayloads::NodeState> &states)
{
    // A site that names no profile (the first schema) still tells by its states how it placed
    // nodes: a profile that reports voltages places by address, as the site did; without
    // voltages, the parents the states name are the ones to follow.
    for (const SitePayloads::NodeState &state : states) {
        if (state.type == QLatin1String("router") || state.type == QLatin1String("source")) {
            m_model.setProfile(state.voltage ? 57 : 64);
            return;
        }
    }
}

void RemoteNetwork::enter(const SitePayloads::NodeState &state)
{
    const NodeRecord *record = m_model.node(state.address);
    const QByteArray report = state.report.isEmpty() ? reportOf(state) : state.report;
    // A state comes again for changes that are not reports (lost, a placeholder); a report is
    // entered once, when its time is new.
    const bool newReport = !report.isEmpty()
        && (!record || record->nodeType == Placeholder || record->lastSeen != state.lastReport
            || quint16(record->parentAddress) != state.parent);
    if (newReport)
        record = m_model.applyReport(report, state.lastReport);
    if (!record)
        return;
    if (state.lost && !record->lost)
        m_model.followSilence(state.address, true);
    else if (state.type == QLatin1String("placeholder") && record->nodeType == Router)
        m_model.followSilence(state.address, false);
}

void RemoteNetwork::takeNodeGone(quint16 address)
{
    if (address != 0 && m_model.node(address))
        m_model.removeSubtree(address, NetworkModel::RemovalReason::Swept);
}

void RemoteNetwork::takeRefusal(const QString &reason)
{
    ++m_refused;
    m_lastRefusal = reason;
    emit linkChanged();
}

void RemoteNetwork::takeAlert(const Alert &alert)
{
    emit alertReceived(alert);
}

void RemoteNetwork::setHistoryNote(const QString &note)
{
    if (note == m_historyNote)
        return;
    m_historyNote = note;
    emit linkChanged();
}
