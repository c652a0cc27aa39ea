// Replays the committed fuzz corpora and every crash input ever found through the fuzz targets,
// so that the ordinary test run keeps them passing.

#include "fuzz/targets/fuzztargets.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {
using FuzzTarget = QString (*)(const uint8_t *, size_t);

struct TargetEntry
{
    // Also the name of the target's folder under the fuzz data, so the two must be renamed
    // together.
    const char *name;
    FuzzTarget function;
};

// Both data functions walk this table, so a new entry is enough to have its inputs replayed.
constexpr TargetEntry targets[] = {
    {"frameextraction", fuzzFrameExtraction},
    {"logplayback", fuzzLogPlayback},
    {"nodetable", fuzzNodeTable},
    {"sitepayloads", fuzzSitePayloads},
    {"backfill", fuzzBackfill},
};

// A missing folder gives an empty list, not an error. Sorting by name keeps the order of the rows
// stable.
QStringList inputsIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}
} // namespace

class TestFuzzCorpora : public QObject
{
    Q_OBJECT

private slots:
    void everyTargetHasSeeds_data();
    void everyTargetHasSeeds();
    void replay_data();
    void replay();
};

void TestFuzzCorpora::everyTargetHasSeeds_data()
{
    QTest::addColumn<QString>("folder");
    for (const TargetEntry &target : targets)
        QTest::newRow(target.name)
            << QStringLiteral(KELVARO_FUZZ_DATA "/%1/corpus").arg(target.name);
}

// A target without seeds would add no corpus rows to replay and go unnoticed there. Only the
// corpus is required; a crashes folder may be empty or absent.
void TestFuzzCorpora::everyTargetHasSeeds()
{
    QFETCH(QString, folder);
    QVERIFY2(!inputsIn(folder).isEmpty(), qPrintable(folder));
}

void TestFuzzCorpora::replay_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("path");
    for (int t = 0; t < int(std::size(targets)); ++t) {
        for (const char *kind : {"corpus", "crashes"}) {
            const QString folder
                = QStringLiteral(KELVARO_FUZZ_DATA "/%1/%2").arg(targets[t].name, kind);
            for (const QString &file : inputsIn(folder)) {
                // One arg() call fills all three places at once, so a file name that contains %1
                // is not expanded again.
                const QString row = QStringLiteral("%1/%2/%3").arg(targets[t].name, kind, file);
                QTest::newRow(qPrintable(row)) << t << folder + '/' + file;
            }
        }
    }
}

void TestFuzzCorpora::replay()
{
    QFETCH(int, target);
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    const QByteArray input = file.readAll();
    // A target returns a description of what went wrong, or an empty string when the input passed.
    // An empty file is passed on with size 0.
    const QString fault = targets[target].function(
        reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_GUILESS_MAIN(TestFuzzCorpora)
#include "tst_fuzzcorpora.moc"
