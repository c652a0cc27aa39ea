/*
 * Drives the settings dialog as a user would, setting its fields and clicking OK or Cancel, then
 * compares the persistent store with what was expected. The store is the state the tests share: it
 * is emptied before each run, filled where a test needs earlier values, and read back as text by
 * one helper that names absent keys. Modal boxes and file dialogs are answered by a catcher set up
 * before the click that raises them. The layout tests look at names, order and sizes of the
 * widgets instead, and the last test goes through the main window to see that its live settings
 * follow OK but not Cancel.
 */
#include "alerts/alertsettings.h"
#include "app/mainwindow.h"
#include "app/settingswindow.h"
#include "network/datafolder.h"
#include "serial/comport.h"
#include "settings/monitorsettings.h"
#include "support/modalcatcher.h"
#include "support/windowprobe.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Finds the field by object name anywhere below the dialog; a renamed field gives null, and the
// callers use the result unchecked.
QLineEdit *intervalField(QWidget *dialog)
{
    return dialog->findChild<QLineEdit *>(QStringLiteral("edtTimeInterval"));
}

// Serves both unit buttons, so a test can click one and read the other. The name has to be Latin-1
// and match the object name exactly.
QRadioButton *radio(QWidget *dialog, const char *name)
{
    return dialog->findChild<QRadioButton *>(QLatin1String(name));
}

// Sends a real left click to the button instead of calling a dialog slot, so the button's own
// connection is tested too. The dialog needs a child named buttonBox that holds the requested
// standard button.
void press(QWidget *dialog, QDialogButtonBox::StandardButton which)
{
    auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QTest::mouseClick(box->button(which), Qt::LeftButton);
}

// What the store holds, absent keys shown as such.
QString stored(const char *key)
{
    // A fresh QSettings on each call reads the same application-wide store as the dialog. Values
    // come back as text, so a bool reads "true" or "false" and the number 45 reads "45". The
    // absent marker keeps a key that was not written apart from one written as an empty string, as
    // History/Folder can be.
    const QSettings settings;
    return settings.contains(QLatin1String(key)) ? settings.value(QLatin1String(key)).toString()
                                                 : QStringLiteral("<absent>");
}

// The History and metrics page's fields.
struct HistoryMetricsFields
{
    // Looks all seven widgets up once, by object name. The pointers are borrowed from the dialog,
    // so this object must not be used after the dialog is gone, and found() has to be asked before
    // any other method, since the others dereference them.
    explicit HistoryMetricsFields(QWidget *dialog)
        : history(dialog->findChild<QCheckBox *>(QStringLiteral("checkHistory")))
        , folder(dialog->findChild<QLineEdit *>(QStringLiteral("edtStoreFolder")))
        , browse(dialog->findChild<QPushButton *>(QStringLiteral("btnStoreFolder")))
        , days(dialog->findChild<QSpinBox *>(QStringLiteral("spinRetentionDays")))
        , metrics(dialog->findChild<QCheckBox *>(QStringLiteral("checkMetrics")))
        , address(dialog->findChild<QLineEdit *>(QStringLiteral("edtMetricsAddress")))
        , port(dialog->findChild<QSpinBox *>(QStringLiteral("spinMetricsPort")))
    {
    }
    // True only when all seven lookups succeeded; one renamed widget makes it false.
    bool found() const { return history && folder && browse && days && metrics && address && port; }
    // What the fields show, one "name=value" each.
    QStringList shown() const
    {
        // Spells a check box the way QSettings spells a stored bool, so the expected lists read
        // alike for fields and store.
        const auto onOff = [](const QCheckBox *box) {
            return QLatin1String(box->isChecked() ? "true" : "false");
        };
        // The spin boxes give their text, not their value, so a suffix is part of the result: 365
        // days kept shows as "days=365 days", while the port shows as plain "port=9447". The order
        // is the one the expected lists in the test data use.
        return {QStringLiteral("history=") + onOff(history),
                QStringLiteral("folder=") + folder->text(),
                QStringLiteral("days=") + days->text(),
                QStringLiteral("metrics=") + onOff(metrics),
                QStringLiteral("address=") + address->text(),
                QStringLiteral("port=") + port->text()};
    }
    // Whether the folder, its button and the days, then the address and the port, take input.
    QList<bool> enabled() const
    {
        // Three entries depend on the history switch and two on the metrics switch, in that order;
        // expectEnabled in the test builds its list the same way, so the two must be changed
        // together.
        return {folder->isEnabled(), browse->isEnabled(), days->isEnabled(), address->isEnabled(),
                port->isEnabled()};
    }

    // Owned by the dialog, and null when the lookup failed.
    QCheckBox *history;
    QLineEdit *folder;
    QPushButton *browse;
    QSpinBox *days;
    QCheckBox *metrics;
    QLineEdit *address;
    QSpinBox *port;
};

// The order is a contract: the "after" column of the history and metrics rows lists its six values
// in this order, and the test reads the keys in it. A key added here needs a value in each of
// those lists; the all-absent list takes its length from this array.
const char *const HistoryMetricsKeys[]
    = {"History/Enabled", "History/Folder",  "History/RetentionDays",
       "Metrics/Enabled", "Metrics/Address", "Metrics/Port"};

} // namespace

// Qt Test finds the tests through the private slots and runs them in the order declared. A slot
// ending in _data fills the table for the slot of the same name, which then runs once per row.
class TstSettingsWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test; a failed check here stops the whole class.
    void initTestCase();
    // Runs before each test and again before each row of a table, so no row sees what the one
    // before it stored.
    void init();

    void form_data();
    void form();
    void formOrder();
    void textsShowWhole_data();
    void textsShowWhole();
    void opensWithStoredValues_data();
    void opensWithStoredValues();
    void intervalChecked_data();
    void intervalChecked();
    void refusedValueCorrected();
    void cancelStoresNothing();
    void execReturnsZeroAfterOk();
    void baudRateField_data();
    void baudRateField();
    void checkBoxFields_data();
    void checkBoxFields();
    void alertsStoredAndShownAgain();
    void publishingStoredPrivately();
    void publishingRefusesBadValues_data();
    void publishingRefusesBadValues();
    void fitsA1280By800Screen();
    void historyAndMetricsFields_data();
    void historyAndMetricsFields();
    void runningWindowToldOfChanges();

private:
    // A folder that really exists, for the file dialog to return in the Browse row. It is removed
    // together with the test object.
    QTemporaryDir m_folder;
};

void TstSettingsWindow::initTestCase()
{
    // Points the standard locations at Qt's test folders, so that paths looked up through
    // QStandardPaths are not the user's own. It comes before any window is made, since a path
    // asked for earlier would still be the real one.
    QStandardPaths::setTestModeEnabled(true);
    // A QSettings made without arguments picks its store by the application's identity, so this
    // has to come before init() opens the first one.
    setApplicationIdentity();
    ComPort::setSystemPortsListed(false);
    // Without the temporary folder the Browse row would have nothing to choose, so the run stops
    // here instead of failing there.
    QVERIFY(m_folder.isValid());
}

void TstSettingsWindow::init()
{
    // Every "<absent>" expectation and every test of defaults rests on this. The temporary object
    // writes the emptied store out when it is destroyed at the end of the statement.
    QSettings().clear();
}

// One row per widget: its name, exact class, direct parent and visible text. Plain literals work
// here because Qt Test turns them into QString as UTF-8, which also carries the ellipsis in the
// Browse button's text.
void TstSettingsWindow::form_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QString>("text");

    // A button box has no text of its own, so the row expects the empty string that form() leaves
    // when none of its casts match.
    QTest::newRow("button box") << "buttonBox"
                                << "QDialogButtonBox"
                                << "SettingsWindow"
                                << "";
    QTest::newRow("group box") << "groupBox"
                               << "QGroupBox"
                               << "pageGeneral"
                               << "Settings";
    QTest::newRow("interval label") << "label"
                                    << "QLabel"
                                    << "groupBox"
                                    << "Time interval for Node removal:";
    QTest::newRow("Celsius") << "radioCelsius"
                             << "QRadioButton"
                             << "groupBox"
                             << "Celsius";
    QTest::newRow("Fahrenheit") << "radioFahrenheit"
                                << "QRadioButton"
                                << "groupBox"
                                << "Fahrenheit";
    QTest::newRow("unit label") << "label_5"
                                << "QLabel"
                                << "groupBox"
                                << "Temperature Unit:";
    // The 20 is the default interval shown for an empty store, the same value the "empty store"
    // row of opensWithStoredValues expects.
    QTest::newRow("interval field") << "edtTimeInterval"
                                    << "QLineEdit"
                                    << "groupBox"
                                    << "20";
    QTest::newRow("seconds label") << "label_2"
                                   << "QLabel"
                                   << "groupBox"
                                   << "Sec.";
    QTest::newRow("keep silent nodes") << "checkKeepSilent"
                                       << "QCheckBox"
                                       << "groupBox"
                                       << "Keep silent nodes";
    QTest::newRow("history group") << "groupHistory"
                                   << "QGroupBox"
                                   << "pageHistoryMetrics"
                                   << "History";
    QTest::newRow("history switch") << "checkHistory"
                                    << "QCheckBox"
                                    << "groupHistory"
                                    << "Keep every reading in the history store";
    QTest::newRow("store folder label") << "labelStoreFolder"
                                        << "QLabel"
                                        << "groupHistory"
                                        << "Store folder:";
    QTest::newRow("store folder button") << "btnStoreFolder"
                                         << "QPushButton"
                                         << "groupHistory"
                                         << "Browse…";
    QTest::newRow("days label") << "labelRetentionDays"
                                << "QLabel"
                                << "groupHistory"
                                << "Keep readings for:";
    QTest::newRow("metrics group") << "groupMetrics"
                                   << "QGroupBox"
                                   << "pageHistoryMetrics"
                                   << "Metrics";
    QTest::newRow("metrics switch") << "checkMetrics"
                                    << "QCheckBox"
                                    << "groupMetrics"
                                    << "Serve metrics to Prometheus";
    QTest::newRow("address label") << "labelMetricsAddress"
                                   << "QLabel"
                                   << "groupMetrics"
                                   << "Address:";
    QTest::newRow("port label") << "labelMetricsPort"
                                << "QLabel"
                                << "groupMetrics"
                                << "Port:";
}

void TstSettingsWindow::form()
{
    QFETCH(QString, objectName);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QString, text);

    // No parent is passed, so the dialog stands alone and needs no main window.
    SettingsWindow dialog(nullptr);
    QCOMPARE(dialog.objectName(), QStringLiteral("SettingsWindow"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Configuration"));

    auto *widget = dialog.findChild<QWidget *>(objectName);
    QVERIFY(widget);
    // Compares the name of the object's actual class, so a subclass with its own Q_OBJECT would
    // fail here even though it could be cast to the expected one.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    QString shown;
    // Each kind of widget keeps its text behind a different getter. Push buttons, check boxes and
    // radio buttons share QAbstractButton, so one branch covers all three.
    if (auto *label = qobject_cast<QLabel *>(widget))
        shown = label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        shown = button->text();
    else if (auto *group = qobject_cast<QGroupBox *>(widget))
        shown = group->title();
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        shown = edit->text();
    QCOMPARE(shown, text);

    // Only the interval row reaches this block. With neither validator nor mask the field takes
    // any text, such as "abc" or nothing at all, and it is the check on OK that refuses it;
    // intervalChecked depends on that.
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        QCOMPARE(edit->alignment(), Qt::AlignCenter);
        QVERIFY(!edit->validator());
        QCOMPARE(edit->inputMask(), QString());
    }
    // The tooltip ends in a space, and the comparison is exact.
    if (objectName == QLatin1String("label_5"))
        QCOMPARE(widget->toolTip(),
                 QStringLiteral("Temperature will be displayed in the chosen unit. "));
    // The flags are compared as a whole, so a third standard button would fail as surely as a
    // missing one.
    if (auto *box = qobject_cast<QDialogButtonBox *>(widget))
        QCOMPARE(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
}

// Pins the order in which the widgets are created. Qt moves the keyboard focus in creation order
// unless told otherwise, so a field created in another place can change how the Tab key travels
// through the dialog.
void TstSettingsWindow::formOrder()
{
    // Each alert rule has a check box whose object name is the rule's own name, so this part of
    // the list grows with the enumeration. The loop relies on the rules being numbered from 0 to
    // AlertRuleCount - 1 without gaps.
    QStringList alertsFields;
    for (int i = 0; i < AlertRuleCount; ++i)
        alertsFields << alertRuleName(AlertRule(i));
    // The labels stand after all the input fields because they are created last, not because of
    // where they appear on screen.
    alertsFields << QStringList({"spinSilentSeconds", "spinLowVolts", "spinNoPacketSeconds",
                                 "spinCooldown", "checkNotify", "edtAlertCommand",
                                 "labelSilentSeconds", "labelLowVolts", "labelNoPacketSeconds",
                                 "labelCooldown", "labelAlertCommand"});
    // Only direct children are taken here, which gives the button box and the tab widget; what
    // lies inside them would otherwise mix in Qt's internal widgets.
    SettingsWindow dialog(nullptr);
    QStringList created;
    for (const QWidget *widget : dialog.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        created << widget->objectName();
    // The pages in the order of their tabs; each page's fields in the order they were made.
    auto *tabs = dialog.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    // The loop below dereferences the pointer, so a missing tab widget has to end the test here.
    QVERIFY(tabs);
    for (int tab = 0; tab < tabs->count(); ++tab) {
        const QWidget *page = tabs->widget(tab);
        // The search goes into each child before moving to the next one, so a group's name comes
        // just ahead of the names of its fields.
        for (const QWidget *widget : page->findChildren<QWidget *>()) {
            const QWidget *parent = widget->parentWidget();
            // Keeps the groups themselves and what sits directly in a group, and drops deeper
            // widgets such as the line edit Qt puts inside a spin box. It depends on group names
            // starting with "group"; fields of a group named otherwise would be missing from the
            // list.
            if (parent == page || parent->objectName().startsWith(QLatin1String("group")))
                created << widget->objectName();
        }
    }
    // A widget that was given no name shows up as an empty string and fails the comparison, so new
    // fields need a name as well as an entry here.
    const QStringList expected = QStringList({"buttonBox",
                                              "tabWidget",
                                              "groupBox",
                                              "label",
                                              "radioCelsius",
                                              "radioFahrenheit",
                                              "label_5",
                                              "edtTimeInterval",
                                              "label_2",
                                              "checkKeepSilent",
                                              "groupDongle",
                                              "labelBaudRate",
                                              "comboBaudRate",
                                              "checkRotateDaily",
                                              "groupPublishing",
                                              "labelBrokerUrl",
                                              "edtBrokerUrl",
                                              "labelTopicPrefix",
                                              "edtTopicPrefix",
                                              "labelMonitorId",
                                              "edtMonitorId",
                                              "labelSiteName",
                                              "edtSiteName",
                                              "labelMqttUser",
                                              "edtMqttUser",
                                              "labelMqttPassword",
                                              "edtMqttPassword",
                                              "labelCaFile",
                                              "edtCaFile",
                                              "btnCaFile",
                                              "checkHomeAssistant",
                                              "groupAlerts"})
        + alertsFields
        + QStringList({"groupHistory", "checkHistory", "labelStoreFolder", "edtStoreFolder",
                       "btnStoreFolder", "labelRetentionDays", "spinRetentionDays", "groupMetrics",
                       "checkMetrics", "labelMetricsAddress", "edtMetricsAddress",
                       "labelMetricsPort", "spinMetricsPort"});
    // Compares length, names and order at once; QCOMPARE reports the first index that differs.
    QCOMPARE(created, expected);

    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->widget(0)->objectName(), QStringLiteral("pageGeneral"));
    QCOMPARE(tabs->tabText(0), QStringLiteral("General"));
    QCOMPARE(tabs->widget(1)->objectName(), QStringLiteral("pageHistoryMetrics"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("History and metrics"));
    // The dialog opens on the first page, so a test that clicks something on the second has to
    // switch to it first.
    QCOMPARE(tabs->currentIndex(), 0);
}

// Three font sizes, to catch a layout with fixed sizes that happens to fit one of them.
void TstSettingsWindow::textsShowWhole_data()
{
    QTest::addColumn<int>("pointSize");
    QTest::newRow("9 pt") << 9;
    QTest::newRow("12 pt") << 12;
    QTest::newRow("20 pt") << 20;
}

// Shows the dialog under a larger or smaller application font and checks on both pages that no
// text is cut off. The font is set before the dialog is built, so the widgets are laid out with it
// from the start.
void TstSettingsWindow::textsShowWhole()
{
    QFETCH(int, pointSize);
    // Kept so that the font can be put back: it belongs to the application and would otherwise
    // carry over into later rows and tests.
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSize(pointSize);
    QApplication::setFont(large);
    // A failing QVERIFY returns from the function at once, and the guard restores the font on that
    // path too. The dialog is declared after the guard and so is destroyed before the font changes
    // back.
    auto restore = qScopeGuard([&before] { QApplication::setFont(before); });

    SettingsWindow dialog(nullptr);
    dialog.show();
    // Sizes are final only once the window has been shown and laid out; measured earlier, they
    // would be placeholders.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *tabs = dialog.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    const QList<QAbstractButton *> okCancel
        = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->buttons();
    // Also makes sure that two buttons are added to the texts of each page below.
    QCOMPARE(okCancel.size(), 2);
    // Publishing adds seven labels, the CA file's button and the discovery box; alerts a switch
    // per rule, five labels and the notifications' switch; "Keep silent nodes" one more. History
    // and metrics: four labels, two switches and the folder's button.
    const int textCounts[] = {3 + 2 + 2 + 7 + 2 + AlertRuleCount + 5 + 1 + 1, 4 + 3};
    // The count table above has one entry per page, so a third page would read past its end if
    // this did not stop the test first.
    QCOMPARE(tabs->count(), 2);
    for (int tab = 0; tab < tabs->count(); ++tab) {
        // Only the current page is visible and laid out for certain, so each one is brought
        // forward before it is measured.
        tabs->setCurrentIndex(tab);
        QWidget *page = tabs->widget(tab);
        QVERIFY(page->isVisible());
        // The group's frame and title ask for room too, and a group squeezed below its minimum
        // would clip fields that are large enough in themselves.
        for (const QGroupBox *group : page->findChildren<QGroupBox *>()) {
            QVERIFY2(group->width() >= group->minimumSizeHint().width(),
                     qPrintable(group->objectName()));
            QVERIFY2(group->height() >= group->minimumSizeHint().height(),
                     qPrintable(group->objectName()));
        }

        // Each text's widget gets at least the size its whole text asks for, inside its parent;
        // OK and Cancel below every page.
        QList<QWidget *> texts;
        for (QLabel *label : page->findChildren<QLabel *>())
            texts << label;
        for (QAbstractButton *button : page->findChildren<QAbstractButton *>())
            texts << button;
        // Guards against a text that the search misses or that was added without thought. The
        // General page comes to 23 plus one per alert rule, the first seven being three labels,
        // two unit buttons, the baud rate label and the daily log box. OK and Cancel are added
        // after the count and are not part of it.
        QCOMPARE(texts.size(), textCounts[tab]);
        for (QAbstractButton *button : okCancel)
            texts << button;
        for (QWidget *widget : std::as_const(texts)) {
            // The name and text go into the failure message, because the loop alone would not tell
            // which widget was too small. The text is read as a property since labels and buttons
            // have no common getter.
            const QString what
                = widget->objectName() + QLatin1Char(' ') + widget->property("text").toString();
            QVERIFY2(widget->isVisible(), qPrintable(what));
            QVERIFY2(widget->width() >= widget->sizeHint().width(), qPrintable(what));
            QVERIFY2(widget->height() >= widget->sizeHint().height(), qPrintable(what));
            // The geometry is in the parent's coordinates, so it is compared with the parent's own
            // rectangle; a widget can be large enough and still stick out of its group.
            QVERIFY2(widget->parentWidget()->rect().contains(widget->geometry()), qPrintable(what));
            // Shows that the widget really uses the row's font, without which the size checks
            // would say nothing about that font.
            QCOMPARE(widget->font().pointSize(), pointSize);
        }
    }
}

// An invalid QVariant means that the key is left out of the store, which is how a row asks for the
// default.
void TstSettingsWindow::opensWithStoredValues_data()
{
    QTest::addColumn<QVariant>("timeout");
    QTest::addColumn<QVariant>("celsius");
    QTest::addColumn<QString>("shownTimeout");
    QTest::addColumn<bool>("celsiusChecked");

    // With nothing stored the dialog shows 20 seconds and Celsius.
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
        // The block ends this QSettings, and with it any pending write, before the dialog reads
        // the store.
        QSettings settings;
        // Invalid values are skipped and not written, because writing one would create the key and
        // the row would no longer test an absent one.
        if (timeout.isValid())
            settings.setValue(QStringLiteral("NodeTimeout"), timeout);
        if (celsius.isValid())
            settings.setValue(QStringLiteral("TempInCelsius"), celsius);
    }
    SettingsWindow dialog(nullptr);
    QCOMPARE(intervalField(&dialog)->text(), shownTimeout);
    QCOMPARE(radio(&dialog, "radioCelsius")->isChecked(), celsiusChecked);
    // The two radio buttons must disagree: this catches a dialog that checks neither or both.
    QCOMPARE(radio(&dialog, "radioFahrenheit")->isChecked(), !celsiusChecked);
}

// Both ends of the range 1 to 180 and their nearest neighbours outside it, then texts that are not
// plain whole numbers.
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
    // Refused, not rounded: 2 and 3 would both lie in the range.
    QTest::newRow("a fraction") << "2.5" << false;
    // Read as hexadecimal this would be 16 and in range, so the row pins that the field takes
    // decimal digits only.
    QTest::newRow("a base prefix") << "0x10" << false;
}

void TstSettingsWindow::intervalChecked()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);

    // Made before the dialog is used: an error box is modal and would hold the test inside the
    // click until someone answered it.
    ModalCatcher catcher;
    SettingsWindow dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Moves the unit away from its default, so that a refused interval can show whether the unit
    // was stored on its own.
    radio(&dialog, "radioFahrenheit")->click();
    intervalField(&dialog)->setText(typed);
    press(&dialog, QDialogButtonBox::Ok);

    if (accepted) {
        QCOMPARE(catcher.boxes.size(), 0);
        QVERIFY(!dialog.isVisible());
        // The dialog finishes with 0 even after OK. That is also the value of QDialog::Rejected,
        // so a caller cannot tell OK from Cancel by the result.
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(stored("NodeTimeout"), typed);
        QCOMPARE(stored("TempInCelsius"), QStringLiteral("false"));
        return;
    }
    // Exactly one box: the refusal is told once, and no second complaint follows it.
    QCOMPARE(catcher.boxes.size(), 1);
    const CaughtBox box = catcher.boxes.first();
    QCOMPARE(box.title, QStringLiteral("Invalid timer interval"));
    QCOMPARE(box.text,
             QStringLiteral("The timer interval should be in the range of 1-180 seconds."));
    QCOMPARE(box.icon, int(QMessageBox::Critical));
    QCOMPARE(box.buttons, QStringList {QStringLiteral("OK")});
    QVERIFY(dialog.isVisible());
    // After the box closes the cursor is back in the field to be corrected.
    QCOMPARE(dialog.focusWidget(), intervalField(&dialog));
    QCOMPARE(stored("NodeTimeout"), QStringLiteral("<absent>"));
    // The interval is checked before anything is written; a dialog that stored the unit first
    // would leave "false" here.
    QCOMPARE(stored("TempInCelsius"), QStringLiteral("<absent>"));
}

// A refusal must leave the dialog usable: the same dialog first refuses 0 and then accepts 90.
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
    // The catcher's list keeps growing, so a count still at 1 means that the second OK raised no
    // box.
    QCOMPARE(catcher.boxes.size(), 1);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(stored("NodeTimeout"), QStringLiteral("90"));
    // The unit was not touched, yet it is stored: OK writes the shown default along with the
    // edited interval.
    QCOMPARE(stored("TempInCelsius"), QStringLiteral("true"));
}

void TstSettingsWindow::cancelStoresNothing()
{
    // Storing one key beforehand lets the test see both cases: Cancel must leave an existing value
    // as it was and must not create a missing key.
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
    // exec() does not return until the dialog closes, so the clicks are handed over beforehand and
    // run from inside its event loop.
    catcher.onOtherModal([](QWidget *dialog) {
        radio(dialog, "radioFahrenheit")->click();
        intervalField(dialog)->setText(QStringLiteral("45"));
        press(dialog, QDialogButtonBox::Ok);
    });
    // Starts at a value other than the expected 0, so the 0 has to come from exec().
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

// An empty "chosen" leaves the list as it opened. Automatic is stored as 0, and OK writes that
// even if the key was absent before.
void TstSettingsWindow::baudRateField_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("storedAfterOk");

    QTest::newRow("nothing stored: automatic, kept") << QVariant() << "Automatic"
                                                     << ""
                                                     << "0";
    QTest::newRow("stored 9600, 19200 chosen") << QVariant(9600) << "9600"
                                               << "19200"
                                               << "19200";
    // 230400 is none of the offered rates, yet it must survive an OK that did not touch it;
    // showing some other entry instead would overwrite the user's rate.
    QTest::newRow("a rate not in the list is shown and kept") << QVariant(230400) << "230400"
                                                              << ""
                                                              << "230400";
    QTest::newRow("back to automatic") << QVariant(38400) << "38400"
                                       << "Automatic"
                                       << "0";
}

void TstSettingsWindow::baudRateField()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    QFETCH(QString, chosen);
    QFETCH(QString, storedAfterOk);
    // The fetched variable hides the helper function of the same name inside this test, which is
    // why the last line calls it as ::stored.
    if (stored.isValid())
        QSettings().setValue(QStringLiteral("BaudRate"), stored);
    SettingsWindow dialog(nullptr);
    auto *combo = dialog.findChild<QComboBox *>(QStringLiteral("comboBaudRate"));
    QVERIFY(combo);
    QCOMPARE(combo->currentText(), shown);
    if (!chosen.isEmpty())
        combo->setCurrentText(chosen);
    dialog.show();
    press(&dialog, QDialogButtonBox::Ok);
    // Seen first, because a dialog that refused OK would leave the store unchanged and make the
    // next failure harder to read.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(::stored("BaudRate"), storedAfterOk);
}

void TstSettingsWindow::checkBoxFields_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("key");
    // The stored form differs by field: one box writes the word "daily" into its key, the other a
    // plain bool.
    QTest::addColumn<QString>("checked"); // what OK stores while it is checked

    QTest::newRow("a new log file every day") << "checkRotateDaily"
                                              << "LogRotation"
                                              << "daily";
    QTest::newRow("keep silent nodes") << "checkKeepSilent"
                                       << "KeepSilentNodes"
                                       << "true";
}

// Unchecked by default; OK stores a check, Cancel does not take it back.
void TstSettingsWindow::checkBoxFields()
{
    QFETCH(QString, objectName);
    QFETCH(QString, key);
    QFETCH(QString, checked);

    // Opened on an empty store, so this first state is the default.
    SettingsWindow plain(nullptr);
    auto *check = plain.findChild<QCheckBox *>(objectName);
    QVERIFY(check);
    QVERIFY(!check->isChecked());
    check->setChecked(true);
    plain.show();
    press(&plain, QDialogButtonBox::Ok);
    // The helper takes a C string; the temporary that qPrintable makes lives until the end of the
    // statement, which is long enough for the call.
    QCOMPARE(stored(qPrintable(key)), checked);

    SettingsWindow again(nullptr);
    check = again.findChild<QCheckBox *>(objectName);
    QVERIFY(check->isChecked());
    check->setChecked(false);
    again.show();
    press(&again, QDialogButtonBox::Cancel);
    QCOMPARE(stored(qPrintable(key)), checked);
}

// The Alerts group opens with the defaults, stores what OK confirms and shows it again.
void TstSettingsWindow::alertsStoredAndShownAgain()
{
    SettingsWindow first(nullptr);
    auto *joined = first.findChild<QCheckBox *>(QStringLiteral("node-joined"));
    auto *silent = first.findChild<QCheckBox *>(QStringLiteral("node-silent"));
    auto *volts = first.findChild<QDoubleSpinBox *>(QStringLiteral("spinLowVolts"));
    auto *cooldown = first.findChild<QSpinBox *>(QStringLiteral("spinCooldown"));
    QVERIFY(joined && silent && volts && cooldown);
    // The defaults differ by rule: a joined node raises no alert unless asked to, a silent one
    // does.
    QVERIFY(!joined->isChecked());
    QVERIFY(silent->isChecked());
    QCOMPARE(volts->value(), 2.4);
    QCOMPARE(cooldown->value(), 10);
    joined->setChecked(true);
    volts->setValue(2.2);
    // Shown in minutes and stored in seconds: the 3 entered here is expected below as 3 * 60 = 180
    // under Alerts/CooldownSeconds.
    cooldown->setValue(3);
    auto *command = first.findChild<QLineEdit *>(QStringLiteral("edtAlertCommand"));
    // A command line that cannot be split keeps the dialog open and stores nothing.
    command->setText(QStringLiteral("/usr/local/bin/page-me 'loud"));
    first.show();
    {
        // Lives only for the refused attempt; the corrected command further down is expected to
        // raise no box.
        ModalCatcher catcher;
        press(&first, QDialogButtonBox::Ok);
        QCOMPARE(catcher.boxes.size(), 1);
        QCOMPARE(catcher.boxes.first().title, QStringLiteral("Invalid alert command"));
        QCOMPARE(catcher.boxes.first().text,
                 QStringLiteral("A single quote in the command is not closed."));
    }
    QVERIFY(first.isVisible());
    QCOMPARE(first.focusWidget(), command);
    // The voltage was valid and already changed, so its absence shows that one refused field holds
    // back the others.
    QCOMPARE(stored("Alerts/LowVolts"), QStringLiteral("<absent>"));
    command->setText(QStringLiteral("/usr/local/bin/page-me --loud"));
    press(&first, QDialogButtonBox::Ok);
    QCOMPARE(stored("Alerts/node-joined"), QStringLiteral("true"));
    QCOMPARE(stored("Alerts/LowVolts"), QStringLiteral("2.2"));
    QCOMPARE(stored("Alerts/CooldownSeconds"), QStringLiteral("180"));

    SettingsWindow again(nullptr);
    QVERIFY(again.findChild<QCheckBox *>(QStringLiteral("node-joined"))->isChecked());
    QCOMPARE(again.findChild<QLineEdit *>(QStringLiteral("edtAlertCommand"))->text(),
             QStringLiteral("/usr/local/bin/page-me --loud"));
    // Reads the store the way the rest of the program does, so the dialog and AlertSettings have
    // to agree on the key names and on seconds as the unit.
    const AlertSettings loaded = AlertSettings::load();
    QCOMPARE(loaded.cooldownSeconds, 180);
    QVERIFY(loaded.isEnabled(AlertRule::NodeJoined));
}

void TstSettingsWindow::publishingStoredPrivately()
{
    // Takes the dialog as an argument because the test opens two, one after the other.
    const auto edit = [](QDialog &dialog, const char *name) {
        return dialog.findChild<QLineEdit *>(QLatin1String(name));
    };
    // A settings file that others may read, as every earlier version wrote it.
    const QString file = QSettings().fileName();
    // Something has to be stored first, and sync() writes it to disk, since permissions can only
    // be set on a file that exists.
    QSettings().setValue(QStringLiteral("TempInCelsius"), true);
    QSettings().sync();
    QVERIFY(QFile::setPermissions(
        file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    {
        // The block destroys the dialog before the store and the file's permissions are looked at.
        SettingsWindow dialog(nullptr);
        edit(dialog, "edtBrokerUrl")->setText(QStringLiteral("mqtts://broker.lan"));
        edit(dialog, "edtMqttUser")->setText(QStringLiteral("monitor"));
        edit(dialog, "edtMqttPassword")->setText(QStringLiteral("s3cret"));
        dialog.findChild<QCheckBox *>(QStringLiteral("checkHomeAssistant"))->setChecked(true);
        dialog.show();
        press(&dialog, QDialogButtonBox::Ok);
        QVERIFY(!dialog.isVisible());
    }
    QCOMPARE(stored("Publishing/BrokerUrl"), QStringLiteral("mqtts://broker.lan"));
    QCOMPARE(stored("Publishing/Password"), QStringLiteral("s3cret"));
    QCOMPARE(stored("Publishing/HomeAssistant"), QStringLiteral("true"));
    // All six bits for group and others. Masking with them and expecting nothing leaves the
    // owner's bits out of the comparison.
    const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFile::permissions(file) & others, QFileDevice::Permissions());
    // Tightening the permissions must not lock out the user who runs the program.
    QVERIFY(QFile::permissions(file) & QFile::ReadUser);

    // Never shown back; an untouched field keeps it, and other settings keep the file private.
    SettingsWindow again(nullptr);
    QVERIFY(edit(again, "edtMqttPassword")->text().isEmpty());
    // With the text empty, the placeholder is the sign that a password is already stored.
    QVERIFY(!edit(again, "edtMqttPassword")->placeholderText().isEmpty());
    QCOMPARE(edit(again, "edtMqttUser")->text(), QStringLiteral("monitor"));
    intervalField(&again)->setText(QStringLiteral("30"));
    again.show();
    // The password field is empty at this OK, and the key must keep its value: an empty field
    // means unchanged, not deleted.
    press(&again, QDialogButtonBox::Ok);
    QCOMPARE(stored("Publishing/Password"), QStringLiteral("s3cret"));
    QCOMPARE(stored("NodeTimeout"), QStringLiteral("30"));
    // Checked again because this OK wrote the file once more, and a rewrite could have brought
    // wider permissions back.
    QCOMPARE(QFile::permissions(file) & others, QFileDevice::Permissions());
}

// Each row has one bad value, and textPart is a piece of the message that belongs to that value,
// so a refusal for another reason does not pass.
void TstSettingsWindow::publishingRefusesBadValues_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("textPart");
    QTest::newRow("no scheme") << "broker.lan"
                               << ""
                               << "not a broker URL";
    // The URL is refused and its password must not be repeated in the message; the test looks for
    // "pw@" there.
    QTest::newRow("password in the URL") << "mqtt://u:pw@broker.lan"
                                         << ""
                                         << "host and a port";
    // + and # are wildcards in MQTT subscriptions and are not allowed in a topic that is published
    // to.
    QTest::newRow("wildcard prefix") << "mqtt://broker.lan"
                                     << "site/#"
                                     << "+ or #";
    // Brokers use topics starting with $ for themselves, so the sign is refused at the start of
    // the prefix.
    QTest::newRow("prefix the broker keeps") << "mqtt://broker.lan"
                                             << "$SYS"
                                             << "topic prefix cannot start with $";
    QTest::newRow("prefix with a tab") << "mqtt://broker.lan"
                                       << "a\tb"
                                       << "control characters";
    // NEL is U+0085, a control character above the ASCII range, so a check that only looks below
    // 32 would let it through.
    QTest::newRow("prefix with a NEL")
        << "mqtt://broker.lan" << QStringLiteral("a\u0085b") << "control characters";
    // A field holds 32767 characters at most; three UTF-8 bytes each, they pass the limit.
    QTest::newRow("prefix of 90,000 bytes")
        << "mqtt://broker.lan" << QString(30000, u'\u65E5') << "longer than 65535 bytes";
    // 21840 characters of three bytes make 65520, just under the limit of 65535, so the prefix
    // alone would pass. Only 15 bytes remain for what follows it in a topic, and that is not
    // enough.
    QTest::newRow("prefix that leaves no room for the topics")
        << "mqtt://broker.lan" << QString(21840, u'\u65E5')
        << "make topics longer than 65535 bytes";
    // The part after "id:" goes into the monitor id, which has its own check and its own message.
    QTest::newRow("monitor id with a NEL") << "mqtt://broker.lan"
                                           << "id:a\u0085b"
                                           << "monitor id cannot";
}

void TstSettingsWindow::publishingRefusesBadValues()
{
    QFETCH(QString, url);
    QFETCH(QString, prefix);
    QFETCH(QString, textPart);
    ModalCatcher catcher;
    SettingsWindow dialog(nullptr);
    dialog.findChild<QLineEdit *>(QStringLiteral("edtBrokerUrl"))->setText(url);
    // "id:" puts the rest in the monitor id.
    if (prefix.startsWith(QLatin1String("id:")))
        dialog.findChild<QLineEdit *>(QStringLiteral("edtMonitorId"))->setText(prefix.mid(3));
    else
        dialog.findChild<QLineEdit *>(QStringLiteral("edtTopicPrefix"))->setText(prefix);
    // A valid change in another group, there to show that a refused publishing setting keeps it
    // from being stored as well.
    intervalField(&dialog)->setText(QStringLiteral("33"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    press(&dialog, QDialogButtonBox::Ok);
    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes.first().title, QStringLiteral("Invalid publishing setting"));
    // The full message is printed on failure, since the expected part alone would not show what
    // was said instead.
    QVERIFY2(catcher.boxes.first().text.contains(textPart), qPrintable(catcher.boxes.first().text));
    QVERIFY(!catcher.boxes.first().text.contains(QLatin1String("pw@")));
    QVERIFY(dialog.isVisible());
    // Nothing was stored.
    QCOMPARE(stored("Publishing/BrokerUrl"), QStringLiteral("<absent>"));
    QCOMPARE(stored("NodeTimeout"), QStringLiteral("<absent>"));
}

// The dialog's least size, once shown, leaves room on a 1280x800 screen for a title bar and a
// panel.
void TstSettingsWindow::fitsA1280By800Screen()
{
    // Uses the application's default font; textsShowWhole covers the larger ones without a limit
    // on the window.
    SettingsWindow dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QSize least = dialog.minimumSizeHint();
    // The height may reach 800 - 80 = 720, the 80 being what is left for the title bar and the
    // panel; the width may use the whole screen.
    QVERIFY2(least.width() <= 1280 && least.height() <= 800 - 80,
             qPrintable(QStringLiteral("%1x%2").arg(least.width()).arg(least.height())));
    // The hint is also the enforced minimum, so the user cannot shrink the dialog until fields are
    // cut off.
    QCOMPARE(dialog.minimumSize(), least);
}

// Each row tells a whole session: the store before, the fields on opening, the edits, the button
// and the store after. A key missing from "typed" leaves that field alone, which is different from
// an empty or false value.
void TstSettingsWindow::historyAndMetricsFields_data()
{
    QTest::addColumn<QVariantMap>("before"); // what the store holds when the dialog opens
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QVariantMap>("typed"); // "browse": the folder the file dialog returns
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("after"); // HistoryMetricsKeys' stored values

    // The days carry the spin box's suffix here but are stored as the bare number 365.
    const QStringList defaults {"history=true",  "folder=",           "days=365 days",
                                "metrics=false", "address=127.0.0.1", "port=9447"};
    // One marker per key, for rows in which nothing may have been written.
    const QStringList absent(std::size(HistoryMetricsKeys), QStringLiteral("<absent>"));
    // Differs from the default in all six values, so a field that ignores the store cannot pass by
    // chance.
    const QVariantMap stored {{"History/Enabled", false},     {"History/Folder", "/srv/kelvaro"},
                              {"History/RetentionDays", 30},  {"Metrics/Enabled", true},
                              {"Metrics/Address", "0.0.0.0"}, {"Metrics/Port", 9100}};
    const QStringList storedShown {"history=false", "folder=/srv/kelvaro", "days=30 days",
                                   "metrics=true",  "address=0.0.0.0",     "port=9100"};
    const QStringList storedAfter {"false", "/srv/kelvaro", "30", "true", "0.0.0.0", "9100"};
    const QString chosen = m_folder.path();

    // The empty folder is stored as an empty string, so afterwards the key exists without naming a
    // folder.
    QTest::newRow("empty store: defaults shown, OK stores them")
        << QVariantMap() << defaults << QVariantMap() << true
        << QStringList {"true", "", "365", "false", "127.0.0.1", "9447"};
    QTest::newRow("stored values shown and kept by OK")
        << stored << storedShown << QVariantMap() << true << storedAfter;
    QTest::newRow("every field changed")
        << stored << storedShown
        << QVariantMap {{"history", true},  {"folder", "/var/lib/readings"},
                        {"days", 3650},     {"metrics", false},
                        {"address", "::1"}, {"port", 65535}}
        << true << QStringList {"true", "/var/lib/readings", "3650", "false", "::1", "65535"};
    QTest::newRow("both switches stored off, then turned on")
        << QVariantMap {{"History/Enabled", false}, {"Metrics/Enabled", false}}
        << QStringList {"history=false", "folder=",           "days=365 days",
                        "metrics=false", "address=127.0.0.1", "port=9447"}
        << QVariantMap {{"history", true}, {"metrics", true}} << true
        << QStringList {"true", "", "365", "true", "127.0.0.1", "9447"};
    // Metrics stay off here, yet port 1 is stored: OK also writes fields that are greyed out at
    // that moment.
    QTest::newRow("the lowest days and port")
        << QVariantMap() << defaults << QVariantMap {{"days", 1}, {"port", 1}} << true
        << QStringList {"true", "", "1", "false", "127.0.0.1", "1"};
    // The stored values have history off, so the row turns it on to make the folder field usable
    // before emptying it.
    QTest::newRow("folder emptied: the default folder again")
        << stored << storedShown << QVariantMap {{"history", true}, {"folder", ""}} << true
        << QStringList {"true", "", "30", "true", "0.0.0.0", "9100"};
    // Only the outer spaces go; the one inside "/srv/k v" belongs to the folder's name.
    QTest::newRow("spaces around the folder and the address dropped")
        << QVariantMap() << defaults
        << QVariantMap {{"folder", " /srv/k v "}, {"metrics", true}, {"address", " 10.0.0.2 "}}
        << true << QStringList {"true", "/srv/k v", "365", "true", "10.0.0.2", "9447"};
    QTest::newRow("folder chosen with Browse")
        << QVariantMap() << defaults << QVariantMap {{"browse", chosen}} << true
        << QStringList {"true", chosen, "365", "false", "127.0.0.1", "9447"};
    // The empty string stands for a cancelled file dialog. History is turned on first, since a
    // disabled Browse button would ignore the click.
    QTest::newRow("Browse cancelled keeps the folder")
        << stored << storedShown << QVariantMap {{"history", true}, {"browse", ""}} << true
        << QStringList {"true", "/srv/kelvaro", "30", "true", "0.0.0.0", "9100"};
    QTest::newRow("Cancel on an empty store stores nothing")
        << QVariantMap() << defaults
        << QVariantMap {{"history", false}, {"days", 7}, {"metrics", true}, {"port", 9500}} << false
        << absent;
    // Each of the six fields is changed, so a single one written in spite of Cancel shows up.
    QTest::newRow("Cancel keeps the stored values")
        << stored << storedShown
        << QVariantMap {{"history", true},  {"folder", "/tmp/other"}, {"days", 90},
                        {"metrics", false}, {"address", "::"},        {"port", 80}}
        << false << storedAfter;
}

// The page opens with what the store holds, its dependent fields usable only while their switch
// is on, and OK alone stores what it shows.
void TstSettingsWindow::historyAndMetricsFields()
{
    QFETCH(QVariantMap, before);
    QFETCH(QStringList, shown);
    QFETCH(QVariantMap, typed);
    QFETCH(bool, ok);
    QFETCH(QStringList, after);
    {
        // Closed at the end of the block, before the dialog reads the store.
        QSettings settings;
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }
    ModalCatcher catcher;
    SettingsWindow dialog(nullptr);
    const HistoryMetricsFields fields(&dialog);
    // Has to come first: the calls below dereference the widgets.
    QVERIFY(fields.found());
    QCOMPARE(fields.shown(), shown);
    // An empty folder field shows the default folder in grey, so the user sees where readings go
    // without one being stored.
    QCOMPARE(fields.folder->placeholderText(), networksFolder());
    // Reads the switches at the time of the call, so the same lambda gives the right answer on
    // opening and after the edits.
    const auto expectEnabled = [&fields] {
        const bool history = fields.history->isChecked();
        const bool metrics = fields.metrics->isChecked();
        return QList<bool> {history, history, history, metrics, metrics};
    };
    QCOMPARE(fields.enabled(), expectEnabled());

    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Browse gets a real mouse click, which needs its page to be in front.
    dialog.findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
    // The switches come before the fields they enable where a click is involved: Browse reacts
    // only once history is on. Asking contains() and not the value lets false, zero and empty text
    // count as edits.
    if (typed.contains(QStringLiteral("history")))
        fields.history->setChecked(typed.value(QStringLiteral("history")).toBool());
    if (typed.contains(QStringLiteral("folder")))
        fields.folder->setText(typed.value(QStringLiteral("folder")).toString());
    if (typed.contains(QStringLiteral("browse"))) {
        // The answer is prepared before the click, because the click does not return until the
        // file dialog has closed.
        catcher.answerFileDialog(typed.value(QStringLiteral("browse")).toString());
        QTest::mouseClick(fields.browse, Qt::LeftButton);
        // Proves that the file dialog really opened; in the cancelled row the folder would look
        // the same if the click had done nothing.
        QCOMPARE(catcher.fileDialogs, 1);
    }
    if (typed.contains(QStringLiteral("days")))
        fields.days->setValue(typed.value(QStringLiteral("days")).toInt());
    if (typed.contains(QStringLiteral("metrics")))
        fields.metrics->setChecked(typed.value(QStringLiteral("metrics")).toBool());
    if (typed.contains(QStringLiteral("address")))
        fields.address->setText(typed.value(QStringLiteral("address")).toString());
    if (typed.contains(QStringLiteral("port")))
        fields.port->setValue(typed.value(QStringLiteral("port")).toInt());
    // Compared a second time because toggling a switch must change its fields at once, not only
    // when the dialog is opened.
    QCOMPARE(fields.enabled(), expectEnabled());

    press(&dialog, ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
    QVERIFY(!dialog.isVisible());
    // No row holds a value the dialog should refuse, so any box is a failure.
    QCOMPARE(catcher.boxes.size(), 0);
    // Collected in the order of the key array, then compared as one list so that a failure names
    // the index that differs.
    QStringList storedNow;
    for (const char *key : HistoryMetricsKeys)
        storedNow << stored(key);
    QCOMPARE(storedNow, after);
}

// OK reaches a running window as changes of its shared settings; Cancel changes nothing.
void TstSettingsWindow::runningWindowToldOfChanges()
{
    // init() has emptied the store, so the window starts with the default settings.
    auto window = makeWindow({});
    auto *settings = window->findChild<MonitorSettings *>();
    QVERIFY(settings);
    // Both spies are attached before the dialog opens and keep counting across the two rounds, so
    // the second round is judged by the counts not moving.
    QSignalSpy storeChanged(settings, &MonitorSettings::storeChanged);
    QSignalSpy metricsChanged(settings, &MonitorSettings::metricsChanged);
    QDialogButtonBox::StandardButton button = QDialogButtonBox::Ok;
    int days = 30;
    ModalCatcher catcher;
    // Captures the button and the days by reference: the second round changes those variables and
    // uses the same callback again.
    catcher.onOtherModal([&button, &days](QWidget *dialog) {
        const HistoryMetricsFields fields(dialog);
        // Closes the dialog even if a field is missing. A plain return would leave it open with
        // the test waiting inside it; this way the counts below fail instead.
        if (!fields.found()) {
            press(dialog, QDialogButtonBox::Cancel);
            return;
        }
        fields.history->setChecked(false);
        fields.days->setValue(days);
        fields.port->setValue(9500);
        press(dialog, button);
    });

    QVERIFY(WindowProbe(window.get()).trigger(QStringLiteral("&Settings")));
    // Two store values changed, the switch and the days, but they arrive as one signal.
    QCOMPARE(storeChanged.size(), 1);
    QCOMPARE(metricsChanged.size(), 1);
    QVERIFY(!settings->store().enabled);
    QCOMPARE(settings->store().retentionDays, 30);
    QCOMPARE(settings->metrics().port, 9500);
    // Only the port was edited, so the metrics switch keeps its default of off.
    QVERIFY(!settings->metrics().enabled);

    button = QDialogButtonBox::Cancel;
    // A value different from the stored 30, so a Cancel that let it through would be seen.
    days = 90;
    QVERIFY(WindowProbe(window.get()).trigger(QStringLiteral("&Settings")));
    QCOMPARE(storeChanged.size(), 1);
    QCOMPARE(metricsChanged.size(), 1);
    QCOMPARE(settings->store().retentionDays, 30);
    // The line before looks at the window's copy in memory, this one at the persistent store;
    // Cancel has to leave both at 30.
    QCOMPARE(StoreSettings::load().retentionDays, 30);
}

// Builds a main() with a QApplication, which the widgets need. The moc file is included below
// because a class with Q_OBJECT defined in a .cpp file has its meta-object code compiled along
// with it.
QTEST_MAIN(TstSettingsWindow)
#include "tst_settingswindow.moc"
