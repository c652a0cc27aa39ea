#pragma once

#include <QList>

// ZigBee distributed (tree) address assignment for a tree in which a parent has at most 20
// children, 6 of them routers, and the depth is at most 5. A parent P at depth d hands out six
// router blocks of Cskip[d] addresses from P + 1, then single end-device addresses.
namespace Protocol {

constexpr int TreeMaxDepth = 5;
constexpr int TreeRouters = 6;
constexpr int TreeEndDevices = 14;
// Indexed by the depth of a parent; Cskip[TreeMaxDepth] is 0: nothing below depth 5 has children.
constexpr quint16 Cskip[TreeMaxDepth + 1] = {5181, 861, 141, 21, 1, 0};

struct TreePosition
{
    int depth = 0; // 1 for a child of the sink
    bool router = false; // a router slot; otherwise an end device
    QList<int> path; // the sink (0) and every ancestor down to the parent
};

// Where an address sits in the tree. Addresses past the sink's end devices come out as end
// devices of the sink; the sink's own address 0 sits at depth 0 with an empty path.
TreePosition treePosition(quint16 address);

// The address of the k-th router child (k = 1 to TreeRouters) and of the k-th end device
// (k = 1 to TreeEndDevices) of the parent at parentAddress and parentDepth.
quint16 routerChildAddress(quint16 parentAddress, int parentDepth, int k);
quint16 endDeviceChildAddress(quint16 parentAddress, int parentDepth, int k);

} // namespace Protocol
