#include "networkview.h"

#include "edge.h"
#include "node.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QSettings>
#include <QTimerEvent>
#include <QWheelEvent>

#include <cmath>

namespace {
constexpr qreal MinimumUnitWidth = 0.07;
constexpr qreal MaximumUnitWidth = 100;
constexpr int SweepMilliseconds = 1000;

const char *const SinkToolTip
    = "This is the Sink node connected to the PC\n"
      "         Solid gray color with black outline indicate that the dongle is not connected or "
      "not responding.\n"
      "         Solid red color with black outline means that the dongle is connected and the COM "
      "port is open.\n"
      "         Solid grey color with red outline indicate the the dongle is connected but the COM "
      "port is not open.";
const char *const RouterToolTip = "Sensor node defined as Router and Source.";
const char *const SourceToolTip = "Sensor node defined as a Source.";
} // namespace

NetworkView::NetworkView(NetworkModel *model, QWidget *window)
    : m_model(model)
    , graphScene(new QGraphicsScene(this))
{
    // The window adopts the view as its central widget; it is not the parent here.
    Q_UNUSED(window);
    graphScene->setItemIndexMethod(QGraphicsScene::NoIndex);
    graphScene->setSceneRect(-2000, -1600, 4000, 3200);
    setScene(graphScene);
    connect(graphScene, &QGraphicsScene::selectionChanged, this,
            [this] { emit selectedNodeChanged(selectedNode()); });

    setDragMode(ScrollHandDrag);
    setCacheMode(CacheBackground);
    setRenderHint(QPainter::Antialiasing);
    setTransformationAnchor(AnchorUnderMouse);
    setResizeAnchor(AnchorViewCenter);

    // Whatever the model holds already, parents before their children.
    for (const NodeRecord *record : model->table().records())
        addNode(quint16(record->shortAddress));
    connect(model, &NetworkModel::nodeAdded, this, &NetworkView::addNode);
    connect(model, &NetworkModel::nodeChanged, this, &NetworkView::changeNode);
    connect(model, &NetworkModel::nodeRemoved, this, &NetworkView::removeNode);
    connect(model, &NetworkModel::sinkStateChanged, this, &NetworkView::showSinkState);
}

NetworkView::~NetworkView()
{
    qDeleteAll(m_edges);
    m_edges.clear();
    qDeleteAll(m_items);
    m_items.clear();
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
    nodeTimeout = 1000 * QSettings().value(QStringLiteral("NodeTimeout"), 20).toInt();
    if (timerId != 0)
        killTimer(timerId);
    timerId = startTimer(SweepMilliseconds);
}

void NetworkView::stopNodeTimer()
{
    if (timerId != 0)
        killTimer(timerId);
    timerId = 0;
}

void NetworkView::addNode(quint16 address)
{
    const NodeRecord *record = m_model->node(address);
    if (!record || m_items.contains(address))
        return;
    auto *node = new Node(this, record);
    if (record->nodeType == Sink)
        node->setToolTip(QString::fromUtf8(SinkToolTip));
    else if (record->nodeType == Router || record->nodeType == Placeholder)
        node->setToolTip(QString::fromUtf8(RouterToolTip));
    else
        node->setToolTip(QString::fromUtf8(SourceToolTip));
    graphScene->addItem(node);
    m_items.insert(address, node);
    if (record->nodeType == Sink)
        return;
    QApplication::beep();
    // A parent that is not in the table resolves to the sink.
    Node *parent = m_items.value(quint16(record->parentAddress), m_items.value(0));
    if (parent && parent != node) {
        auto *edge = new Edge(node, parent);
        graphScene->addItem(edge);
        m_edges.insert(address, edge);
    }
}

void NetworkView::changeNode(quint16 address, NodeFields fields)
{
    Node *node = m_items.value(address);
    if (!node)
        return;
    // The model took the dragged item's own position: nothing to move back.
    if (address == m_storingAddress)
        fields &= ~NodeFields(NodeField::Position);
    node->refresh(fields);
}

void NetworkView::removeNode(quint16 address, NetworkModel::RemovalReason reason)
{
    Node *node = m_items.take(address);
    if (!node)
        return;
    if (Node *parent = m_items.value(quint16(node->nodeRecord()->parentAddress), m_items.value(0)))
        parent->removeEdgesFrom(address);
    delete m_edges.take(address);
    delete node;
    if (reason != NetworkModel::RemovalReason::Cleared)
        QApplication::beep();
}

void NetworkView::showSinkState()
{
    if (Node *sink = m_items.value(0))
        sink->showSinkState();
}

void NetworkView::storeNodePosition(int address)
{
    const Node *node = m_items.value(quint16(address));
    if (!node)
        return;
    m_storingAddress = address;
    m_model->setNodePosition(quint16(address), int(node->pos().x()), int(node->pos().y()));
    m_storingAddress = -1;
}

void NetworkView::refreshTempUnit()
{
    for (Node *node : std::as_const(m_items)) {
        if (node->nodeRecord()->nodeType != Sink)
            node->updateTempUnit();
    }
}

void NetworkView::zoomBy(qreal factor)
{
    const qreal unitWidth = transform().scale(factor, factor).mapRect(QRectF(0, 0, 1, 1)).width();
    if (unitWidth < MinimumUnitWidth || unitWidth > MaximumUnitWidth)
        return;
    scale(factor, factor);
}

void NetworkView::showNode(quint16 address)
{
    Node *item = m_items.value(address);
    if (!item)
        return;
    graphScene->clearSelection();
    item->setSelected(true);
    centerOn(item);
}

int NetworkView::selectedNode() const
{
    const QList<QGraphicsItem *> selected = graphScene->selectedItems();
    for (QGraphicsItem *item : selected) {
        if (auto *node = dynamic_cast<Node *>(item))
            return node->nodeRecord()->shortAddress;
    }
    return -1;
}

void NetworkView::sweepOnce()
{
    m_model->sweepOnce(nodeTimeout);
}

void NetworkView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != timerId) {
        QGraphicsView::timerEvent(event);
        return;
    }
    sweepOnce();
}

void NetworkView::wheelEvent(QWheelEvent *event)
{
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
        zoomBy(1 / 1.2);
        break;
    default:
        QGraphicsView::keyPressEvent(event);
    }
}

void NetworkView::drawBackground(QPainter *painter, const QRectF &rect)
{
    const QRectF sceneRect = this->sceneRect();
    QLinearGradient gradient(sceneRect.topLeft(), sceneRect.bottomRight());
    gradient.setColorAt(0, backgroundColour);
    gradient.setColorAt(1, Qt::white);
    painter->fillRect(rect.intersected(sceneRect), gradient);
    painter->setBrush(Qt::NoBrush);
    // A cosmetic pen: one scene unit wide, the outline would swell to 100 pixels when zoomed in.
    painter->setPen(QPen(Qt::black, 0));
    painter->drawRect(sceneRect);
}
