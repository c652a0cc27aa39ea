#pragma once

#include <QGraphicsItem>
#include <QPointF>
#include <QPolygonF>

class Node;

// The arrow from a child's disc to its parent's disc, kept in step with both. GUI thread.
class Edge : public QGraphicsItem
{
public:
    enum { Type = UserType + 2 };

    Edge(Node *fromItem, Node *toItem);
    ~Edge() override;

    Node *fromNode() const { return fromItem; }
    Node *toNode() const { return toItem; }
    // Called by a node that is being deleted; the edge then draws nothing.
    void forgetNode(Node *node);
    void recomputeEnds();
    // The step aside into the gap beside a wrapped block's column, as the layout gives it.
    void setLaneOffset(qreal offset);
    // On the selected node's path to the sink: drawn thicker, in the highlight colour.
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }

    // The line from the child's rim to the parent's, with its bends.
    QPolygonF path() const { return m_path; }
    // The last stretch, into the parent.
    QLineF line() const { return QLineF(m_path.at(m_path.size() - 2), m_path.constLast()); }
    // The tip at the parent's end and the two back corners; empty for a line of length 0.
    QPolygonF arrowHead() const;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }

private:
    bool isDrawable() const;

    Node *fromItem = nullptr;
    Node *toItem = nullptr;
    QPolygonF m_path {QPointF(), QPointF()};
    qreal m_laneOffset = 0;
    qreal arrowLength = 10;
    bool m_highlighted = false;
};
