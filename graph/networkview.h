#pragma once

#include "graph/changeoverlay.h"
#include "graph/graphcolours.h"
#include "graph/layout/treelayout.h"
#include "network/networkmodel.h"

#include <QColor>
#include <QGraphicsView>
#include <QHash>
#include <QSet>

#include <memory>

class Edge;
class NetworkNotes;
class Node;
class QAction;
class QGraphicsScene;
class QVariantAnimation;

// The graph of the network model: one node item per node, an edge to each parent, kept by
// address and placed by a tidy tree layout (pinned nodes where the notes keep them); the
// gradient background, fit and zoom; nodes silent past half the sweep's silence look stale.
// GUI thread.
class NetworkView : public QGraphicsView
{
    Q_OBJECT
public:
    // Draws model with the names and pins of notes; both must outlive the view. The window
    // adopts the view as its central widget.
    NetworkView(NetworkModel *model, NetworkNotes *notes, QWidget *window = nullptr);
    ~NetworkView() override;

    NetworkModel *model() const { return m_model; }
    NetworkNotes *notes() const { return m_notes; }
    void setOnline(bool isOnline);
    bool isOnline() const;
    void setBackgroundColour(const QColor &colour);
    // Light, dark, or whichever the desktop's palette is; the items follow.
    void setColourScheme(ColourScheme scheme);
    ColourScheme colourScheme() const { return m_scheme; }
    const GraphColours &colours() const { return GraphColours::of(graphScene); }

    // Draws the nodes' temperatures in Celsius or Fahrenheit.
    void setCelsius(bool celsius);
    bool showsCelsius() const { return m_celsius; }

    // The user dropped the node's item here: the notes pin it, and it stays there through
    // layout changes and runs.
    void pinNode(quint16 address, const QPointF &at);

    // Collapses or expands a node's subtree; a collapsed node shows how many nodes it hides.
    void setCollapsed(quint16 address, bool collapsed);
    const TreeLayout &layout() const { return m_layout; }
    // Where the layout puts the node, pins aside.
    QPointF layoutPosition(quint16 address) const { return m_layout.position(address); }

    // The selected node: its path to the sink and its subtree are highlighted. -1 for none.
    void selectNode(int address);
    int selectedNode() const { return m_selected; }
    // Dims every node outside the node's subtree; -1 ends the focus.
    void focusSubtree(int address);
    int focusedNode() const { return m_focused; }

    // Shows the whole network, and keeps doing so by itself as it changes until the user zooms
    // or pans.
    void fitNetwork();
    bool isAutoFit() const { return m_autoFit; }
    // "Fit network", key F; the window may add it to a menu.
    QAction *fitAction() const { return m_fitAction; }
    // The moves of a layout change last this long while the view is shown; 0 jumps.
    void setAnimationDuration(int milliseconds) { m_animationMs = milliseconds; }
    bool isAnimating() const;

    void zoomBy(qreal factor);
    // Selects the node and, unless the whole network is in view, scrolls it into the middle.
    void showNode(quint16 address);

    // Marks what changed between two moments over the graph, replacing the marks before, until
    // cleared; the items themselves are left as they are.
    void showChanges(const ChangeMarks &marks);
    void clearChanges();
    const ChangeOverlay &changeMarks() const { return *m_changes; }

    int itemCount() const { return int(m_items.size()); }
    Node *nodeItem(int address) const { return m_items.value(quint16(address)); }
    // The edge from the node's item to its parent's item, or null.
    Edge *edgeItem(int address) const { return m_edges.value(quint16(address)); }

signals:
    // The selection changed: the node now selected, or -1.
    void selectedNodeChanged(int address);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;

private:
    void addNode(quint16 address);
    void changeNode(quint16 address, NodeFields fields);
    void removeNode(quint16 address, NetworkModel::RemovalReason reason);
    void showSinkState();
    // What the sweep left standing and has been silent past half its silence looks stale.
    void showStaleness(qint64 silence);
    void applyColours();
    // The notes' pins replaced others: the items follow.
    void showReplacedPins(const QList<quint16> &wasPinned);
    void showPin(quint16 address, const QPointF &at);
    void releasePins(const QList<quint16> &addresses);
    void releasePinnedItem(quint16 address);
    void showNames();
    // The item's label and tooltip follow the notes' name.
    void showName(Node *node) const;
    void askNodeName(quint16 address);
    quint16 layoutParent(const NodeRecord *record) const;
    // Brings the items to the layout's positions, animated while the view is shown; the
    // appearing node (an address, or -1) jumps there.
    void relayout(int appearing = -1);
    void animateStep(qreal progress);
    // Grows the scene to take in a node at point, with room around it.
    void growSceneRect(const QPointF &point);
    void scheduleFit();
    // The user zooms or pans: the automatic fit ends, and scroll bars show where the view is.
    void takeOver();
    Node *nodeAt(const QPoint &viewportPoint) const;
    // Highlights and dimming follow the tree as it changes.
    void showSelection();
    // Arrow keys: parent, first child, siblings.
    bool walk(int key);
    // The smallest zoom: the limit, or less when the network needs it to fit.
    qreal minimumUnitWidth() const;

    NetworkModel *m_model = nullptr;
    NetworkNotes *m_notes = nullptr;
    QGraphicsScene *graphScene = nullptr;
    QHash<quint16, Node *> m_items;
    QHash<quint16, Edge *> m_edges;
    QColor backgroundColour;
    ColourScheme m_scheme = ColourScheme::Desktop;
    QString m_walkHint;
    bool online = false;
    TreeLayout m_layout;
    QAction *m_fitAction = nullptr;
    bool m_autoFit = true;
    bool m_celsius = true;
    // A checkpoint is being restored: the layout waits for its last node.
    bool m_restoring = false;
    bool m_fitPending = false;
    qreal m_fitUnitWidth = 1;
    int m_animationMs = 250;
    QVariantAnimation *m_animation = nullptr;
    QHash<quint16, QPointF> m_animationFrom;
    QHash<quint16, QPointF> m_animationTo;
    QSet<quint16> m_collapsed;
    int m_selected = -1;
    int m_focused = -1;
    QSet<quint16> m_highlightedNodes;
    QSet<quint16> m_highlightedEdges;
    QSet<quint16> m_dimmed;
    std::unique_ptr<ChangeOverlay> m_changes;
};
