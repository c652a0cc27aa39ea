// Remote sites in the window: the dialog that watches a broker, and a tab per open site whose
// graph, node list and node details are the site's own.

#include "mainwindow.h"

#include "alertsdock.h"
#include "elidinglabel.h"
#include "nodedetailsdock.h"
#include "nodelistdock.h"
#include "playbackbar.h"
#include "remotesettings.h"
#include "remotesitesdialog.h"

#include "alerts/alertdelivery.h"
#include "graph/networkview.h"
#include "inspect/nodelistmodel.h"
#include "remote/sitewatch.h"
#include "settings/monitorsettings.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The mark of a watched site's tab: a dot sending waves, drawn here in the text's colour.
QIcon remoteMarker(const QColor &colour)
{
    QIcon icon;
    // Drawn at two sizes, so that a larger icon need not be scaled up from the small one. The
    // shapes are laid out on a grid of 16 units: a unit is 1 pixel at size 16 and 2 pixels at size
    // 32.
    for (const int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal unit = size / 16.0;
        painter.setBrush(colour);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(4 * unit, 12 * unit), 2 * unit, 2 * unit);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colour, 1.6 * unit, Qt::SolidLine, Qt::RoundCap));
        for (const qreal radius : {5.5, 9.5}) {
            // Both waves are centred on the dot at (4, 12). The outer one reaches 4 + 9.5 = 13.5
            // units across, which with half the pen's width still fits within the 16.
            const QRectF around(4 * unit - radius * unit, 12 * unit - radius * unit,
                                2 * radius * unit, 2 * radius * unit);
            // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock, so 90
            // * 16 is the quarter circle up and to the right.
            painter.drawArc(around, 0, 90 * 16);
        }
        // The painter must let go of the pixmap before the icon takes it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
} // namespace

void MainWindow::createNetworkTabs()
{
    // This monitor's tab alone is no choice: the bar shows once a site is open.
    networkTabs = new QTabBar;
    networkTabs->setObjectName(QStringLiteral("networkTabs"));
    networkTabs->setAccessibleName(tr("Networks"));
    networkTabs->setDocumentMode(true);
    networkTabs->setExpanding(false);
    networkTabs->setTabsClosable(true);
    networkTabs->setElideMode(Qt::ElideRight);
    networkTabs->addTab(tr("This monitor"));
    networkTabs->setTabToolTip(0, tr("The network this monitor captures or plays"));
    // This monitor's network is not closed from here.
    for (const auto side : {QTabBar::LeftSide, QTabBar::RightSide}) {
        // The style decides on which side the close button sits, so both are tried. Taking a
        // button off the tab does not delete it, hence the deleteLater().
        if (QWidget *button = networkTabs->tabButton(0, side)) {
            networkTabs->setTabButton(0, side, nullptr);
            button->deleteLater();
        }
    }
    networkTabs->hide();
    graphStack = new QStackedWidget;
    graphStack->addWidget(networkView);
    // Connected only after the first tab is in, since adding a tab to an empty bar changes the
    // current index and would call showNetwork() during set-up.
    connect(networkTabs, &QTabBar::currentChanged, this, &MainWindow::showNetwork);
    connect(networkTabs, &QTabBar::tabCloseRequested, this, [this](int tab) {
        // Tab 0 is this monitor and tab n belongs to m_sitePanes.at(n - 1); this offset holds
        // throughout. The pane is not removed here: the watch announces the closing, and
        // removeSitePane() does the work.
        if (tab > 0 && tab <= m_sitePanes.size())
            m_watch->close(m_sitePanes.at(tab - 1).network->siteId());
    });
}

// Made on first use, with its signals connected before anyone can open a site through it. Code
// that must not create a watch, such as closeSites(), tests m_watch instead.
SiteWatch &MainWindow::watch()
{
    if (!m_watch) {
        m_watch = new SiteWatch(this);
        connect(m_watch, &SiteWatch::siteOpened, this, &MainWindow::addSitePane);
        connect(m_watch, &SiteWatch::siteClosing, this, &MainWindow::removeSitePane);
    }
    return *m_watch;
}

RemoteSitesDialog *MainWindow::showRemoteSites()
{
    if (!m_remoteDialog) {
        m_remoteDialog = new RemoteSitesDialog(&watch(), this);
        connect(m_remoteDialog, &RemoteSitesDialog::openRequested, this, &MainWindow::openSites);
    }
    m_remoteDialog->show();
    m_remoteDialog->raise();
    m_remoteDialog->activateWindow();
    return m_remoteDialog;
}

// Starts from the stored remote settings, then puts the broker and prefix from the command line
// over them. The stored login survives only if both broker addresses parse and their normalised
// texts are equal.
void MainWindow::watchFromCommandLine()
{
    RemoteChoice choice = loadRemoteSettings();
    // A login kept for another broker is not handed to this one.
    QString error;
    const std::optional<BrokerUrl> stored = parseBrokerUrl(choice.brokerUrl, error);
    const std::optional<BrokerUrl> given = parseBrokerUrl(m_options.remoteBroker, error);
    if (!stored || !given || stored->toString() != given->toString()) {
        choice.user.clear();
        choice.password.clear();
        choice.passwordFile.clear();
    }
    choice.brokerUrl = m_options.remoteBroker;
    choice.prefix = m_options.remotePrefix;
    RemoteSitesDialog *dialog = showRemoteSites();
    dialog->setChoice(choice);
    // A failure stays in the dialog, which says why.
    static_cast<void>(dialog->connectToBroker());
}

// The panes are made by addSitePane() on the watch's siteOpened signal, so they must be in place
// before the second loop looks for one. The search goes by network, since a site may stand at any
// tab. If no network was returned, no pane matches and the tab stays as it is.
void MainWindow::openSites(const QStringList &siteIds)
{
    // The first one asked for is shown.
    RemoteNetwork *first = nullptr;
    for (const QString &id : siteIds) {
        RemoteNetwork *network = watch().open(id);
        if (!first)
            first = network;
    }
    for (int i = 0; i < m_sitePanes.size(); ++i) {
        if (m_sitePanes.at(i).network == first)
            networkTabs->setCurrentIndex(i + 1);
    }
}

// Builds a site's view, list and details on the site's own model and notes, wires them to each
// other, and adds the tab last. The new tab does not become the current one; that is left to
// openSites() or the user.
void MainWindow::addSitePane(RemoteNetwork *network)
{
    SitePane pane;
    pane.network = network;
    pane.view = new NetworkView(&network->model(), &network->notes(), this);
    pane.view->setObjectName(QStringLiteral("networkView-") + network->siteId());
    pane.view->setAccessibleName(tr("Network graph of %1").arg(network->name()));
    graphStack->addWidget(pane.view);
    pane.list = new NodeListDock(&network->model(), &network->history(), &network->notes(), this);
    pane.list->setObjectName(QStringLiteral("nodeListDock-") + network->siteId());
    pane.details
        = new NodeDetailsDock(&network->model(), &network->history(), pane.list->listModel(), this);
    pane.details->setObjectName(QStringLiteral("nodeDetailsDock-") + network->siteId());
    for (QDockWidget *dock :
         {static_cast<QDockWidget *>(pane.list), static_cast<QDockWidget *>(pane.details)}) {
        // The title bars look as this monitor's docks do.
        if (nodeListDock->style() != QApplication::style())
            dock->setStyle(nodeListDock->style());
        addDockWidget(Qt::RightDockWidgetArea, dock);
        // The docks start hidden, since another network is still shown. swapDock() brings them up
        // when the tab is chosen.
        dock->hide();
    }
    pane.list->fillIn();
    pane.details->fillIn();
    const DisplaySettings display = m_settings->display();
    pane.view->setColourScheme(display.colourScheme);
    pane.view->setCelsius(display.tempInCelsius);
    pane.list->listModel()->setFahrenheit(!display.tempInCelsius);

    connect(pane.list, &NodeListDock::nodePicked, pane.view, &NetworkView::showNode);
    connect(pane.list, &NodeListDock::nodePicked, pane.details, &NodeDetailsDock::showNode);
    // The address is negative when no node is selected. The list is then left alone, because the
    // cast would turn -1 into node 65535; the details get the value as it is.
    connect(pane.view, &NetworkView::selectedNodeChanged, this,
            [list = pane.list, details = pane.details](int address) {
                if (address >= 0)
                    list->showNode(quint16(address));
                details->showNode(address);
            });
    // The site decides its alerts: they join this monitor's in one list, named after the site.
    connect(network, &RemoteNetwork::alertReceived, this, [this, network](const Alert &raised) {
        Alert alert = raised;
        alert.site = network->name();
        alertsDock->addAlert(alert);
        alertDelivery->deliver(alert);
    });
    const QIcon marker = remoteMarker(palette().color(QPalette::WindowText));
    const int tab = networkTabs->addTab(marker, network->name());
    // The pane goes in right after its tab, keeping the two in step; showSiteLink() below already
    // looks it up by tab number.
    m_sitePanes.append(pane);
    // The tab is searched for on each change rather than captured, since closing an earlier site
    // moves the later ones down by one.
    connect(network, &RemoteNetwork::linkChanged, this, [this, network] {
        for (int i = 0; i < m_sitePanes.size(); ++i) {
            if (m_sitePanes.at(i).network == network)
                showSiteLink(i + 1);
        }
    });
    showSiteLink(tab);
    networkTabs->show();
}

// Takes a tab number of 1 or more. Refreshes all that shows the site's name or link, whether or
// not its tab is the one shown; only the status bar's label is kept for the shown tab.
void MainWindow::showSiteLink(int tab)
{
    const SitePane &pane = m_sitePanes.at(tab - 1);
    const RemoteNetwork *network = pane.network;
    const QString link = network->linkText();
    networkTabs->setTabText(tab, network->name());
    networkTabs->setTabToolTip(
        tab,
        tr("%1, watched through %2: %3")
            .arg(network->name(), m_watch->options().broker.toString(), link));
    // Until the site has said whether it is online, it counts as offline and is drawn on grey.
    const bool online = network->online().value_or(false);
    pane.view->setOnline(online);
    pane.view->setBackgroundColour(online ? QColor(Qt::darkCyan) : QColor(Qt::gray));
    // The docks' titles name the site; the View menu's entries stay those of this monitor's.
    const std::pair<QDockWidget *, QDockWidget *> docks[]
        = {{pane.list, nodeListDock}, {pane.details, nodeDetailsDock}};
    for (const auto &[dock, local] : docks) {
        // A dock's title also becomes the text of its toggle action, so the action's text must be
        // set after the title.
        dock->setWindowTitle(tr("%1: %2").arg(local->windowTitle(), network->name()));
        dock->toggleViewAction()->setText(local->toggleViewAction()->text());
    }
    if (tab == m_shownTab)
        remoteLinkLabel->setFullText(tr("Remote site %1: %2").arg(network->name(), link));
}

// Called while the network is still alive, which the panes need: they hold pointers to its model
// and notes until they are deleted below.
void MainWindow::removeSitePane(RemoteNetwork *network)
{
    int tab = 0;
    for (int i = 0; i < m_sitePanes.size(); ++i) {
        if (m_sitePanes.at(i).network == network)
            tab = i + 1;
    }
    if (tab == 0)
        return;
    // Moves to this monitor's tab while the pane is still in the list, because showNetwork() looks
    // up the view and docks it is leaving through m_shownTab.
    if (tab == m_shownTab)
        networkTabs->setCurrentIndex(0);
    const SitePane pane = m_sitePanes.takeAt(tab - 1);
    {
        // The tab shown stays shown; only its index moves.
        const QSignalBlocker quiet(networkTabs);
        // Unblocked, a shifted index would reach showNetwork() while m_shownTab is out of date.
        // With tab 3 of 3 sites shown and tab 1 removed, it would look for a third pane among two.
        // The index is corrected by hand below, here from 3 to 2.
        networkTabs->removeTab(tab);
    }
    if (m_shownTab > tab)
        --m_shownTab;
    // Now, not later: the network goes as soon as this returns.
    delete pane.details;
    delete pane.list;
    delete pane.view;
    networkTabs->setVisible(networkTabs->count() > 1);
}

// Puts one network's dock where the other's was, taking over its place, whether it floats and
// whether it is open, so that changing tabs leaves the window's arrangement alone.
void MainWindow::swapDock(QDockWidget *shown, QDockWidget *hidden)
{
    // Read before anything moves, as hide() below would lose the answer.
    const bool open = !hidden->isHidden();
    if (hidden->isFloating()) {
        shown->setFloating(true);
        shown->setGeometry(hidden->geometry());
    } else {
        // In the place of the one it replaces, as a tab beside it until that one hides.
        tabifyDockWidget(hidden, shown);
    }
    shown->setVisible(open);
    hidden->hide();
    // The View menu names the docks shown.
    viewMenu->insertAction(hidden->toggleViewAction(), shown->toggleViewAction());
    viewMenu->removeAction(hidden->toggleViewAction());
}

void MainWindow::showNetwork(int tab)
{
    // Also stops the call when the tab is already shown, so a repeated signal does not swap a dock
    // with itself.
    if (tab < 0 || tab > m_sitePanes.size() || tab == m_shownTab)
        return;
    // The widgets being left are fetched before m_shownTab changes, since the shown...() methods
    // answer by it.
    NetworkView *fromView = shownView();
    NodeListDock *fromList = shownNodeList();
    NodeDetailsDock *fromDetails = shownNodeDetails();
    m_shownTab = tab;
    // When the call comes from the tab bar, the index already agrees. When it comes from
    // closeSites(), the bar has to follow, without its signal calling back in here.
    if (networkTabs->currentIndex() != tab) {
        const QSignalBlocker quiet(networkTabs);
        networkTabs->setCurrentIndex(tab);
    }
    graphStack->setCurrentWidget(shownView());
    swapDock(shownNodeList(), fromList);
    swapDock(shownNodeDetails(), fromDetails);
    viewMenu->insertAction(fromView->fitAction(), shownView()->fitAction());
    viewMenu->removeAction(fromView->fitAction());

    // The capture's fields tell about this monitor; a site's tab says the site's link instead.
    const bool local = tab == 0;
    for (QLabel *field : statusFields())
        field->setVisible(local);
    remoteLinkLabel->parentWidget()->setVisible(!local);
    // Needed after m_shownTab is set: showSiteLink() fills the status bar's label only for the tab
    // shown.
    if (!local)
        showSiteLink(tab);
    // The playback bar is visible on tab 0 alone, so its visibility is worked out again after each
    // change of tab.
    followPlaybackState();
}

// Returns to this monitor's own docks first, so that no site's widgets are on show when the watch
// stops.
void MainWindow::closeSites()
{
    showNetwork(0);
    if (m_remoteDialog)
        m_remoteDialog->close();
    if (m_watch)
        m_watch->stop();
}

// This and the four methods below turn m_shownTab into the shown network's parts, and the exports
// and showNetwork() rely on them. m_shownTab must be 0 or the number of a pane still in
// m_sitePanes; at() does not allow for anything else.
NetworkView *MainWindow::shownView() const
{
    return m_shownTab == 0 ? networkView : m_sitePanes.at(m_shownTab - 1).view;
}

NodeListDock *MainWindow::shownNodeList() const
{
    return m_shownTab == 0 ? nodeListDock : m_sitePanes.at(m_shownTab - 1).list;
}

NodeDetailsDock *MainWindow::shownNodeDetails() const
{
    return m_shownTab == 0 ? nodeDetailsDock : m_sitePanes.at(m_shownTab - 1).details;
}

NetworkModel &MainWindow::shownModel() const
{
    return m_shownTab == 0 ? m_session->model() : m_sitePanes.at(m_shownTab - 1).network->model();
}

// The notes come back open to change although the method is const: importNames() merges into them,
// for a site just as for this monitor.
NetworkNotes &MainWindow::shownNotes() const
{
    return m_shownTab == 0 ? m_session->notes() : m_sitePanes.at(m_shownTab - 1).network->notes();
}
