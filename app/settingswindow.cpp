#include "settingswindow.h"

#include "alertspage.h"
#include "publishingpage.h"

#include "settings/capturesettings.h"
#include "settings/displaysettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QVBoxLayout>

SettingsWindow::SettingsWindow(QWidget *parent)
    : QDialog(parent)
{
    setupUi();
    connect(radioCelsius, &QRadioButton::toggled, this, &SettingsWindow::toggleTempUnit);

    const CaptureSettings capture = CaptureSettings::load();
    nodeTimeout = capture.nodeTimeoutSeconds;
    edtTimeInterval->setText(QString::number(nodeTimeout));
    tempInCelsius = DisplaySettings::load().tempInCelsius;
    if (tempInCelsius)
        radioCelsius->setChecked(true);
    else
        radioFahrenheit->setChecked(true);

    if (comboBaudRate->findData(capture.baudRate) < 0)
        comboBaudRate->addItem(QString::number(capture.baudRate), capture.baudRate);
    comboBaudRate->setCurrentIndex(comboBaudRate->findData(capture.baudRate));
    checkKeepSilent->setChecked(capture.keepSilentNodes);
    checkRotateDaily->setChecked(capture.rotateDaily);
}

void SettingsWindow::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SettingsWindow"));
    resize(340, 164);

    // Layouts size every widget from its text, so that no label is cut whatever the font.
    buttonBox = new QDialogButtonBox(this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);

    groupBox = new QGroupBox(this);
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
    grid->addLayout(interval, 1, 1, 1, 2, Qt::AlignLeft);
    checkKeepSilent = new QCheckBox(groupBox);
    checkKeepSilent->setObjectName(QStringLiteral("checkKeepSilent"));
    grid->addWidget(checkKeepSilent, 2, 0, 1, 3);
    grid->setColumnStretch(3, 1);

    groupDongle = new QGroupBox(this);
    groupDongle->setObjectName(QStringLiteral("groupDongle"));
    labelBaudRate = new QLabel(groupDongle);
    labelBaudRate->setObjectName(QStringLiteral("labelBaudRate"));
    comboBaudRate = new QComboBox(groupDongle);
    comboBaudRate->setObjectName(QStringLiteral("comboBaudRate"));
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

    auto *dialogLayout = new QVBoxLayout(this);
    dialogLayout->addWidget(groupBox);
    dialogLayout->addWidget(groupDongle);
    groupPublishing = new PublishingPage(this);
    dialogLayout->addWidget(groupPublishing);
    groupAlerts = new AlertsPage(this);
    dialogLayout->addWidget(groupAlerts);
    dialogLayout->addStretch(1);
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
    edtTimeInterval->setAccessibleDescription(tr("Seconds, 1 to 180"));
    setAccessibleDescription(tr("Temperature unit, node removal, the dongle's line "
                                "speed, log files, publishing and alerts"));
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

    connect(buttonBox, &QDialogButtonBox::accepted, this, &SettingsWindow::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &SettingsWindow::reject);
    QMetaObject::connectSlotsByName(this);
}

void SettingsWindow::toggleTempUnit()
{
    tempInCelsius = radioCelsius->isChecked();
}

void SettingsWindow::accept()
{
    nodeTimeout = edtTimeInterval->text().toInt(nullptr, 10);
    if (nodeTimeout >= 1 && nodeTimeout <= 180) {
        QString publishingError;
        if (!groupPublishing->save(publishingError)) {
            QMessageBox::critical(nullptr, tr("Invalid publishing setting"), publishingError,
                                  QMessageBox::Ok);
            return;
        }
        groupAlerts->save();
        CaptureSettings capture = CaptureSettings::load();
        capture.nodeTimeoutSeconds = nodeTimeout;
        capture.keepSilentNodes = checkKeepSilent->isChecked();
        capture.baudRate = comboBaudRate->currentData().toInt();
        capture.rotateDaily = checkRotateDaily->isChecked();
        capture.save();
        DisplaySettings display = DisplaySettings::load();
        display.tempInCelsius = tempInCelsius;
        display.save();
        // Closed with 0 after OK as after Cancel: the window re-reads the settings either way.
        done(0);
        return;
    }
    QMessageBox::critical(nullptr, tr("Invalid timer interval"),
                          tr("The timer interval should be in the range of 1-180 seconds."),
                          QMessageBox::Ok);
    edtTimeInterval->setFocus(Qt::OtherFocusReason);
}
