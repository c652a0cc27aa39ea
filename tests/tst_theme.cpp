/*
 * Checks how the main window, the graph view and the settings dialog take up the application's
 * style, font and palette, and what names, shortcuts and tab order they offer. Some tests fill a
 * bare view through GraphFixture and fill(); others build a whole window with makeWindow() and
 * reach its parts through WindowProbe or findChildren. The tests share application-wide state: the
 * palette, the font, QT_STYLE_OVERRIDE and the stored "ColourScheme". cleanup() resets these
 * between tests except for the font, which the one test that changes it puts back itself.
 */
#include "app/mainwindow.h"
#include "app/settingswindow.h"
#include "fixtures/tablefixture.h"
#include "graph/graphcolours.h"
#include "graph/graphexport.h"
#include "graph/node.h"
#include "protocol/messages.h"
#include "serial/comport.h"
#include "support/graphfixture.h"
#include "support/windowprobe.h"

#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

// How the window follows the desktop: its font and style, the graph's light and dark colours,
// and what the keyboard and a screen reader reach. GUI thread.
class TstTheme : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void styleOnlyWhereTheDesktopNamesNone_data();
    void styleOnlyWhereTheDesktopNamesNone();
    void nodeTextsScaleFromTheDesktopFont_data();
    void nodeTextsScaleFromTheDesktopFont();
    void graphColoursFollowTheScheme_data();
    void graphColoursFollowTheScheme();
    void darkStatesStayApart();
    void exportsAreDrawnLight();
    void colourMenuIsRemembered();
    void everyMenuMnemonicIsItsMenusOwn();
    void toolbarActionsReachableAndNamed();
    void statusFieldsAreNamed();
    void graphWalkIsAnnounced();
    void windowTabOrder();
    void settingsTabOrderAndNames();
};

namespace {

// Light text on dark grounds. Roles not set here keep what a default QPalette gives them.
QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(40, 40, 44));
    palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
    palette.setColor(QPalette::Base, QColor(30, 30, 34));
    palette.setColor(QPalette::Text, QColor(230, 230, 230));
    palette.setColor(QPalette::Button, QColor(50, 50, 56));
    palette.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    return palette;
}

// The background as the view shows it, at a point well away from the sink.
QColor groundSample(NetworkView &view)
{
    // The fixed size puts the sample at the same point in every call, so two samples can be
    // compared. The point is taken from the image's own size, as a grab is in device pixels.
    view.resize(400, 300);
    const QImage image = view.viewport()->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() - 10);
}

// Gives the model a ping response and, one second later, data from nodes 0x1A2B and 0x0C01. The
// tests look these addresses up, and the fixed day and times keep the contents independent of the
// clock.
void fill(GraphFixture &f)
{
    TableFixture::dispatch(Protocol::pingResponsePacket(64), f.model,
                           QDateTime(TableFixture::day(), QTime(9, 0)));
    for (const int address : {0x1A2B, 0x0C01})
        TableFixture::dispatch(TableFixture::dataIndication(address, 21, 30, 0), f.model,
                               QDateTime(TableFixture::day(), QTime(9, 0, 1)));
}

// Turns "&Light" into "Light", the form in which a button's accessible name is expected. Every '&'
// goes, a doubled one included.
QString stripped(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// The letter after a single '&', or a null character.
QChar mnemonic(const QString &text)
{
    // Stops one short of the end so that the next character can be read; a lone '&' at the very
    // end therefore counts as no mnemonic.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        // "&&" is a literal ampersand. Its second half is skipped below, so "A && &B" gives 'b'.
        // Lower case makes "&L" and "&l" the same key.
        if (text.at(i + 1) != QLatin1Char('&'))
            return text.at(i + 1).toLower();
        ++i;
    }
    return {};
}

} // namespace

void TstTheme::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    ComPort::setSystemPortsListed(false);
    // Gives the first test the same start as the later ones, even if an earlier run left a scheme
    // stored.
    cleanup();
}

// QtTest calls this after every test, and after every row of those with data. The stored scheme
// has to go because a new window starts with it, so a dark choice would reach the tests that
// follow.
void TstTheme::cleanup()
{
    QSettings().remove(QStringLiteral("ColourScheme"));
    QApplication::setPalette(QPalette());
    qunsetenv("QT_STYLE_OVERRIDE");
}

// "chosen" is the style in place before useDesktopStyle() runs. Only the first row expects a
// change: Windows, with neither an argument nor the variable asking for it, becomes Fusion.
void TstTheme::styleOnlyWhereTheDesktopNamesNone_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("override");
    QTest::addColumn<QString>("expected");
    const QStringList plain {QStringLiteral("kelvaro")};
    QTest::newRow("last resort becomes Fusion") << "Windows" << plain << QByteArray() << "fusion";
    QTest::newRow("theme's style stays") << "Fusion" << plain << QByteArray() << "fusion";
    QTest::newRow("-style windows stays")
        << "Windows" << QStringList {"kelvaro", "-style", "windows"} << QByteArray() << "windows";
    QTest::newRow("--style=windows stays")
        << "Windows" << QStringList {"kelvaro", "--style=windows"} << QByteArray() << "windows";
    QTest::newRow("QT_STYLE_OVERRIDE stays")
        << "Windows" << plain << QByteArray("windows") << "windows";
}

void TstTheme::styleOnlyWhereTheDesktopNamesNone()
{
    QFETCH(QString, chosen);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, override);
    QFETCH(QString, expected);
    if (!override.isEmpty())
        qputenv("QT_STYLE_OVERRIDE", override);
    // The style and the variable must both be in place before useDesktopStyle() decides.
    // QApplication takes ownership of the style.
    QApplication::setStyle(QStyleFactory::create(chosen));
    useDesktopStyle(arguments);
    QCOMPARE(QApplication::style()->name(), expected);
}

void TstTheme::nodeTextsScaleFromTheDesktopFont_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<qreal>("desktopPoints");
    // Zero means that no exact size is expected; the row then checks only the proportions and the
    // width.
    QTest::addColumn<qreal>("addressPoints");
    // Liberation Sans has Arial's metrics, which the 13 point address was drawn in.
    QTest::newRow("Liberation Sans 10 pt, as drawn") << "Liberation Sans" << 10.0 << 13.0;
    // In proportion 6 pt would give 13 * 6 / 10 = 7.8; the floor of four fifths gives 13 * 0.8 =
    // 10.4.
    QTest::newRow("Liberation Sans 6 pt, at least four fifths") << "Liberation Sans" << 6.0 << 10.4;
    QTest::newRow("DejaVu Sans 9 pt, narrowed to fit") << "DejaVu Sans" << 9.0 << 0.0;
    QTest::newRow("DejaVu Sans 20 pt, narrowed to fit") << "DejaVu Sans" << 20.0 << 0.0;
}

void TstTheme::nodeTextsScaleFromTheDesktopFont()
{
    QFETCH(QString, family);
    QFETCH(qreal, desktopPoints);
    QFETCH(qreal, addressPoints);
    const QFont before = QApplication::font();
    // A failing check returns from the test at once, so the font is put back by a guard; cleanup()
    // does not touch it.
    auto restore = qScopeGuard([&before] { QApplication::setFont(before); });
    QFont desktop(family);
    desktop.setPointSizeF(desktopPoints);
    QApplication::setFont(desktop);

    // The argument is the size a text has under the 10 pt Liberation Sans desktop, as the first
    // row shows: 13 gives 13.
    const QFont sink = nodeTextFont(SinkTextPoints);
    const QFont address = nodeTextFont(13);
    const QFont temperature = nodeTextFont(19);
    QCOMPARE(address.family(), family);
    QVERIFY(address.bold());
    if (addressPoints > 0)
        QCOMPARE(address.pointSizeF(), addressPoints);
    // The texts keep the sizes they were drawn at relative to each other, and the sink's
    // widest line stays inside the disc.
    QCOMPARE(temperature.pointSizeF() / address.pointSizeF(), 19.0 / 13.0);
    // Holds only while SinkTextPoints is 12. The equal ratios mean that narrowing for one text has
    // to shrink all of them alike.
    QCOMPARE(sink.pointSizeF() / address.pointSizeF(), 12.0 / 13.0);
    QVERIFY(QFontMetricsF(sink).horizontalAdvance(QStringLiteral("NOT CONN.")) <= NodeTextWidth);

    // The items draw their texts in those fonts: the name label is the address's size.
    GraphFixture f;
    // The fixture is made after setFont(), so its items are built under the row's font.
    fill(f);
    Node *node = f.view.nodeItem(0x1A2B);
    QVERIFY(node);
    node->setName(QStringLiteral("Hall"));
    QCOMPARE(node->nameRect().height(), QFontMetricsF(address).height() + 2);
}

// A scheme chosen in the program wins over the desktop in both directions; only
// ColourScheme::Desktop follows the palette.
void TstTheme::graphColoursFollowTheScheme_data()
{
    QTest::addColumn<bool>("darkDesktop");
    QTest::addColumn<ColourScheme>("scheme");
    QTest::addColumn<bool>("dark");
    QTest::newRow("light desktop, following") << false << ColourScheme::Desktop << false;
    QTest::newRow("dark desktop, following") << true << ColourScheme::Desktop << true;
    QTest::newRow("dark desktop, light chosen") << true << ColourScheme::Light << false;
    QTest::newRow("light desktop, dark chosen") << false << ColourScheme::Dark << true;
}

void TstTheme::graphColoursFollowTheScheme()
{
    QFETCH(bool, darkDesktop);
    QFETCH(ColourScheme, scheme);
    QFETCH(bool, dark);
    auto window = makeWindow({});
    NetworkView *view = WindowProbe(window.get()).view();
    view->setBackgroundColour(Qt::gray);
    view->setColourScheme(scheme);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The desktop's palette changes while the window is up, as a theme switch does.
    QApplication::setPalette(darkDesktop ? darkPalette() : QPalette());
    // Retried rather than compared once, as the view may take up the new palette only when its
    // change event is handled.
    QTRY_COMPARE(view->colours().dark, dark);
    const QImage image = view->viewport()->grab().toImage();
    const QColor ground = image.pixelColor(image.width() / 2, image.height() - 10);
    // The limits leave a gap from 100 to 150, so a middling grey ground fails in either scheme.
    if (dark)
        QVERIFY2(ground.lightness() < 100, qPrintable(ground.name()));
    else
        QVERIFY2(ground.lightness() > 150, qPrintable(ground.name()));
    // The items are drawn with the same set: edges light on dark.
    QCOMPARE(GraphColours::of(view->scene()).edge.lightness() > 128, dark);
}

void TstTheme::darkStatesStayApart()
{
    GraphFixture f;
    f.view.setColourScheme(ColourScheme::Dark);
    QList<QColor> grounds;
    for (const QColor &state : {QColor(Qt::gray), QColor(Qt::darkCyan), QColor(Qt::darkBlue)}) {
        f.view.setBackgroundColour(state);
        // stateGround() gives the ground the scheme uses for a state's colour. The view is set to
        // that state first, and the result must stay dark whatever the state.
        grounds << f.view.colours().stateGround(state);
        QVERIFY(grounds.last().lightness() < 110);
    }
    // Stopped, capture and playback: each pair apart by more than a glance can miss.
    for (int i = 0; i < grounds.size(); ++i) {
        // Starting at i + 1 compares each pair once and never a colour with itself.
        for (int j = i + 1; j < grounds.size(); ++j) {
            const QColor a = grounds.at(i);
            const QColor b = grounds.at(j);
            // The sum of the channel differences, from 0 to 765. Grounds of (30, 30, 34) and (30,
            // 60, 64) would come to 0 + 30 + 30 = 60 and just fail.
            const int distance
                = qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
            QVERIFY2(distance > 60, qPrintable(a.name() + QLatin1Char(' ') + b.name()));
        }
    }
    // And the view draws them.
    f.view.setBackgroundColour(Qt::darkCyan);
    const QColor online = groundSample(f.view);
    f.view.setBackgroundColour(Qt::darkBlue);
    QVERIFY(groundSample(f.view) != online);
}

// Exports one unchanged scene under both schemes and wants equal pixels, so the export must not
// depend on the colours shown in the window.
void TstTheme::exportsAreDrawnLight()
{
    GraphFixture f;
    fill(f);
    f.view.setColourScheme(ColourScheme::Light);
    const QImage light = graphImage(*f.view.scene(), 1);
    f.view.setColourScheme(ColourScheme::Dark);
    const QImage fromDark = graphImage(*f.view.scene(), 1);
    // Two null images compare equal, so the comparison below would prove nothing without this.
    QVERIFY(!light.isNull());
    QVERIFY(light == fromDark);
    // The window still shows the dark set.
    QVERIFY(f.view.colours().dark);
}

void TstTheme::colourMenuIsRemembered()
{
    auto window = makeWindow({});
    WindowProbe probe(window.get());
    QMenu *colours = nullptr;
    // The title is compared with its '&', as QMenu keeps the mnemonic in the text.
    for (QMenu *menu : window->menuBar()->findChildren<QMenu *>()) {
        if (menu->title() == QLatin1String("&Colours"))
            colours = menu;
    }
    QVERIFY(colours);
    QStringList texts;
    // The mark lets one comparison cover the texts, their order and which entry is checked. With
    // no scheme stored, that is the desktop one.
    for (QAction *action : colours->actions())
        texts << action->text() + (action->isChecked() ? QStringLiteral(" *") : QString());
    QCOMPARE(texts, QStringList({"Follow the desk&top *", "&Light", "&Dark"}));
    // Index 2 is "&Dark", as the comparison above has just established.
    colours->actions().at(2)->trigger();
    QVERIFY(probe.view()->colours().dark);
    QCOMPARE(QSettings().value(QStringLiteral("ColourScheme")).toString(), QStringLiteral("dark"));

    // The next run starts dark.
    window.reset();
    // The first window is destroyed before this one is built, so the scheme can only come from the
    // settings. The probe still refers to the old window, hence a new one.
    window = makeWindow({});
    QVERIFY(WindowProbe(window.get()).view()->colours().dark);
}

// Alt and the letter reach one command: two of them in one menu would leave it cycling.
void TstTheme::everyMenuMnemonicIsItsMenusOwn()
{
    auto window = makeWindow({});
    const auto check = [](const QList<QAction *> &actions, const QString &where) {
        // Made anew on each call, so the same letter may serve in different menus. The text is
        // kept to name both actions in a failure.
        QHash<QChar, QString> seen;
        for (QAction *action : actions) {
            if (action->isSeparator())
                continue;
            const QChar letter = mnemonic(action->text());
            // Every entry but a separator needs a mnemonic, not just a unique one. A failure
            // leaves only this lambda, so the other menus are still checked.
            QVERIFY2(!letter.isNull(), qPrintable(where + QLatin1String(": ") + action->text()));
            QVERIFY2(!seen.contains(letter),
                     qPrintable(where + QLatin1String(": ") + action->text()
                                + QLatin1String(" and ") + seen.value(letter)));
            seen.insert(letter, action->text());
        }
    };
    check(window->menuBar()->actions(), QStringLiteral("menu bar"));
    // findChildren() searches the whole tree below the menu bar, so submenus that are its
    // descendants are checked as menus of their own.
    for (QMenu *menu : window->menuBar()->findChildren<QMenu *>())
        check(menu->actions(), menu->title());
}

void TstTheme::toolbarActionsReachableAndNamed()
{
    auto window = makeWindow({});
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Collected first because a toolbar button without a shortcut is still reachable if the same
    // QAction sits in a menu and has a mnemonic.
    QSet<QAction *> inMenus;
    for (QMenu *menu : window->menuBar()->findChildren<QMenu *>()) {
        for (QAction *action : menu->actions())
            inMenus.insert(action);
    }
    const QList<QToolBar *> toolBars = window->findChildren<QToolBar *>();
    // A toolbar added or removed has to be counted here.
    QCOMPARE(toolBars.size(), 4);
    for (QToolBar *toolBar : toolBars) {
        QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(toolBar);
        QVERIFY(bar);
        const QString barName = bar->text(QAccessible::Name);
        QVERIFY2(barName.endsWith(QLatin1String(" toolbar")) && !barName.contains(u'&'),
                 qPrintable(barName));
        for (QAction *action : toolBar->actions()) {
            // Anything that is not a QToolButton is a widget placed in the toolbar. It needs only
            // a name, as the button checks below do not apply to it.
            if (auto *widgetAction = toolBar->widgetForAction(action);
                !qobject_cast<QToolButton *>(widgetAction)) {
                QAccessibleInterface *widget = QAccessible::queryAccessibleInterface(widgetAction);
                QVERIFY(!widget->text(QAccessible::Name).isEmpty());
                continue;
            }
            const QString what = stripped(action->text());
            QVERIFY2(!action->shortcut().isEmpty()
                         || (inMenus.contains(action) && !mnemonic(action->text()).isNull()),
                     qPrintable(what));
            QAccessibleInterface *button
                = QAccessible::queryAccessibleInterface(toolBar->widgetForAction(action));
            QVERIFY(button);
            QCOMPARE(button->role(), QAccessible::Button);
            // The name is the action's text without '&'. The description must be there as well,
            // but its wording is left open.
            QCOMPARE(button->text(QAccessible::Name), what);
            QVERIFY2(!button->text(QAccessible::Description).isEmpty(), qPrintable(what));
        }
    }
}

void TstTheme::statusFieldsAreNamed()
{
    auto window = makeWindow({});
    WindowProbe probe(window.get());
    QStringList names;
    for (QLabel *label : probe.statusFields())
        names << QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
    // The whole list is compared, so a new field or a changed order must be entered here too.
    QCOMPARE(
        names,
        QStringList({"Capture state", "Connection", "Packets", "Last packet", "Stack profile"}));
}

void TstTheme::graphWalkIsAnnounced()
{
    GraphFixture f;
    fill(f);
    // Named before the walk, so that the announcement can carry the name after the address.
    f.notes.rename(0x0C01, QStringLiteral("Hall"));
    f.notes.rename(0x1A2B, QStringLiteral("Attic"));
    QAccessibleInterface *graph = QAccessible::queryAccessibleInterface(&f.view);
    QCOMPARE(graph->text(QAccessible::Name), QStringLiteral("Network graph"));
    QVERIFY(graph->text(QAccessible::Description).startsWith(QLatin1String("Arrow keys")));

    // With nothing selected yet, the first Down lands on node 0x0000. It has been given no name,
    // so the address stands alone before the key help.
    QTest::keyClick(&f.view, Qt::Key_Down);
    QVERIFY2(graph->text(QAccessible::Description)
                 .startsWith(QLatin1String("Selected node 0x0000. Arrow keys")),
             qPrintable(graph->text(QAccessible::Description)));
    QTest::keyClick(&f.view, Qt::Key_Down);
    // Either child may come first, so the expected text follows the selection. Any other address
    // would take the second branch and is ruled out by the next check.
    const QString child = f.view.selectedNode() == 0x0C01 ? QStringLiteral("0x0C01, Hall")
                                                          : QStringLiteral("0x1A2B, Attic");
    QVERIFY(f.view.selectedNode() == 0x0C01 || f.view.selectedNode() == 0x1A2B);
    QVERIFY2(
        graph->text(QAccessible::Description).startsWith(QLatin1String("Selected node ") + child),
        qPrintable(graph->text(QAccessible::Description)));
}

void TstTheme::windowTabOrder()
{
    auto window = makeWindow({});
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Every stop of Tab carries a name, and they come from the top of the window down.
    QStringList names;
    // The focus chain is a ring, so the walk ends when it comes back to the window. The continue
    // below jumps to the loop's condition, so skipped widgets cannot keep it running.
    QWidget *widget = window.get();
    do {
        widget = widget->nextInFocusChain();
        // The graph's drawing area and the charts' tab bar hand the focus on to their owners.
        if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisible() || widget->focusProxy()
            || qobject_cast<QTabBar *>(widget)
            || qobject_cast<QTabWidget *>(widget->parentWidget()))
            continue;
        const QString name = QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
        QVERIFY2(!name.isEmpty(), widget->metaObject()->className());
        names << name;
    } while (widget != window.get());
    const QStringList expected {"Serial port", "Network graph", "Find nodes", "Node list",
                                "Node details"};
    // Only the head of the list is fixed; further stops may follow these five.
    QCOMPARE(names.mid(0, expected.size()), expected);
    // indexOf() gives -1 for a missing name, so this demands both that "Alerts" is there and that
    // it comes after the five.
    QVERIFY(names.indexOf(QStringLiteral("Alerts")) >= expected.size());
}

void TstTheme::settingsTabOrderAndNames()
{
    SettingsWindow dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *interval = dialog.findChild<QLineEdit *>(QStringLiteral("edtTimeInterval"));
    QAccessibleInterface *field = QAccessible::queryAccessibleInterface(interval);
    // The expected name has the colon of a form label, so changing that wording changes what is
    // compared here.
    QCOMPARE(field->text(QAccessible::Name), QStringLiteral("Time interval for Node removal:"));
    QVERIFY(!field->text(QAccessible::Description).isEmpty());
    QVERIFY(
        !QAccessible::queryAccessibleInterface(&dialog)->text(QAccessible::Description).isEmpty());

    // Tab walks the fields first and reaches OK and Cancel last.
    QWidgetList order;
    // The same walk round the ring as in windowTabOrder(), but hidden widgets and those with a
    // focus proxy are kept.
    QWidget *widget = &dialog;
    do {
        widget = widget->nextInFocusChain();
        if (widget->focusPolicy() & Qt::TabFocus)
            order << widget;
    } while (widget != &dialog);
    const auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QCOMPARE(order.first()->objectName(), QStringLiteral("radioCelsius"));
    QVERIFY(order.indexOf(interval) < order.indexOf(buttons->button(QDialogButtonBox::Ok)));
    // The last two are checked without regard to order, since QDialogButtonBox arranges OK and
    // Cancel by platform.
    const QWidgetList last = order.mid(order.size() - 2);
    QVERIFY(last.contains(buttons->button(QDialogButtonBox::Ok)));
    QVERIFY(last.contains(buttons->button(QDialogButtonBox::Cancel)));
}

// The widgets, styles and fonts used here need a QApplication, which this macro creates before the
// tests run.
QTEST_MAIN(TstTheme)
#include "tst_theme.moc"
