#include "settingswindow.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSettings>

namespace {

QFont fontOfSize(int pointSize)
{
    QFont font;
    font.setPointSize(pointSize);
    return font;
}

QString translated(const char *text)
{
    return QCoreApplication::translate("SettingsWindow", text);
}

} // namespace

SettingsWindow::SettingsWindow(QWidget *parent) : QDialog(parent)
{
    setupUi();
    connect(radioCelsius, &QRadioButton::toggled, this, &SettingsWindow::toggleTempUnit);

    QSettings settings;
    const QVariant timeout = settings.value(QStringLiteral("NodeTimeout"), 20);
    nodeTimeout = timeout.toInt();
    edtTimeInterval->setText(timeout.toString());
    tempInCelsius = settings.value(QStringLiteral("TempInCelsius"), true).toBool();
    if (tempInCelsius)
        radioCelsius->setChecked(true);
    else
        radioFahrenheit->setChecked(true);
}

void SettingsWindow::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SettingsWindow"));
    resize(340, 164);

    buttonBox = new QDialogButtonBox(this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setGeometry(QRect(10, 120, 321, 31));
    buttonBox->setFont(fontOfSize(10));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    groupBox = new QGroupBox(this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    groupBox->setGeometry(QRect(10, 10, 321, 101));
    groupBox->setFont(fontOfSize(9));

    label = new QLabel(groupBox);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(QRect(20, 60, 183, 20));
    label->setFont(fontOfSize(10));

    radioCelsius = new QRadioButton(groupBox);
    radioCelsius->setObjectName(QStringLiteral("radioCelsius"));
    radioCelsius->setGeometry(QRect(160, 30, 61, 19));

    radioFahrenheit = new QRadioButton(groupBox);
    radioFahrenheit->setObjectName(QStringLiteral("radioFahrenheit"));
    radioFahrenheit->setGeometry(QRect(230, 30, 81, 19));

    label_5 = new QLabel(groupBox);
    label_5->setObjectName(QStringLiteral("label_5"));
    label_5->setGeometry(QRect(20, 30, 101, 16));

    edtTimeInterval = new QLineEdit(groupBox);
    edtTimeInterval->setObjectName(QStringLiteral("edtTimeInterval"));
    edtTimeInterval->setGeometry(QRect(211, 60, 61, 21));
    edtTimeInterval->setAlignment(Qt::AlignCenter);

    label_2 = new QLabel(groupBox);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setGeometry(QRect(280, 63, 46, 14));

    setWindowTitle(translated("Configuration"));
    groupBox->setTitle(translated("Settings"));
    label->setText(translated("Time interval for Node removal:"));
    radioCelsius->setText(translated("Celsius"));
    radioFahrenheit->setText(translated("Fahrenheit"));
    label_5->setToolTip(translated("Temperature will be displayed in the chosen unit. "));
    label_5->setWhatsThis(QString());
    label_5->setText(translated("Temperature Unit:"));
    label_2->setText(translated("Sec."));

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
        QSettings settings;
        settings.setValue(QStringLiteral("NodeTimeout"), nodeTimeout);
        settings.setValue(QStringLiteral("TempInCelsius"), tempInCelsius);
        // Closed with 0 after OK as after Cancel: the window re-reads the settings either way.
        done(0);
        return;
    }
    QMessageBox::critical(nullptr, tr("Invalid timer interval"),
                          tr("The timer interval should be in the range of 1-180 seconds."),
                          QMessageBox::Ok);
    edtTimeInterval->setFocus(Qt::OtherFocusReason);
}
