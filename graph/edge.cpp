#include "edge.h"

#include "graphcolours.h"
#include "node.h"

#include "graph/layout/treelayout.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cmath>

namespace {
// The line stops this far from each centre, just outside the discs of radius 50.
constexpr qreal RimDistance = 55;
constexpr qreal PenWidth = 3;
const QColor HighlightColour(255, 140, 0);

// Cuts line down to its part inside area (Liang-Barsky); false when nothing of it is inside.
bool clipToRect(QLineF &line, const QRectF &area)
{
    const qreal dx = line.dx();
    const qreal dy = line.dy();
    const qreal p[4] = {-dx, dx, -dy, dy};
    const qreal q[4] = {line.x1() - area.left(), area.right() - line.x1(), line.y1() - area.top(),
                        area.bottom() - line.y1()};
    qreal enter = 0;
    qreal leave = 1;
    for (int i = 0; i < 4; ++i) {
        if (qFuzzyIsNull(p[i])) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const qreal t = q[i] / p[i];
        if (p[i] < 0)
            enter = qMax(enter, t);
        else
            leave = qMin(leave, t);
        if (enter > leave)
            return false;
    }
    line = QLineF(line.pointAt(enter), line.pointAt(leave));
    return true;
}
} // namespace

Edge::Edge(Node *fromItem, Node *toItem)
    : fromItem(fromItem)
    , toItem(toItem)
{
    setAcceptedMouseButtons(Qt::NoButton);
    // Paint needs the exposed part: stroking a long edge whole for every small update is what
    // made repaints of large networks slow.
    setFlag(ItemUsesExtendedStyleOption);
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
    const QPointF from = mapFromItem(fromItem, 0, 0);
    const QPointF to = mapFromItem(toItem, 0, 0);
    prepareGeometryChange();
    // Two discs on one spot (a user's drag can do it) give no direction: no line at all.
    if (qFuzzyIsNull(QLineF(from, to).length())) {
        m_path = QPolygonF({from, from});
        return;
    }
    // A node the user placed has left its row: the bends would no longer clear other discs.
    m_path = fromItem->isPinned() || toItem->isPinned()
        ? QPolygonF({from, to})
        : QPolygonF(TreeLayout::route(from, to, m_laneOffset));
    const auto towards = [](const QPointF &point, const QPointF &next) {
        const QLineF stretch(point, next);
        return point + (next - point) * (RimDistance / stretch.length());
    };
    m_path.first() = towards(m_path.at(0), m_path.at(1));
    m_path.last() = towards(m_path.constLast(), m_path.at(m_path.size() - 2));
}

void Edge::setLaneOffset(qreal offset)
{
    if (m_laneOffset == offset)
        return;
    m_laneOffset = offset;
    recomputeEnds();
}

bool Edge::isDrawable() const
{
    return fromItem && toItem && m_path.constFirst() != m_path.constLast();
}

QPolygonF Edge::arrowHead() const
{
    if (!isDrawable())
        return {};
    const QLineF drawn = line();
    qreal angle = std::acos(drawn.dx() / drawn.length());
    if (drawn.dy() >= 0)
        angle = 2 * M_PI - angle;
    const QPointF lineEnd = drawn.p2();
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
    const qreal extra = m_highlighted ? 22 : (1 + arrowLength) / 2.0;
    return m_path.boundingRect().adjusted(-extra, -extra, extra, extra);
}

void Edge::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    // A highlighted line is wider, by up to 1.5 pixels either side when zoomed far out.
    prepareGeometryChange();
    m_highlighted = highlighted;
    setZValue(highlighted ? 0.5 : 0);
    update();
}

void Edge::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    if (!isDrawable())
        return;
    // Widened by the pen and two device pixels of antialiasing, so that the caps of a cut
    // line fall outside what is repainted.
    const qreal detail = option->levelOfDetailFromTransform(painter->worldTransform());
    // Zoomed far out a thick line would cover the small discs: a hairline and no head.
    if (detail < 0.4) {
        painter->setRenderHint(QPainter::Antialiasing, detail >= 0.12);
        QPen pen(m_highlighted ? HighlightColour : GraphColours::of(scene()).edge,
                 m_highlighted ? 3 : 0);
        pen.setCosmetic(true);
        painter->setPen(pen);
        // Bends less than a pixel from the straight line are not worth their lines.
        if (detail * TreeLayout::RowHeight / 2 < 1) {
            painter->drawLine(QLineF(m_path.constFirst(), m_path.constLast()));
            return;
        }
        // Separate lines take the raster engine's fast path for hairlines; a polyline does not.
        QLineF stretches[5];
        const int count = int(qMin<qsizetype>(5, m_path.size() - 1));
        for (int i = 0; i < count; ++i)
            stretches[i] = QLineF(m_path.at(i), m_path.at(i + 1));
        painter->drawLines(stretches, count);
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    const qreal margin = PenWidth + 2 / qMax(detail, qreal(1e-6));
    const QRectF area = option->exposedRect.isEmpty()
        ? boundingRect()
        : option->exposedRect.adjusted(-margin, -margin, margin, margin);

    // Square caps reach as far as round ones; round caps send every edge through the general
    // path stroker, which doubled the cost of repainting a busy network.
    const QColor colour = m_highlighted ? HighlightColour : GraphColours::of(scene()).edge;
    painter->setPen(QPen(colour, m_highlighted ? 2 * PenWidth : PenWidth, Qt::SolidLine,
                         Qt::SquareCap, Qt::RoundJoin));
    for (int i = 1; i < m_path.size(); ++i) {
        QLineF visible(m_path.at(i - 1), m_path.at(i));
        if (clipToRect(visible, area))
            painter->drawLine(visible);
    }
    const QPolygonF head = arrowHead();
    if (area.intersects(head.boundingRect())) {
        painter->setBrush(QBrush(colour, Qt::SolidPattern));
        painter->drawPolygon(head, Qt::OddEvenFill);
    }
}
