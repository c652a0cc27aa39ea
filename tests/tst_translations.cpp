#include "network/datafolder.h"
#include "app/mainwindow.h"
#include "app/translations.h"
#include "graph/networkview.h"
#include "inspect/nodeexport.h"
#include "inspect/nodelistmodel.h"
#include "network/networknotes.h"
#include "serial/comport.h"
#include "support/modalcatcher.h"
#include "support/windowprobe.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

// A catalogue's messages: source text and its translations (several for plural forms).
struct Message
{
    QString context;
    QString source;
    QStringList translations;
    bool unfinished = false;
};

QList<Message> readCatalogue(const QString &path)
{
    QList<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            messages << Message {context, {}, {}, false};
        } else if (xml.name() == QLatin1String("source") && !messages.isEmpty()) {
            messages.last().source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation") && !messages.isEmpty()) {
            const QStringView type = xml.attributes().value(QLatin1String("type"));
            messages.last().unfinished = !type.isEmpty();
            if (xml.readNext() == QXmlStreamReader::Characters && !xml.text().trimmed().isEmpty()) {
                messages.last().translations << xml.text().toString();
            }
        } else if (xml.name() == QLatin1String("numerusform") && !messages.isEmpty()) {
            messages.last().translations << xml.readElementText();
        }
    }
    return messages;
}

// Placeholders (%1, %n) in order of number, and the number of accelerator marks.
QStringList placeholders(const QString &text)
{
    QStringList found;
    static const QRegularExpression marker(QStringLiteral("%(\\d|n)"));
    for (auto it = marker.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    found.sort();
    found.removeDuplicates();
    return found;
}

int accelerators(QString text)
{
    text.remove(QStringLiteral("&&"));
    return int(text.count(QRegularExpression(QStringLiteral("&\\w"))));
}

QString withoutAccelerator(QString text)
{
    return text.replace(QRegularExpression(QStringLiteral("&(?!&)")), QString());
}

// Every text a user can read in the widget and its children: titles, labels, buttons, field
// hints, list headings, tabs, actions and tool tips, the graph's tool tips included.
void collect(QWidget *root, QSet<QString> &texts)
{
    const auto add = [&texts](const QString &text) {
        if (text.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
            texts << withoutAccelerator(text);
    };
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : std::as_const(widgets)) {
        add(widget->windowTitle());
        add(widget->toolTip());
        add(widget->statusTip());
        add(widget->whatsThis());
        add(widget->accessibleName());
        add(widget->accessibleDescription());
        if (auto *label = qobject_cast<QLabel *>(widget))
            add(label->text());
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            add(button->text());
        if (auto *group = qobject_cast<QGroupBox *>(widget))
            add(group->title());
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            add(edit->placeholderText());
        if (auto *menu = qobject_cast<QMenu *>(widget))
            add(menu->title());
        if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                add(tabs->tabText(i));
        }
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget))
            add(spin->specialValueText());
        if (auto *progress = qobject_cast<QProgressBar *>(widget))
            add(progress->format());
        if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            for (int i = 0; i < combo->count(); ++i)
                add(combo->itemText(i));
        }
        if (auto *view = qobject_cast<QAbstractItemView *>(widget); view && view->model()) {
            for (int column = 0; column < view->model()->columnCount(); ++column)
                add(view->model()->headerData(column, Qt::Horizontal).toString());
        }
        if (auto *graph = qobject_cast<QGraphicsView *>(widget); graph && graph->scene()) {
            const QList<QGraphicsItem *> items = graph->scene()->items();
            for (const QGraphicsItem *item : items)
                add(item->toolTip());
        }
        const QList<QAction *> actions = widget->actions();
        for (const QAction *action : actions) {
            add(action->text());
            add(action->toolTip());
            add(action->statusTip());
        }
    }
}

QAction *actionWithKey(QWidget *window, QKeySequence key)
{
    const QList<QAction *> actions = window->findChildren<QAction *>();
    for (QAction *action : actions) {
        if (action->shortcut() == key)
            return action;
    }
    return nullptr;
}

// The window as it starts on a port that is no serial device (the open-failure box), then its
// Settings and About, each read while it is up; the empty Recent logs menu, the box refusing the
// port's file as a log, and the window playing a log, its playback bar shown.
QSet<QString> windowTexts(const QString &port, const QString &log)
{
    QSet<QString> texts;
    QSettings().remove(QStringLiteral("RecentLogs"));
    ModalCatcher catcher;
    catcher.onBox([&texts](QWidget *box) { collect(box, texts); });
    catcher.onOtherModal([&texts](QWidget *dialog) {
        collect(dialog, texts);
        static_cast<QDialog *>(dialog)->reject();
    });
    auto window = makeWindow({port});
    window->show();
    collect(window.get(), texts);
    for (Qt::Key key : {Qt::Key_F8, Qt::Key_F9}) {
        QAction *action = actionWithKey(window.get(), QKeySequence(key));
        if (!action)
            return {};
        action->trigger();
    }
    const QList<QMenu *> menus = window->menuBar()->findChildren<QMenu *>();
    for (QMenu *menu : menus)
        emit menu->aboutToShow();
    collect(window.get(), texts);
    // An empty file: the log check's reason comes in the box.
    if (window->openLog(port, true))
        return {};
    if (!window->openLog(log, true))
        return {};
    auto *bar = window->findChild<QWidget *>(QStringLiteral("playbackBar"));
    if (!bar || !QTest::qWaitFor([bar] { return bar->isVisible(); }))
        return {};
    collect(window.get(), texts);
    // The open-failure box, the About box and the refused log.
    if (catcher.boxes.size() != 3)
        return {};
    return texts;
}

} // namespace

// The window's languages: the catalogues' completeness, and a German window with no English text
// left. Runs under a German locale (LANG=de_DE.UTF-8). GUI thread.
class TstTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void catalogueComplete_data();
    void catalogueComplete();
    void lreleaseFindsNothingUnfinished();
    void englishLocaleLoadsNothing();
    void noEnglishLeftInGerman();
    void germanMenusHaveDistinctKeys();
    void nodeListJsonStaysEnglish();

private:
    QTemporaryDir m_folder;
    QString m_port;
    QString m_log;
    QSet<QString> m_english;
    QList<QTranslator *> m_german;
};

void TstTranslations::initTestCase()
{
    ComPort::setSystemPortsListed(false);
    QVERIFY(m_folder.isValid());
    m_port = m_folder.filePath(QStringLiteral("ttyACM7"));
    QFile plainFile(m_port);
    QVERIFY(plainFile.open(QIODevice::WriteOnly));
    m_log = m_folder.filePath(QStringLiteral("played.log"));
    QFile log(m_log);
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.write(logLine(QStringLiteral("10:00:00"), QByteArray::fromHex("0261014000")).toLatin1());
    log.close();
    m_english = windowTexts(m_port, m_log);
    QVERIFY(!m_english.isEmpty());
    QVERIFY(m_english.contains(QStringLiteral("Capture")));
    QCOMPARE(QLocale::system().language(), QLocale::German);
    m_german = installTranslations(QLocale::system());
    QVERIFY(!m_german.isEmpty());
    QCOMPARE(m_german.last()->language(), QStringLiteral("de_DE"));
}

void TstTranslations::cleanupTestCase()
{
    for (QTranslator *translator : std::as_const(m_german))
        QCoreApplication::removeTranslator(translator);
}

void TstTranslations::catalogueComplete_data()
{
    QTest::addColumn<QString>("path");
    const QDir folder(QStringLiteral(KELVARO_TRANSLATIONS_DIR));
    const QStringList catalogues = folder.entryList({QStringLiteral("kelvaro_*.ts")});
    QVERIFY(catalogues.contains(QStringLiteral("kelvaro_de.ts")));
    for (const QString &name : catalogues)
        QTest::newRow(qPrintable(name)) << folder.filePath(name);
}

// Every entry translated, with the source's placeholders and as many accelerator marks.
void TstTranslations::catalogueComplete()
{
    QFETCH(QString, path);
    const QList<Message> messages = readCatalogue(path);
    QVERIFY(messages.size() > 100);
    for (const Message &message : messages) {
        const QString where = message.context + QStringLiteral(": ") + message.source;
        QVERIFY2(!message.unfinished && !message.translations.isEmpty(), qPrintable(where));
        for (const QString &translation : message.translations) {
            QVERIFY2(placeholders(translation) == placeholders(message.source),
                     qPrintable(where + QStringLiteral(" -> ") + translation));
            QVERIFY2(accelerators(translation) == accelerators(message.source),
                     qPrintable(where + QStringLiteral(" -> ") + translation));
        }
    }
}

void TstTranslations::lreleaseFindsNothingUnfinished()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QProcess lrelease;
    lrelease.setProcessChannelMode(QProcess::MergedChannels);
    lrelease.start(QStringLiteral(KELVARO_LRELEASE),
                   {QStringLiteral(KELVARO_TRANSLATIONS_DIR "/kelvaro_de.ts"),
                    QStringLiteral("-qm"), out.filePath(QStringLiteral("kelvaro_de.qm"))});
    QVERIFY(lrelease.waitForFinished(60000));
    const QString report = QString::fromUtf8(lrelease.readAll());
    QCOMPARE(lrelease.exitCode(), 0);
    static const QRegularExpression counts(QStringLiteral(
        "Generated (\\d+) translation\\(s\\) \\((\\d+) finished and (\\d+) unfinished\\)"));
    const QRegularExpressionMatch match = counts.match(report);
    QVERIFY2(match.hasMatch(), qPrintable(report));
    QCOMPARE(match.captured(3), QStringLiteral("0"));
    QCOMPARE(match.captured(2), match.captured(1));
    QVERIFY2(!report.contains(QLatin1String("untranslated")), qPrintable(report));
}

// An English window keeps Qt's English buttons too.
void TstTranslations::englishLocaleLoadsNothing()
{
    QVERIFY(installTranslations(QLocale(QLocale::English, QLocale::UnitedStates)).isEmpty());
    QVERIFY(installTranslations(QLocale(QLocale::C)).isEmpty());
}

// A text shown alike in both languages is English left over, unless the catalogue says the
// German word is the same (Name, Router, Celsius) or it is a name or a path.
void TstTranslations::noEnglishLeftInGerman()
{
    const QSet<QString> german = windowTexts(m_port, m_log);
    QVERIFY(!german.isEmpty());
    QSet<QString> same;
    for (const Message &message :
         readCatalogue(QStringLiteral(KELVARO_TRANSLATIONS_DIR "/kelvaro_de.ts"))) {
        if (message.translations.value(0) == message.source)
            same << withoutAccelerator(message.source);
    }
    const QString title = QStringLiteral("ZigBee Kelvaro (%1)").arg(QLatin1String(KELVARO_VERSION));
    // The window's title is the product's name; OK is German too.
    same << title << m_port << m_log << QFileInfo(m_log).fileName()
         << QStringLiteral("ZigBee Kelvaro") << QStringLiteral("OK")
         // A folder's path reads the same in any language.
         << networksFolder();
    QStringList left;
    for (const QString &text : german) {
        if (m_english.contains(text) && !same.contains(text))
            left << text;
    }
    left.sort();
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral("\n  | "))));
    QVERIFY(german.contains(QStringLiteral("Erfassen")));
    QVERIFY(german.contains(QStringLiteral("Konfiguration")));
    QVERIFY(german.contains(QStringLiteral("Dies ist kein serielles Gerät.")));
    // The walk reaches the playback bar, the lost nodes' tab, the colour choice, the index's
    // progress, the recent logs and the refused log.
    for (const char *reached :
         {"Wiedergegebene Protokolldatei", "Verloren", "Wie der Desktop",
          "Indizierung %p%", "Noch keine Protokolle geöffnet",
          "Diese Datei kann nicht wiedergegeben werden."}) {
        QVERIFY2(german.contains(QString::fromUtf8(reached)), reached);
    }
    // Qt's own texts follow the window's language.
    QVERIFY(german.contains(QStringLiteral("Abbrechen")));
}

// Translated menus still reach every entry with one letter.
void TstTranslations::germanMenusHaveDistinctKeys()
{
    auto window = makeWindow({});
    QList<QWidget *> menus {window->menuBar()};
    const QList<QMenu *> submenus = window->menuBar()->findChildren<QMenu *>();
    for (QMenu *menu : submenus)
        menus << menu;
    for (QWidget *menu : std::as_const(menus)) {
        QStringList keys;
        const QList<QAction *> actions = menu->actions();
        for (const QAction *action : actions) {
            static const QRegularExpression mark(QStringLiteral("&(\\w)"));
            const QRegularExpressionMatch key = mark.match(action->text());
            if (!key.hasMatch())
                continue;
            const QString letter = key.captured(1).toLower();
            QVERIFY2(!keys.contains(letter), qPrintable(action->text()));
            keys << letter;
        }
    }
}

// The JSON export is read by programs: its types are the same in every language, as the
// companion writes them; the list itself speaks German.
void TstTranslations::nodeListJsonStaysEnglish()
{
    auto window = makeWindow({});
    NetworkNotes notes(WindowProbe(window.get()).model());
    const NodeListModel list(WindowProbe(window.get()).model(), nullptr, &notes);
    const int sinkRow = list.rowOf(0);
    QVERIFY(sinkRow >= 0);
    QCOMPARE(list.index(sinkRow, NodeListModel::Type).data().toString(), QStringLiteral("Senke"));
    const QJsonArray nodes = QJsonDocument::fromJson(nodeListJson(list)).array();
    QCOMPARE(nodes.at(sinkRow).toObject().value(QLatin1String("type")).toString(),
             QStringLiteral("Sink"));
}

QTEST_MAIN(TstTranslations)
#include "tst_translations.moc"
