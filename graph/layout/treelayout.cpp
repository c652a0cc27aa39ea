#include "treelayout.h"

#include "protocol/treeaddress.h"

#include <algorithm>
#include <cmath>

TreeLayout::TreeLayout()
{
    clear();
}

void TreeLayout::clear()
{
    m_items.clear();
    m_moved.clear();
    m_items.insert(0, Item {});
    m_shapeChosen = false;
}

void TreeLayout::markDirty(quint16 address)
{
    // Up to the root, or to an ancestor already marked: its own ancestors are marked with it.
    for (;;) {
        auto it = m_items.find(address);
        if (it == m_items.end())
            return;
        const bool wasDirty = it->dirty && address != 0;
        it->dirty = true;
        if (address == 0 || wasDirty)
            return;
        address = it->parent;
    }
}

void TreeLayout::detach(quint16 address)
{
    auto it = m_items.find(address);
    if (it == m_items.end() || address == 0)
        return;
    auto parent = m_items.find(it->parent);
    if (parent != m_items.end()) {
        parent->children.removeOne(address);
        markDirty(it->parent);
    }
}

void TreeLayout::setNode(quint16 address, quint16 parent)
{
    if (address == 0)
        return;
    if (!m_items.contains(parent) || parent == address)
        parent = 0;
    // A parent that lies inside the node's own subtree would close a loop: the root takes it.
    for (quint16 up = parent; up != 0; up = m_items.value(up).parent) {
        if (up == address) {
            parent = 0;
            break;
        }
    }
    auto it = m_items.find(address);
    if (it == m_items.end()) {
        it = m_items.insert(address, Item {});
    } else {
        if (it->parent == parent)
            return;
        detach(address);
    }
    it->parent = parent;
    it->dirty = true;
    QList<quint16> &siblings = m_items[parent].children;
    siblings.insert(std::lower_bound(siblings.begin(), siblings.end(), address), address);
    markDirty(parent);
}

void TreeLayout::removeNode(quint16 address)
{
    if (address == 0 || !m_items.contains(address))
        return;
    detach(address);
    QList<quint16> pending {address};
    while (!pending.isEmpty()) {
        const Item item = m_items.take(pending.takeLast());
        pending.append(item.children);
    }
}

void TreeLayout::setCollapsed(quint16 address, bool collapsed)
{
    auto it = m_items.find(address);
    if (it == m_items.end() || it->collapsed == collapsed)
        return;
    it->collapsed = collapsed;
    // Every node below changes between shown and hidden.
    QList<quint16> pending {address};
    while (!pending.isEmpty()) {
        Item &item = m_items[pending.takeLast()];
        item.dirty = true;
        pending.append(item.children);
    }
    if (address != 0)
        markDirty(it->parent);
}

bool TreeLayout::isCollapsed(quint16 address) const
{
    return m_items.value(address).collapsed;
}

quint16 TreeLayout::parentOf(quint16 address) const
{
    return m_items.value(address).parent;
}

QList<quint16> TreeLayout::childrenOf(quint16 address) const
{
    return m_items.value(address).children;
}

bool TreeLayout::isHidden(quint16 address) const
{
    for (quint16 up = address; up != 0;) {
        up = parentOf(up);
        if (isCollapsed(up))
            return true;
    }
    return false;
}

int TreeLayout::subtreeSize(quint16 address) const
{
    if (!m_items.contains(address))
        return 0;
    int size = 0;
    QList<quint16> pending {address};
    while (!pending.isEmpty()) {
        ++size;
        pending.append(m_items[pending.takeLast()].children);
    }
    return size;
}

int TreeLayout::blockColumns(int leaves, bool tall)
{
    // Wide blocks: two leaves side by side, more in a block about four times as tall as wide.
    // Tall ones: a single column up to 30 leaves, for a tree whose rows are far wider than a
    // landscape window.
    if (tall)
        return std::max(1, int(std::ceil(std::sqrt(leaves / 30.0))));
    if (leaves <= 2)
        return leaves;
    return std::max(2, int(std::ceil(std::sqrt(leaves / 8.0))));
}

bool TreeLayout::prefersTall(const Item &root) const
{
    // The scale at which each shape fits the graph of a window with its docks open, about
    // 1.4 times as wide as high; tall blocks only when they win clearly.
    constexpr qreal Aspect = 1.4;
    const auto fit = [](const Span &span) {
        const qreal width = (span.needLeft + span.needRight + 4) * ColumnWidth / 2;
        const qreal height = span.below + 2 * ColumnWidth;
        return qMin(Aspect / width, 1 / height);
    };
    const qreal gain = fit(root.spans[1]) / fit(root.spans[0]);
    // A change of shape moves every node. Once laid out, a tree keeps its shape until the other
    // wins by a margin, so that a network near the balance does not flip with each node that
    // comes and goes; a tree laid out afresh takes the shape that wins at all.
    if (!m_shapeChosen)
        return gain > 1.2;
    return m_tall ? gain > 1.05 : gain > 1.35;
}

int TreeLayout::holdFor(int halfColumns)
{
    // Steps of at most half again: a growing subtree pushes its siblings only when it outgrows
    // its step, and the picture stays at most half again as wide as it needs.
    int hold = 1;
    while (hold < halfColumns)
        hold += std::max(1, hold / 2);
    return hold;
}

void TreeLayout::setTreeAddressing(bool treeAddressing)
{
    if (m_treeAddressing == treeAddressing)
        return;
    m_treeAddressing = treeAddressing;
    for (Item &item : m_items)
        item.dirty = true;
}

quint32 TreeLayout::pivot(quint16 parent, int depth) const
{
    if (m_treeAddressing && depth < Protocol::TreeMaxDepth)
        return quint32(parent) + 1 + Protocol::TreeRouters / 2 * Protocol::Cskip[depth];
    return 0x8000;
}

void TreeLayout::measure(quint16 address, Item &item, int depth)
{
    if (!item.dirty)
        return;
    int leaves = 0;
    const quint32 split = pivot(address, depth);
    for (quint16 child : std::as_const(item.children)) {
        Item &childItem = m_items[child];
        if (isBranch(childItem))
            measure(child, childItem, depth + 1);
        else
            ++leaves;
    }
    for (bool tall : {false, true}) {
        Span &span = item.spans[tall];
        if (item.collapsed) {
            span = Span {};
            continue;
        }
        int left = 0;
        int right = 0;
        qreal below = 0;
        for (quint16 child : std::as_const(item.children)) {
            const Item &childItem = m_items[child];
            if (!isBranch(childItem))
                continue;
            const Span &childSpan = childItem.spans[tall];
            (child < split ? left : right) += childSpan.holdLeft + childSpan.holdRight;
            below = qMax(below, RowHeight + childSpan.below);
        }
        const int columns = blockColumns(leaves, tall);
        if (leaves > 0) {
            const int rows = (leaves + columns - 1) / columns;
            below = qMax(below, RowHeight + (rows - 1) * BlockRowHeight);
        }
        // Children start half a column left of the node, so that the first column of a leaf
        // block with no branches beside it lies right under the node.
        right += 2 * columns - 1;
        span.needLeft = left + 1;
        span.needRight = std::max(1, right);
        span.holdLeft = holdFor(span.needLeft);
        span.holdRight = holdFor(span.needRight);
        span.below = below;
    }
}

void TreeLayout::move(quint16 address, Item &item, const QPointF &to)
{
    if (!item.placed || item.pos != to)
        m_moved.append(address);
    item.placed = true;
    item.pos = to;
}

void TreeLayout::place(quint16 address, Item &item, int centre, int depth, qreal top, bool hidden,
                       const QPointF &hiddenAt)
{
    if (!item.dirty && item.placed && item.centre == centre && item.depth == depth
        && item.top == top && item.hidden == hidden && (!hidden || item.pos == hiddenAt))
        return;
    item.centre = centre;
    item.depth = depth;
    item.top = top;
    item.hidden = hidden;
    item.inLane = false;
    item.dirty = false;
    const QPointF at = hidden ? hiddenAt : QPointF(centre * ColumnWidth / 2, top);
    move(address, item, at);

    const bool childrenHidden = hidden || item.collapsed;
    const qreal childTop = top + RowHeight;
    const quint32 split = pivot(address, depth);
    // Lower addresses leftwards from the centre, nearest first; higher ones rightwards.
    const auto firstHigh = std::lower_bound(item.children.cbegin(), item.children.cend(), split);
    int cursor = centre - 1;
    for (auto it = firstHigh; it != item.children.cbegin();) {
        --it;
        Item &child = m_items[*it];
        if (!isBranch(child))
            continue;
        const Span &span = child.spans[m_tall];
        place(*it, child, cursor - span.holdRight, depth + 1, childTop, childrenHidden, at);
        cursor -= span.holdLeft + span.holdRight;
    }
    cursor = centre - 1;
    QList<quint16> leaves;
    for (quint16 address : item.children) {
        Item &child = m_items[address];
        if (!isBranch(child)) {
            leaves.append(address);
        } else if (address >= split) {
            const Span &span = child.spans[m_tall];
            place(address, child, cursor + span.holdLeft, depth + 1, childTop, childrenHidden, at);
            cursor += span.holdLeft + span.holdRight;
        }
    }
    const int columns = blockColumns(int(leaves.size()), m_tall);
    for (int i = 0; i < leaves.size(); ++i) {
        Item &leaf = m_items[leaves.at(i)];
        leaf.centre = cursor + 2 * (i % columns) + 1;
        leaf.depth = depth + 1;
        leaf.top = childTop + (i / columns) * BlockRowHeight;
        leaf.hidden = childrenHidden;
        leaf.inLane = i >= columns;
        leaf.dirty = false;
        leaf.spans[0] = leaf.spans[1] = Span {};
        move(leaves.at(i), leaf,
             childrenHidden ? at : QPointF(leaf.centre * ColumnWidth / 2, leaf.top));
    }
}

QList<quint16> TreeLayout::update()
{
    Item &root = m_items[0];
    measure(0, root, 0);
    if (prefersTall(root) != m_tall) {
        // Every block changes shape.
        m_tall = !m_tall;
        for (Item &item : m_items)
            item.dirty = true;
    }
    m_shapeChosen = root.children.size() > 0;
    place(0, root, 0, 0, 0, false, QPointF());
    QList<quint16> moved;
    moved.swap(m_moved);
    return moved;
}

QPointF TreeLayout::position(quint16 address) const
{
    return m_items.value(address).pos;
}

QRectF TreeLayout::extent() const
{
    // Points, which QRectF::united() would pass over as empty rectangles.
    QPointF least = position(0);
    QPointF most = least;
    for (const Item &item : m_items) {
        if (item.hidden)
            continue;
        least = QPointF(qMin(least.x(), item.pos.x()), qMin(least.y(), item.pos.y()));
        most = QPointF(qMax(most.x(), item.pos.x()), qMax(most.y(), item.pos.y()));
    }
    return QRectF(least, most);
}

qreal TreeLayout::laneOffset(quint16 address) const
{
    return m_items.value(address).inLane ? -ColumnWidth / 2 : 0;
}

QList<QPointF> TreeLayout::route(quint16 address) const
{
    return route(position(address), position(parentOf(address)), laneOffset(address));
}

QList<QPointF> TreeLayout::route(const QPointF &child, const QPointF &parent, qreal laneOffset)
{
    // Between a parent's row and its children's nothing is placed but the parent's own edges.
    const qreal bus = parent.y() + RowHeight / 2;
    if (child.y() - bus < RowHeight / 4 || (laneOffset == 0 && child.x() == parent.x()))
        return {child, parent};
    QList<QPointF> path {child};
    const auto add = [&path](const QPointF &point) {
        if (path.constLast() != point)
            path.append(point);
    };
    add(QPointF(child.x() + laneOffset, child.y()));
    add(QPointF(child.x() + laneOffset, bus));
    add(QPointF(parent.x(), bus));
    add(parent);
    return path;
}
