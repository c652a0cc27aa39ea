/*
 * Converts between short addresses and tree places by stepping over the address blocks that Cskip
 * gives for each depth.
 */
#include "treeaddress.h"

namespace Protocol {

TreePosition treePosition(quint16 address)
{
    TreePosition position;
    if (address == 0)
        return position;
    position.path = {0};
    int base = 1; // the current parent's first router slot
    for (int level = 0;; ++level) {
        int slot = 0;
        // Skips router blocks until base reaches or passes address: for 5183, base goes 1, 5182,
        // 10363.
        while (slot < TreeRouters && address > base) {
            base += Cskip[level];
            ++slot;
        }
        // Past all six blocks, even address == base is an end device: the sink's first is 1 + 6 ×
        // 5181 = 31087.
        const bool endDevice = slot == TreeRouters && address >= base;
        if (endDevice || address == base || level == TreeMaxDepth) {
            position.router = address == base && !endDevice;
            position.depth = level + 1;
            return position;
        }
        // Inside the block of the router before base: descend into it.
        const int router = base - Cskip[level];
        // For 5183 this is 10363 - 5181 = 5182; base becomes 5183, which matches as a router at
        // depth 2.
        position.path.append(router);
        base = router + 1;
    }
}

quint16 routerChildAddress(quint16 parentAddress, int parentDepth, int k)
{
    return quint16(parentAddress + 1 + (k - 1) * Cskip[parentDepth]);
}

quint16 endDeviceChildAddress(quint16 parentAddress, int parentDepth, int k)
{
    return quint16(parentAddress + TreeRouters * Cskip[parentDepth] + k);
}

} // namespace Protocol
