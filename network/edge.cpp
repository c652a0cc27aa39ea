/*
 * Draws the arrow from one node to another. The edge enters itself with both nodes when made and
 * takes itself off when destroyed; forgetNode() clears the pointer to a node, after which nothing
 * is drawn. The ends are stored, not worked out while painting, so they stay as they were until
 * recomputeEnds() runs again.
 */
#include "edge.h"

#include "node.h"

#include <QPainter>

#include <cmath>

namespace {
// The line stops this far from each centre, just outside the discs of radius 50.
constexpr qreal RimDistance = 55;
} // namespace

Edge::Edge(Node *fromItem, Node *toItem)
    : fromItem(fromItem)
    , toItem(toItem)
{
    setAcceptedMouseButtons(Qt::NoButton);
    if (fromItem)
        fromItem->addEdge(this);
    if (toItem)
        toItem->addEdge(this);
    recomputeEnds();
}

Edge::~Edge()
{
    if (fromItem)
        fromItem->forgetEdge(this);
    if (toItem && toItem != fromItem)
        toItem->forgetEdge(this);
}

void Edge::forgetNode(Node *node)
{
    // Must come before the pointers change: without one of its ends the edge has an empty bounding
    // rectangle.
    prepareGeometryChange();
    if (fromItem == node)
        fromItem = nullptr;
    if (toItem == node)
        toItem = nullptr;
}

void Edge::recomputeEnds()
{
    if (!fromItem || !toItem)
        return;
    // The nodes' origins in the edge's own coordinates, in which it also paints.
    const QLineF centres(mapFromItem(fromItem, 0, 0), mapFromItem(toItem, 0, 0));
    const qreal length = centres.length();
    prepareGeometryChange();
    // Two discs on one spot (a user's drag can do it) give no direction: no line at all.
    if (qFuzzyIsNull(length)) {
        // Equal ends are what isDrawable() takes for no line.
        lineStart = lineEnd = centres.p1();
        return;
    }
    // The direction scaled to 55: centres (0,0) and (300,400) are 500 apart, so the offset is
    // (33,44) and the line runs from (33,44) to (267,356).
    const QPointF offset(centres.dx() * RimDistance / length, centres.dy() * RimDistance / length);
    lineStart = centres.p1() + offset;
    lineEnd = centres.p2() - offset;
}

bool Edge::isDrawable() const
{
    return fromItem && toItem && lineStart != lineEnd;
}

QPolygonF Edge::arrowHead() const
{
    // Also keeps a zero length out of the division below.
    if (!isDrawable())
        return {};
    const QLineF drawn = line();
    // acos() covers only half a turn, so lines going down or level are mirrored. A line to the
    // right gets 2π, which puts the corners 0.87 arrow lengths behind the tip and half a length to
    // either side: an equilateral triangle.
    qreal angle = std::acos(drawn.dx() / drawn.length());
    if (drawn.dy() >= 0)
        angle = 2 * M_PI - angle;
    const QPointF corner1 = lineEnd
        + QPointF(std::sin(angle - M_PI / 3) * arrowLength,
                  std::cos(angle - M_PI / 3) * arrowLength);
    const QPointF corner2 = lineEnd
        + QPointF(std::sin(angle - M_PI + M_PI / 3) * arrowLength,
                  std::cos(angle - M_PI + M_PI / 3) * arrowLength);
    return QPolygonF({lineEnd, corner1, corner2});
}

QRectF Edge::boundingRect() const
{
    if (!fromItem || !toItem)
        return {};
    const qreal extra = (1 + arrowLength) / 2.0;
    // An arrow pointing left or up gives a negative width or height, which normalized() turns
    // round before the margin is added.
    return QRectF(lineStart, QSizeF(lineEnd.x() - lineStart.x(), lineEnd.y() - lineStart.y()))
        .normalized()
        .adjusted(-extra, -extra, extra, extra);
}

void Edge::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!isDrawable())
        return;
    painter->setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->drawLine(line());
    painter->setBrush(QBrush(Qt::black, Qt::SolidPattern));
    painter->drawPolygon(arrowHead(), Qt::OddEvenFill);
}
