#pragma once

#include "nodesync.h"

#include <QColor>
#include <QGraphicsView>
#include <QList>

class Edge;
class Node;
class NodeDb;
class QGraphicsScene;

struct NodeItemEntry
{
    Node *node = nullptr;
    Edge *edge = nullptr;
};

// The graph of the node table: one node item per record, an edge to each parent, the gradient
// background, zoom, and the once-a-second sweep of silent nodes. GUI thread.
class NetworkView : public QGraphicsView, public NodeItemOperations
{
    Q_OBJECT
public:
    explicit NetworkView(QWidget *window);
    ~NetworkView() override;

    void setOnline(bool isOnline);
    bool isOnline() const;
    void setBackgroundColour(const QColor &colour);
    void startNodeTimer();
    void stopNodeTimer();
    bool isSweeping() const { return timerId != 0; }

    void addNodeItem(int index) override;
    void addEdgeItem(int childIndex, int parentIndex) override;
    void updateNodeItem(int index) override;
    void removeNodeItem(int index) override;
    void removeAllNodeItems();

    void setNodeState(int state, int index);
    void refreshTempUnit();
    void storeNodePosition(int address);

    void zoomBy(qreal factor);

    // One pass of the once-a-second sweep; the timer runs it, and tests run it directly.
    void sweepOnce();
    int itemCount() const { return int(itemEntries.size()); }
    Node *nodeItem(int index) const;
    Edge *edgeItem(int index) const;

protected:
    void timerEvent(QTimerEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;

private:
    QGraphicsScene *graphScene = nullptr;
    int timerId = 0;
    int nodeTimeout = 20000;
    NodeDb *nodeDb = nullptr;
    QList<NodeItemEntry *> itemEntries;
    QColor backgroundColour;
    bool online = false;

    void removeOneItem(int index);
};
