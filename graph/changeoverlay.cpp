/*
 * Draws the marks of a comparison as scene items of their own, so the node items are only read.
 * show replaces the marks with one item for each joined, gone and moved address and ends in
 * follow, which sets positions, line ends and visibility. After nodes move, follow has to run
 * again, since a mark holds no link to its node but is matched to it by address each time.
 */
#include "changeoverlay.h"

#include "graph/node.h"
#include "protocol/address.h"

#include <QGraphicsScene>
#include <QPainter>

namespace {
// Above the nodes (1) and the edges, below nothing the user drags.
constexpr qreal MarkLayer = 2;
constexpr qreal RingRadius = 58;
constexpr qreal GhostRadius = 40;
// Where a ghost stands from the node it is placed beside, and from the ghost before it there.
const QPointF GhostOffset(70, 90);
constexpr qreal GhostSpacing = 90;

const QColor JoinedColour(0x2e, 0xa0, 0x43);
const QColor GhostColour(0x80, 0x80, 0x80, 110);
const QColor OldEdgeColour(0x60, 0x60, 0x60, 190);
} // namespace

ChangeMarkItem::ChangeMarkItem(Kind kind, quint16 address, quint16 other)
    : m_kind(kind)
    , m_address(address)
    , m_other(other)
{
    // The old edge goes to -2, under the nodes and current edges, while rings and ghosts lie above
    // them at 2.
    setZValue(kind == Kind::OldParentEdge ? -MarkLayer : MarkLayer);
    setAcceptedMouseButtons(Qt::NoButton);
}

void ChangeMarkItem::setLineEnd(const QPointF &end)
{
    // Must come before the new end is stored: boundingRect depends on it, and the scene has to
    // learn of the change first.
    prepareGeometryChange();
    m_lineEnd = end;
}

QRectF ChangeMarkItem::boundingRect() const
{
    switch (m_kind) {
    case Kind::JoinedRing:
        // The margin covers half the pen: a ring of radius 58 with a pen of 6 reaches 61, inside
        // the 62 given here.
        return QRectF(-RingRadius - 4, -RingRadius - 4, 2 * RingRadius + 8, 2 * RingRadius + 8);
    case Kind::Ghost:
        return QRectF(-GhostRadius - 2, -GhostRadius - 2, 2 * GhostRadius + 4, 2 * GhostRadius + 4);
    case Kind::OldParentEdge:
        // The old parent may lie left of or above the node, which gives a negative width or height
        // until normalized.
        return QRectF(QPointF(0, 0), mapFromScene(m_lineEnd)).normalized().adjusted(-3, -3, 3, 3);
    }
    return {};
}

void ChangeMarkItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHint(QPainter::Antialiasing);
    switch (m_kind) {
    case Kind::JoinedRing:
        painter->setPen(QPen(JoinedColour, 6));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(QPointF(0, 0), RingRadius, RingRadius);
        break;
    case Kind::Ghost: {
        painter->setPen(QPen(GhostColour.darker(130), 2, Qt::DashLine));
        painter->setBrush(GhostColour);
        painter->drawEllipse(QPointF(0, 0), GhostRadius, GhostRadius);
        painter->setPen(Qt::white);
        QFont font = painter->font();
        font.setPointSizeF(9);
        painter->setFont(font);
        painter->drawText(QRectF(-GhostRadius, -GhostRadius, 2 * GhostRadius, 2 * GhostRadius),
                          Qt::AlignCenter, Protocol::addressText(m_address));
        break;
    }
    case Kind::OldParentEdge:
        painter->setPen(QPen(OldEdgeColour, 4, Qt::DashLine));
        painter->drawLine(QPointF(0, 0), mapFromScene(m_lineEnd));
        break;
    }
}

ChangeOverlay::ChangeOverlay(QGraphicsScene *scene)
    : m_scene(scene)
{
}

ChangeOverlay::~ChangeOverlay()
{
    // The scene must still exist here, as a scene that is destroyed first deletes the marks
    // itself.
    clear();
}

void ChangeOverlay::show(const ChangeMarks &marks, const QHash<quint16, Node *> &items)
{
    clear();
    const auto add = [this](ChangeMarkItem *mark) {
        m_scene->addItem(mark);
        m_marks.append(mark);
    };
    for (quint16 address : marks.joined)
        add(new ChangeMarkItem(ChangeMarkItem::Kind::JoinedRing, address));
    for (auto it = marks.gone.cbegin(); it != marks.gone.cend(); ++it)
        add(new ChangeMarkItem(ChangeMarkItem::Kind::Ghost, it.key(), it.value()));
    for (auto it = marks.moved.cbegin(); it != marks.moved.cend(); ++it)
        add(new ChangeMarkItem(ChangeMarkItem::Kind::OldParentEdge, it.key(), it.value()));
    follow(items);
}

void ChangeOverlay::clear()
{
    // Deleting a QGraphicsItem also takes it out of its scene.
    qDeleteAll(m_marks);
    m_marks.clear();
}

void ChangeOverlay::follow(const QHash<quint16, Node *> &items)
{
    // Ghosts with no item of their own stand in a row beside their parent (else the sink).
    QHash<quint16, int> ghostsBeside;
    for (ChangeMarkItem *mark : std::as_const(m_marks)) {
        const Node *node = items.value(mark->address());
        switch (mark->kind()) {
        case ChangeMarkItem::Kind::JoinedRing:
        case ChangeMarkItem::Kind::OldParentEdge:
            mark->setVisible(node && node->isVisible());
            if (node)
                mark->setPos(node->pos());
            if (mark->kind() == ChangeMarkItem::Kind::OldParentEdge) {
                // An old parent without an item is replaced by the sink at address 0; if that is
                // missing too, the edge is hidden.
                const Node *oldParent = items.value(mark->other(), items.value(0));
                mark->setVisible(node && oldParent && node->isVisible());
                if (oldParent)
                    mark->setLineEnd(oldParent->pos());
            }
            break;
        case ChangeMarkItem::Kind::Ghost: {
            if (node) {
                mark->setPos(node->pos());
                break;
            }
            const quint16 anchor = items.contains(mark->other()) ? mark->other() : 0;
            const Node *beside = items.value(anchor);
            // Counted per anchor, so ghosts whose parent has no item share the sink's row. Beside
            // a node at (100, 200) the first stands at (170, 290), the second at (260, 290).
            const int place = ghostsBeside[anchor]++;
            mark->setPos((beside ? beside->pos() : QPointF()) + GhostOffset
                         + QPointF(place * GhostSpacing, 0));
            break;
        }
        }
    }
}
