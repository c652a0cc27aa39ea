#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QGraphicsItem>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QTime>

class Edge;
class NetworkView;
class NodeDb;
struct NodeRecord;

// The disc that draws one record of the node table: colours by type, the sink's state, the
// sensor texts, a blink after each report and the node's silence. GUI thread.
class Node : public QGraphicsItem, public QObject
{
public:
    enum { Type = UserType + 1 };

    explicit Node(NetworkView *view);
    ~Node() override;

    void attachRecord(int index);
    void refreshFromRecord(int index);
    void setTypeColours(int nodeType);
    void setSinkState(int state);
    int idleTime() const;
    void updateTempUnit();

    void addEdge(Edge *edge);
    void removeEdgesFrom(int address);
    // Forgets an edge that is being deleted, so that no list keeps a dangling pointer.
    void forgetEdge(Edge *edge);
    QList<Edge *> edges() const { return edgeItems; }
    bool moveToTarget();

    NodeRecord *nodeRecord() const { return record; }
    QColor light() const { return lightColour; }
    QColor dark() const { return darkColour; }
    bool isBlinking() const { return blink; }

    // Test seam: milliseconds added to "now" by both idle clocks, so tests age nodes unslept.
    static void setClockOffset(qint64 milliseconds);
    // The wall-clock time of day that report stamps are compared with (offset included).
    static QTime currentTime();

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget) override;
    int type() const override { return Type; }

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void restartIdleClock();
    void paintTexts(QPainter *painter) const;

    NodeDb *nodeDb = nullptr;
    NodeRecord *record = nullptr;
    QList<Edge *> edgeItems;
    QPointF targetPos;
    NetworkView *view = nullptr;
    QElapsedTimer idleClock;
    qint64 idleClockOffset = 0;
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
};
