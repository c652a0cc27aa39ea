#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class AlertsPage;
class PublishingPage;

// The modal settings dialog: temperature unit, node-removal interval, the dongle's line speed,
// daily log files and publishing, read from and written to the settings store. GUI thread.
class SettingsWindow : public QDialog
{
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget *parent);

private slots:
    void accept() override;
    void toggleTempUnit();

private:
    void setupUi();

    QDialogButtonBox *buttonBox = nullptr;
    QGroupBox *groupBox = nullptr;
    QLabel *label = nullptr;
    QRadioButton *radioCelsius = nullptr;
    QRadioButton *radioFahrenheit = nullptr;
    QLabel *label_5 = nullptr;
    QLineEdit *edtTimeInterval = nullptr;
    QLabel *label_2 = nullptr;
    QCheckBox *checkKeepSilent = nullptr;
    QGroupBox *groupDongle = nullptr;
    QLabel *labelBaudRate = nullptr;
    QComboBox *comboBaudRate = nullptr;
    QCheckBox *checkRotateDaily = nullptr;
    PublishingPage *groupPublishing = nullptr;
    AlertsPage *groupAlerts = nullptr;
    int nodeTimeout = 20;
    bool tempInCelsius = true;
};
