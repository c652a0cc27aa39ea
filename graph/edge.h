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
    // On the selected node's path to the sink: drawn thicker, in the highlight colour.
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }

    QLineF line() const { return QLineF(lineStart, lineEnd); }
    // The tip at the parent's end and the two back corners; empty for a line of length 0.
    QPolygonF arrowHead() const;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }

private:
    bool isDrawable() const;

    Node *fromItem = nullptr;
    Node *toItem = nullptr;
    QPointF lineStart;
    QPointF lineEnd;
    qreal arrowLength = 10;
    bool m_highlighted = false;
};
