/*
 * Lays out the form for publishing to an MQTT broker, fills it from the settings store on
 * construction and writes it back through save. Edits stay in the widgets until save is called,
 * which gathers them into one PublishChoice, checks that, and stores it only when every check has
 * passed. The password takes a path of its own: the page remembers only whether one is stored, and
 * save fetches it again if the field was left empty.
 */
#include "publishingpage.h"

#include "publishingsettings.h"

#include "publish/brokerurl.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

PublishingPage::PublishingPage(QWidget *parent)
    : QGroupBox(parent)
{
    setObjectName(QStringLiteral("groupPublishing"));
    setTitle(tr("Publishing to an MQTT broker"));
    // Makes one label and edit pair and stores both through the references to the member pointers.
    // The name is the common tail of the object names: "CaFile" gives labelCaFile and edtCaFile.
    // As the label's buddy, the edit gets the focus from any shortcut in the label's text.
    const auto field
        = [this](QLabel *&label, QLineEdit *&edit, const char *name, const QString &text) {
              label = new QLabel(text, this);
              label->setObjectName(QLatin1String("label") + QLatin1String(name));
              edit = new QLineEdit(this);
              edit->setObjectName(QLatin1String("edt") + QLatin1String(name));
              label->setBuddy(edit);
          };
    field(labelBrokerUrl, edtBrokerUrl, "BrokerUrl", tr("Broker URL:"));
    field(labelTopicPrefix, edtTopicPrefix, "TopicPrefix", tr("Topic prefix:"));
    field(labelMonitorId, edtMonitorId, "MonitorId", tr("Monitor id:"));
    field(labelSiteName, edtSiteName, "SiteName", tr("Site name:"));
    field(labelMqttUser, edtMqttUser, "MqttUser", tr("User:"));
    field(labelMqttPassword, edtMqttPassword, "MqttPassword", tr("Password:"));
    field(labelCaFile, edtCaFile, "CaFile", tr("CA file:"));
    btnCaFile = new QPushButton(tr("Browse..."), this);
    btnCaFile->setObjectName(QStringLiteral("btnCaFile"));
    checkHomeAssistant = new QCheckBox(tr("Home Assistant discovery"), this);
    checkHomeAssistant->setObjectName(QStringLiteral("checkHomeAssistant"));

    edtBrokerUrl->setPlaceholderText(tr("off (mqtt://host:1883 or mqtts://host:8883)"));
    edtBrokerUrl->setToolTip(tr("Empty: the window publishes nothing."));
    edtMonitorId->setPlaceholderText(tr("host name and dongle serial number"));
    edtSiteName->setPlaceholderText(tr("the monitor id"));
    edtSiteName->setToolTip(tr("The name under which other monitors list this site."));
    edtMqttPassword->setEchoMode(QLineEdit::Password);
    edtCaFile->setPlaceholderText(tr("the system's certificates"));
    checkHomeAssistant->setToolTip(
        tr("Announces a temperature and a voltage sensor for every node, so that the nodes "
           "appear in Home Assistant by themselves."));

    auto *grid = new QGridLayout(this);
    // The two arrays run in parallel, and an entry's index is its grid row. A new field needs its
    // place in both, and CaRow must remain the index of the CA file's entry, which is the last one
    // the loop lays out.
    QLabel *labels[] = {labelBrokerUrl, labelTopicPrefix,  labelMonitorId, labelSiteName,
                        labelMqttUser,  labelMqttPassword, labelCaFile};
    QLineEdit *edits[] = {edtBrokerUrl, edtTopicPrefix,  edtMonitorId, edtSiteName,
                          edtMqttUser,  edtMqttPassword, edtCaFile};
    constexpr int CaRow = 6;
    for (int row = 0; row <= CaRow; ++row) {
        grid->addWidget(labels[row], row, 0);
        // Edits span columns 1 and 2, except in the CA row, where column 2 is left for the Browse
        // button.
        grid->addWidget(edits[row], row, 1, 1, row == CaRow ? 1 : 2);
    }
    grid->addWidget(btnCaFile, CaRow, 2);
    grid->addWidget(checkHomeAssistant, CaRow + 1, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    connect(btnCaFile, &QPushButton::clicked, this, &PublishingPage::chooseCaFile);

    // Runs after the widgets exist, as it fills them. A password that the store declines to hand
    // out arrives empty here and so counts as not stored.
    const PublishChoice stored = loadPublishingSettings();
    edtBrokerUrl->setText(stored.brokerUrl);
    edtTopicPrefix->setText(stored.prefix);
    edtMonitorId->setText(stored.monitorId);
    edtSiteName->setText(stored.siteName);
    edtMqttUser->setText(stored.user);
    edtCaFile->setText(stored.caFile);
    checkHomeAssistant->setChecked(stored.homeAssistant);
    // The password stays in the store: the field says one is there, never what it is.
    m_passwordStored = !stored.password.isEmpty();
    edtMqttPassword->setPlaceholderText(m_passwordStored ? tr("stored; type to replace")
                                                         : QString());
}

void PublishingPage::chooseCaFile()
{
    const QString file
        = QFileDialog::getOpenFileName(this, tr("CA certificate"), edtCaFile->text(),
                                       tr("Certificates (*.crt *.pem);;All files (*)"));
    // A cancelled dialog returns an empty string, which must not wipe the path already entered.
    if (!file.isEmpty())
        edtCaFile->setText(file);
}

// Each failed check returns at once with error set, so the user hears of one problem at a time, in
// the order below. The store is written only at the very end.
bool PublishingPage::save(QString &error)
{
    PublishChoice settings;
    settings.brokerUrl = edtBrokerUrl->text().trimmed();
    // An empty URL means publishing is off and is not parsed; the other fields are still checked
    // and stored, so they are there when a URL is entered later.
    if (!settings.brokerUrl.isEmpty() && !parseBrokerUrl(settings.brokerUrl, error))
        return false;
    settings.prefix = edtTopicPrefix->text().trimmed();
    // An emptied prefix falls back to the default here, so the checks below and the store see the
    // prefix that will be used.
    if (settings.prefix.isEmpty())
        settings.prefix = QStringLiteral("kelvaro");
    settings.monitorId = edtMonitorId->text().trimmed();
    settings.siteName = edtSiteName->text().trimmed();
    settings.user = edtMqttUser->text().trimmed();
    settings.caFile = edtCaFile->text().trimmed();
    settings.homeAssistant = checkHomeAssistant->isChecked();
    // Unlike the other fields the password is not trimmed, since spaces can belong to it. The
    // store is read again only if it held a password when the page was built.
    settings.password = passwordToKeep(
        edtMqttPassword->text(), m_passwordStored ? loadPublishingSettings().password : QString(),
        settings.user);
    // What the broker would refuse, or drop the link for, is not stored; the store's own checks
    // name the limits a text can break, in the window's language.
    if (!topicNameProblem(settings.prefix).isEmpty()) {
        error = tr("The topic prefix cannot start with $, hold + or #, control characters, or "
                   "make topics longer than 65535 bytes.");
        return false;
    }
    // An empty monitor id is allowed and stored as empty; a default takes its place when the id is
    // needed.
    if (!settings.monitorId.isEmpty() && !topicNameProblem(settings.monitorId).isEmpty()) {
        error = tr("The monitor id cannot start with $, hold + or #, control characters, or make "
                   "topics longer than 65535 bytes.");
        return false;
    }
    // Prefix and id can each pass alone and still be too long together: 40000 and 30000 bytes make
    // 70000, over the limit of 65535. So the longest topic is measured with both filled in, using
    // the default id if none was typed.
    PublishOptions longest;
    longest.prefix = settings.prefix;
    longest.monitorId
        = settings.monitorId.isEmpty() ? defaultMonitorId(QString()) : settings.monitorId;
    longest.homeAssistant = settings.homeAssistant;
    if (longestTopicSize(longest) > MaxTopicSize) {
        error = tr("The topic prefix and monitor id make topics longer than 65535 bytes.");
        return false;
    }
    savePublishingSettings(settings);
    return true;
}
