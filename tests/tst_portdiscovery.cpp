/*
 * Checks how serial ports become chooser entries, how an entry leads back to a device, which port
 * is picked without asking, and what udev rule a device gets. Data tables drive the free functions
 * first, with made-up ports in place of the machine's own. ComPort is then run with an injected
 * port source and with a real pseudo-terminal, and ComPortCombo with ready entries. The extra
 * ports, the port source and the logging rules are set for the whole process, so a test that
 * changes them puts them back.
 */
#include "serial/comport.h"
#include "app/comportcombo.h"
#include "serial/portdiscovery.h"
#include "support/messagelog.h"
#include "support/ptypair.h"

#include <QLoggingCategory>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

using Entries = QStringList;

namespace {

// "description|portName" per system port, so that tables stay readable.
QList<SystemPort> systemPorts(const QStringList &rows)
{
    QList<SystemPort> ports;
    // The text before the first bar is the description, which may be empty, and the rest is the
    // port name: "A|ttyACM0" becomes SystemPort("ttyACM0", "A"). The order of the rows is kept.
    for (const QString &row : rows)
        ports.append(
            SystemPort(row.section(QLatin1Char('|'), 1), row.section(QLatin1Char('|'), 0, 0)));
    return ports;
}

// Runs work with the process's standard output going to a file, and returns what it wrote there.
template<typename Work> QByteArray capturedStdout(Work work)
{
    QTemporaryFile file;
    // The work is not run in this case. The marker text makes a comparison with the expected
    // output fail instead of passing as "nothing printed".
    if (!file.open())
        return QByteArray("<no temporary file>");
    // Text that earlier code left in the C buffer has to go to the real output now; otherwise it
    // would be written to the file and count as the work's.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(file.handle(), STDOUT_FILENO);
    work();
    // Flushed before the old descriptor is put back, or buffered output of the work would miss the
    // file.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    // The duplicated descriptor shares its file offset with file, so the writes have moved it to
    // the end. Reading has to start from the beginning again.
    file.seek(0);
    return file.readAll();
}

} // namespace

// Chooser entries from made-up device lists, the port name cut back out, and the chooser itself.
class TestPortDiscovery : public QObject
{
    Q_OBJECT
private slots:
    void discovery_data();
    void discovery();
    void extraEntryForms_data();
    void extraEntryForms();
    void portNameAndPath_data();
    void portNameAndPath();
    void automaticChoice_data();
    void automaticChoice();
    void enumeratePortsListsExtraPortsOnce();
    void udevRuleText_data();
    void udevRuleText();
    void comboAddPorts();
    void comboSelectPort();
};

void TestPortDiscovery::discovery_data()
{
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<QStringList>("extraPaths");
    QTest::addColumn<Entries>("expected");

    QTest::newRow("dongle by its description")
        << QStringList {"Brontel Application UART|ttyACM0"} << QStringList {}
        << Entries {"Brontel Application UART (ttyACM0)"};
    QTest::newRow("no description: the port name alone")
        << QStringList {"|ttyS0"} << QStringList {} << Entries {"ttyS0"};
    QTest::newRow("no description, then the same device given by path")
        << QStringList {"|ttyS0"} << QStringList {"/dev/ttyS0"} << Entries {"ttyS0"};
    // Entries are neither sorted nor made unique among the system's own ports: ttyUSB1 appears
    // twice and both stay. Duplicates are dropped just for extra paths.
    QTest::newRow("system order kept, same port name twice kept")
        << QStringList {"B|ttyUSB1", "A|ttyACM0", "C|ttyUSB1"} << QStringList {}
        << Entries {"B (ttyUSB1)", "A (ttyACM0)", "C (ttyUSB1)"};
    QTest::newRow("pseudo-terminal path added after the system ports")
        << QStringList {"Brontel Application UART|ttyACM0"} << QStringList {"/dev/pts/7"}
        << Entries {"Brontel Application UART (ttyACM0)", "/dev/pts/7"};
    // The path /dev/ttyACM0 and the system's name ttyACM0 mean the same device, so the comparison
    // has to work on the port and not on the entry's text.
    QTest::newRow("device the system lists already is not added again")
        << QStringList {"Brontel Application UART|ttyACM0"} << QStringList {"/dev/ttyACM0"}
        << Entries {"Brontel Application UART (ttyACM0)"};
    // A device directly below /dev is listed by its short name, ttyS4, whereas /dev/pts/7 above
    // keeps its full path.
    QTest::newRow("device the system does not list goes by its name")
        << QStringList {"A|ttyACM0"} << QStringList {"/dev/ttyS4"}
        << Entries {"A (ttyACM0)", "ttyS4"};
    QTest::newRow("same extra path twice listed once")
        << QStringList {} << QStringList {"/tmp/kelvaro-dongle", "/tmp/kelvaro-dongle"}
        << Entries {"/tmp/kelvaro-dongle"};
    QTest::newRow("empty extra path ignored") << QStringList {} << QStringList {""} << Entries {};
    QTest::newRow("nothing found") << QStringList {} << QStringList {} << Entries {};
}

void TestPortDiscovery::discovery()
{
    QFETCH(QStringList, system);
    QFETCH(QStringList, extraPaths);
    QFETCH(Entries, expected);
    Entries entries;
    // System ports go in first, because the extra paths are checked against what the list already
    // holds.
    appendSystemPorts(entries, systemPorts(system));
    appendExtraPaths(entries, extraPaths);
    QCOMPARE(entries, expected);
}

void TestPortDiscovery::extraEntryForms_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<bool>("hasName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("name showing the identifier is used alone")
        << "/dev/pts/4" << true << "Virtual dongle (/dev/pts/4)"
        << "Virtual dongle (/dev/pts/4)";
    QTest::newRow("name without it gets it in parentheses")
        << "/dev/pts/4" << true << "Virtual dongle"
        << "Virtual dongle (/dev/pts/4)";
    QTest::newRow("no name gives the identifier alone")
        << "/dev/pts/4" << false << QString() << "/dev/pts/4";
}

void TestPortDiscovery::extraEntryForms()
{
    QFETCH(QString, identifier);
    QFETCH(bool, hasName);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    Entries entries {"Brontel Application UART (ttyACM0)"};
    // A missing name is passed as an empty optional, not as an empty string; the hasName column
    // exists to tell the two apart.
    appendExtraPorts(entries,
                     {{identifier, hasName ? std::optional<QString>(name) : std::nullopt}});
    QCOMPARE(entries, (Entries {"Brontel Application UART (ttyACM0)", expected}));
    // The entry leads back to the device.
    QCOMPARE(portPath(portNameFromEntry(entries.last())), identifier);
}

void TestPortDiscovery::portNameAndPath_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("portName");
    QTest::addColumn<QString>("path");
    QTest::newRow("description and port") << "Brontel Application UART (ttyACM0)"
                                          << "ttyACM0"
                                          << "/dev/ttyACM0";
    QTest::newRow("empty description") << " (ttyUSB0)"
                                       << "ttyUSB0"
                                       << "/dev/ttyUSB0";
    // The last pair of parentheses holds the port, so "(CH340)" stays part of the description.
    QTest::newRow("parentheses inside the description") << "USB2.0-Serial (CH340) (ttyUSB1)"
                                                        << "ttyUSB1"
                                                        << "/dev/ttyUSB1";
    QTest::newRow("COM inside the description") << "Serial COM3 bridge (ttyS0)"
                                                << "ttyS0"
                                                << "/dev/ttyS0";
    QTest::newRow("path in parentheses") << "Virtual dongle (/dev/pts/3)"
                                         << "/dev/pts/3"
                                         << "/dev/pts/3";
    QTest::newRow("bare path") << "/dev/pts/3"
                               << "/dev/pts/3"
                               << "/dev/pts/3";
    QTest::newRow("bare name") << "ttyS4"
                               << "ttyS4"
                               << "/dev/ttyS4";
    // A name without a leading slash gets /dev/ put in front, even with a slash inside it: pts/5
    // becomes /dev/pts/5. Absolute paths stay as they are.
    QTest::newRow("relative name below /dev") << "pts/5"
                                              << "pts/5"
                                              << "/dev/pts/5";
    // Without a closing parenthesis nothing is cut out. The whole text counts as the name and gets
    // the /dev/ prefix like any other name.
    QTest::newRow("unclosed parenthesis is the whole entry") << "Adapter (ttyUSB0"
                                                             << "Adapter (ttyUSB0"
                                                             << "/dev/Adapter (ttyUSB0";
}

void TestPortDiscovery::portNameAndPath()
{
    QFETCH(QString, entry);
    QFETCH(QString, portName);
    QFETCH(QString, path);
    QCOMPARE(portNameFromEntry(entry), portName);
    QCOMPARE(portPath(portName), path);
}

void TestPortDiscovery::automaticChoice_data()
{
    // "description|portName|usb|serial number" per system port; a USB device without a serial
    // number has vendor 0451, product 16a8.
    QTest::addColumn<QStringList>("system");
    // The given column holds command-line ports and known the identity of a dongle used before.
    // When chosen is empty, asked lists the candidates for the user to pick from, or is empty too
    // if there is nothing to offer.
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QString>("known");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("asked");

    QTest::newRow("only USB dongle, listed after the built-in UART")
        << QStringList {"|ttyS0||", "Brontel Application UART|ttyACM0|usb|A1"} << QStringList {}
        << ""
        << "ttyACM0" << QStringList {};
    // With two USB devices and no known one, no guess is made. The candidates come in system
    // order, and the built-in UART between them is left out.
    QTest::newRow("two unknown USB devices: asked")
        << QStringList {"A|ttyUSB1|usb|", "|ttyS0||", "B|ttyUSB0|usb|B2"} << QStringList {} << ""
        << "" << QStringList {"ttyUSB1", "ttyUSB0"};
    // The serial number identifies the dongle, so it is found again although both its port name
    // and its place in the list may have changed.
    QTest::newRow("known dongle among several, under a new name")
        << QStringList {"GPS|ttyACM0|usb|G7", "Dongle|ttyACM1|usb|D9"} << QStringList {}
        << "serial:D9"
        << "ttyACM1" << QStringList {};
    // Without a serial number the identity is made of vendor, product and port name. Such a device
    // is recognised only while it keeps the same port.
    QTest::newRow("known dongle without serial number: vendor, product and port")
        << QStringList {"GPS|ttyUSB0|usb|G7", "Dongle|ttyUSB1|usb|"} << QStringList {}
        << "usb:0451:16a8:ttyUSB1"
        << "ttyUSB1" << QStringList {};
    QTest::newRow("known dongle absent, another USB device alone is taken")
        << QStringList {"Arduino|ttyACM0|usb|X3"} << QStringList {} << "serial:D9"
        << "ttyACM0" << QStringList {};
    QTest::newRow("built-in UARTs only: none")
        << QStringList {"|ttyS0||", "|ttyS1||"} << QStringList {} << ""
        << "" << QStringList {};
    // The listed device matches the known serial number, yet the given port wins, and of two given
    // ports the first is taken.
    QTest::newRow("port given on the command line comes first")
        << QStringList {"A|ttyACM0|usb|D9"} << QStringList {"/tmp/kelvaro-dongle", "/dev/pts/2"}
        << "serial:D9"
        << "/tmp/kelvaro-dongle" << QStringList {};
    QTest::newRow("nothing listed") << QStringList {} << QStringList {} << ""
                                    << "" << QStringList {};
}

void TestPortDiscovery::automaticChoice()
{
    QFETCH(QStringList, system);
    QFETCH(QStringList, given);
    QFETCH(QString, known);
    QFETCH(QString, chosen);
    QFETCH(QStringList, asked);
    QList<SystemPort> ports;
    for (const QString &row : system) {
        // Splitting keeps empty fields, so "|ttyS0||" still gives four of them and at(3) is valid.
        // A row with fewer bars would run past the end of the list.
        const QStringList fields = row.split(QLatin1Char('|'));
        SystemPort port(fields.at(1), fields.at(0), fields.at(2) == QLatin1String("usb"));
        port.serialNumber = fields.at(3);
        if (port.usb) {
            port.vendorId = 0x0451;
            port.productId = 0x16a8;
        }
        ports.append(port);
    }
    // The choice is first tested as a plain function on the made-up ports, then through ComPort,
    // where enumeration has to pass on the same details.
    const AutomaticChoice choice = chooseAutomaticPort(ports, given, known);
    QCOMPARE(choice.port, chosen);
    QCOMPARE(choice.candidates, asked);

    // Discovery makes its choice from the ports the source presents (given paths that do not
    // exist leave the list, so none are given here).
    ComPort::setSystemPortSource([ports] { return ports; });
    ComPort::setExtraPorts({});
    ComPort port(nullptr);
    QStringList entries;
    QVERIFY(port.enumeratePorts(entries));
    // The source is put back before automaticChoice() is called, so the choice has to rest on the
    // ports the enumeration found.
    ComPort::setSystemPortSource({});
    QCOMPARE(entries.size(), ports.size());
    // Expected values are computed anew without given ports, since chosen would not fit the
    // command-line row: there the known serial number D9 now leads to ttyACM0.
    QCOMPARE(port.automaticChoice(known).port, chooseAutomaticPort(ports, {}, known).port);
}

void TestPortDiscovery::udevRuleText_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("usb");
    QTest::addColumn<QString>("rule");

    // The comment lines in front of each rule. %1 takes the serial number as the device reports
    // it, or a note that there is none.
    const QString head
        = QStringLiteral("# ZigBee Kelvaro dongle: Brontel Application UART, %1\n"
                         "# Save as /etc/udev/rules.d/70-kelvaro.rules, then run\n"
                         "#   sudo udevadm control --reload && sudo udevadm trigger\n");
    QTest::newRow("serial number") << "0123ABCD" << true
                                   << head.arg("serial number 0123ABCD")
            + "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"0451\", ATTRS{idProduct}==\"16a8\", "
              "ATTRS{serial}==\"0123ABCD\", TAG+=\"uaccess\", ENV{ID_MM_DEVICE_IGNORE}=\"1\", "
              "SYMLINK+=\"kelvaro-0123ABCD\"\n";
    // Without a serial number the rule has no serial match and the link is named after vendor and
    // product, so two such devices would compete for one link.
    QTest::newRow("no serial number: vendor and product name the link")
        << "" << true
        << head.arg("no serial number: every such device matches")
            + "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"0451\", ATTRS{idProduct}==\"16a8\", "
              "TAG+=\"uaccess\", ENV{ID_MM_DEVICE_IGNORE}=\"1\", SYMLINK+=\"kelvaro-0451-16a8\"\n";
    // In the match, the quote would end the value and the star would match any text, so each
    // becomes '?', which stands for one character; blank and slash stay. The link name is
    // stricter: all four turn into '_', giving kelvaro-A_B_C_D_1.
    QTest::newRow("quote, glob and blank in the serial number")
        << "A\"B*C D/1" << true
        << head.arg("serial number A\"B*C D/1")
            + "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"0451\", ATTRS{idProduct}==\"16a8\", "
              "ATTRS{serial}==\"A?B?C D/1\", TAG+=\"uaccess\", ENV{ID_MM_DEVICE_IGNORE}=\"1\", "
              "SYMLINK+=\"kelvaro-A_B_C_D_1\"\n";
    QTest::newRow("built-in UART: no rule") << "" << false << "";
}

void TestPortDiscovery::udevRuleText()
{
    QFETCH(QString, serial);
    QFETCH(bool, usb);
    QFETCH(QString, rule);
    // Vendor and product are set for the built-in UART as well, so its empty rule comes from the
    // usb flag alone.
    SystemPort port(QStringLiteral("ttyACM0"), QStringLiteral("Brontel Application UART"), usb);
    port.serialNumber = serial;
    port.vendorId = 0x0451;
    port.productId = 0x16a8;
    QCOMPARE(udevRule(port), rule);
}

void TestPortDiscovery::enumeratePortsListsExtraPortsOnce()
{
    PtyPair dongle;
    QVERIFY(dongle.isOpen());
    // The same path is given twice to show that it is listed once. The pseudo-terminal must stay
    // open during the test, because given paths that do not exist leave the list.
    ComPort::setExtraPorts({dongle.slavePath(), dongle.slavePath()});
    ComPort port(nullptr);
    QStringList ports {"kept from before"};
    bool result = false;
    MessageLog messages;
    QLoggingCategory::setFilterRules(QStringLiteral("kelvaro.serial.debug=true"));
    // Standard output is for the companion's results: the discovery's progress is a message.
    const QByteArray printed = capturedStdout([&] { result = port.enumeratePorts(ports); });
    // Both process-wide settings are put back before the first check, as a failing check returns
    // from the test at once.
    QLoggingCategory::setFilterRules(QString());
    ComPort::setExtraPorts({});

    QCOMPARE(printed, QByteArray());
    QCOMPARE(messages.messages(QStringLiteral("kelvaro.serial")),
             QStringList {"Start enumeration of serial port"});
    QVERIFY(result);
    // The machine's real ports may be listed as well, so the test looks at the first entry, the
    // last entry and one count, not at the whole list. The first shows that enumeration appends
    // without clearing.
    QCOMPARE(ports.first(), QStringLiteral("kept from before"));
    QCOMPARE(ports.count(dongle.slavePath()), 1);
    QCOMPARE(ports.last(), dongle.slavePath());
    // The listed entry opens the pseudo-terminal.
    QVERIFY(port.open(portNameFromEntry(ports.last()), 38400));
    QVERIFY(port.stop());
}

void TestPortDiscovery::comboAddPorts()
{
    ComPortCombo combo(nullptr);
    // The return value tells whether any port was added. An empty list must leave the items and
    // the selection as they were, both in an empty chooser and in a filled one.
    QCOMPARE(combo.addPorts({}), false);
    QCOMPARE(combo.count(), 0);
    QCOMPARE(combo.currentIndex(), -1);

    combo.addItem(QStringLiteral("old"));
    combo.addItem(QStringLiteral("older"));
    combo.setCurrentIndex(1);
    QCOMPARE(combo.addPorts({}), false);
    QCOMPARE(combo.count(), 2);
    QCOMPARE(combo.currentIndex(), 1);

    QCOMPARE(combo.addPorts({"A (ttyACM0)", " (ttyUSB0)", "/dev/pts/3"}), true);
    QCOMPARE(combo.count(), 5);
    // Adding ports moves the selection from index 1 to the first item of the whole list, which is
    // the older entry "old" and not the first new port.
    QCOMPARE(combo.currentIndex(), 0);
    QCOMPARE(combo.itemText(0), QStringLiteral("old"));
    QCOMPARE(combo.itemText(2), QStringLiteral("A (ttyACM0)"));
    QCOMPARE(combo.itemText(3), QStringLiteral(" (ttyUSB0)"));
    QCOMPARE(combo.itemText(4), QStringLiteral("/dev/pts/3"));
    QVERIFY(combo.itemIcon(2).isNull());
    QVERIFY(!combo.itemData(2).isValid());
}

void TestPortDiscovery::comboSelectPort()
{
    ComPortCombo combo(nullptr);
    QVERIFY(combo.addPorts({"ttyS0", "Brontel Application UART (ttyACM0)", "/tmp/kelvaro-dongle"}));
    // The port is asked for by path, but the entry shows a description and the short name; the
    // match has to reduce both to the same device.
    QVERIFY(combo.selectPort(QStringLiteral("/dev/ttyACM0")));
    QCOMPARE(combo.currentIndex(), 1);
    QVERIFY(combo.selectPort(QStringLiteral("/tmp/kelvaro-dongle")));
    QCOMPARE(combo.currentIndex(), 2);
    // A port that is absent, a mere prefix of ttyS0 and an empty name must all fail, and a failed
    // search must leave the selection at index 2.
    for (const char *absent : {"ttyACM1", "ttyS", ""})
        QVERIFY(!combo.selectPort(QLatin1String(absent)));
    QCOMPARE(combo.currentIndex(), 2);
}

// This test needs the GUI form of the macro, because a combo box cannot be created without a GUI
// application object.
QTEST_MAIN(TestPortDiscovery)
#include "tst_portdiscovery.moc"
