/*
 * Writes one setting at a time as raw text into a fresh INI file and checks which number the
 * settings structs load from it, and whether they warn. Each data row gives a key, the text after
 * "=", the number expected and whether a warning is due. The row's key decides both the line that
 * is written and, through the table in readers(), the load call and field that are read back.
 * Numbers are compared as double, so whole and fractional settings share one column.
 */
#include "alerts/alertsettings.h"
#include "settings/capturesettings.h"
#include "settings/metricssettings.h"
#include "settings/storesettings.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {
// Each number the settings file holds, as the program reads it.
const QHash<QString, std::function<double(const QSettings &)>> &readers()
{
    // Built on the first call and shared by the later rows. Every key used in a row needs an
    // entry: value() gives an empty std::function for an unknown key, and calling that throws.
    static const QHash<QString, std::function<double(const QSettings &)>> table {
        {"NodeTimeout",
         [](const QSettings &s) { return CaptureSettings::load(s).nodeTimeoutSeconds; }},
        {"BaudRate", [](const QSettings &s) { return CaptureSettings::load(s).baudRate; }},
        {"Alerts/SilentSeconds",
         [](const QSettings &s) { return AlertSettings::load(s).silentSeconds; }},
        {"Alerts/LowVolts", [](const QSettings &s) { return AlertSettings::load(s).lowVolts; }},
        {"Alerts/NoPacketSeconds",
         [](const QSettings &s) { return AlertSettings::load(s).noPacketSeconds; }},
        {"Alerts/CooldownSeconds",
         [](const QSettings &s) { return AlertSettings::load(s).cooldownSeconds; }},
        {"Metrics/Port", [](const QSettings &s) { return MetricsSettings::load(s).port; }},
        {"History/RetentionDays",
         [](const QSettings &s) { return StoreSettings::load(s).retentionDays; }},
    };
    return table;
}
} // namespace

// Numbers in the settings file as a hand, a script or an attacker may have left them: only what
// the Settings dialog allows is taken, anything else gives the default and a warning.
class TestStoredSettings : public QObject
{
    Q_OBJECT

private slots:
    void numbersReadWithinTheDialogsRange_data();
    void numbersReadWithinTheDialogsRange();
};

// For most settings the rows try the edges of the range and the first value beyond them, such as
// 180 and 181 for NodeTimeout. A refused value expects the default together with a warning.
void TestStoredSettings::numbersReadWithinTheDialogsRange_data()
{
    QTest::addColumn<QString>("key");
    // The line's text after "="; null: no line at all.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<double>("read");
    QTest::addColumn<bool>("warned");

    // A null pointer becomes a null QString and "" an empty one that is not null, which keeps "no
    // line" and "NodeTimeout=" apart.
    const auto row
        = [](const char *name, const char *key, const char *stored, double read, bool warned) {
              QTest::newRow(name) << key << QString::fromLatin1(stored) << read << warned;
          };
    // A missing line gives the default silently; the empty value further down gives the same 20
    // but warns.
    row("node timeout absent", "NodeTimeout", nullptr, 20, false);
    row("node timeout lowest", "NodeTimeout", "1", 1, false);
    row("node timeout highest", "NodeTimeout", "180", 180, false);
    row("node timeout zero", "NodeTimeout", "0", 20, true);
    row("node timeout just over", "NodeTimeout", "181", 20, true);
    row("node timeout negative", "NodeTimeout", "-5", 20, true);
    row("node timeout no number", "NodeTimeout", "abc", 20, true);
    row("node timeout empty", "NodeTimeout", "", 20, true);
    // 3000000 s is 3000000000 ms, more than the 2147483647 a 32-bit int holds, although the
    // seconds themselves would fit.
    row("node timeout overflowing milliseconds", "NodeTimeout", "3000000", 20, true);
    row("node timeout overflowing an int", "NodeTimeout", "99999999999", 20, true);
    row("node timeout a fraction", "NodeTimeout", "2.5", 20, true);
    row("node timeout a base prefix", "NodeTimeout", "0x10", 20, true);
    row("baud rate automatic", "BaudRate", "0", 0, false);
    row("baud rate 115200", "BaudRate", "115200", 115200, false);
    // Reads 0 just as the automatic row does, so only the warning shows that the value was
    // refused.
    row("baud rate negative", "BaudRate", "-9600", 0, true);
    row("silent seconds removal interval", "Alerts/SilentSeconds", "0", 0, false);
    row("silent seconds highest", "Alerts/SilentSeconds", "86400", 86400, false);
    row("silent seconds negative", "Alerts/SilentSeconds", "-1", 0, true);
    row("low volts lowest", "Alerts/LowVolts", "0.1", 0.1, false);
    row("low volts highest", "Alerts/LowVolts", "25", 25, false);
    row("low volts just over", "Alerts/LowVolts", "25.1", 2.4, true);
    row("low volts zero", "Alerts/LowVolts", "0", 2.4, true);
    // NaN compares false with both ends of a range, so a check that only asks "too low or too
    // high" would let it through.
    row("low volts nan", "Alerts/LowVolts", "nan", 2.4, true);
    row("low volts infinite", "Alerts/LowVolts", "inf", 2.4, true);
    row("no packet lowest", "Alerts/NoPacketSeconds", "1", 1, false);
    row("no packet negative", "Alerts/NoPacketSeconds", "-1", 60, true);
    row("no packet just over", "Alerts/NoPacketSeconds", "86401", 60, true);
    row("cooldown none", "Alerts/CooldownSeconds", "0", 0, false);
    row("cooldown a day", "Alerts/CooldownSeconds", "86400", 86400, false);
    row("cooldown negative", "Alerts/CooldownSeconds", "-1", 600, true);
    row("cooldown just over", "Alerts/CooldownSeconds", "86401", 600, true);
    row("metrics port highest", "Metrics/Port", "65535", 65535, false);
    // Zero is refused here, unlike for the baud rate, the silent seconds and the cooldown.
    row("metrics port zero", "Metrics/Port", "0", MetricsSettings::DefaultPort, true);
    row("metrics port just over", "Metrics/Port", "65536", MetricsSettings::DefaultPort, true);
    row("retention highest", "History/RetentionDays", "3650", 3650, false);
    row("retention zero", "History/RetentionDays", "0", StoreSettings::DefaultRetentionDays, true);
    row("retention just over", "History/RetentionDays", "3651", StoreSettings::DefaultRetentionDays,
        true);
}

void TestStoredSettings::numbersReadWithinTheDialogsRange()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(double, read);
    QFETCH(bool, warned);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.conf"));
    {
        // Written as text, as a hand would write it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // "Alerts/LowVolts" has its slash at 6, giving group "Alerts" and name "LowVolts".
        // "NodeTimeout" gives -1, so it goes under [General], whose keys QSettings reads without a
        // prefix, and mid(0) keeps the whole name.
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        const QString group = slash < 0 ? QStringLiteral("General") : key.left(slash);
        QByteArray text = "[" + group.toUtf8() + "]\n";
        if (!stored.isNull())
            text += key.mid(slash + 1).toUtf8() + "=" + stored.toUtf8() + "\n";
        QVERIFY(file.write(text) == text.size());
    }
    // The QFile has left its scope and is closed by now, so the text is on disk before QSettings
    // reads it.
    const QSettings store(path, QSettings::IniFormat);
    // The expectation must be set before the load below. ignoreMessage also fails the row if the
    // warning never comes. The two-string arg() fills %1 and %2 in one pass and leaves %3 for the
    // default.
    if (warned)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^setting %1=%2 is not a number "
                                                               "from .* to .*; using %3$")
                                                    .arg(QRegularExpression::escape(key),
                                                         QRegularExpression::escape(stored))
                                                    .arg(read)));
    else
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QCOMPARE(readers().value(key)(store), read);
}

// No widgets are used, so a QCoreApplication is enough and the test needs no display.
QTEST_GUILESS_MAIN(TestStoredSettings)
#include "tst_storedsettings.moc"
