#pragma once

#include <QGraphicsItem>
#include <QHash>
#include <QList>

class Node;
class QGraphicsScene;

// What the graph marks of a comparison of two moments: the nodes that joined, the nodes gone
// (with their parent at the earlier moment) and the nodes that moved (with their old parent).
struct ChangeMarks
{
    QList<quint16> joined;
    QHash<quint16, quint16> gone;
    QHash<quint16, quint16> moved;

    bool isEmpty() const { return joined.isEmpty() && gone.isEmpty() && moved.isEmpty(); }
};

// One mark: a ring round a node that joined, the ghost of a node gone, or the faint dashed
// edge to a moved node's old parent. GUI thread.
class ChangeMarkItem : public QGraphicsItem
{
public:
    enum { Type = UserType + 3 };
    enum class Kind { JoinedRing, Ghost, OldParentEdge };

    ChangeMarkItem(Kind kind, quint16 address, quint16 other = 0);
    int type() const override { return Type; }
    Kind kind() const { return m_kind; }
    quint16 address() const { return m_address; }
    // The old parent of a moved node, the parent beside which a ghost stands.
    quint16 other() const { return m_other; }

    // The old-parent edge runs from the item's position to this point, in scene coordinates.
    void setLineEnd(const QPointF &end);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    Kind m_kind;
    quint16 m_address;
    quint16 m_other;
    QPointF m_lineEnd;
};

// The marks of one comparison laid over a graph in a layer of their own, following the node
// items they belong to; the items themselves are left as they are. GUI thread.
class ChangeOverlay
{
public:
    explicit ChangeOverlay(QGraphicsScene *scene);
    ~ChangeOverlay();
    ChangeOverlay(const ChangeOverlay &) = delete;
    ChangeOverlay &operator=(const ChangeOverlay &) = delete;

    void show(const ChangeMarks &marks, const QHash<quint16, Node *> &items);
    void clear();
    // Brings the marks to where their nodes are now.
    void follow(const QHash<quint16, Node *> &items);
    const QList<ChangeMarkItem *> &items() const { return m_marks; }

private:
    QGraphicsScene *m_scene;
    QList<ChangeMarkItem *> m_marks;
};
