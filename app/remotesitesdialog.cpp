/*
 * Runs the dialog that starts a site watch and lists the sites it finds. The fields are filled
 * from the stored settings, gathered into a RemoteChoice on Connect, turned into WatchOptions and
 * handed to the SiteWatch; the choice is saved only once the watch has started. From then on the
 * watch's signals drive the display: showLink() rewrites the status line and showSites() brings
 * the rows in step with the watch's directory. Each row carries its site's id, and those ids are
 * what openRequested() sends out.
 */
#include "remotesitesdialog.h"

#include "publishingsettings.h"

#include "remote/sitewatch.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Held in the Site column of each row. The column's text is the site's name, so the id needs a
// place of its own for matching rows and for opening.
constexpr int SiteIdRole = Qt::UserRole;

// A field and its Browse button on one row.
QWidget *withBrowse(QLineEdit *edit, QPushButton *browse)
{
    // Made without a parent: the row takes over the field and the button through its layout, and
    // the form's layout later hands the row to the dialog.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    // Without margins the field lines up with the plain fields in the other rows of the form.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    layout->addWidget(browse);
    return row;
}
} // namespace

RemoteSitesDialog::RemoteSitesDialog(SiteWatch *watch, QWidget *parent)
    : QDialog(parent)
    , m_watch(watch)
{
    setObjectName(QStringLiteral("remoteSitesDialog"));
    setWindowTitle(tr("Watch remote sites"));
    m_url = new QLineEdit;
    m_url->setPlaceholderText(tr("mqtt://host:1883 or mqtts://host:8883"));
    m_prefix = new QLineEdit;
    m_prefix->setPlaceholderText(QStringLiteral("kelvaro"));
    m_prefix->setToolTip(tr("The topic prefix the sites publish under."));
    m_user = new QLineEdit;
    m_password = new QLineEdit;
    m_password->setEchoMode(QLineEdit::Password);
    m_passwordFile = new QLineEdit;
    m_passwordFile->setPlaceholderText(tr("none"));
    m_passwordFile->setToolTip(tr("Its first line is the password, read at each connection; it "
                                  "takes the place of a password typed above."));
    m_caFile = new QLineEdit;
    m_caFile->setPlaceholderText(tr("the system's certificates"));
    const QList<std::pair<QLineEdit *, const char *>> named {
        {m_url, "edtRemoteUrl"},
        {m_prefix, "edtRemotePrefix"},
        {m_user, "edtRemoteUser"},
        {m_password, "edtRemotePassword"},
        {m_passwordFile, "edtRemotePasswordFile"},
        {m_caFile, "edtRemoteCaFile"}};
    for (const auto &[edit, name] : named)
        edit->setObjectName(QLatin1String(name));
    auto *browsePassword = new QPushButton(tr("Browse..."));
    auto *browseCa = new QPushButton(tr("Browse..."));

    auto *form = new QFormLayout;
    form->addRow(tr("&Broker URL:"), m_url);
    form->addRow(tr("Topic &prefix:"), m_prefix);
    form->addRow(tr("&User:"), m_user);
    form->addRow(tr("Pass&word:"), m_password);
    form->addRow(tr("Password &file:"), withBrowse(m_passwordFile, browsePassword));
    form->addRow(tr("&CA file:"), withBrowse(m_caFile, browseCa));
    browsePassword->setAccessibleName(tr("Choose the password file"));
    browseCa->setAccessibleName(tr("Choose the CA file"));

    m_connect = new QPushButton(tr("Co&nnect"));
    // Push buttons in a dialog are auto-default unless told otherwise; this keeps Enter in a field
    // from picking Connect as the default button.
    m_connect->setAutoDefault(false);
    m_link = new QLabel;
    m_link->setWordWrap(true);
    m_link->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_link->setAccessibleName(tr("Link to the broker"));
    auto *linkRow = new QHBoxLayout;
    linkRow->addWidget(m_connect);
    linkRow->addWidget(m_link, 1);

    m_sites = new QTreeWidget;
    m_sites->setRootIsDecorated(false);
    m_sites->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_sites->setSortingEnabled(true);
    m_sites->sortByColumn(Site, Qt::AscendingOrder);
    m_sites->setHeaderLabels(
        {tr("Site"), tr("Status"), tr("Profile"), tr("Nodes"), tr("Last report"), tr("Refused")});
    m_sites->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_sites->header()->setStretchLastSection(true);
    m_sites->setAccessibleName(tr("Sites"));
    m_sites->setAccessibleDescription(
        tr("The monitors publishing to the broker; open one to see its network in a tab"));

    m_open = new QPushButton(tr("&Open"));
    m_open->setEnabled(false);
    m_open->setToolTip(tr("Shows each selected site's network in a tab of its own."));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->addButton(m_open, QDialogButtonBox::ActionRole);

    // Installing this layout on the dialog makes the dialog the parent of the widgets created
    // above without one, as the nested layouts are added.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(linkRow);
    layout->addWidget(m_sites, 1);
    layout->addWidget(buttons);
    // Sized from the font, about 100 average characters wide and 28 lines high, so that it grows
    // with the user's text size.
    resize(fontMetrics().averageCharWidth() * 100, fontMetrics().height() * 28);

    connect(browsePassword, &QPushButton::clicked, this,
            [this] { chooseFile(m_passwordFile, tr("Password file"), tr("All files (*)")); });
    connect(browseCa, &QPushButton::clicked, this, [this] {
        chooseFile(m_caFile, tr("CA certificate"), tr("Certificates (*.crt *.pem);;All files (*)"));
    });
    connect(m_connect, &QPushButton::clicked, this, &RemoteSitesDialog::connectToBroker);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_open, &QPushButton::clicked, this, &RemoteSitesDialog::openSelected);
    // A double click opens just the row under it, even when more rows are selected; the Open
    // button takes the whole selection.
    connect(m_sites, &QTreeWidget::itemDoubleClicked, this, [this](const QTreeWidgetItem *item) {
        emit openRequested({item->data(Site, SiteIdRole).toString()});
    });
    connect(m_sites, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_open->setEnabled(!m_sites->selectedItems().isEmpty()); });
    connect(m_watch, &SiteWatch::stateChanged, this, &RemoteSitesDialog::showLink);
    // Until this arrives an empty directory proves nothing, so showLink() says that no site
    // publishes only once the flag is set.
    connect(m_watch, &SiteWatch::settled, this, [this] {
        m_settled = true;
        showLink();
    });
    connect(m_watch, &SiteWatch::sitesChanged, this, &RemoteSitesDialog::showSites);
    // Opened and closed sites are drawn in bold and plain.
    connect(m_watch, &SiteWatch::siteOpened, this, &RemoteSitesDialog::showSites);
    // Queued, so that the rows are redrawn after the signal's emitter has returned. Run at once,
    // showSites() could still find the closing site's network and leave it bold.
    connect(m_watch, &SiteWatch::siteClosing, this, [this] {
        QMetaObject::invokeMethod(this, &RemoteSitesDialog::showSites, Qt::QueuedConnection);
    });
    // The signals report changes only, and the watch may have been running before the dialog was
    // made, so its present state and sites are drawn once here.
    setChoice(loadRemoteSettings());
    showLink();
    showSites();
}

// The stored password goes to m_storedPassword and never into the field, which is cleared.
// connectToBroker() calls this too, after a start, so a password just typed leaves the field
// there.
void RemoteSitesDialog::setChoice(const RemoteChoice &choice)
{
    m_url->setText(choice.brokerUrl);
    m_prefix->setText(choice.prefix);
    m_user->setText(choice.user);
    m_password->clear();
    m_storedPassword = choice.password;
    m_password->setPlaceholderText(m_storedPassword.isEmpty() ? QString()
                                                              : tr("stored; type to replace"));
    m_passwordFile->setText(choice.passwordFile);
    m_caFile->setText(choice.caFile);
}

// Outer spaces are trimmed from every field but the password, where they may be meant. The typed
// text and the stored password are both passed on, because the field is empty even when a password
// is stored.
RemoteChoice RemoteSitesDialog::choiceOfFields() const
{
    RemoteChoice choice;
    choice.brokerUrl = m_url->text().trimmed();
    choice.prefix = m_prefix->text().trimmed();
    // A blank prefix takes the name its placeholder shows, the same default as RemoteChoice has.
    if (choice.prefix.isEmpty())
        choice.prefix = QStringLiteral("kelvaro");
    choice.user = m_user->text().trimmed();
    choice.password = passwordToKeep(m_password->text(), m_storedPassword, choice.user);
    choice.passwordFile = m_passwordFile->text().trimmed();
    choice.caFile = m_caFile->text().trimmed();
    return choice;
}

// Checks, starts, then saves, in that order. If watchOptionsOf() refuses the fields, start() is
// not called and the watch is left as it was; after either failure the settings and the fields
// stay unchanged, so the user can correct them.
bool RemoteSitesDialog::connectToBroker()
{
    const RemoteChoice choice = choiceOfFields();
    WatchOptions options;
    m_startError.clear();
    if (!watchOptionsOf(choice, options, m_startError) || !m_watch->start(options, m_startError)) {
        showLink();
        return false;
    }
    saveRemoteSettings(choice);
    setChoice(choice);
    // The flag belongs to the watch before this one; kept, it would let the new link claim at once
    // that no site publishes.
    m_settled = false;
    showLink();
    // Choosing the sites comes next.
    m_sites->setFocus();
    return true;
}

// The dialog opens at the path already in the field. Cancel returns an empty name, which leaves
// the field alone.
void RemoteSitesDialog::chooseFile(QLineEdit *edit, const QString &title, const QString &filter)
{
    const QString file = QFileDialog::getOpenFileName(this, title, edit->text(), filter);
    if (!file.isEmpty())
        edit->setText(file);
}

// An error from the last Connect wins over the link's state, whatever signal led here, until the
// next Connect clears it.
void RemoteSitesDialog::showLink()
{
    const QString broker = m_watch->options().broker.toString();
    QString text;
    if (!m_startError.isEmpty()) {
        text = tr("Not connected: %1").arg(m_startError);
    } else {
        switch (m_watch->state()) {
        case MqttLink::State::Off:
            text = tr("Not connected");
            break;
        case MqttLink::State::Connecting:
            text = tr("Connecting to %1…").arg(broker);
            break;
        case MqttLink::State::Connected:
            text = m_settled && m_watch->directory().sites().isEmpty()
                ? tr("Connected to %1; no site publishes under %2 yet")
                      .arg(broker, m_watch->options().prefix)
                : tr("Connected to %1").arg(broker);
            break;
        case MqttLink::State::Refused:
            text = tr("Connected, but %1").arg(m_watch->lastError());
            break;
        case MqttLink::State::Retrying:
            // Both texts go into one arg() call, so a percent sign and digit inside the broker's
            // address or the error is not taken for a placeholder.
            text = tr("Retrying %1: %2").arg(broker, m_watch->lastError());
            break;
        }
    }
    m_link->setText(text);
}

// Updates the rows in place. With rows A and B and a directory of B and C, B is taken out of the
// hash and refreshed, C gets a new row, and A, left in the hash, is deleted.
void RemoteSitesDialog::showSites()
{
    // Rows are kept by site, so that the selection and the current row stay where they were.
    QHash<QString, QTreeWidgetItem *> rows;
    for (int row = 0; row < m_sites->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = m_sites->topLevelItem(row);
        rows.insert(item->data(Site, SiteIdRole).toString(), item);
    }
    // With sorting on, each setText() in the sort column could move rows while they are being
    // filled.
    m_sites->setSortingEnabled(false);
    for (const SiteDirectory::Site &site : m_watch->directory().sites()) {
        const QDateTime last = site.lastReport();
        // Three cases: online holds no value until something is known about the site, and only
        // then true or false.
        const QString status = !site.online ? tr("unknown")
            : *site.online                  ? tr("online")
                                            : tr("offline");
        QString profile;
        if (site.info)
            profile = site.info->profileName;
        // take() removes the entry, so what remains in the hash after the loop is exactly the rows
        // without a site.
        QTreeWidgetItem *item = rows.take(site.id);
        if (!item) {
            item = new QTreeWidgetItem;
            item->setData(Site, SiteIdRole, site.id);
            m_sites->addTopLevelItem(item);
        }
        item->setText(Site, site.name());
        item->setText(Status, status);
        item->setText(Profile, profile);
        // A number, so that the column sorts as one.
        item->setData(Nodes, Qt::DisplayRole, int(site.nodes.size()));
        item->setText(LastReport,
                      last.isValid()
                          ? last.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                          : QString());
        item->setText(Refused, site.refused > 0 ? QString::number(site.refused) : QString());
        item->setToolTip(
            Site,
            site.name() == site.id ? site.id : tr("%1 (monitor id %2)").arg(site.name(), site.id));
        item->setToolTip(
            Refused, site.refused > 0 ? tr("Last refused: %1").arg(site.lastRefusal) : QString());
        const bool open = m_watch->network(site.id) != nullptr;
        // Starts from the list's own font each time, so a row that was bold turns plain again once
        // its site is closed.
        QFont font = m_sites->font();
        font.setBold(open);
        item->setFont(Site, font);
        item->setToolTip(Status, open ? tr("Open in a tab") : QString());
    }
    // Sites a new watch does not know.
    qDeleteAll(rows);
    // Turning sorting back on sorts at once by the column and order the user last chose.
    m_sites->setSortingEnabled(true);
    // The status line depends on whether the directory is empty, so it has to follow a change of
    // the sites.
    showLink();
}

// Walks the rows from top to bottom instead of using selectedItems(), which promises no order; the
// ids therefore go out as the list shows them.
void RemoteSitesDialog::openSelected()
{
    QStringList ids;
    for (int row = 0; row < m_sites->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = m_sites->topLevelItem(row);
        if (item->isSelected())
            ids << item->data(Site, SiteIdRole).toString();
    }
    if (!ids.isEmpty())
        emit openRequested(ids);
}
