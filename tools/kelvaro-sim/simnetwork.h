#pragma once

#include <QByteArray>
#include <QList>

#include <random>

// A made-up sensor network behind the virtual dongle: which nodes there are, where they hang in
// the tree, and the report each sends in turn. Main thread.
class SimNetwork
{
public:
    // Under a profile that uses tree addressing the nodes sit at tree-addressing slots; under
    // any other code at free addresses, with their parent in every report.
    SimNetwork(int profileCode, int nodeCount, quint32 seed, bool churn);

    // The data indication (LEN, CMD0, CMD1, DATA) of the next node in turn that is not silent;
    // empty when every node is silent just now.
    QByteArray nextReport();

    struct Node
    {
        quint16 address = 0;
        quint16 parent = 0;
        int depth = 0;
        bool router = false;
        int temperature = 20;
        int voltage = 33;
        int silentRounds = 0;
    };
    const QList<Node> &nodes() const { return m_nodes; }

private:
    struct Parent
    {
        quint16 address = 0;
        int depth = 0;
        int routers = 0;
        int endDevices = 0;
    };

    quint32 below(quint32 bound);
    bool oneIn(quint32 odds) { return below(odds) == 0; }
    void buildTree(int count);
    void buildFree(int count);
    Node newNode(quint16 address, const Parent &parent, bool router);
    void churn(Node &node);
    QByteArray reportOf(Node &node);

    bool m_treeAddressing = true;
    bool m_churn = false;
    std::mt19937 m_random;
    QList<Node> m_nodes;
    QList<Parent> m_parents;
    int m_next = 0;
    quint32 m_reportNumber = 0;
};
