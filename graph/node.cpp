#include "node.h"

#include "edge.h"
#include "graph/layout/treelayout.h"
#include "graphcolours.h"
#include "networkview.h"

#include "network/nodereading.h"
#include "protocol/address.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QRadialGradient>
#include <QStyleOptionGraphicsItem>
#include <QTimerEvent>

#include <algorithm>

namespace {
constexpr int BlinkMilliseconds = 200;
// A disc smaller than this many pixels across shows no texts.
constexpr qreal ReadablePixels = 40;
constexpr qreal SmoothPixels = 12;
const QColor HighlightColour(255, 140, 0);
// The name label hangs just below the disc, clear of the next row of a wrapped leaf block,
// and never wider than a column, so that neighbours' labels do not overlap.
constexpr qreal NameTop = 56;
constexpr qreal NameMaxWidth = TreeLayout::ColumnWidth - 8;
constexpr qreal NamePadding = 3;

// The node texts were drawn for a 10 point window font; they keep their sizes relative to the
// desktop's font, within what a disc 100 units across holds.
constexpr qreal DesignedFontPoints = 10;
constexpr qreal SmallestTextScale = 0.8;
constexpr qreal LargestTextScale = 1.25;

} // namespace

QFont nodeTextFont(qreal designedPoints)
{
    QFont font = QGuiApplication::font();
    font.setBold(true);
    // Every item made asks for five sizes: the scale is measured once for each desktop font.
    static QFont measuredFor;
    static qreal measuredScale = 0;
    if (measuredScale <= 0 || !(measuredFor == font)) {
        const qreal desktopPoints = font.pointSizeF() > 0 ? font.pointSizeF() : DesignedFontPoints;
        qreal scale
            = std::clamp(desktopPoints / DesignedFontPoints, SmallestTextScale, LargestTextScale);
        // The sink's widest line must stay inside the disc in a wide font as well. It is measured
        // at the size the sink is drawn at, so that the first frame sets up one bold font, not
        // two; only a font too wide for the disc is measured again, narrowed.
        QFont sinkFont = font;
        for (int tries = 0; tries < 3; ++tries) {
            sinkFont.setPointSizeF(SinkTextPoints * scale);
            const qreal sinkWidth
                = QFontMetricsF(sinkFont).horizontalAdvance(QStringLiteral("NOT CONN."));
            if (sinkWidth <= NodeTextWidth)
                break;
            scale *= NodeTextWidth / sinkWidth;
        }
        measuredFor = font;
        measuredScale = scale;
    }
    font.setPointSizeF(designedPoints * measuredScale);
    return font;
}

Node::Node(NetworkView *view, const NodeRecord *record)
    : record(record)
    , view(view)
    , sinkFont(nodeTextFont(SinkTextPoints))
    , addressFont(nodeTextFont(13))
    , temperatureFont(nodeTextFont(19))
    , voltageFont(nodeTextFont(13))
    , timeFont(nodeTextFont(13))
    , celsius(!view || view->showsCelsius())
{
    setFlag(ItemIsMovable);
    setFlag(ItemSendsGeometryChanges);
    setZValue(1.0);
    setAcceptHoverEvents(true);
    setTypeColours(record->nodeType);
    showSinkState();
}

Node::~Node()
{
    for (Edge *edge : std::as_const(edgeItems))
        edge->forgetNode(this);
}

void Node::refresh(NodeFields fields)
{
    setTypeColours(record->nodeType);
    // A placeholder is recoloured but does not count as heard. The flash lasts its own time
    // from each report, however often the view repaints; the timer's end brings the normal
    // look back.
    if ((fields & NodeField::Stamp) && record->nodeType != Placeholder) {
        blink = true;
        if (blinkTimerId != 0)
            killTimer(blinkTimerId);
        blinkTimerId = startTimer(BlinkMilliseconds);
    }
    update();
}

void Node::setTypeColours(int nodeType)
{
    if (record && record->lost && nodeType != Sink) {
        lightColour = Qt::lightGray;
        darkColour = Qt::darkGray;
        return;
    }
    switch (nodeType) {
    case Sink:
        // The sink's disc shows the dongle's state; a report from address 0 must not grey it.
        if (record && record->sinkState == Receiving) {
            lightColour = Qt::red;
            darkColour = Qt::darkRed;
            break;
        }
        Q_FALLTHROUGH();
    case Placeholder:
        lightColour = Qt::gray;
        darkColour = Qt::darkGray;
        break;
    case Router:
        lightColour = QColor(10, 227, 246);
        darkColour = Qt::blue;
        break;
    case Source:
        lightColour = Qt::yellow;
        darkColour = Qt::darkYellow;
        break;
    default:
        lightColour = Qt::blue;
        darkColour = Qt::darkBlue;
        break;
    }
}

void Node::showSinkState()
{
    setTypeColours(record->nodeType);
    update();
}

void Node::updateTempUnit()
{
    celsius = !view || view->showsCelsius();
    update();
}

void Node::addEdge(Edge *edge)
{
    edgeItems.append(edge);
    edge->recomputeEnds();
}

void Node::removeEdgesFrom(int address)
{
    if (address == 0) {
        edgeItems.clear();
        return;
    }
    edgeItems.removeIf([address](Edge *edge) {
        const Node *child = edge->fromNode();
        return child && child->record->shortAddress == address;
    });
}

void Node::forgetEdge(Edge *edge)
{
    edgeItems.removeAll(edge);
}

void Node::setPinned(bool pinned)
{
    if (m_pinned == pinned)
        return;
    m_pinned = pinned;
    // A pinned end straightens its edges.
    for (Edge *edge : std::as_const(edgeItems))
        edge->recomputeEnds();
    update();
}

void Node::setName(const QString &name)
{
    if (m_name == name)
        return;
    prepareGeometryChange();
    m_name = name;
    m_nameShown.clear();
    m_nameRect = QRectF();
    if (!name.isEmpty()) {
        const QFontMetricsF metrics(addressFont);
        m_nameShown = metrics.elidedText(name, Qt::ElideRight, NameMaxWidth - 2 * NamePadding);
        const qreal width = metrics.horizontalAdvance(m_nameShown) + 2 * NamePadding;
        m_nameRect = QRectF(-width / 2, NameTop, width, metrics.height() + 2);
    }
    update();
}

void Node::setStale(bool stale)
{
    if (m_stale == stale)
        return;
    m_stale = stale;
    update();
}

QRectF Node::boundingRect() const
{
    // Wide enough for the offset shadow (to 55), the 5-wide idle outline (to -52.5) and the
    // pin mark (to -54), so that moving a node leaves no trail; and the name label's outline.
    const QRectF disc(-55, -55, 111, 111);
    return m_nameRect.isNull() ? disc : disc.united(m_nameRect.adjusted(-1, -1, 1, 1));
}

QPainterPath Node::shape() const
{
    QPainterPath path;
    path.addEllipse(QRectF(-50, -50, 100, 100));
    return path;
}

void Node::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    // Below a readable size the texts, the shadow and the gradient only cost time: a plain
    // disc in the node's colour says as much.
    const qreal pixels = 100 * option->levelOfDetailFromTransform(painter->worldTransform());
    // A lost node is grey already; faded as well, its cross would hardly show.
    const bool lost = record->lost;
    if (m_stale && !lost)
        painter->setOpacity(0.45);
    if (pixels < ReadablePixels) {
        // Smoothing a disc a few pixels across costs more than it shows.
        painter->setRenderHint(QPainter::Antialiasing, pixels >= SmoothPixels);
        painter->setPen(Qt::NoPen);
        painter->setBrush(hovered ? QColor(Qt::green) : (blink ? lightColour : darkColour));
        painter->drawEllipse(QRectF(-50, -50, 100, 100));
        if (lost)
            paintCross(painter);
        if (m_highlighted)
            paintHighlight(painter);
        if (m_pinned)
            paintPin(painter);
        if (m_hiddenCount > 0)
            paintHiddenCount(painter);
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::darkGray);
    painter->drawEllipse(QRect(-45, -45, 100, 100));

    const int sinkState = record->sinkState;
    QRadialGradient gradient(0, 0, 50, -30, -30);
    if ((option->state & QStyle::State_Sunken) || blink) {
        gradient.setCenter(3, 3);
        gradient.setFocalPoint(3, 3);
        gradient.setColorAt(1, lightColour.lighter(120));
        gradient.setColorAt(0, darkColour.lighter(120));
    } else {
        gradient.setColorAt(0, lightColour.lighter(sinkState == NoResponse ? 200 : 150));
        gradient.setColorAt(1, darkColour);
        if (hovered) {
            gradient.setColorAt(0, Qt::green);
            gradient.setFocalPoint(1, 1);
        }
    }
    painter->setBrush(gradient);
    if (sinkState == Idle)
        painter->setPen(QPen(Qt::red, 5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    else
        painter->setPen(QPen(GraphColours::of(scene()).discOutline, 3,
                             m_stale ? Qt::DashLine : Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawEllipse(QRect(-50, -50, 100, 100));

    paintTexts(painter);
    if (lost)
        paintCross(painter);
    if (!m_name.isEmpty())
        paintName(painter);
    if (m_highlighted)
        paintHighlight(painter);
    if (m_pinned)
        paintPin(painter);
    if (m_hiddenCount > 0)
        paintHiddenCount(painter);
}

void Node::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

void Node::paintHighlight(QPainter *painter) const
{
    QPen pen(HighlightColour, 8);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(QRectF(-50, -50, 100, 100));
}

void Node::setHiddenCount(int count)
{
    if (m_hiddenCount == count)
        return;
    m_hiddenCount = count;
    update();
}

void Node::paintName(QPainter *painter) const
{
    // On a box of its own, so that it reads over the background's gradient and the edges below.
    const GraphColours &colours = GraphColours::of(scene());
    painter->setPen(QPen(colours.labelText, 1));
    painter->setBrush(colours.labelGround);
    painter->drawRoundedRect(m_nameRect, 4, 4);
    painter->setFont(addressFont);
    painter->drawText(m_nameRect, Qt::AlignCenter, m_nameShown);
}

void Node::paintHiddenCount(QPainter *painter) const
{
    // A tab under the disc, where the hidden subtree would hang.
    const QRectF tab(-30, 36, 60, 20);
    const GraphColours &colours = GraphColours::of(scene());
    painter->setPen(QPen(colours.labelText, 2));
    painter->setBrush(colours.labelGround);
    painter->drawRoundedRect(tab, 6, 6);
    painter->setFont(addressFont);
    painter->drawText(tab, Qt::AlignCenter, QStringLiteral("+%1").arg(m_hiddenCount));
}

void Node::paintCross(QPainter *painter) const
{
    // Over the texts, which stay readable between the bars: the last report is worth knowing.
    painter->setPen(QPen(QColor(150, 0, 0, 200), 6, Qt::SolidLine, Qt::RoundCap));
    painter->drawLine(QPointF(-33, -33), QPointF(33, 33));
    painter->drawLine(QPointF(-33, 33), QPointF(33, -33));
}

void Node::paintPin(QPainter *painter) const
{
    // A drawing pin stuck in the disc's upper right rim.
    painter->setPen(QPen(Qt::black, 3));
    painter->drawLine(QPointF(30, -30), QPointF(44, -44));
    painter->setBrush(QColor(220, 30, 30));
    painter->setPen(QPen(Qt::black, 2));
    painter->drawEllipse(QPointF(44, -44), 9, 9);
}

void Node::paintTexts(QPainter *painter) const
{
    const QColor textColour = record->nodeType == Source ? Qt::black : Qt::white;
    painter->setPen(QPen(textColour, 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));

    if (record->nodeType == Sink) {
        painter->setFont(sinkFont);
        switch (record->sinkState) {
        case NotConnected:
            painter->drawText(QRect(-50, -30, 100, 60), Qt::AlignCenter,
                              QCoreApplication::translate("Node", "SINK\nNOT CONN."));
            break;
        case Receiving:
            painter->drawText(QRect(-50, -22, 100, 60), Qt::AlignCenter,
                              QCoreApplication::translate("Node", "SINK\nRX"));
            break;
        case Idle:
            painter->drawText(QRect(-50, -22, 100, 60), Qt::AlignCenter,
                              QCoreApplication::translate("Node", "SINK\nIDLE"));
            break;
        default:
            painter->drawText(QRect(-50, -22, 100, 60), Qt::AlignCenter,
                              QCoreApplication::translate("Node", "SINK\nNO RESP."));
            break;
        }
        return;
    }

    // The record's bytes as they stand, a never-heard router's zeros included: the disc shows
    // what the table holds, where the node list leaves such a node's readings empty.
    const NodeReading reading = NodeReading::of(*record);
    if (reading.celsius) {
        painter->setFont(temperatureFont);
        painter->drawText(QRect(-50, -45, 100, 40), Qt::AlignCenter,
                          reading.temperatureText(celsius ? TemperatureUnit::Celsius
                                                          : TemperatureUnit::Fahrenheit,
                                                  TemperatureDigits::AtLeastTwo));
    }
    painter->setFont(addressFont);
    painter->drawText(QRect(-50, -10, 100, 20), Qt::AlignCenter,
                      Protocol::addressText(quint16(record->shortAddress)));
    painter->setFont(timeFont);
    painter->drawText(QRect(-50, 8, 100, 20), Qt::AlignCenter,
                      record->lastSeen.toString(QStringLiteral("hh:mm:ss")));
    if (reading.volts) {
        painter->setFont(voltageFont);
        painter->drawText(QRect(-50, 25, 100, 20), Qt::AlignCenter, reading.voltageText());
    }
}

void Node::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    hovered = true;
    setCursor(Qt::CrossCursor);
    update();
    QGraphicsItem::hoverEnterEvent(event);
}

void Node::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    hovered = false;
    update();
    QGraphicsItem::hoverLeaveEvent(event);
}

void Node::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    m_pressPos = pos();
    update();
    QGraphicsItem::mousePressEvent(event);
}

void Node::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    update();
    QGraphicsItem::mouseReleaseEvent(event);
    if (view && pos() != m_pressPos)
        view->pinNode(record->shortAddress, pos());
}

QVariant Node::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionHasChanged) {
        for (Edge *edge : std::as_const(edgeItems))
            edge->recomputeEnds();
    }
    return QGraphicsItem::itemChange(change, value);
}

void Node::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != blinkTimerId) {
        QObject::timerEvent(event);
        return;
    }
    killTimer(blinkTimerId);
    blinkTimerId = 0;
    blink = false;
    update();
}
