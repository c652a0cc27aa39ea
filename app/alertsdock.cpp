/*
 * Keeps the alerts it is given in m_alerts and shows them newest first in a list that fillIn()
 * builds when called. m_alerts is the source for both the list and the CSV, so alerts that arrive
 * before the list exists are neither lost nor missing from an export. Until fillIn() has run,
 * m_list is null, and addAlert() and clear() allow for that.
 */
#include "alertsdock.h"

#include "inspect/nodeexport.h"
#include "network/nodename.h"
#include "network/wholefile.h"
#include "protocol/address.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Empty for an alert about the monitor itself.
QString alertAddress(int address)
{
    // Without the test, -1 would turn into 65535 and read like a real node's address.
    return address < 0 ? QString() : Protocol::addressText(quint16(address));
}
} // namespace

AlertsDock::AlertsDock(QWidget *parent)
    : QDockWidget(tr("Alerts"), parent)
{
    // QMainWindow finds a dock by this name when it restores a saved layout; a new name loses the
    // user's placement.
    setObjectName(QStringLiteral("alertsDock"));
}

void AlertsDock::fillIn()
{
    // A second call would build another list and add the stored alerts again.
    if (m_list)
        return;
    auto *body = new QWidget(this);
    // The buttons beside the list, so that a low dock still shows a few alerts.
    auto *layout = new QHBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    m_list = new QTreeWidget(body);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({tr("Time"), tr("Site"), tr("Rule"), tr("Node"), tr("Alert")});
    // The first four columns fit their contents, and the alert text takes the width that is left.
    for (int column = 0; column < 4; ++column)
        m_list->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    m_list->header()->setStretchLastSection(true);
    m_list->setMinimumHeight(m_list->fontMetrics().height() * 7);
    m_list->setAccessibleName(tr("Alerts"));
    layout->addWidget(m_list);
    auto *buttons = new QVBoxLayout;
    m_clear = new QPushButton(tr("C&lear"), body);
    m_export = new QPushButton(tr("E&xport CSV..."), body);
    buttons->addWidget(m_clear);
    buttons->addWidget(m_export);
    buttons->addStretch();
    layout->addLayout(buttons);
    setWidget(body);
    connect(m_clear, &QPushButton::clicked, this, &AlertsDock::clear);
    connect(m_export, &QPushButton::clicked, this, &AlertsDock::exportCsv);
    // Alerts raised before the list was made.
    for (const Alert &alert : std::as_const(m_alerts))
        addItem(alert);
}

void AlertsDock::addAlert(const Alert &alert)
{
    // Storing happens here and not in addItem(), so fillIn() can pass stored alerts to addItem()
    // without doubling them.
    m_alerts.append(alert);
    if (m_list)
        addItem(alert);
}

void AlertsDock::addItem(const Alert &alert)
{
    // Needs m_list, so callers check it or create it first.
    QString node = alertAddress(alert.address);
    if (!alert.nodeName.isEmpty())
        node += QLatin1Char(' ') + NodeName::shown(alert.nodeName);
    QString text = alert.text;
    if (alert.replayed)
        text = tr("(replayed) %1").arg(text);
    const QString site = alert.site.isEmpty() ? tr("This monitor") : NodeName::shown(alert.site);
    auto *item = new QTreeWidgetItem({alert.at.toString(QStringLiteral("HH:mm:ss")), site,
                                      alertRuleTitle(alert.rule), node, text});
    // The column shows only the time of day; the tooltip gives the date for a list that runs past
    // midnight.
    item->setToolTip(0, alert.at.toString(Qt::ISODate));
    if (alert.replayed) {
        // Replayed alerts are history, not news: drawn in italics and grey.
        QFont italic = m_list->font();
        italic.setItalic(true);
        for (int column = 0; column < item->columnCount(); ++column) {
            item->setFont(column, italic);
            item->setForeground(column, palette().brush(QPalette::Disabled, QPalette::Text));
        }
    }
    // Inserting at the top turns the oldest-first order of m_alerts into newest first, also when
    // fillIn() catches up.
    m_list->insertTopLevelItem(0, item);
}

void AlertsDock::clear()
{
    m_alerts.clear();
    if (m_list)
        m_list->clear();
}

QByteArray AlertsDock::csv() const
{
    // These headings must keep the order of the fields below. The export takes the rule's fixed
    // name and the node's name as stored, where the list shows the translated title and the
    // display form, so the interface language does not change the file.
    QString text = QStringLiteral("time,rule,address,name,text,replayed,site\n");
    for (const Alert &alert : m_alerts) {
        const QStringList fields {alert.at.toString(Qt::ISODate),
                                  alertRuleName(alert.rule),
                                  alertAddress(alert.address),
                                  alert.nodeName,
                                  alert.text,
                                  alert.replayed ? QStringLiteral("1") : QStringLiteral("0"),
                                  alert.site};
        for (const QString &field : fields)
            text += csvField(field) + QLatin1Char(',');
        // Each field is followed by a comma, and the last comma becomes the line end: "a,b," turns
        // into "a,b" and a newline.
        text.back() = QLatin1Char('\n');
    }
    return text.toUtf8();
}

void AlertsDock::exportCsv()
{
    const QString name = QFileDialog::getSaveFileName(this, tr("Export alerts"), QString(),
                                                      tr("CSV files (*.csv)"));
    // An empty name means the dialog was cancelled.
    if (name.isEmpty())
        return;
    // An empty result means the file was written; otherwise it holds the reason shown to the user.
    if (const QString error = writeFileWhole(name, csv()); !error.isEmpty())
        QMessageBox::warning(this, tr("Export alerts"), tr("Cannot write %1: %2").arg(name, error));
}
