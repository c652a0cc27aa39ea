#pragma once

#include "network/networkmodel.h"

#include <QColor>
#include <QGraphicsView>
#include <QHash>

class Edge;
class Node;
class QGraphicsScene;

// The graph of the network model: one node item per node, an edge to each parent, kept by
// address and following the model's signals; the gradient background, zoom, and the
// once-a-second tick of the model's silence sweep. GUI thread.
class NetworkView : public QGraphicsView
{
    Q_OBJECT
public:
    // Draws model, which must outlive the view; the window adopts the view as its central widget.
    explicit NetworkView(NetworkModel *model, QWidget *window = nullptr);
    ~NetworkView() override;

    NetworkModel *model() const { return m_model; }
    void setOnline(bool isOnline);
    bool isOnline() const;
    void setBackgroundColour(const QColor &colour);
    void startNodeTimer();
    void stopNodeTimer();
    bool isSweeping() const { return timerId != 0; }

    void refreshTempUnit();
    // A node item was dragged: its record takes the item's position, truncated to whole units.
    void storeNodePosition(int address);

    void zoomBy(qreal factor);
    // Selects the node's item alone and scrolls it into the middle of the view.
    void showNode(quint16 address);
    // The address of the selected node, or -1.
    int selectedNode() const;

    // One tick of the sweep; the timer runs it, and tests run it directly.
    void sweepOnce();
    int itemCount() const { return int(m_items.size()); }
    Node *nodeItem(int address) const { return m_items.value(quint16(address)); }
    // The edge from the node's item to its parent's item, or null.
    Edge *edgeItem(int address) const { return m_edges.value(quint16(address)); }

signals:
    // The selection changed: the node now selected, or -1.
    void selectedNodeChanged(int address);

protected:
    void timerEvent(QTimerEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;

private:
    void addNode(quint16 address);
    void changeNode(quint16 address, NodeFields fields);
    void removeNode(quint16 address, NetworkModel::RemovalReason reason);
    void showSinkState();

    NetworkModel *m_model = nullptr;
    QGraphicsScene *graphScene = nullptr;
    int timerId = 0;
    int nodeTimeout = 20000;
    QHash<quint16, Node *> m_items;
    QHash<quint16, Edge *> m_edges;
    QColor backgroundColour;
    bool online = false;
    // The node whose drag is being stored, whose position change needs no move back.
    int m_storingAddress = -1;
};
