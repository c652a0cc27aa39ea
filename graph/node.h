#pragma once

#include "network/noderecord.h"

#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QTime>

class Edge;
class NetworkView;

// The points a node text was drawn at for a 10 point window font.
inline constexpr qreal SinkTextPoints = 12;
// The width a line of node text may take inside a disc 100 units across.
inline constexpr qreal NodeTextWidth = 92;
// The bold desktop font at the size of a node text drawn at designedPoints for a 10 point window
// font, made smaller where a wide font would carry the sink's text past the disc.
QFont nodeTextFont(qreal designedPoints);

// The disc that draws one node of the network model: colours by type, the sink's state, the
// sensor texts and a blink after each report. Reads its record, never writes it. GUI thread.
class Node : public QGraphicsItem, public QObject
{
public:
    enum { Type = UserType + 1 };

    // The view places the item; the record outlives it.
    Node(NetworkView *view, const NodeRecord *record);
    ~Node() override;

    // After the model changed the record: recolours, and blinks when the node was heard.
    void refresh(NodeFields fields);
    void setTypeColours(int nodeType);
    // Recolours the sink for the state in its record.
    void showSinkState();
    void updateTempUnit();

    void addEdge(Edge *edge);
    void removeEdgesFrom(int address);
    // Forgets an edge that is being deleted, so that no list keeps a dangling pointer.
    void forgetEdge(Edge *edge);
    QList<Edge *> edges() const { return edgeItems; }

    // A pinned node keeps the place the user dragged it to; a small pin mark shows it.
    void setPinned(bool pinned);
    bool isPinned() const { return m_pinned; }
    // Silent past half the removal interval: drawn faded, with a dashed outline.
    void setStale(bool stale);
    bool isStale() const { return m_stale; }
    // Kept though silent past the removal interval: grey, crossed out. The record says so.
    bool isLost() const { return record->lost; }
    // In the selected node's subtree: a ring in the highlight colour.
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }
    // A collapsed router shows how many nodes it hides; 0 for none.
    void setHiddenCount(int count);
    int hiddenCount() const { return m_hiddenCount; }

    // The user's name for the node, drawn as a label under the disc; empty draws none.
    void setName(const QString &name);
    const QString &name() const { return m_name; }
    QRectF nameRect() const { return m_nameRect; }

    const NodeRecord *nodeRecord() const { return record; }
    QColor light() const { return lightColour; }
    QColor dark() const { return darkColour; }
    bool isBlinking() const { return blink; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override { return Type; }

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void paintTexts(QPainter *painter) const;
    void paintPin(QPainter *painter) const;
    void paintCross(QPainter *painter) const;
    void paintHiddenCount(QPainter *painter) const;
    void paintHighlight(QPainter *painter) const;
    void paintName(QPainter *painter) const;

    const NodeRecord *record = nullptr;
    QList<Edge *> edgeItems;
    QPointF m_pressPos;
    NetworkView *view = nullptr;
    QColor lightColour;
    QColor darkColour;
    QFont sinkFont;
    QFont addressFont;
    QFont temperatureFont;
    QFont voltageFont;
    QFont timeFont;
    bool blink = false;
    int blinkTimerId = 0;
    bool celsius = true;
    bool hovered = false;
    bool m_pinned = false;
    bool m_stale = false;
    int m_hiddenCount = 0;
    bool m_highlighted = false;
    QString m_name;
    QString m_nameShown;
    QRectF m_nameRect;
};
