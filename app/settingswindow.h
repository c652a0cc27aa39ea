/*
 * Declares the dialog's widgets as plain members, built in code by setupUi(), and the few slots
 * between them. There are no accessors: a caller makes the window, runs it and then reads the
 * settings store for the result.
 */
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class AlertsPage;
class PublishingPage;

// The modal settings dialog: temperature unit, node-removal interval, the dongle's line speed,
// daily log files, publishing, alerts, the history store and the metrics endpoint, read from and
// written to the settings store. GUI thread.
class SettingsWindow : public QDialog
{
    Q_OBJECT
public:
    // Loads the stored settings, so a new window shows what is stored at that moment.
    explicit SettingsWindow(QWidget *parent);

private slots:
    // Replaces QDialog's version so that OK can refuse bad input and stay open.
    void accept() override;
    void toggleTempUnit();

private:
    void setupUi();
    void setupHistoryAndMetrics(QWidget *page);
    void chooseStoreFolder();
    void enableDependentFields();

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
    QGroupBox *groupHistory = nullptr;
    QCheckBox *checkHistory = nullptr;
    QLabel *labelStoreFolder = nullptr;
    QLineEdit *edtStoreFolder = nullptr;
    QPushButton *btnStoreFolder = nullptr;
    QLabel *labelRetentionDays = nullptr;
    QSpinBox *spinRetentionDays = nullptr;
    QGroupBox *groupMetrics = nullptr;
    QCheckBox *checkMetrics = nullptr;
    QLabel *labelMetricsAddress = nullptr;
    QLineEdit *edtMetricsAddress = nullptr;
    QLabel *labelMetricsPort = nullptr;
    QSpinBox *spinMetricsPort = nullptr;
    QTabWidget *tabWidget = nullptr;
    // In seconds. The constructor replaces this default; accept() overwrites it before the range
    // check, so it can hold a refused number.
    int nodeTimeout = 20;
    // Follows the Celsius button and is stored on OK.
    bool tempInCelsius = true;
};
