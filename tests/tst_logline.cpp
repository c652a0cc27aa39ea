/*
 * Checks how a text log of packets is read back: single lines through parseLogLine, whole files
 * through LogReader, and the waits that LogPacing gives between packet times. Each _data slot
 * fills a table, and the slot it is named after runs once per row and fetches the columns by name,
 * so names and types must agree in both. The reader tests feed bytes through a QBuffer and reduce
 * what next() returns to short strings that are compared with the table. The timeline rows also
 * follow the dates, clock steps and stops carried by comment lines. One test has no table: it
 * checks read sizes and line offsets around an 8 MiB line.
 */
#include "dongle/logline.h"

#include <QBuffer>
#include <QtTest>

// QtTest finds the private slots through the meta-object and runs them in the order declared; a
// slot ending in _data is run as the table of its partner, not as a test.
class TestLogLine : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void oddByteFields_data();
    void oddByteFields();
    void oddTimeFieldsReadAsQTimeDoes_data();
    void oddTimeFieldsReadAsQTimeDoes();
    void longLinesKeepTheBufferBounded();
    void reader_data();
    void reader();
    void pacing_data();
    void pacing();
    void timeline_data();
    void timeline();
};

void TestLogLine::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<LogLineKind>("kind");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QByteArray>("packet");

    const QTime t(10, 15, 2);
    QTest::newRow("ping response as written")
        << QByteArray("10:15:02 02 61 01 40 00 ") << LogLineKind::Packet << t
        << QByteArray::fromHex("0261014000");
    // A packet is LEN, two more bytes and then LEN data bytes, so LEN + 3 byte fields are needed.
    // LEN 0 gives 3 bytes, and the LEN 2 of the row above gives 5.
    QTest::newRow("LEN 0") << QByteArray("10:15:02 00 61 01 ") << LogLineKind::Packet << t
                           << QByteArray::fromHex("006101");
    QTest::newRow("no blank before the line end")
        << QByteArray("10:15:02 00 61 01") << LogLineKind::Packet << t
        << QByteArray::fromHex("006101");
    QTest::newRow("extra byte fields ignored")
        << QByteArray("10:15:02 00 21 01 ff 7e 33 ") << LogLineKind::Packet << t
        << QByteArray::fromHex("002101");
    QTest::newRow("bytes 00 0a fe ff and upper case")
        << QByteArray("10:15:02 04 46 87 00 0a FE ff ") << LogLineKind::Packet << t
        << QByteArray::fromHex("044687000afeff");
    QTest::newRow("non-hex field") << QByteArray("10:15:02 02 61 01 zz 00 ")
                                   << LogLineKind::Malformed << QTime() << QByteArray();
    // Fields are split at single blanks, so the second blank puts an empty field where the first
    // data byte is due, rather than being skipped.
    QTest::newRow("double blank is an empty field")
        << QByteArray("10:15:02 02 61 01  40 ") << LogLineKind::Malformed << QTime()
        << QByteArray();
    // LEN 0 takes three fields, so zz is the fourth and cannot spoil the line. In the earlier zz
    // row LEN is 2, which makes zz a data byte.
    QTest::newRow("non-hex field past the packet is not read")
        << QByteArray("10:15:02 00 61 01 zz ") << LogLineKind::Packet << t
        << QByteArray::fromHex("006101");
    QTest::newRow("time out of range")
        << QByteArray("25:00:00 00 61 01 ") << LogLineKind::Malformed << QTime() << QByteArray();
    QTest::newRow("time 25:61:61")
        << QByteArray("25:61:61 00 61 01 ") << LogLineKind::Malformed << QTime() << QByteArray();
    QTest::newRow("start line") << QByteArray("# Logging started: Tue Dec 15 10:15:00 2026")
                                << LogLineKind::Comment << QTime() << QByteArray();
    QTest::newRow("bare hash") << QByteArray("#") << LogLineKind::Comment << QTime()
                               << QByteArray();
    QTest::newRow("comment that looks like a packet")
        << QByteArray("#10:15:02 00 61 01 ") << LogLineKind::Comment << QTime() << QByteArray();
    QTest::newRow("empty line") << QByteArray("") << LogLineKind::Malformed << QTime()
                                << QByteArray();
    QTest::newRow("time only") << QByteArray("10:15:02") << LogLineKind::Malformed << QTime()
                               << QByteArray();
    QTest::newRow("time and blank")
        << QByteArray("10:15:02 ") << LogLineKind::Malformed << QTime() << QByteArray();
    // A cut inside the last byte still leaves one digit, which reads as a byte (0 gives 00). LEN 2
    // then has its five fields and the line passes as a packet.
    QTest::newRow("truncated inside a byte field")
        << QByteArray("10:15:02 02 61 01 40 0") << LogLineKind::Packet << t
        << QByteArray::fromHex("0261014000");
    // LEN 2 needs five byte fields and only four are left, so the loss shows.
    QTest::newRow("truncated after a byte field")
        << QByteArray("10:15:02 02 61 01 40") << LogLineKind::Malformed << QTime() << QByteArray();
    QTest::newRow("truncated after a blank")
        << QByteArray("10:15:02 02 61 01 40 ") << LogLineKind::Malformed << QTime() << QByteArray();
    // LEN ff asks for 258 byte fields and the line has four; the packet must not be read past the
    // end of the text.
    QTest::newRow("LEN 255 with one data byte")
        << QByteArray("10:15:02 ff 46 87 01 ") << LogLineKind::Malformed << QTime() << QByteArray();
    // LEN is hexadecimal: 100 is 256, one more than a byte holds.
    QTest::newRow("LEN past 255") << QByteArray("10:15:02 100 61 01 ") << LogLineKind::Malformed
                                  << QTime() << QByteArray();
    // If a sign were accepted, -3 + 3 would ask for a packet of zero bytes, which any line could
    // satisfy.
    QTest::newRow("negative LEN") << QByteArray("10:15:02 -3 61 01 ") << LogLineKind::Malformed
                                  << QTime() << QByteArray();
}

void TestLogLine::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(LogLineKind, kind);
    QFETCH(QTime, time);
    QFETCH(QByteArray, packet);

    LogLine line;
    // A LogLine is reused from line to line, so the parser has to replace the old packet.
    // Appending to it would fail the packet comparison below.
    line.packet = "left over from an earlier line";
    QCOMPARE(parseLogLine(text, line), kind);
    QCOMPARE(line.kind, kind);
    // For comments and malformed lines the time and packet columns are only placeholders and are
    // not compared.
    if (kind != LogLineKind::Packet)
        return;
    QCOMPARE(line.time, time);
    QCOMPARE(line.packet.toHex(), packet.toHex());
    // The time text is everything before the first blank. Packet rows contain a blank, so indexOf
    // does not return -1 here.
    QCOMPARE(line.timeText, text.left(text.indexOf(' ')));
}

void TestLogLine::oddByteFields_data()
{
    QTest::addColumn<QByteArray>("field");
    // The byte read, or -1 for a malformed line.
    QTest::addColumn<int>("value");
    // Leading zeros are accepted as long as the value fits a byte, so 007 is 7 and 0ff is 255.
    // Prefixes, signs, tabs and values above ff are refused. 100000000 is 2 to the power of 32,
    // which would wrap to 0 if it were gathered in 32 bits without a check.
    const QList<std::pair<const char *, int>> fields {
        {"7", 7},     {"007", 7},  {"FE", 0xfe}, {"0ff", 0xff},     {"zz", -1},      {"0x1f", -1},
        {"0X1F", -1}, {"1ff", -1}, {"100", -1},  {"-1", -1},        {"+a", -1},      {"1g", -1},
        {"g1", -1},   {"\t1", -1}, {"ff\t", -1}, {"100000000", -1}, {"\xc3\xa9", -1}};
    for (const auto &[field, value] : fields)
        QTest::newRow(field) << QByteArray(field) << value;
}

// Tries each field in two places. As a data byte it follows LEN 01 and two bytes. As LEN it is
// followed by value + 2 fields, exactly enough for that length: field 7 gets 9 more, 10 in all.
// For a bad field, -1 + 2 leaves one field after it.
void TestLogLine::oddByteFields()
{
    QFETCH(QByteArray, field);
    QFETCH(int, value);
    LogLine line;
    const LogLineKind kind = parseLogLine("10:15:02 01 00 00 " + field + " 01 ", line);
    QCOMPARE(kind, value < 0 ? LogLineKind::Malformed : LogLineKind::Packet);
    // Index 3 is the first data byte, after LEN and two bytes. The cast to quint8 matters where
    // char is signed: fe would otherwise compare as -2 instead of 254.
    if (value >= 0)
        QCOMPARE(int(quint8(line.packet.at(3))), value);
    // As the LEN field too.
    QCOMPARE(parseLogLine("10:15:02 " + field + QByteArray(" 01").repeated(value + 2), line),
             value < 0 ? LogLineKind::Malformed : LogLineKind::Packet);
}

void TestLogLine::oddTimeFieldsReadAsQTimeDoes_data()
{
    QTest::addColumn<QByteArray>("field");
    // These cover the limits of each part, missing digits, a fraction, wrong separators and a
    // full-width digit, which takes several bytes in UTF-8.
    for (const char *field :
         {"00:00:00", "23:59:59", "24:00:00", "23:60:00", "23:59:60", "25:61:61", "1:02:03",
          "01:02:3", "10:00:00.5", "ab:cd:ef", "10-00-00", "", "１0:00:00"})
        QTest::newRow(*field ? field : "empty field") << QByteArray(field);
}

// The expected result is not in the table but is worked out by QTime itself, so the parser has to
// agree with QTime::fromString for "hh:mm:ss" on every row.
void TestLogLine::oddTimeFieldsReadAsQTimeDoes()
{
    QFETCH(QByteArray, field);
    LogLine line;
    const QTime expected = QTime::fromString(QString::fromUtf8(field), "hh:mm:ss");
    // A packet line whose time is no time of day is damaged, not a packet of no time.
    QCOMPARE(parseLogLine(field + " 00 61 01 ", line),
             expected.isValid() ? LogLineKind::Packet : LogLineKind::Malformed);
    // Compared for malformed lines too: there the time must be invalid, not one left half read.
    QCOMPARE(line.time, expected);
}

void TestLogLine::reader_data()
{
    QTest::addColumn<QByteArray>("content");
    // One entry per line returned: C for a comment, M for a malformed line, P and the time for a
    // packet line.
    QTest::addColumn<QStringList>("read");
    QTest::addColumn<int>("malformed");

    const QByteArray start = "# Logging started: Tue Dec 15 10:00:00 2026";
    const QByteArray stop = "# Logging stopped: Tue Dec 15 10:00:09 2026";
    const QByteArray a = "10:00:00 00 61 01 ";
    const QByteArray b = "10:05:00 02 61 01 40 00 ";
    const QStringList ab {"P 10:00:00", "P 10:05:00"};

    QTest::newRow("LF") << start + "\n" + a + "\n" + b + "\n" + stop + "\n"
                        << QStringList {"C", "P 10:00:00", "P 10:05:00", "C"} << 0;
    QTest::newRow("CR LF") << start + "\r\n" + a + "\r\n" + b + "\r\n" + stop + "\r\n"
                           << QStringList {"C", "P 10:00:00", "P 10:05:00", "C"} << 0;
    QTest::newRow("last packet line without stop line or line end")
        << start + "\n" + a + "\n" + b << QStringList {"C", "P 10:00:00", "P 10:05:00"} << 0;
    QTest::newRow("last line CR without LF") << a + "\r\n" + b + "\r" << ab << 0;
    QTest::newRow("two stretches")
        << start + "\n" + a + "\n" + stop + "\n" + start + "\n" + b + "\n" + stop + "\n"
        << QStringList {"C", "P 10:00:00", "C", "C", "P 10:05:00", "C"} << 0;
    QTest::newRow("only comments") << start + "\n" + stop + "\n" << QStringList {"C", "C"} << 0;
    QTest::newRow("empty file") << QByteArray() << QStringList {} << 0;
    // The three malformed lines are the empty one, the one with only a time, and one whose LEN 2
    // has no data bytes after it.
    QTest::newRow("empty, time-only and truncated lines")
        << a + "\n\n10:00:01\n10:00:02 02 61 01\n" + b + "\n"
        << QStringList {"P 10:00:00", "M", "M", "M", "P 10:05:00"} << 3;

    // Lines longer than any a log holds are passed over as malformed, and reading goes on.
    const QByteArray longest = "#" + QByteArray(LongestLogLine - 1, 'x');
    // The hash and LongestLogLine - 1 letters make exactly LongestLogLine bytes. CR LF must not
    // count towards the limit, or this line would be malformed.
    QTest::newRow("comment of the longest length, with CR LF") << longest + "\r\n" + a
            + "\n" << QStringList {"C", "P 10:00:00"} << 0;
    // One byte over the limit makes the line malformed although it starts with a hash, and the
    // packet line after it must still be found.
    QTest::newRow("comment one byte longer") << longest + "x\r\n" + a + "\n"
                                             << QStringList {"M", "P 10:00:00"} << 1;
    QTest::newRow("line longer than a read chunk in the middle")
        << a + "\n#" + QByteArray(200 * 1024, 'x') + "\n" + b + "\n"
        << QStringList {"P 10:00:00", "M", "P 10:05:00"} << 1;
    // LEN 0 needs only three byte fields and extra ones are otherwise ignored, so it is the length
    // alone, about 3 MiB, that makes this line malformed.
    QTest::newRow("packet line with megabytes of byte fields")
        << a + "\n" + "10:00:01 00 61 01" + QByteArray(" 00").repeated(1 << 20) + "\n" + b
        << QStringList {"P 10:00:00", "M", "P 10:05:00"} << 1;
    // The end of the file closes the last line, so the whole tail counts as one malformed line.
    QTest::newRow("a tail of zero bytes without a line end")
        << a + "\n" + b + "\n" + QByteArray(3 << 20, '\0') << ab + QStringList {"M"} << 1;
    QTest::newRow("a last line just over the longest without a line end")
        << a + "\n" + longest + "x" << QStringList {"P 10:00:00", "M"} << 1;

    // Corrupt lines read as corrupt, not as values.
    QTest::newRow("packet lines with a time that is none or a byte that is not hexadecimal")
        << a + "\n25:61:61 00 61 01 \n10:00:01 02 61 01 4g 00 \n10:00:02 0x00 61 01 \n" + b
        << QStringList {"P 10:00:00", "M", "M", "M", "P 10:05:00"} << 3;
    // Offsets run up to 18 hours either way and a clock step may be negative. Comments of an
    // unknown form, such as the last two, are plain comments.
    QTest::newRow("marks that read")
        << QByteArray("# Date: 2026-12-16 +0100\n# Date: 2026-12-16 -1800\n# Clock stepped by "
                      "-30 s\n# Logging stopped: Tue Dec 15 10:00:09 9999\n# Network: x\n# note\n")
        << QStringList {"C", "C", "C", "C", "C", "C"} << 0;
    // In order: past 18 hours, 60 minutes, a letter in the offset, no sign, month 13, a day before
    // 1970, an offset of five digits, and nothing at all. Each counts as malformed though it
    // starts with a hash.
    QTest::newRow("date comments with impossible days and offsets")
        << QByteArray("# Date: 2026-12-16 +1801\n# Date: 2026-12-16 +0160\n"
                      "# Date: 2026-12-16 +01x0\n# Date: 2026-12-16 0100\n"
                      "# Date: 2026-13-01 +0100\n# Date: 1969-12-31 +0000\n"
                      "# Date: 2026-12-16 +01000\n# Date: \n")
        << QStringList {"M", "M", "M", "M", "M", "M", "M", "M"} << 8;
    QTest::newRow("start and stop lines with impossible years or no date")
        << QByteArray("# Logging started: Tue Dec 15 10:00:00 1000000\n"
                      "# Logging started: Tue Dec 15 10:00:00 1969\n"
                      "# Logging started: yesterday\n# Logging stopped: \n"
                      "# Logging stopped: Tue Dec 15 25:00:00 2026\n")
        << QStringList {"M", "M", "M", "M", "M"} << 5;
    // In order: a letter, no number, an empty number between two blanks, a number too large for 32
    // bits, and a missing unit.
    QTest::newRow("clock steps that are no number of seconds")
        << QByteArray("# Clock stepped by x s\n# Clock stepped by s\n# Clock stepped by  s\n"
                      "# Clock stepped by 99999999999 s\n# Clock stepped by 30\n")
        << QStringList {"M", "M", "M", "M", "M"} << 5;
}

void TestLogLine::reader()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, read);
    QFETCH(int, malformed);

    QBuffer buffer(&content);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    LogReader reader(&buffer);
    LogLine line;
    QStringList seen;
    // next() returns true for malformed lines as well, so damage does not end the loop; it returns
    // false at the end of the device.
    while (reader.next(line)) {
        switch (line.kind) {
        case LogLineKind::Comment:
            seen << "C";
            break;
        case LogLineKind::Malformed:
            seen << "M";
            break;
        case LogLineKind::Packet:
            seen << "P " + line.time.toString("hh:mm:ss");
            break;
        }
    }
    QCOMPARE(seen, read);
    QCOMPARE(reader.malformedLines(), malformed);
    // Asking again after the end must stay false and not yield a last line twice.
    QVERIFY(!reader.next(line));
}

// What the reader keeps of a line longer than the longest is not kept: a file that never ends a
// line is read in the memory of one read chunk, and the place of the next line is exact.
void TestLogLine::longLinesKeepTheBufferBounded()
{
    // The first line is 18 characters and its line end, so the long line starts at 19. It has
    // 8388608 bytes and a line end, which puts the third line at 8388628.
    QByteArray content
        = "10:00:00 00 61 01 \n" + QByteArray(8 << 20, 'x') + "\n10:00:01 00 61 01 \n";

    // Reads from the buffer, counting what the reader asks for at once.
    class Counted : public QBuffer
    {
    public:
        using QBuffer::QBuffer;
        // The largest size asked for in one call, not the number of bytes delivered.
        qint64 largestRead = 0;

    protected:
        qint64 readData(char *data, qint64 maxSize) override
        {
            largestRead = std::max(largestRead, maxSize);
            return QBuffer::readData(data, maxSize);
        }
    };
    Counted device(&content);
    // Unbuffered keeps QIODevice's own read buffer out of the way, so readData sees the sizes that
    // the reader itself asks for.
    QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    LogReader reader(&device);
    LogLine line;
    QVERIFY(reader.next(line));
    QCOMPARE(line.kind, LogLineKind::Packet);
    QVERIFY(reader.next(line));
    QCOMPARE(line.kind, LogLineKind::Malformed);
    // The offset belongs to the line just returned and points to its first byte, also when that
    // line was too long to keep.
    QCOMPARE(reader.lineOffset(), 19);
    QVERIFY(reader.next(line));
    QCOMPARE(line.kind, LogLineKind::Packet);
    QCOMPARE(reader.lineOffset(), 19 + (8 << 20) + 1);
    QVERIFY(!reader.next(line));
    QCOMPARE(reader.malformedLines(), 1);
    // The reader's buffer grows with what it is asked to hold; it never held more than a chunk.
    QVERIFY2(device.largestRead <= 64 * 1024, QByteArray::number(device.largestRead));
}

void TestLogLine::pacing_data()
{
    QTest::addColumn<QStringList>("times");
    // Seconds to wait before each line, one entry for each time in the same row.
    QTest::addColumn<QList<int>>("delays");

    QTest::newRow("first line at once, same second at once, then the gap")
        << QStringList {"10:00:00", "10:00:00", "10:00:05"} << QList<int> {0, 0, 5};
    QTest::newRow("first line at once whatever its time")
        << QStringList {"23:00:00", "23:01:00"} << QList<int> {0, 60};
    QTest::newRow("stretches five minutes apart")
        << QStringList {"10:00:00", "10:05:00"} << QList<int> {0, 300};
    // A step back gives no wait but does become the new reference: 09:00:02 is measured from
    // 09:00:00 and gives 2, not 0.
    QTest::newRow("backwards at once, then measured from the earlier time")
        << QStringList {"10:00:00", "09:00:00", "09:00:02"} << QList<int> {0, 0, 2};
    // Times carry no date here, so passing midnight looks like a step back and is handled the same
    // way.
    QTest::newRow("midnight at once")
        << QStringList {"23:59:59", "00:00:01", "00:00:03"} << QList<int> {0, 0, 2};
    // The invalid time is not remembered, so 10:00:03 is still measured from 10:00:00 and gives 3.
    QTest::newRow("invalid time at once and not a reference")
        << QStringList {"10:00:00", "xx:xx:xx", "10:00:03"} << QList<int> {0, 0, 3};
    QTest::newRow("invalid first time")
        << QStringList {"", "10:00:00", "10:00:01"} << QList<int> {0, 0, 1};
}

void TestLogLine::pacing()
{
    QFETCH(QStringList, times);
    QFETCH(QList<int>, delays);
    // One object serves the whole row because each wait depends on the times passed before it.
    LogPacing pacing;
    QList<int> got;
    for (const QString &time : times)
        got << pacing.secondsBefore(QTime::fromString(time, "hh:mm:ss"));
    QCOMPARE(got, delays);
}

void TestLogLine::timeline_data()
{
    QTest::addColumn<QByteArray>("content");
    // Each packet line: its local date and time, then its place on the timeline in seconds
    // after the first packet line.
    QTest::addColumn<QStringList>("placed");

    // Completes a time to a whole packet line with LEN 0; only the times and the comments matter
    // in these rows.
    const QByteArray p = " 00 01 01 \n";
    // With no date in the file, the date given to the reader applies to the first line. From 23:30
    // to 01:00 is 90 minutes, or 5400 seconds.
    QTest::newRow("undated: midnight is the next day") << "23:30:00" + p + "01:00:00"
            + p << QStringList {"2026-12-16 23:30:00 @0", "2026-12-17 01:00:00 @5400"};
    // The time goes back 3601 seconds, more than an hour, so it is taken as the next day: 86400 -
    // 3601 = 82799.
    QTest::newRow("undated: a stretch logged earlier in the day is another day")
        << "10:00:00" + p + "08:59:59" + p
        << QStringList {"2026-12-16 10:00:00 @0", "2026-12-17 08:59:59 @82799"};
    // Half an hour back keeps the day. The place stays at 0 rather than falling, then 10 seconds
    // give 10, and the 1795 seconds to 10:00:05 give 1805.
    QTest::newRow("undated: less than an hour back is the same day, and the timeline waits")
        << "10:00:00" + p + "09:30:00" + p + "09:30:10" + p + "10:00:05" + p
        << QStringList {"2026-12-16 10:00:00 @0", "2026-12-16 09:30:00 @0",
                        "2026-12-16 09:30:10 @10", "2026-12-16 10:00:05 @1805"};
    // The time in the start line counts as the one before the first packet, so 00:00:10 after
    // 23:59:50 falls on the 25th.
    QTest::newRow("start line: its date, and the midnight right after it")
        << "# Logging started: Sat Oct 24 23:59:50 2026\n00:00:10" + p
        << QStringList {"2026-10-25 00:00:10 @0"};
    // The offsets tell the true gap: 01:59:58 +0100 is 00:59:58 UTC and 03:00:01 +0200 is 01:00:01
    // UTC, 3 seconds apart although the clock shows over an hour.
    QTest::newRow("date comments: spring forward")
        << "# Date: 2026-03-29 +0100\n01:59:58" + p + "# Date: 2026-03-29 +0200\n03:00:01" + p
        << QStringList {"2026-03-29 01:59:58 @0", "2026-03-29 03:00:01 @3"};
    // The clock runs back nearly an hour, yet in UTC the lines are 00:59:58 and 01:00:01, so the
    // place moves on by 3.
    QTest::newRow("date comments: fall back")
        << "# Date: 2026-10-25 +0200\n02:59:58" + p + "# Date: 2026-10-25 +0100\n02:00:01" + p
        << QStringList {"2026-10-25 02:59:58 @0", "2026-10-25 02:00:01 @3"};
    // The step moves the reference from 10:00:00 to 09:59:30, and 09:59:35 is 5 seconds after
    // that.
    QTest::newRow("clock stepped back 30 s")
        << "# Date: 2026-12-16 +0100\n10:00:00" + p + "# Clock stepped by -30 s\n09:59:35" + p
        << QStringList {"2026-12-16 10:00:00 @0", "2026-12-16 09:59:35 @5"};
    // The step takes the reference back to 23:10:00 on the 16th, so the date goes back too. From
    // 23:10:05 to the next midnight and 5 seconds is 3000 seconds, which makes 3005.
    QTest::newRow("clock stepped back an hour over midnight, then midnight again")
        << "# Date: 2026-12-17 +0100\n00:10:00" + p + "# Clock stepped by -3600 s\n23:10:05" + p
            + "00:00:05" + p
        << QStringList {"2026-12-17 00:10:00 @0", "2026-12-16 23:10:05 @5",
                        "2026-12-17 00:00:05 @3005"};
    QTest::newRow("clock stepped forward an hour")
        << "# Date: 2026-12-16 +0100\n10:00:00" + p + "# Clock stepped by 3600 s\n11:00:04" + p
        << QStringList {"2026-12-16 10:00:00 @0", "2026-12-16 11:00:04 @4"};
    QTest::newRow("bad times are no packet lines and leave the timeline as it was")
        << "xx:xx:xx" + p + "10:00:00" + p + "25:00:00" + p + "10:00:02" + p
        << QStringList {"2026-12-16 10:00:00 @0", "2026-12-16 10:00:02 @2"};
    // Each of the three comments is malformed and must leave date, offset and clock alone, so the
    // next packet is simply 5 seconds later.
    QTest::newRow("impossible dates change no date") << "# Date: 2026-12-16 +0100\n10:00:00" + p
            + "# Date: 2026-12-20 +2500\n# Logging started: Tue Dec 15 10:00:00 1000000\n"
              "# Clock stepped by 1e9 s\n10:00:05"
            + p << QStringList {"2026-12-16 10:00:00 @0", "2026-12-16 10:00:05 @5"};
    QTest::newRow("the widest offset")
        << "# Date: 2026-12-16 -1800\n10:00:00" + p << QStringList {"2026-12-16 10:00:00 @0"};
    // Nodes age on the awake place, shown where it parts from the timeline.
    QTest::newRow("a capture stopped for two hours: no silence while it was")
        << "# Logging started: Tue Dec 15 10:00:00 2026\n10:00:05" + p
            + "# Logging stopped: Tue Dec 15 10:30:00 2026\n"
              "# Logging started: Tue Dec 15 12:30:00 2026\n12:30:05"
            + p + "12:31:05" + p
        << QStringList {"2026-12-15 10:00:05 @0", "2026-12-15 12:30:05 @9000 awake 1800",
                        "2026-12-15 12:31:05 @9060 awake 1860"};
    // The packets are 20 seconds apart, but the second between stop and start is not awake time,
    // which leaves 19.
    QTest::newRow("daily files: the midnight stop and start take out their second")
        << "# Logging started: Tue Dec 15 23:00:00 2026\n23:59:50" + p
            + "# Logging stopped: Tue Dec 15 23:59:59 2026\n"
              "# Logging started: Wed Dec 16 00:00:00 2026\n00:00:10"
            + p
        << QStringList {"2026-12-15 23:59:50 @0", "2026-12-16 00:00:10 @20 awake 19"};
    // Awake time is only taken out between a stop and a following start. Here the second stop has
    // no start after it, so both places move on by the full 9000 seconds.
    QTest::newRow("a stop line without a start after it, or before any packet, changes nothing")
        << "# Logging stopped: Tue Dec 15 08:00:00 2026\n"
           "# Logging started: Tue Dec 15 10:00:00 2026\n10:00:05"
            + p + "# Logging stopped: Tue Dec 15 10:30:00 2026\n12:30:05" + p
        << QStringList {"2026-12-15 10:00:05 @0", "2026-12-15 12:30:05 @9000"};
}

void TestLogLine::timeline()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, placed);

    QBuffer buffer(&content);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    // The date is used for rows whose log names none; a date in a start line or date comment takes
    // its place.
    LogReader reader(&buffer, QDate(2026, 12, 16));
    LogLine line;
    QStringList seen;
    // -1 marks that no packet has been placed yet. Places are shown relative to the first packet,
    // so the rows do not depend on where the timeline begins.
    qint64 first = -1;
    qint64 firstAwake = -1;
    // Comment lines are skipped only after next() has read them, since that is where the reader
    // takes up their dates, steps and stops.
    while (reader.next(line)) {
        if (line.kind != LogLineKind::Packet)
            continue;
        // A negative place means none was given. It is recorded as text so that the comparison
        // fails visibly instead of a line going missing.
        if (line.timeline < 0) {
            seen << "no place";
            continue;
        }
        if (first < 0) {
            first = line.timeline;
            firstAwake = line.awake;
        }
        const QDateTime stamp = line.stamp();
        QString text = (stamp.isValid() ? stamp.toString("yyyy-MM-dd hh:mm:ss") : "no stamp") + " @"
            + QString::number((line.timeline - first) / 1000);
        // Compared in milliseconds, before the division by 1000, so a difference of less than a
        // second also shows up in the text.
        if (line.awake - firstAwake != line.timeline - first)
            text += " awake " + QString::number((line.awake - firstAwake) / 1000);
        seen << text;
    }
    QCOMPARE(seen, placed);
}

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestLogLine)
#include "tst_logline.moc"
