/*
 * Builds the settings dialog in code, fills it from the settings store and writes it back on OK.
 * The constructor makes the widgets first, then connects the check boxes and the unit button, then
 * loads each settings group into its fields. Until OK, edits live only in the widgets and in two
 * members, so Cancel needs no undoing. accept() checks the interval, the alerts and the publishing
 * page before it stores the remaining groups, and keeps the dialog open when one of them is
 * refused.
 */
#include "settingswindow.h"

#include "alertspage.h"
#include "publishingpage.h"

#include "network/datafolder.h"
#include "settings/capturesettings.h"
#include "settings/displaysettings.h"
#include "settings/metricssettings.h"
#include "settings/storesettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

SettingsWindow::SettingsWindow(QWidget *parent)
    : QDialog(parent)
{
    setupUi();
    // One of the two unit buttons is enough: they exclude each other within their group box, so
    // Celsius toggles whenever the choice changes.
    connect(radioCelsius, &QRadioButton::toggled, this, &SettingsWindow::toggleTempUnit);
    connect(checkHistory, &QCheckBox::toggled, this, &SettingsWindow::enableDependentFields);
    connect(checkMetrics, &QCheckBox::toggled, this, &SettingsWindow::enableDependentFields);

    const CaptureSettings capture = CaptureSettings::load();
    nodeTimeout = capture.nodeTimeoutSeconds;
    edtTimeInterval->setText(QString::number(nodeTimeout));
    tempInCelsius = DisplaySettings::load().tempInCelsius;
    // Neither button is checked after setupUi(). Checking Fahrenheit sends no toggled() from
    // Celsius, so tempInCelsius keeps the false just loaded.
    if (tempInCelsius)
        radioCelsius->setChecked(true);
    else
        radioFahrenheit->setChecked(true);

    // A stored rate that is not in the list gets an entry of its own. With 250000 stored,
    // findData() gives -1 and the rate is added; otherwise the box would have no current item and
    // accept() would save 0, which is Automatic.
    if (comboBaudRate->findData(capture.baudRate) < 0)
        comboBaudRate->addItem(QString::number(capture.baudRate), capture.baudRate);
    comboBaudRate->setCurrentIndex(comboBaudRate->findData(capture.baudRate));
    checkKeepSilent->setChecked(capture.keepSilentNodes);
    checkRotateDaily->setChecked(capture.rotateDaily);

    const StoreSettings store = StoreSettings::load();
    checkHistory->setChecked(store.enabled);
    edtStoreFolder->setText(store.folder);
    // A spin box pulls a value outside its range to the nearest end, so a stored number out of
    // range shows, and is saved on OK, as the limit.
    spinRetentionDays->setValue(store.retentionDays);
    const MetricsSettings metrics = MetricsSettings::load();
    checkMetrics->setChecked(metrics.enabled);
    edtMetricsAddress->setText(metrics.address);
    spinMetricsPort->setValue(metrics.port);
    // A box loaded in the state it was made in sends no toggled().
    enableDependentFields();
}

// Must run before anything else in the constructor, since the other methods use the widget
// pointers unchecked. The order in which widgets are created here is also the order in which Tab
// visits them.
void SettingsWindow::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SettingsWindow"));
    // Only a starting size; the layouts' minimum enlarges it to what the pages need.
    resize(340, 164);

    // Layouts size every widget from its text, so that no label is cut whatever the font.
    buttonBox = new QDialogButtonBox(this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);

    // The pages are filled before the tab widget is made: Tab walks their fields first and
    // reaches the tab bar, then OK and Cancel, after them.
    auto *pageGeneral = new QWidget(this);
    pageGeneral->setObjectName(QStringLiteral("pageGeneral"));

    groupBox = new QGroupBox(pageGeneral);
    groupBox->setObjectName(QStringLiteral("groupBox"));

    label = new QLabel(groupBox);
    label->setObjectName(QStringLiteral("label"));

    radioCelsius = new QRadioButton(groupBox);
    radioCelsius->setObjectName(QStringLiteral("radioCelsius"));

    radioFahrenheit = new QRadioButton(groupBox);
    radioFahrenheit->setObjectName(QStringLiteral("radioFahrenheit"));

    label_5 = new QLabel(groupBox);
    label_5->setObjectName(QStringLiteral("label_5"));

    edtTimeInterval = new QLineEdit(groupBox);
    edtTimeInterval->setObjectName(QStringLiteral("edtTimeInterval"));
    edtTimeInterval->setAlignment(Qt::AlignCenter);
    // Three digits with the frame and margins around them, at the field's own font.
    edtTimeInterval->setFixedWidth(
        edtTimeInterval->fontMetrics().horizontalAdvance(QStringLiteral("000000")));

    label_2 = new QLabel(groupBox);
    label_2->setObjectName(QStringLiteral("label_2"));
    // Screen readers name the field by its label.
    label->setBuddy(edtTimeInterval);

    auto *grid = new QGridLayout(groupBox);
    grid->addWidget(label_5, 0, 0);
    grid->addWidget(radioCelsius, 0, 1);
    grid->addWidget(radioFahrenheit, 0, 2);
    grid->addWidget(label, 1, 0);
    auto *interval = new QHBoxLayout;
    interval->addWidget(edtTimeInterval);
    interval->addWidget(label_2);
    // Spans both radio button columns and stays at the left, so that the unit label stands right
    // beside the short field.
    grid->addLayout(interval, 1, 1, 1, 2, Qt::AlignLeft);
    checkKeepSilent = new QCheckBox(groupBox);
    checkKeepSilent->setObjectName(QStringLiteral("checkKeepSilent"));
    grid->addWidget(checkKeepSilent, 2, 0, 1, 3);
    // Column 3 holds nothing and takes the spare width, which keeps the labels and fields together
    // at the left.
    grid->setColumnStretch(3, 1);

    groupDongle = new QGroupBox(pageGeneral);
    groupDongle->setObjectName(QStringLiteral("groupDongle"));
    labelBaudRate = new QLabel(groupDongle);
    labelBaudRate->setObjectName(QStringLiteral("labelBaudRate"));
    comboBaudRate = new QComboBox(groupDongle);
    comboBaudRate->setObjectName(QStringLiteral("comboBaudRate"));
    // The item's data, not its text, is what is loaded and saved; 0 stands for Automatic.
    comboBaudRate->addItem(tr("Automatic"), 0);
    for (int rate : {9600, 19200, 38400, 57600, 115200})
        comboBaudRate->addItem(QString::number(rate), rate);
    labelBaudRate->setBuddy(comboBaudRate);
    checkRotateDaily = new QCheckBox(groupDongle);
    checkRotateDaily->setObjectName(QStringLiteral("checkRotateDaily"));
    auto *dongleGrid = new QGridLayout(groupDongle);
    dongleGrid->addWidget(labelBaudRate, 0, 0);
    dongleGrid->addWidget(comboBaudRate, 0, 1);
    dongleGrid->addWidget(checkRotateDaily, 1, 0, 1, 3);
    dongleGrid->setColumnStretch(2, 1);

    // This window loads nothing into these two pages. It deals with them only in accept(), through
    // problem() and save().
    groupPublishing = new PublishingPage(pageGeneral);
    groupAlerts = new AlertsPage(pageGeneral);
    // Two columns: in one, the page alone was taller than a 1280x800 screen.
    auto *leftColumn = new QVBoxLayout;
    leftColumn->addWidget(groupBox);
    leftColumn->addWidget(groupDongle);
    leftColumn->addWidget(groupPublishing);
    leftColumn->addStretch(1);
    auto *rightColumn = new QVBoxLayout;
    rightColumn->addWidget(groupAlerts);
    rightColumn->addStretch(1);
    auto *generalLayout = new QHBoxLayout(pageGeneral);
    generalLayout->addLayout(leftColumn);
    generalLayout->addLayout(rightColumn);

    auto *pageHistoryMetrics = new QWidget(this);
    pageHistoryMetrics->setObjectName(QStringLiteral("pageHistoryMetrics"));
    setupHistoryAndMetrics(pageHistoryMetrics);

    tabWidget = new QTabWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    tabWidget->addTab(pageGeneral, tr("General"));
    tabWidget->addTab(pageHistoryMetrics, tr("History and metrics"));

    auto *dialogLayout = new QVBoxLayout(this);
    dialogLayout->addWidget(tabWidget);
    dialogLayout->addWidget(buttonBox);

    setWindowTitle(tr("Configuration"));
    groupBox->setTitle(tr("Settings"));
    label->setText(tr("Time interval for Node removal:"));
    radioCelsius->setText(tr("Celsius"));
    radioFahrenheit->setText(tr("Fahrenheit"));
    label_5->setToolTip(tr("Temperature will be displayed in the chosen unit. "));
    label_5->setWhatsThis(QString());
    label_5->setText(tr("Temperature Unit:"));
    label_2->setText(tr("Sec."));
    checkKeepSilent->setText(tr("Keep silent nodes"));
    checkKeepSilent->setToolTip(
        tr("A node silent past the interval stays in the graph, grey and crossed out, "
           "with its last parent, until it reports again or you clear it."));
    // The limits are written out here and in the message in accept(), while the check uses the
    // CaptureSettings constants; a change to those has to reach both texts.
    edtTimeInterval->setAccessibleDescription(tr("Seconds, 1 to 180"));
    setAccessibleDescription(tr("Temperature unit, node removal, the dongle's line speed, log "
                                "files, publishing, alerts, the history store and metrics"));
    groupDongle->setTitle(tr("Dongle and log"));
    checkRotateDaily->setText(tr("A new log file every day at midnight"));
    checkRotateDaily->setToolTip(tr("Each day's packets go into a file of their own, "
                                    "named with the date: Kelvaro-2024-05-01.log."));
    labelBaudRate->setText(tr("Baud rate:"));
    labelBaudRate->setToolTip(tr("Automatic: 9600 for the Brontel Application UART, 38400 "
                                 "for any other device, or the speed at which the dongle "
                                 "last answered."));

    // The box is the dialog's first child, its buttons are made last: Tab reaches them after
    // the fields.
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    // OK goes to the override below, which may refuse to close. Cancel goes to QDialog's own
    // reject(), which closes without writing.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &SettingsWindow::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &SettingsWindow::reject);
    QMetaObject::connectSlotsByName(this);
}

// Fills the second tab. The widgets are only made and limited here; their values, and whether the
// dependent fields are enabled, come from the constructor.
void SettingsWindow::setupHistoryAndMetrics(QWidget *page)
{
    groupHistory = new QGroupBox(tr("History"), page);
    groupHistory->setObjectName(QStringLiteral("groupHistory"));
    checkHistory = new QCheckBox(tr("Keep every reading in the history store"), groupHistory);
    checkHistory->setObjectName(QStringLiteral("checkHistory"));
    labelStoreFolder = new QLabel(tr("Store folder:"), groupHistory);
    labelStoreFolder->setObjectName(QStringLiteral("labelStoreFolder"));
    edtStoreFolder = new QLineEdit(groupHistory);
    edtStoreFolder->setObjectName(QStringLiteral("edtStoreFolder"));
    // Empty stands for the default folder, named here so that the user sees where that is.
    edtStoreFolder->setPlaceholderText(QDir::toNativeSeparators(networksFolder()));
    btnStoreFolder = new QPushButton(tr("Browse…"), groupHistory);
    btnStoreFolder->setObjectName(QStringLiteral("btnStoreFolder"));
    labelRetentionDays = new QLabel(tr("Keep readings for:"), groupHistory);
    labelRetentionDays->setObjectName(QStringLiteral("labelRetentionDays"));
    spinRetentionDays = new QSpinBox(groupHistory);
    spinRetentionDays->setObjectName(QStringLiteral("spinRetentionDays"));
    // Set before the constructor loads the stored days, because a spin box starts with the range 0
    // to 99 and would cut a larger number.
    spinRetentionDays->setRange(StoreSettings::MinRetentionDays, StoreSettings::MaxRetentionDays);
    spinRetentionDays->setSuffix(tr(" days"));
    labelStoreFolder->setBuddy(edtStoreFolder);
    labelRetentionDays->setBuddy(spinRetentionDays);
    auto *historyGrid = new QGridLayout(groupHistory);
    historyGrid->addWidget(checkHistory, 0, 0, 1, 3);
    historyGrid->addWidget(labelStoreFolder, 1, 0);
    historyGrid->addWidget(edtStoreFolder, 1, 1);
    historyGrid->addWidget(btnStoreFolder, 1, 2);
    historyGrid->addWidget(labelRetentionDays, 2, 0);
    historyGrid->addWidget(spinRetentionDays, 2, 1, Qt::AlignLeft);
    // The folder field takes the spare width, since paths run long.
    historyGrid->setColumnStretch(1, 1);
    connect(btnStoreFolder, &QPushButton::clicked, this, &SettingsWindow::chooseStoreFolder);

    groupMetrics = new QGroupBox(tr("Metrics"), page);
    groupMetrics->setObjectName(QStringLiteral("groupMetrics"));
    checkMetrics = new QCheckBox(tr("Serve metrics to Prometheus"), groupMetrics);
    checkMetrics->setObjectName(QStringLiteral("checkMetrics"));
    labelMetricsAddress = new QLabel(tr("Address:"), groupMetrics);
    labelMetricsAddress->setObjectName(QStringLiteral("labelMetricsAddress"));
    edtMetricsAddress = new QLineEdit(groupMetrics);
    edtMetricsAddress->setObjectName(QStringLiteral("edtMetricsAddress"));
    edtMetricsAddress->setToolTip(
        tr("A loopback address (127.0.0.1 or ::1) keeps the endpoint to this machine; any "
           "other address lets other computers on the network read it."));
    labelMetricsPort = new QLabel(tr("Port:"), groupMetrics);
    labelMetricsPort->setObjectName(QStringLiteral("labelMetricsPort"));
    spinMetricsPort = new QSpinBox(groupMetrics);
    spinMetricsPort->setObjectName(QStringLiteral("spinMetricsPort"));
    // Port 0 is left out. The range has to be in place before the port is loaded: under the
    // default limit of 99, a port of 8080 would become 99.
    spinMetricsPort->setRange(1, 65535);
    labelMetricsAddress->setBuddy(edtMetricsAddress);
    labelMetricsPort->setBuddy(spinMetricsPort);
    auto *metricsGrid = new QGridLayout(groupMetrics);
    metricsGrid->addWidget(checkMetrics, 0, 0, 1, 3);
    metricsGrid->addWidget(labelMetricsAddress, 1, 0);
    metricsGrid->addWidget(edtMetricsAddress, 1, 1);
    metricsGrid->addWidget(labelMetricsPort, 2, 0);
    metricsGrid->addWidget(spinMetricsPort, 2, 1, Qt::AlignLeft);
    metricsGrid->setColumnStretch(2, 1);

    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(groupHistory);
    pageLayout->addWidget(groupMetrics);
    // Pushes both groups to the top when the page is higher than they need, as it can be beside
    // the General tab.
    pageLayout->addStretch(1);
}

// Starts at the folder in the field, or at the default one when the field is blank. Cancel returns
// an empty path and changes nothing; a chosen folder is stored only on OK.
void SettingsWindow::chooseStoreFolder()
{
    const QString shown = edtStoreFolder->text().trimmed();
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Store folder"), shown.isEmpty() ? networksFolder() : shown);
    if (!folder.isEmpty())
        edtStoreFolder->setText(QDir::toNativeSeparators(folder));
}

// Disabling a field does not empty it, and accept() saves disabled fields too, so the folder,
// days, address and port survive while their feature is off.
void SettingsWindow::enableDependentFields()
{
    const bool history = checkHistory->isChecked();
    for (QWidget *field : QWidgetList {labelStoreFolder, edtStoreFolder, btnStoreFolder,
                                       labelRetentionDays, spinRetentionDays})
        field->setEnabled(history);
    const bool metrics = checkMetrics->isChecked();
    for (QWidget *field :
         QWidgetList {labelMetricsAddress, edtMetricsAddress, labelMetricsPort, spinMetricsPort})
        field->setEnabled(metrics);
}

// Only notes the choice; accept() writes it to the store.
void SettingsWindow::toggleTempUnit()
{
    tempInCelsius = radioCelsius->isChecked();
}

// Each refusal returns before done(), so the dialog stays open with the user's input. The order
// matters: the checks that write nothing come first, and the groups are stored only after the last
// check has passed.
void SettingsWindow::accept()
{
    // Text that is not a number, or an empty field, converts to 0, which lies below the 1 to 180
    // seconds the message names.
    nodeTimeout = edtTimeInterval->text().toInt(nullptr, 10);
    if (nodeTimeout >= CaptureSettings::MinNodeTimeoutSeconds
        && nodeTimeout <= CaptureSettings::MaxNodeTimeoutSeconds) {
        // Asked before the publishing page is saved, so that a bad alert command stops OK with
        // nothing written.
        if (const QString problem = groupAlerts->problem(); !problem.isEmpty()) {
            QMessageBox::critical(nullptr, tr("Invalid alert command"), problem, QMessageBox::Ok);
            return;
        }
        QString publishingError;
        // Checks and saves in one call, so it comes ahead of the other groups: when it fails, none
        // of those has been written.
        if (!groupPublishing->save(publishingError)) {
            QMessageBox::critical(nullptr, tr("Invalid publishing setting"), publishingError,
                                  QMessageBox::Ok);
            return;
        }
        groupAlerts->save();
        // Loaded afresh and then changed, here and for the groups below, so that any setting in
        // the group that this dialog does not show keeps its stored value.
        CaptureSettings capture = CaptureSettings::load();
        capture.nodeTimeoutSeconds = nodeTimeout;
        capture.keepSilentNodes = checkKeepSilent->isChecked();
        // The data of the current entry: 0 for Automatic, otherwise the rate itself, including one
        // the constructor added.
        capture.baudRate = comboBaudRate->currentData().toInt();
        capture.rotateDaily = checkRotateDaily->isChecked();
        capture.save();
        DisplaySettings display = DisplaySettings::load();
        display.tempInCelsius = tempInCelsius;
        display.save();
        StoreSettings store = StoreSettings::load();
        store.enabled = checkHistory->isChecked();
        // A space pasted with a path is not part of it; empty is the default folder.
        store.folder = edtStoreFolder->text().trimmed();
        store.retentionDays = spinRetentionDays->value();
        store.save();
        MetricsSettings metrics = MetricsSettings::load();
        metrics.enabled = checkMetrics->isChecked();
        metrics.address = edtMetricsAddress->text().trimmed();
        metrics.port = spinMetricsPort->value();
        metrics.save();
        // Closed with 0 after OK as after Cancel: the window re-reads the settings either way.
        done(0);
        return;
    }
    QMessageBox::critical(nullptr, tr("Invalid timer interval"),
                          tr("The timer interval should be in the range of 1-180 seconds."),
                          QMessageBox::Ok);
    // The dialog is still open, so the cursor goes back to the field that was refused.
    edtTimeInterval->setFocus(Qt::OtherFocusReason);
}
