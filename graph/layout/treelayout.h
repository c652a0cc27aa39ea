#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>

// A tidy layered layout of a tree keyed by address: the root on top, each depth a row, every
// subtree in its own span of columns, siblings by address; a parent's leaves wrap into a block
// of columns when they are many, single tall columns when the tree would otherwise be far wider
// than a landscape window. Positions are a function of the tree and that choice of blocks, which
// a tree laid out afresh makes from the tree alone and a growing one keeps until the other
// shape wins by a margin. A change re-places only the spans it touches: a parent's branches
// grow outwards from under it, the lower addresses to the left, the higher ones and the leaves
// to the right, and each subtree holds some room to grow before it pushes its siblings. Any
// thread, one at a time.
class TreeLayout
{
public:
    static constexpr qreal ColumnWidth = 120;
    static constexpr qreal RowHeight = 300;
    // Rows of a wrapped leaf block.
    static constexpr qreal BlockRowHeight = 130;
    static constexpr qreal DiscRadius = 50;

    // The path of an edge from a child's centre to its parent's: up to a bus halfway between
    // the two rows, along it and up into the parent, so that no edge crosses a disc; a leaf
    // below the first row of a wrapped block first steps aside by laneOffset into the gap
    // beside its column. A child not below its parent's row (a pinned or dragged node) gets
    // the straight line.
    [[nodiscard]] static QList<QPointF> route(const QPointF &child, const QPointF &parent,
                                              qreal laneOffset);

    TreeLayout();

    // Under tree addressing a parent's router blocks split in the middle of its address range;
    // otherwise (random addresses) at the middle of the address space.
    void setTreeAddressing(bool treeAddressing);

    // Adds the node, or moves it with its subtree under another parent. A parent that is not
    // in the layout stands for the root. Nodes with children get a span of their own in their
    // row; a parent's other children wrap into a block.
    void setNode(quint16 address, quint16 parent);
    // Removes the node; children it still has go with it.
    void removeNode(quint16 address);
    void clear();
    // A collapsed node hides its subtree and keeps one column.
    void setCollapsed(quint16 address, bool collapsed);
    [[nodiscard]] bool isCollapsed(quint16 address) const;

    [[nodiscard]] bool contains(quint16 address) const { return m_items.contains(address); }
    [[nodiscard]] int count() const { return int(m_items.size()); }
    [[nodiscard]] quint16 parentOf(quint16 address) const;
    // Children by address.
    [[nodiscard]] QList<quint16> childrenOf(quint16 address) const;
    // Under a collapsed ancestor.
    [[nodiscard]] bool isHidden(quint16 address) const;
    [[nodiscard]] int subtreeSize(quint16 address) const;

    // Brings every position up to date; returns the addresses whose position changed, new
    // nodes included. Hidden nodes keep the position of their collapsed ancestor.
    QList<quint16> update();
    [[nodiscard]] QPointF position(quint16 address) const;
    // The rectangle through the centres of every shown node.
    [[nodiscard]] QRectF extent() const;
    // Leaves in single tall columns rather than wide blocks.
    [[nodiscard]] bool isTall() const { return m_tall; }
    // The step aside a node's edge takes to pass the leaves above it in a wrapped block, or 0.
    [[nodiscard]] qreal laneOffset(quint16 address) const;
    // The node's edge at the layout's positions.
    [[nodiscard]] QList<QPointF> route(quint16 address) const;

private:
    struct Span
    {
        // Half-columns the subtree fills left and right of the node's centre, and those it
        // holds in its parent's row: room to grow without pushing its siblings aside.
        int needLeft = 1;
        int needRight = 1;
        int holdLeft = 1;
        int holdRight = 1;
        // From the node's centre down to its lowest one's.
        qreal below = 0;
    };

    struct Item
    {
        quint16 parent = 0;
        bool collapsed = false;
        // The subtree holds a change not yet placed.
        bool dirty = true;
        bool placed = false;
        bool hidden = false;
        // A leaf under another in a wrapped block.
        bool inLane = false;
        QList<quint16> children; // sorted by address
        // The subtree's size with wide leaf blocks and with tall ones.
        Span spans[2];
        // The node's centre, in half-columns.
        int centre = 0;
        int depth = 0;
        qreal top = 0;
        QPointF pos;
    };

    static bool isBranch(const Item &item) { return !item.children.isEmpty(); }
    void markDirty(quint16 address);
    void detach(quint16 address);
    void measure(quint16 address, Item &item, int depth);
    static int blockColumns(int leaves, bool tall);
    // Tall leaf blocks when they show the tree larger in a landscape window.
    [[nodiscard]] bool prefersTall(const Item &root) const;
    static int holdFor(int halfColumns);
    [[nodiscard]] quint32 pivot(quint16 parent, int depth) const;
    void place(quint16 address, Item &item, int centre, int depth, qreal top, bool hidden,
               const QPointF &hiddenAt);
    void move(quint16 address, Item &item, const QPointF &to);

    QHash<quint16, Item> m_items;
    QList<quint16> m_moved;
    bool m_treeAddressing = false;
    bool m_tall = false;
    // Whether m_tall was chosen for the nodes laid out: an empty tree chooses afresh.
    bool m_shapeChosen = false;
};
