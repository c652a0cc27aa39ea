/*
 * Shows the node table as items in a graphics scene and keeps the two in step by index: entry i of
 * itemEntries belongs to record i of NodeDb, with the sink at 0. A record must therefore be
 * entered before its node item is added, and both node items must exist before the edge between
 * them. Removing one node takes out its entry and its record together. A timer drives the sweep of
 * silent nodes, while wheel and keys share one bounded zoom.
 */
#include "networkview.h"

#include "edge.h"
#include "node.h"
#include "nodedb.h"
#include "noderecord.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QSettings>
#include <QTimerEvent>
#include <QWheelEvent>

#include <cmath>

namespace {
// Both bounds are the width in pixels that one scene unit takes on the screen.
constexpr qreal MinimumUnitWidth = 0.07;
constexpr qreal MaximumUnitWidth = 100;
constexpr int SweepMilliseconds = 1000;

const char *const SinkToolTip =
    "This is the Sink node connected to the PC\n"
    "         Solid gray color with black outline indicate that the dongle is not connected or "
    "not responding.\n"
    "         Solid red color with black outline means that the dongle is connected and the COM "
    "port is open.\n"
    "         Solid grey color with red outline indicate the the dongle is connected but the COM "
    "port is not open.";
const char *const RouterToolTip = "Sensor node defined as Router and Source.";
const char *const SourceToolTip = "Sensor node defined as a Source.";
} // namespace

NetworkView::NetworkView(QWidget *window)
    : graphScene(new QGraphicsScene(this))
    , nodeDb(new NodeDb)
{
    // The window adopts the view as its central widget; it is not the parent here.
    Q_UNUSED(window);
    // Without an index the scene keeps no search tree that would need updating as nodes move, come
    // and go.
    graphScene->setItemIndexMethod(QGraphicsScene::NoIndex);
    graphScene->setSceneRect(-2000, -1600, 4000, 3200);
    setScene(graphScene);

    setDragMode(ScrollHandDrag);
    setCacheMode(CacheBackground);
    setRenderHint(QPainter::Antialiasing);
    setTransformationAnchor(AnchorUnderMouse);
    setResizeAnchor(AnchorViewCenter);

    // The record comes first: addNodeItem() looks it up and would return without an item if it
    // were not there.
    nodeDb->enterSink();
    addNodeItem(0);
}

NetworkView::~NetworkView()
{
    for (NodeItemEntry *entry : std::as_const(itemEntries)) {
        delete entry->edge;
        delete entry->node;
        delete entry;
    }
    itemEntries.clear();
    delete nodeDb;
}

void NetworkView::setOnline(bool isOnline)
{
    online = isOnline;
}

bool NetworkView::isOnline() const
{
    return online;
}

void NetworkView::setBackgroundColour(const QColor &colour)
{
    backgroundColour = colour;
    // The background is cached; a new colour must throw the cached copy away.
    resetCachedContent();
    viewport()->update();
}

void NetworkView::startNodeTimer()
{
    // The setting is in seconds, so the default of 20 becomes 20000 ms. It is read only here; a
    // changed setting takes effect when the timer is next started.
    nodeTimeout = 1000 * QSettings().value(QStringLiteral("NodeTimeout"), 20).toInt();
    // Starting again replaces the running timer, so there are never two sweeps a second.
    if (timerId != 0)
        killTimer(timerId);
    timerId = startTimer(SweepMilliseconds);
}

void NetworkView::stopNodeTimer()
{
    if (timerId != 0)
        killTimer(timerId);
    // Zero stands for no timer, which is what isSweeping() tests.
    timerId = 0;
}

Node *NetworkView::nodeItem(int index) const
{
    return index >= 0 && index < itemEntries.size() ? itemEntries.at(index)->node : nullptr;
}

Edge *NetworkView::edgeItem(int index) const
{
    return index >= 0 && index < itemEntries.size() ? itemEntries.at(index)->edge : nullptr;
}

void NetworkView::addNodeItem(int index)
{
    NodeRecord *record = nullptr;
    // An index equal to the size is allowed and appends: with three entries, 3 adds at the end,
    // while 1 inserts and moves the later entries up.
    if (index < 0 || index > itemEntries.size() || !NodeDb::getNode(index, record))
        return;
    auto *node = new Node(this);
    node->attachRecord(index);
    if (record->nodeType == Sink) {
        node->setSinkState(NotConnected);
        node->setToolTip(QString::fromUtf8(SinkToolTip));
    } else if (record->nodeType == Router || record->nodeType == Placeholder) {
        node->setToolTip(QString::fromUtf8(RouterToolTip));
    } else {
        node->setToolTip(QString::fromUtf8(SourceToolTip));
    }
    graphScene->addItem(node);
    if (record->nodeType != Sink)
        QApplication::beep();
    itemEntries.insert(index, new NodeItemEntry {node, nullptr});
}

void NetworkView::addEdgeItem(int childIndex, int parentIndex)
{
    Node *child = nodeItem(childIndex);
    Node *parent = nodeItem(parentIndex);
    // The sink is the root of the graph and gets no edge to a parent.
    if (!child || !parent || childIndex == 0)
        return;
    NodeItemEntry *entry = itemEntries.at(childIndex);
    // A node has one edge to its parent at most, so a node that changes parent loses the old edge
    // before the new one is made.
    delete entry->edge;
    entry->edge = new Edge(child, parent);
    graphScene->addItem(entry->edge);
}

void NetworkView::updateNodeItem(int index)
{
    if (Node *node = nodeItem(index))
        node->refreshFromRecord(index);
}

void NetworkView::storeNodePosition(int address)
{
    if (itemEntries.isEmpty() || !nodeDb)
        return;
    for (int i = 0; i < itemEntries.size(); ++i) {
        const Node *node = itemEntries.at(i)->node;
        if (node->nodeRecord() && node->nodeRecord()->shortAddress == address) {
            // The casts cut toward zero: 12.9 is stored as 12 and -12.9 as -12.
            NodeDb::setNodePosition(i, int(node->pos().x()), int(node->pos().y()));
            return;
        }
    }
}

void NetworkView::removeNodeItem(int index)
{
    // The sink stays: its record cannot leave the table, so its item must not either.
    if (index < 1 || index >= itemEntries.size())
        return;
    // Each callback takes out one entry and its record, so the indices behind it move down by one.
    removeSubtree(index, [this](int one) { removeOneItem(one); });
}

void NetworkView::removeOneItem(int index)
{
    NodeRecord *record = nullptr;
    if (index < 1 || index >= itemEntries.size() || !NodeDb::getNode(index, record))
        return;
    // Done while the record still exists, as both the parent's and the node's own address are read
    // from it.
    if (Node *parent = nodeItem(NodeDb::indexOfAddress(record->parentAddress)))
        parent->removeEdgesFrom(record->shortAddress);
    NodeItemEntry *entry = itemEntries.takeAt(index);
    delete entry->edge;
    delete entry->node;
    delete entry;
    // The record leaves in the same call as the entry, or every later index would point at the
    // wrong record.
    NodeDb::removeNode(index);
    QApplication::beep();
}

// Takes away the items of all nodes but the sink; unlike removeOneItem(), it removes no record
// from NodeDb.
void NetworkView::removeAllNodeItems()
{
    if (itemEntries.isEmpty())
        return;
    NodeItemEntry *sinkEntry = itemEntries.first();
    sinkEntry->node->removeEdgesFrom(0);
    delete sinkEntry->edge;
    sinkEntry->edge = nullptr;
    // Edges first: each one still names the nodes whose lists it is in.
    for (int i = 1; i < itemEntries.size(); ++i) {
        delete itemEntries.at(i)->edge;
        itemEntries.at(i)->edge = nullptr;
    }
    while (itemEntries.size() > 1) {
        NodeItemEntry *entry = itemEntries.takeAt(1);
        delete entry->node;
        delete entry;
    }
}

void NetworkView::setNodeState(int state, int index)
{
    if (Node *node = nodeItem(index))
        node->setSinkState(state);
}

void NetworkView::refreshTempUnit()
{
    for (int i = 1; i < itemEntries.size(); ++i)
        itemEntries.at(i)->node->updateTempUnit();
}

void NetworkView::zoomBy(qreal factor)
{
    // This scales a copy of the transform to try the result first. At 90 pixels a unit, a factor
    // of 1.2 would give 108, so the step is dropped and the zoom stays at 90 rather than going to
    // the bound.
    const qreal unitWidth = transform().scale(factor, factor).mapRect(QRectF(0, 0, 1, 1)).width();
    if (unitWidth < MinimumUnitWidth || unitWidth > MaximumUnitWidth)
        return;
    scale(factor, factor);
}

void NetworkView::sweepOnce()
{
    for (int i = 1; i < itemEntries.size(); ++i) {
        Node *node = itemEntries.at(i)->node;
        // A node idle for exactly the timeout still counts as heard.
        if (node->idleTime() <= nodeTimeout)
            continue;
        NodeRecord *record = node->nodeRecord();
        if (!record)
            continue;
        // Index 0 is the sink, which is nobody's child, so a result of 0 means that the node has
        // no children.
        if (NodeDb::findChildIndex(0, record->shortAddress) == 0) {
            removeNodeItem(i);
            // One removal ends the pass, because the indices have shifted. A silent branch thus
            // goes from its leaves inward over several ticks, a parent becoming removable once its
            // last child is gone.
            return;
        }
        if (record->nodeType == Router || record->nodeType == Placeholder) {
            // A silent router with children must stay, as their edges lead to it; it is marked as
            // a placeholder and the pass goes on.
            record->nodeType = Placeholder;
            node->refreshFromRecord(i);
        }
    }
}

void NetworkView::timerEvent(QTimerEvent *event)
{
    // The base class may run timers of its own, and their events must still reach it.
    if (event->timerId() != timerId) {
        QGraphicsView::timerEvent(event);
        return;
    }
    sweepOnce();
}

void NetworkView::wheelEvent(QWheelEvent *event)
{
    // A usual wheel notch is 120 units: rolled away from the user it gives 2^-0.5, about 0.71, and
    // zooms out; toward the user it gives about 1.41. Two notches halve or double the scale.
    zoomBy(std::pow(2.0, -event->angleDelta().y() / 240.0));
    event->accept();
}

void NetworkView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
        zoomBy(1.2);
        break;
    case Qt::Key_Minus:
        // The exact inverse of the plus key's factor, so one press of each returns to the same
        // scale.
        zoomBy(1 / 1.2);
        break;
    default:
        QGraphicsView::keyPressEvent(event);
    }
}

void NetworkView::drawBackground(QPainter *painter, const QRectF &rect)
{
    const QRectF sceneRect = this->sceneRect();
    // The gradient spans the whole scene, not the exposed part, so that areas painted separately
    // join without a seam.
    QLinearGradient gradient(sceneRect.topLeft(), sceneRect.bottomRight());
    gradient.setColorAt(0, backgroundColour);
    gradient.setColorAt(1, Qt::white);
    painter->fillRect(rect.intersected(sceneRect), gradient);
    // Without a brush drawRect() draws the outline alone and leaves the gradient visible.
    painter->setBrush(Qt::NoBrush);
    // A cosmetic pen: one scene unit wide, the outline would swell to 100 pixels when zoomed in.
    painter->setPen(QPen(Qt::black, 0));
    painter->drawRect(sceneRect);
}
