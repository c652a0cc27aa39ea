/*
 * Shows a network model as discs and edges in a graphics scene and turns mouse and keys into
 * selection, focus, folding and zoom. Model signals add, change and remove items; changes of the
 * tree go into the layout, and relayout() then fetches the addresses that moved and glides or sets
 * their items there. Items, edges, highlights and layout share the short address as their key,
 * with 0 for the sink and -1 for no selection or focus. Pins from the notes take precedence over
 * the layout's positions. After a change the view refits itself, until the user zooms or pans.
 */
#include "networkview.h"

#include "edge.h"
#include "nameentry.h"
#include "node.h"

#include "network/networknotes.h"
#include "network/nodename.h"
#include "protocol/address.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsScene>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>
#include <utility>

namespace {
// Zoom limits in pixels per scene unit: at 0.07 a disc of 100 units is 7 pixels wide. A smaller
// fitted scale lowers the first one, see minimumUnitWidth().
constexpr qreal MinimumUnitWidth = 0.07;
constexpr qreal MaximumUnitWidth = 100;
// The scene the view opens with; it grows with the network.
const QRectF InitialSceneRect(-2000, -1600, 4000, 3200);
// Room around the outermost discs: a radius and a margin.
constexpr qreal FitMargin = 80;
// The scene rectangle grows in steps of this many units.
constexpr qreal SceneStep = 2000;
// The rectangle grown to take in a point; QRectF::united() passes over empty rectangles.
QRectF takingIn(const QRectF &rect, const QPointF &point)
{
    return QRectF(QPointF(qMin(rect.left(), point.x()), qMin(rect.top(), point.y())),
                  QPointF(qMax(rect.right(), point.x()), qMax(rect.bottom(), point.y())));
}

// Nodes outside a focused subtree.
constexpr qreal DimmedOpacity = 0.2;
// Fit never magnifies: a small network shows at its natural size.
constexpr qreal LargestFitUnitWidth = 1;

// The macro only marks these texts for translation; showName() looks them up with tr(), so the
// context named here has to stay the class's own.
const char *const SinkToolTip = QT_TRANSLATE_NOOP(
    "NetworkView",
    "This is the Sink node connected to the PC\n"
    "         Solid gray color with black outline indicate that the dongle is not connected or "
    "not responding.\n"
    "         Solid red color with black outline means that the dongle is connected and the COM "
    "port is open.\n"
    "         Solid grey color with red outline indicate the the dongle is connected but the COM "
    "port is not open.");
const char *const RouterToolTip
    = QT_TRANSLATE_NOOP("NetworkView", "Sensor node defined as Router and Source.");
const char *const SourceToolTip
    = QT_TRANSLATE_NOOP("NetworkView", "Sensor node defined as a Source.");
} // namespace

// The overlay and the animation have to exist before the model's records are added at the end,
// because addNode() uses both through relayout() and follow().
NetworkView::NetworkView(NetworkModel *model, NetworkNotes *notes, QWidget *window)
    : m_model(model)
    , m_notes(notes)
    , graphScene(new QGraphicsScene(this))
{
    // The window adopts the view as its central widget; it is not the parent here.
    Q_UNUSED(window);
    // Items move at every step of a glide, and an index would have to be kept up with them;
    // lookups go through the plain item list instead.
    graphScene->setItemIndexMethod(QGraphicsScene::NoIndex);
    graphScene->setSceneRect(InitialSceneRect);
    setScene(graphScene);
    m_changes = std::make_unique<ChangeOverlay>(graphScene);

    m_fitAction = new QAction(tr("F&it network"), this);
    m_fitAction->setShortcut(Qt::Key_F);
    m_fitAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_fitAction, &QAction::triggered, this, &NetworkView::fitNetwork);
    addAction(m_fitAction);

    // Runs a progress from 0 to 1 that animateStep() applies to every gliding node at once. The
    // last value has to be 1, since that is what empties the glide's maps.
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { animateStep(value.toReal()); });

    setDragMode(ScrollHandDrag);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setCacheMode(CacheBackground);
    setRenderHint(QPainter::Antialiasing);
    // Every item sets the pen, brush and hints it paints with; thousands of saved and restored
    // painter states would cost a large network's frame more than its discs do.
    setOptimizationFlag(DontSavePainterState);
    setTransformationAnchor(AnchorUnderMouse);
    setResizeAnchor(AnchorViewCenter);

    applyColours();
    setAccessibleName(tr("Network graph"));
    m_walkHint = tr("Arrow keys walk to the parent, the first child and the siblings; + and - "
                    "zoom, F fits the network");
    setAccessibleDescription(m_walkHint);

    // Whatever the model holds already, parents before their children.
    for (const NodeRecord *record : model->table().records())
        addNode(quint16(record->shortAddress));
    connect(model, &NetworkModel::nodeAdded, this, &NetworkView::addNode);
    // A seek replaces the whole network: laid out once, at once, when it is all in.
    connect(model, &NetworkModel::aboutToRestore, this, [this] { m_restoring = true; });
    connect(model, &NetworkModel::restored, this, [this] {
        m_restoring = false;
        // A duration of zero sends this one relayout() down its immediate branch, animateStep(1);
        // the usual duration is put back after it.
        const int glide = std::exchange(m_animationMs, 0);
        relayout();
        m_animationMs = glide;
    });
    connect(model, &NetworkModel::nodeChanged, this, &NetworkView::changeNode);
    connect(model, &NetworkModel::nodeRemoved, this, &NetworkView::removeNode);
    connect(model, &NetworkModel::sinkStateChanged, this, &NetworkView::showSinkState);
    connect(model, &NetworkModel::swept, this, &NetworkView::showStaleness);
    connect(notes, &NetworkNotes::namesChanged, this, &NetworkView::showNames);
    connect(notes, &NetworkNotes::pinsReplaced, this, &NetworkView::showReplacedPins);
    connect(notes, &NetworkNotes::pinned, this, &NetworkView::showPin);
    connect(notes, &NetworkNotes::unpinned, this, &NetworkView::releasePins);
}

NetworkView::~NetworkView()
{
    // Edges go before the nodes they were built on. A deleted item leaves its scene, so the scene,
    // destroyed later as a child object, does not delete it a second time.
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

void NetworkView::setColourScheme(ColourScheme scheme)
{
    m_scheme = scheme;
    applyColours();
}

// Settles dark or light: an explicit scheme wins, while Desktop asks the view's palette, which is
// why changeEvent() comes back here. Nothing is repainted when the scene already has the answer.
void NetworkView::applyColours()
{
    const bool dark = m_scheme == ColourScheme::Dark
        || (m_scheme == ColourScheme::Desktop && isDarkPalette(palette()));
    if (dark == colours().dark)
        return;
    GraphColours::setDarkScene(graphScene, dark);
    resetCachedContent();
    graphScene->update();
    viewport()->update();
}

void NetworkView::changeEvent(QEvent *event)
{
    QGraphicsView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

// Makes the item, its edge to the parent and its place in the layout. The parent has to be added
// first, as one without an item is replaced by the sink. An address unknown to the model or
// already shown changes nothing.
void NetworkView::addNode(quint16 address)
{
    const NodeRecord *record = m_model->node(address);
    if (!record || m_items.contains(address))
        return;
    auto *node = new Node(this, record);
    showName(node);
    graphScene->addItem(node);
    m_items.insert(address, node);
    // The sink gets no edge and no setNode(): the layout holds its root at address 0 from the
    // start.
    if (record->nodeType != Sink) {
        if (!m_restoring)
            QApplication::beep();
        // A parent that is not in the table resolves to the sink.
        Node *parent = m_items.value(quint16(record->parentAddress), m_items.value(0));
        if (parent && parent != node) {
            auto *edge = new Edge(node, parent);
            graphScene->addItem(edge);
            m_edges.insert(address, edge);
        }
        m_layout.setNode(address, layoutParent(record));
    }
    node->setPinned(m_notes->isPinned(address));
    // Set here because relayout() does not move pinned nodes.
    if (m_notes->isPinned(address))
        node->setPos(m_notes->pins().value(address));
    relayout(address);
    m_changes->follow(m_items);
}

// Keeps the layout in step with the edges: a parent without an item becomes 0, just as addNode()
// falls back to the sink.
quint16 NetworkView::layoutParent(const NodeRecord *record) const
{
    const auto parent = quint16(record->parentAddress);
    return m_items.contains(parent) ? parent : 0;
}

void NetworkView::changeNode(quint16 address, NodeFields fields)
{
    Node *node = m_items.value(address);
    if (!node)
        return;
    node->refresh(fields);
}

void NetworkView::removeNode(quint16 address, NetworkModel::RemovalReason reason)
{
    Node *node = m_items.take(address);
    if (!node)
        return;
    // Reads the node's record, which therefore has to be valid still while nodeRemoved is handled.
    // The parent is told first, then the edge goes, and last the node it starts from.
    if (Node *parent = m_items.value(quint16(node->nodeRecord()->parentAddress), m_items.value(0)))
        parent->removeEdgesFrom(address);
    delete m_edges.take(address);
    delete node;
    // The layout drops everything still below this address with it, so a child that is to keep its
    // place has to leave first.
    m_layout.removeNode(address);
    m_highlightedNodes.remove(address);
    m_highlightedEdges.remove(address);
    m_dimmed.remove(address);
    if (m_selected == address) {
        m_selected = -1;
        emit selectedNodeChanged(-1);
    }
    if (m_focused == address)
        m_focused = -1;
    // An entry left behind would pull along a node added later under the same address.
    m_animationFrom.remove(address);
    m_animationTo.remove(address);
    relayout();
    m_changes->follow(m_items);
    if (reason != NetworkModel::RemovalReason::Cleared)
        QApplication::beep();
}

void NetworkView::showName(Node *node) const
{
    const NodeRecord *record = node->nodeRecord();
    const QString name = NodeName::shown(m_notes->name(quint16(record->shortAddress)));
    node->setName(name);
    QString toolTip;
    if (record->nodeType == Sink)
        toolTip = tr(SinkToolTip);
    else if (record->nodeType == Router || record->nodeType == Placeholder)
        toolTip = tr(RouterToolTip);
    else
        toolTip = tr(SourceToolTip);
    // A named node has its name on the first line and the text for its type below.
    node->setToolTip(name.isEmpty() ? toolTip : name + QLatin1Char('\n') + toolTip);
}

void NetworkView::showNames()
{
    for (Node *node : std::as_const(m_items))
        showName(node);
}

// Cancel leaves chosen false and changes nothing. The item is not renamed here: the new name
// arrives through the notes' namesChanged signal and showNames().
void NetworkView::askNodeName(quint16 address)
{
    bool chosen = false;
    const QString name = QInputDialog::getText(
        this, tr("Rename node"),
        tr("Name of node %1 (empty clears it):").arg(Protocol::addressText(address)),
        QLineEdit::Normal, m_notes->name(address), &chosen);
    if (chosen && !m_notes->rename(address, name))
        warnNameTooLong(this);
}

void NetworkView::showSinkState()
{
    if (Node *sink = m_items.value(0))
        sink->showSinkState();
}

// Old pins are released before the new ones are applied, so an address in both sets ends pinned at
// its new place. Items jump here, without a glide.
void NetworkView::showReplacedPins(const QList<quint16> &wasPinned)
{
    for (quint16 address : wasPinned) {
        if (Node *node = m_items.value(address)) {
            node->setPinned(false);
            node->setPos(m_layout.position(address));
        }
    }
    const QHash<quint16, QPointF> &pins = m_notes->pins();
    for (auto it = pins.cbegin(); it != pins.cend(); ++it) {
        if (Node *node = m_items.value(it.key())) {
            node->setPinned(true);
            node->setPos(it.value());
            growSceneRect(it.value());
        }
    }
    scheduleFit();
}

// Only asks the notes. The item moves when their pinned signal reaches showPin(), so a pin takes
// the same way whoever sets it.
void NetworkView::pinNode(quint16 address, const QPointF &at)
{
    if (m_items.contains(address))
        m_notes->pin(address, at);
}

void NetworkView::showPin(quint16 address, const QPointF &at)
{
    Node *node = m_items.value(address);
    if (!node)
        return;
    // The next step of a running glide would otherwise pull the node off its pin.
    m_animationFrom.remove(address);
    m_animationTo.remove(address);
    node->setPinned(true);
    if (node->pos() != at)
        node->setPos(at);
    growSceneRect(at);
}

void NetworkView::releasePins(const QList<quint16> &addresses)
{
    for (quint16 address : addresses)
        releasePinnedItem(address);
    // Starts the glides entered above: m_animationTo is no longer empty, so the animation runs
    // even when the layout itself moved nothing.
    relayout();
}

void NetworkView::releasePinnedItem(quint16 address)
{
    // The item glides from where it was pinned back to its place in the layout.
    if (Node *node = m_items.value(address)) {
        node->setPinned(false);
        m_animationFrom.insert(address, node->pos());
        m_animationTo.insert(address, m_layout.position(address));
    }
}

void NetworkView::setCollapsed(quint16 address, bool collapsed)
{
    if (!m_items.contains(address) || m_layout.isCollapsed(address) == collapsed)
        return;
    m_layout.setCollapsed(address, collapsed);
    if (collapsed)
        m_collapsed.insert(address);
    else
        m_collapsed.remove(address);
    // Cleared in both directions; after a collapse relayout() counts the hidden nodes anew from
    // m_collapsed.
    if (Node *node = m_items.value(address))
        node->setHiddenCount(0);
    relayout();
}

bool NetworkView::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

// Carries the layout's changes over to the items. Only addresses reported by update() get new
// targets; these join what is left of an earlier glide, and the animation or a single
// animateStep(1) brings the items there. During a restore it does nothing, as the restored handler
// calls it once at the end.
void NetworkView::relayout(int appearing)
{
    if (m_restoring)
        return;
    const QList<quint16> moved = m_layout.update();
    // The tree may have changed under the selection or the focus, so their subtrees and the path
    // to the root are worked out again.
    if (m_selected >= 0 || m_focused >= 0)
        showSelection();
    for (auto it = m_collapsed.begin(); it != m_collapsed.end();) {
        Node *node = m_items.value(*it);
        if (!node || !m_layout.contains(*it)) {
            it = m_collapsed.erase(it);
            continue;
        }
        // subtreeSize() counts the collapsed node too: with three nodes below it returns 4, and
        // the node shows 3.
        node->setHiddenCount(m_layout.subtreeSize(*it) - 1);
        ++it;
    }
    for (quint16 address : moved) {
        Node *node = m_items.value(address);
        if (!node)
            continue;
        // The layout puts the nodes of a collapsed subtree onto their ancestor's position, so
        // folding and unfolding reports them as moved and their visibility can be settled here.
        const bool hidden = m_layout.isHidden(address);
        node->setVisible(!hidden);
        if (Edge *edge = m_edges.value(address)) {
            edge->setVisible(!hidden);
            edge->setLaneOffset(m_layout.laneOffset(address));
        }
        // Visibility and lane offset apply to pinned nodes as well; only the move is left out for
        // them.
        if (m_notes->isPinned(address))
            continue;
        // A new node appears at its place at once; only the others glide.
        const QPointF to = m_layout.position(address);
        growSceneRect(to);
        if (address == appearing) {
            node->setPos(to);
            continue;
        }
        m_animationFrom.insert(address, node->pos());
        m_animationTo.insert(address, to);
    }
    if (m_animationTo.isEmpty()) {
        if (!moved.isEmpty())
            scheduleFit();
        return;
    }
    if (m_animationMs > 0 && isVisible()) {
        // A change during a glide starts a new one from where the items are now.
        for (auto it = m_animationFrom.begin(); it != m_animationFrom.end(); ++it) {
            if (const Node *node = m_items.value(it.key()))
                it.value() = node->pos();
        }
        // start() does nothing on a running animation, so it is stopped first to let the progress
        // begin at 0 again.
        m_animation->stop();
        m_animation->setDuration(m_animationMs);
        m_animation->start();
    } else {
        animateStep(1);
    }
    scheduleFit();
}

void NetworkView::animateStep(qreal progress)
{
    for (auto it = m_animationTo.cbegin(); it != m_animationTo.cend(); ++it) {
        Node *node = m_items.value(it.key());
        if (!node)
            continue;
        // A target without a recorded start counts as its own start, which puts the node there at
        // once.
        const QPointF from = m_animationFrom.value(it.key(), it.value());
        // With a progress of 0.25, a node on its way from x = 0 to x = 240 stands at 60.
        node->setPos(from + (it.value() - from) * progress);
    }
    // The maps are kept until the end, so that a relayout() in mid-glide takes the unfinished
    // moves into the new glide.
    if (progress >= 1) {
        m_animationFrom.clear();
        m_animationTo.clear();
    }
    m_changes->follow(m_items);
}

void NetworkView::showChanges(const ChangeMarks &marks)
{
    m_changes->show(marks, m_items);
}

void NetworkView::clearChanges()
{
    m_changes->clear();
}

void NetworkView::growSceneRect(const QPointF &point)
{
    // The scene only grows, so that a leaving node never pulls the view under the user, and in
    // whole steps: every change of the rectangle scrolls and repaints the view.
    const QRectF current = graphScene->sceneRect();
    // The point needs 160 units of room on each side. A node at (1900, 0) reaches 2060, past the
    // opening right edge of 2000, so that edge goes to 4000; top and bottom are rounded outwards
    // too, from -1600 and 1600 to -2000 and 2000.
    const QRectF needed(point - QPointF(2 * FitMargin, 2 * FitMargin),
                        QSizeF(4 * FitMargin, 4 * FitMargin));
    if (current.contains(needed))
        return;
    const auto outwards = [](qreal value, bool up) {
        return (up ? std::ceil(value / SceneStep) : std::floor(value / SceneStep)) * SceneStep;
    };
    const QRectF united = current.united(needed);
    graphScene->setSceneRect(
        QRectF(QPointF(outwards(united.left(), false), outwards(united.top(), false)),
               QPointF(outwards(united.right(), true), outwards(united.bottom(), true))));
    resetCachedContent();
}

void NetworkView::scheduleFit()
{
    if (!m_autoFit || m_fitPending)
        return;
    // Many reports in a row need one fit after them.
    m_fitPending = true;
    // A zero timer fires once control is back in the event loop. The user may have taken the view
    // over by then, so m_autoFit is tested again; with this as context the call is dropped if the
    // view is gone.
    QTimer::singleShot(0, this, [this] {
        m_fitPending = false;
        if (m_autoFit)
            fitNetwork();
    });
}

// Ends the automatic fit once the user zooms or pans. Parts of the scene may now lie outside the
// view, so scroll bars may show again; fitNetwork() reverses both.
void NetworkView::takeOver()
{
    m_autoFit = false;
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void NetworkView::fitNetwork()
{
    // A user who asked to see everything expects to keep seeing everything.
    m_autoFit = true;
    // The whole network is in view: scroll bars would only take room from it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Built from the layout's targets and the pins, not from where the items are now, so that a
    // fit made during a glide suits its end.
    QRectF network = m_layout.extent();
    const QHash<quint16, QPointF> &pins = m_notes->pins();
    for (auto it = pins.cbegin(); it != pins.cend(); ++it) {
        if (m_items.contains(it.key()))
            network = takingIn(network, it.value());
    }
    network.adjust(-FitMargin, -FitMargin, FitMargin, FitMargin);
    const QSizeF viewport = this->viewport()->size();
    if (viewport.isEmpty() || network.isEmpty())
        return;
    // The tighter side decides: a network of 3000 by 1000 in a viewport of 900 by 600 gives 0.3
    // and 0.6, so 0.3. One of 300 by 200 would give 3 and is held at 1.
    const qreal scale
        = qMin(LargestFitUnitWidth,
               qMin(viewport.width() / network.width(), viewport.height() / network.height()));
    // A very large network may fit only below MinimumUnitWidth; zooming by hand has to reach this
    // scale too.
    m_fitUnitWidth = scale;
    // The background reaches the view's edges: the scene takes in all that the view shows, and
    // a step more, so that the scroll bars stay as they are and leave the viewport's size alone.
    const QSizeF shown = viewport / scale;
    // At scale 0.3 a viewport of 900 by 600 shows 3000 by 2000 units, centred on the network.
    const QRectF visible(network.center() - QPointF(shown.width(), shown.height()) / 2, shown);
    if (!graphScene->sceneRect().contains(visible)) {
        graphScene->setSceneRect(graphScene->sceneRect().united(
            visible.adjusted(-SceneStep, -SceneStep, SceneStep, SceneStep)));
        resetCachedContent();
    }
    // Replaces the transform rather than scaling the present one, so repeated fits do not add up.
    setTransform(QTransform::fromScale(scale, scale));
    centerOn(network.center());
}

void NetworkView::selectNode(int address)
{
    const int previous = m_selected;
    // An address without an item clears the selection, and so does -1: the cast makes it 65535 for
    // the lookup, but either outcome stores -1.
    m_selected = m_items.contains(quint16(address)) ? address : -1;
    showSelection();
    if (m_selected != previous) {
        // A screen reader follows the arrow keys' walk through the description.
        QString selected;
        if (m_selected >= 0) {
            selected = tr("Selected node %1").arg(Protocol::addressText(quint16(m_selected)));
            if (const QString name = m_notes->name(quint16(m_selected)); !name.isEmpty())
                selected += QStringLiteral(", ") + NodeName::shown(name);
        }
        setAccessibleDescription(selected.isEmpty() ? m_walkHint
                                                    : selected + QStringLiteral(". ") + m_walkHint);
        emit selectedNodeChanged(m_selected);
    }
}

void NetworkView::focusSubtree(int address)
{
    m_focused = m_items.contains(quint16(address)) ? address : -1;
    showSelection();
}

// Works out afresh the selected subtree, the path from the selection to the root and the nodes
// outside the focus, then changes only the items that differ from last time. The stored sets have
// to mirror what the items show, or an item would keep an old highlight.
void NetworkView::showSelection()
{
    const auto subtreeOf = [this](int root) {
        QSet<quint16> nodes;
        if (root < 0)
            return nodes;
        QList<quint16> pending {quint16(root)};
        while (!pending.isEmpty()) {
            const quint16 address = pending.takeLast();
            nodes.insert(address);
            pending.append(m_layout.childrenOf(address));
        }
        return nodes;
    };
    QSet<quint16> path;
    if (m_selected >= 0) {
        // Edges are keyed by their child's address, so the path stops short of the sink, which has
        // none: for node 7 under 3 under the sink it is 7 and 3.
        for (quint16 up = quint16(m_selected); up != 0; up = m_layout.parentOf(up))
            path.insert(up);
    }
    const QSet<quint16> subtree = subtreeOf(m_selected);
    // Going from the nodes 1, 2, 3 to 2, 3, 4 turns off 1 here and turns on 4 in the next loop; 2
    // and 3 are left alone.
    for (quint16 address : m_highlightedNodes - subtree) {
        if (Node *node = m_items.value(address))
            node->setHighlighted(false);
    }
    for (quint16 address : subtree - m_highlightedNodes) {
        if (Node *node = m_items.value(address))
            node->setHighlighted(true);
    }
    for (quint16 address : m_highlightedEdges - path) {
        if (Edge *edge = m_edges.value(address))
            edge->setHighlighted(false);
    }
    for (quint16 address : path - m_highlightedEdges) {
        if (Edge *edge = m_edges.value(address))
            edge->setHighlighted(true);
    }
    m_highlightedNodes = subtree;
    m_highlightedEdges = path;

    // Outside the focused subtree, nodes and the edges to them fade.
    QSet<quint16> dimmed;
    if (m_focused >= 0) {
        const QSet<quint16> focused = subtreeOf(m_focused);
        for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
            if (!focused.contains(it.key()))
                dimmed.insert(it.key());
        }
    }
    for (quint16 address : m_dimmed - dimmed) {
        if (Node *node = m_items.value(address))
            node->setOpacity(1);
        if (Edge *edge = m_edges.value(address))
            edge->setOpacity(1);
    }
    for (quint16 address : dimmed - m_dimmed) {
        if (Node *node = m_items.value(address))
            node->setOpacity(DimmedOpacity);
        if (Edge *edge = m_edges.value(address))
            edge->setOpacity(DimmedOpacity);
    }
    m_dimmed = dimmed;
}

// Returns whether the key was an arrow, so that keyPressEvent() hands others to the base class. An
// arrow with nowhere to go counts as handled and does not scroll the view. Without a selection,
// the first arrow goes to the sink.
bool NetworkView::walk(int key)
{
    if (m_selected < 0) {
        if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Left && key != Qt::Key_Right)
            return false;
        selectNode(0);
        return true;
    }
    const auto selected = quint16(m_selected);
    // Nodes under a collapsed ancestor are left out, so the walk does not enter a folded subtree.
    const auto shown = [this](const QList<quint16> &nodes) {
        QList<quint16> visible;
        for (quint16 address : nodes) {
            if (!m_layout.isHidden(address))
                visible.append(address);
        }
        return visible;
    };
    int next = -1;
    switch (key) {
    case Qt::Key_Up:
        next = selected == 0 ? -1 : m_layout.parentOf(selected);
        break;
    case Qt::Key_Down: {
        const QList<quint16> children = shown(m_layout.childrenOf(selected));
        next = children.isEmpty() ? -1 : children.first();
        break;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (selected == 0)
            break;
        const QList<quint16> siblings = shown(m_layout.childrenOf(m_layout.parentOf(selected)));
        // Among the siblings 3, 5 and 9 with 5 selected, Left gives index 0, node 3, and Right
        // index 2, node 9. Past either end the index is out of range and the selection stays.
        const qsizetype at = siblings.indexOf(selected) + (key == Qt::Key_Left ? -1 : 1);
        next = at >= 0 && at < siblings.size() ? siblings.at(at) : -1;
        break;
    }
    default:
        return false;
    }
    if (next >= 0) {
        selectNode(next);
        ensureVisible(m_items.value(quint16(next)));
    }
    return true;
}

Node *NetworkView::nodeAt(const QPoint &viewportPoint) const
{
    // items() lists the topmost first, so of two overlapping nodes the upper one is found; edges
    // and other items above it are passed over.
    for (QGraphicsItem *item : items(viewportPoint)) {
        if (Node *node = qgraphicsitem_cast<Node *>(item))
            return node;
    }
    return nullptr;
}

qreal NetworkView::minimumUnitWidth() const
{
    return qMin(MinimumUnitWidth, m_fitUnitWidth);
}

void NetworkView::setCelsius(bool celsius)
{
    if (celsius == m_celsius)
        return;
    m_celsius = celsius;
    for (Node *node : std::as_const(m_items)) {
        if (node->nodeRecord()->nodeType != Sink)
            node->updateTempUnit();
    }
}

void NetworkView::zoomBy(qreal factor)
{
    // The width a scene unit would have after the step. A step past a limit is refused whole, not
    // shortened: from 90, a factor of 1.2 would give 108, above 100, and the zoom stays at 90.
    const qreal unitWidth = transform().scale(factor, factor).mapRect(QRectF(0, 0, 1, 1)).width();
    // A step may end a rounding error beyond the fitted zoom.
    if (unitWidth < minimumUnitWidth() * 0.999 || unitWidth > MaximumUnitWidth)
        return;
    scale(factor, factor);
}

void NetworkView::showNode(quint16 address)
{
    Node *item = m_items.value(address);
    if (!item)
        return;
    selectNode(address);
    // Under the automatic fit the whole network is in view already, and centring would only shift
    // it.
    if (!m_autoFit)
        centerOn(item);
}

void NetworkView::showStaleness(qint64 silence)
{
    // Placeholders were never heard: only what reported can go stale.
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        const int type = it.value()->nodeRecord()->nodeType;
        // With a silence of 60000 a node turns stale once idle for more than 30000. The flag is
        // set both ways, so a node heard again loses it at the next sweep.
        it.value()->setStale(type != Sink && type != Placeholder
                             && m_model->idleTime(it.key()) > silence / 2);
    }
}

void NetworkView::wheelEvent(QWheelEvent *event)
{
    // Rolled away from the user zooms in, as maps do, about the point under the cursor.
    takeOver();
    // A common wheel notch reports 120, a factor of 2^0.5 or about 1.41, so two notches double the
    // scale. As a power, the same turn back undoes it exactly, up to rounding.
    zoomBy(std::pow(2.0, event->angleDelta().y() / 240.0));
    event->accept();
}

void NetworkView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
        takeOver();
        zoomBy(1.2);
        break;
    case Qt::Key_Minus:
        takeOver();
        zoomBy(1 / 1.2);
        break;
    default:
        if (!walk(event->key()))
            QGraphicsView::keyPressEvent(event);
    }
}

void NetworkView::mouseMoveEvent(QMouseEvent *event)
{
    // A pan is told by the scroll values differing across the base class's handling; a move that
    // leaves both alone, such as hovering, keeps the automatic fit.
    const int x = horizontalScrollBar()->value();
    const int y = verticalScrollBar()->value();
    QGraphicsView::mouseMoveEvent(event);
    // A drag on the background pans: the user has taken the view over.
    if (x != horizontalScrollBar()->value() || y != verticalScrollBar()->value())
        takeOver();
}

void NetworkView::mousePressEvent(QMouseEvent *event)
{
    // A left press beside the nodes clears the selection; other buttons leave it, so opening the
    // context menu does not change it.
    if (event->button() == Qt::LeftButton) {
        const Node *node = nodeAt(event->pos());
        selectNode(node ? node->nodeRecord()->shortAddress : -1);
    }
    QGraphicsView::mousePressEvent(event);
}

void NetworkView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click on the background keeps the focus; the context menu's End focus clears it.
    if (const Node *node = nodeAt(event->pos()))
        focusSubtree(node->nodeRecord()->shortAddress);
    QGraphicsView::mouseDoubleClickEvent(event);
}

void NetworkView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    scheduleFit();
}

void NetworkView::contextMenuEvent(QContextMenuEvent *event)
{
    Node *node = nodeAt(event->pos());
    QMenu menu(this);
    if (node) {
        // The actions hold the address, not the Node: exec() runs an event loop in which the node
        // may be removed, and a later lookup by address copes with that.
        const auto address = quint16(node->nodeRecord()->shortAddress);
        menu.addAction(tr("Rename…"), this, [this, address] { askNodeName(address); });
        menu.addAction(tr("Focus subtree"), this, [this, address] { focusSubtree(address); });
        if (m_notes->isPinned(address))
            menu.addAction(tr("Unpin"), this, [this, address] { m_notes->unpin(address); });
        if (node->isLost())
            menu.addAction(tr("Clear lost node"), this,
                           [this, address] { m_model->clearLostNode(address); });
        if (!m_layout.childrenOf(address).isEmpty()) {
            if (m_layout.isCollapsed(address))
                menu.addAction(tr("Expand"), this,
                               [this, address] { setCollapsed(address, false); });
            else
                menu.addAction(tr("Collapse"), this,
                               [this, address] { setCollapsed(address, true); });
        }
    }
    if (!m_notes->pins().isEmpty())
        menu.addAction(tr("Unpin all"), m_notes, &NetworkNotes::unpinAll);
    if (m_model->hasLostNodes())
        menu.addAction(tr("Clear lost nodes"), m_model, &NetworkModel::clearLostNodes);
    if (m_focused >= 0)
        menu.addAction(tr("End focus"), this, [this] { focusSubtree(-1); });
    // The view owns this action and the menu only borrows it, so it outlives the menu and keeps
    // its shortcut.
    menu.addAction(m_fitAction);
    menu.exec(event->globalPos());
}

void NetworkView::drawBackground(QPainter *painter, const QRectF &rect)
{
    const QRectF sceneRect = this->sceneRect();
    const GraphColours &scheme = colours();
    // Spans the whole scene rectangle, not just the part being painted, so that pieces painted
    // separately join without a seam.
    QLinearGradient gradient(sceneRect.topLeft(), sceneRect.bottomRight());
    gradient.setColorAt(0, scheme.stateGround(backgroundColour));
    gradient.setColorAt(1, scheme.groundEnd);
    painter->fillRect(rect.intersected(sceneRect), gradient);
    // Otherwise drawRect() below would fill the frame with the painter's current brush, over the
    // gradient.
    painter->setBrush(Qt::NoBrush);
    // A cosmetic pen: one scene unit wide, the outline would swell to 100 pixels when zoomed in.
    painter->setPen(QPen(scheme.frame, 0));
    painter->drawRect(sceneRect);
}
