#include "app/mainwindow.h"
#include "app/settingswindow.h"
#include "support/modalcatcher.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

namespace {

QLineEdit *intervalField(QWidget *dialog)
{
    return dialog->findChild<QLineEdit *>(QStringLiteral("edtTimeInterval"));
}

QRadioButton *radio(QWidget *dialog, const char *name)
{
    return dialog->findChild<QRadioButton *>(QLatin1String(name));
}

void press(QWidget *dialog, QDialogButtonBox::StandardButton which)
{
    auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QTest::mouseClick(box->button(which), Qt::LeftButton);
}

// What the store holds, absent keys shown as such.
QString stored(const char *key)
{
    const QSettings settings;
    return settings.contains(QLatin1String(key)) ? settings.value(QLatin1String(key)).toString()
                                                 : QStringLiteral("<absent>");
}

} // namespace

class TstSettingsWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void form_data();
    void form();
    void opensWithStoredValues_data();
    void opensWithStoredValues();
    void intervalChecked_data();
    void intervalChecked();
    void refusedValueCorrected();
    void cancelStoresNothing();
    void execReturnsZeroAfterOk();
};

void TstSettingsWindow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    setApplicationIdentity();
}

void TstSettingsWindow::init()
{
    QSettings().clear();
}

void TstSettingsWindow::form_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pointSize");

    QTest::newRow("button box") << "buttonBox" << "QDialogButtonBox" << QRect(10, 120, 321, 31) << "" << 10;
    QTest::newRow("group box") << "groupBox" << "QGroupBox" << QRect(10, 10, 321, 101) << "Settings" << 9;
    QTest::newRow("interval label") << "label" << "QLabel" << QRect(20, 60, 183, 20)
                                    << "Time interval for Node removal:" << 10;
    QTest::newRow("Celsius") << "radioCelsius" << "QRadioButton" << QRect(160, 30, 61, 19) << "Celsius" << 9;
    QTest::newRow("Fahrenheit") << "radioFahrenheit" << "QRadioButton" << QRect(230, 30, 81, 19)
                                << "Fahrenheit" << 9;
    QTest::newRow("unit label") << "label_5" << "QLabel" << QRect(20, 30, 101, 16) << "Temperature Unit:" << 9;
    QTest::newRow("interval field") << "edtTimeInterval" << "QLineEdit" << QRect(211, 60, 61, 21) << "20" << 9;
    QTest::newRow("seconds label") << "label_2" << "QLabel" << QRect(280, 63, 46, 14) << "Sec." << 9;
}

void TstSettingsWindow::form()
{
    QFETCH(QString, objectName);
    QFETCH(QString, className);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(int, pointSize);

    SettingsWindow dialog(nullptr);
    QCOMPARE(dialog.objectName(), QStringLiteral("SettingsWindow"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Configuration"));
    QCOMPARE(dialog.size(), QSize(340, 164));

    auto *widget = dialog.findChild<QWidget *>(objectName);
    QVERIFY(widget);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(widget->font().pointSize(), pointSize);
    QString shown;
    if (auto *label = qobject_cast<QLabel *>(widget))
        shown = label->text();
    else if (auto *button = qobject_cast<QRadioButton *>(widget))
        shown = button->text();
    else if (auto *group = qobject_cast<QGroupBox *>(widget))
        shown = group->title();
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        shown = edit->text();
    QCOMPARE(shown, text);

    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        QCOMPARE(edit->alignment(), Qt::AlignCenter);
        QVERIFY(!edit->validator());
        QCOMPARE(edit->inputMask(), QString());
    }
    if (objectName == QLatin1String("label_5"))
        QCOMPARE(widget->toolTip(), QStringLiteral("Temperature will be displayed in the chosen unit. "));
    if (auto *box = qobject_cast<QDialogButtonBox *>(widget))
        QCOMPARE(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
}

void TstSettingsWindow::opensWithStoredValues_data()
{
    QTest::addColumn<QVariant>("timeout");
    QTest::addColumn<QVariant>("celsius");
    QTest::addColumn<QString>("shownTimeout");
    QTest::addColumn<bool>("celsiusChecked");

    QTest::newRow("empty store") << QVariant() << QVariant() << "20" << true;
    QTest::newRow("stored 45, Fahrenheit") << QVariant(45) << QVariant(false) << "45" << false;
    QTest::newRow("stored 180, Celsius") << QVariant(180) << QVariant(true) << "180" << true;
}

void TstSettingsWindow::opensWithStoredValues()
{
    QFETCH(QVariant, timeout);
    QFETCH(QVariant, celsius);
    QFETCH(QString, shownTimeout);
    QFETCH(bool, celsiusChecked);
    {
        QSettings settings;
        if (timeout.isValid())
            settings.setValue(QStringLiteral("NodeTimeout"), timeout);
        if (celsius.isValid())
            settings.setValue(QStringLiteral("TempInCelsius"), celsius);
    }
    SettingsWindow dialog(nullptr);
    QCOMPARE(intervalField(&dialog)->text(), shownTimeout);
    QCOMPARE(radio(&dialog, "radioCelsius")->isChecked(), celsiusChecked);
    QCOMPARE(radio(&dialog, "radioFahrenheit")->isChecked(), !celsiusChecked);
}

void TstSettingsWindow::intervalChecked_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("1, the lowest") << "1" << true;
    QTest::newRow("180, the highest") << "180" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("181") << "181" << false;
    QTest::newRow("-5") << "-5" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("letters") << "abc" << false;
    QTest::newRow("a fraction") << "2.5" << false;
    QTest::newRow("a base prefix") << "0x10" << false;
}

void TstSettingsWindow::intervalChecked()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);

    ModalCatcher catcher;
    SettingsWindow dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    radio(&dialog, "radioFahrenheit")->click();
    intervalField(&dialog)->setText(typed);
    press(&dialog, QDialogButtonBox::Ok);

    if (accepted) {
        QCOMPARE(catcher.boxes.size(), 0);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(stored("NodeTimeout"), typed);
        QCOMPARE(stored("TempInCelsius"), QStringLiteral("false"));
        return;
    }
    QCOMPARE(catcher.boxes.size(), 1);
    const CaughtBox box = catcher.boxes.first();
    QCOMPARE(box.title, QStringLiteral("Invalid timer interval"));
    QCOMPARE(box.text, QStringLiteral("The timer interval should be in the range of 1-180 seconds."));
    QCOMPARE(box.icon, int(QMessageBox::Critical));
    QCOMPARE(box.buttons, QStringList {QStringLiteral("OK")});
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.focusWidget(), intervalField(&dialog));
    QCOMPARE(stored("NodeTimeout"), QStringLiteral("<absent>"));
    QCOMPARE(stored("TempInCelsius"), QStringLiteral("<absent>"));
}

void TstSettingsWindow::refusedValueCorrected()
{
    ModalCatcher catcher;
    SettingsWindow dialog(nullptr);
    dialog.show();
    intervalField(&dialog)->setText(QStringLiteral("0"));
    press(&dialog, QDialogButtonBox::Ok);
    QCOMPARE(catcher.boxes.size(), 1);
    QVERIFY(dialog.isVisible());

    intervalField(&dialog)->setText(QStringLiteral("90"));
    press(&dialog, QDialogButtonBox::Ok);
    QCOMPARE(catcher.boxes.size(), 1);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(stored("NodeTimeout"), QStringLiteral("90"));
    QCOMPARE(stored("TempInCelsius"), QStringLiteral("true"));
}

void TstSettingsWindow::cancelStoresNothing()
{
    QSettings().setValue(QStringLiteral("TempInCelsius"), true);
    SettingsWindow dialog(nullptr);
    dialog.show();
    radio(&dialog, "radioFahrenheit")->click();
    intervalField(&dialog)->setText(QStringLiteral("45"));
    press(&dialog, QDialogButtonBox::Cancel);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(stored("TempInCelsius"), QStringLiteral("true"));
    QCOMPARE(stored("NodeTimeout"), QStringLiteral("<absent>"));
}

void TstSettingsWindow::execReturnsZeroAfterOk()
{
    ModalCatcher catcher;
    catcher.onOtherModal([](QWidget *dialog) {
        radio(dialog, "radioFahrenheit")->click();
        intervalField(dialog)->setText(QStringLiteral("45"));
        press(dialog, QDialogButtonBox::Ok);
    });
    int result = -1;
    {
        SettingsWindow dialog(nullptr);
        result = dialog.exec();
    }
    QCOMPARE(result, 0);
    QCOMPARE(stored("TempInCelsius"), QStringLiteral("false"));
    QCOMPARE(stored("NodeTimeout"), QStringLiteral("45"));

    // Opened again, the dialog shows what was stored.
    SettingsWindow again(nullptr);
    QCOMPARE(intervalField(&again)->text(), QStringLiteral("45"));
    QVERIFY(radio(&again, "radioFahrenheit")->isChecked());
}

QTEST_MAIN(TstSettingsWindow)
#include "tst_settingswindow.moc"
