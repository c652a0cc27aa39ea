#include "simnetwork.h"

#include "network/stackprofile.h"
#include "protocol/messages.h"
#include "protocol/treeaddress.h"

#include <QSet>

#include <algorithm>

namespace {
// Free addresses too keep the tree-addressing shape of a parent's children.
constexpr int MaxRouters = Protocol::TreeRouters;
constexpr int MaxEndDevices = Protocol::TreeEndDevices;
constexpr int DeepestParent = 2;
} // namespace

SimNetwork::SimNetwork(int profileCode, int nodeCount, quint32 seed, bool churn)
    : m_treeAddressing(StackProfile::usesTreeAddressing(profileCode))
    , m_churn(churn)
    , m_random(seed)
{
    m_parents.append(Parent {});
    if (m_treeAddressing)
        buildTree(nodeCount);
    else
        buildFree(nodeCount);
    // Parents report before their children in every round, as a network that has just formed.
    std::stable_sort(m_nodes.begin(), m_nodes.end(),
                     [](const Node &a, const Node &b) { return a.depth < b.depth; });
}

quint32 SimNetwork::below(quint32 bound)
{
    // Plain modulo: the same seed gives the same network with every standard library.
    return bound ? quint32(m_random() % bound) : 0;
}

SimNetwork::Node SimNetwork::newNode(quint16 address, const Parent &parent, bool router)
{
    Node node;
    node.address = address;
    node.parent = parent.address;
    node.depth = parent.depth + 1;
    node.router = router;
    node.temperature = 17 + int(below(10));
    node.voltage = 29 + int(below(5));
    return node;
}

void SimNetwork::buildTree(int count)
{
    for (int i = 0; i < count; ++i) {
        QList<int> open;
        for (int p = 0; p < m_parents.size(); ++p) {
            const Parent &parent = m_parents[p];
            if (parent.depth <= DeepestParent
                && (parent.routers < MaxRouters || parent.endDevices < MaxEndDevices))
                open.append(p);
        }
        if (open.isEmpty())
            return; // every slot down to depth 3 is taken
        const int p = open[int(below(quint32(open.size())))];
        const bool wantRouter = oneIn(3);
        Parent parent = m_parents[p];
        bool router
            = (wantRouter && parent.routers < MaxRouters) || parent.endDevices >= MaxEndDevices;
        quint16 address = 0;
        if (router) {
            address
                = Protocol::routerChildAddress(parent.address, parent.depth, parent.routers + 1);
            ++m_parents[p].routers;
        } else {
            address = Protocol::endDeviceChildAddress(parent.address, parent.depth,
                                                      parent.endDevices + 1);
            ++m_parents[p].endDevices;
        }
        m_nodes.append(newNode(address, parent, router));
        if (router)
            m_parents.append(Parent {address, parent.depth + 1, 0, 0});
    }
}

void SimNetwork::buildFree(int count)
{
    QSet<quint16> used {0};
    for (int i = 0; i < count; ++i) {
        QList<int> open;
        for (int p = 0; p < m_parents.size(); ++p) {
            if (m_parents[p].depth <= DeepestParent
                && m_parents[p].routers + m_parents[p].endDevices < MaxRouters + MaxEndDevices)
                open.append(p);
        }
        if (open.isEmpty())
            return;
        const int p = open[int(below(quint32(open.size())))];
        quint16 address = 0;
        // 0xFFF8 and up are broadcast addresses.
        while (used.contains(address))
            address = quint16(1 + below(0xFFF7));
        used.insert(address);
        const bool router = m_parents[p].routers < MaxRouters && oneIn(3);
        ++(router ? m_parents[p].routers : m_parents[p].endDevices);
        m_nodes.append(newNode(address, m_parents[p], router));
        if (router)
            m_parents.append(Parent {address, m_parents[p].depth + 1, 0, 0});
    }
}

void SimNetwork::churn(Node &node)
{
    if (oneIn(40)) {
        node.silentRounds = 1 + int(below(4));
        return;
    }
    // A parent change under tree addressing would be a new address, so only reported parents
    // move; routers stay put so that no subtree changes depth.
    if (m_treeAddressing || node.router || !oneIn(25))
        return;
    const Parent &parent = m_parents[int(below(quint32(m_parents.size())))];
    if (parent.depth > DeepestParent || parent.address == node.parent)
        return;
    node.parent = parent.address;
    node.depth = parent.depth + 1;
}

QByteArray SimNetwork::nextReport()
{
    for (int tries = 0; tries < m_nodes.size(); ++tries) {
        Node &node = m_nodes[m_next];
        m_next = (m_next + 1) % int(m_nodes.size());
        if (node.silentRounds > 0) {
            --node.silentRounds;
            continue;
        }
        if (m_churn) {
            churn(node);
            if (node.silentRounds > 0)
                continue;
        }
        return reportOf(node);
    }
    return QByteArray();
}

QByteArray SimNetwork::reportOf(Node &node)
{
    // A slow random walk: rooms warm and cool by a degree now and then, batteries run down.
    if (oneIn(4))
        node.temperature = std::clamp(node.temperature + int(below(3)) - 1, 10, 35);
    if (oneIn(60))
        node.voltage = node.voltage > 24 ? node.voltage - 1 : 33;

    Protocol::DataIndication report;
    report.shortAddress = node.address;
    // The four bytes the monitor never reads carry a running report number, so that no two
    // reports on the line are alike.
    report.unread = ++m_reportNumber;
    report.hasParent = !m_treeAddressing;
    report.parent = node.parent;
    const bool withoutSensors = node.router && report.hasParent;
    report.temperature = withoutSensors ? Protocol::NoReading : quint8(node.temperature);
    report.voltage = withoutSensors ? Protocol::NoReading : quint8(node.voltage);
    return Protocol::dataIndicationPacket(report);
}
