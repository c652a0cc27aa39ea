#include "app/mainwindow.h"
#include "app/settingswindow.h"
#include "graph/networkview.h"
#include "serial/comport.h"
#include "support/modalcatcher.h"
#include "support/windowprobe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

// The window on a screen of twice the pixel density: every text whole, every icon drawn for
// the doubled pixels. Runs with QT_SCALE_FACTOR=2, which it sets itself. GUI thread.
class TstHiDpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowAtTwiceTheDensity();
    void noTextIsCut_data();
    void noTextIsCut();
    void aboutLogoIsDrawnForTheScreen();
};

namespace {

// The texts the five status fields show while a capture runs, at their longest.
const char *const BusyFields[] = {
    "<p style=\"color:green; font-weight:bold\">ONLINE</p>",
    "Connected but no response",
    "Packets: 1234567",
    "Last packet: 23:59:59",
    "Profile: <b>ZigBee PRO(2)</b>",
};

// Whether the widget shows all of what it asks room for, inside its parent.
QString cut(const QWidget *widget)
{
    const QString what = QStringLiteral("%1 \"%2\" %3x%4, wants %5x%6")
                             .arg(QString::fromLatin1(widget->metaObject()->className()),
                                  widget->property("text").toString())
                             .arg(widget->width())
                             .arg(widget->height())
                             .arg(widget->minimumSizeHint().width())
                             .arg(widget->minimumSizeHint().height());
    const QSize wanted = widget->minimumSizeHint();
    if (widget->width() < wanted.width() || widget->height() < wanted.height())
        return what;
    if (widget->parentWidget() && !widget->parentWidget()->rect().contains(widget->geometry()))
        return what + QStringLiteral(" outside its parent");
    return {};
}

} // namespace

void TstHiDpi::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    ComPort::setSystemPortsListed(false);
}

void TstHiDpi::windowAtTwiceTheDensity()
{
    auto window = makeWindow({});
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->devicePixelRatio(), 2.0);
    QCOMPARE(window->grab().size(), window->size() * 2);

    // Every toolbar picture is one drawn at the doubled size, not a smaller one scaled up.
    int buttons = 0;
    for (QToolBar *toolBar : window->findChildren<QToolBar *>()) {
        for (QToolButton *button : toolBar->findChildren<QToolButton *>()) {
            if (!button->defaultAction())
                continue;
            ++buttons;
            const QString what = button->defaultAction()->text();
            const QSize side = button->iconSize();
            const QPixmap shown = button->icon().pixmap(side, button->devicePixelRatio());
            QCOMPARE(shown.size(), side * 2);
            QCOMPARE(shown.deviceIndependentSize().toSize(), side);
            QVERIFY2(button->icon().actualSize(side * 2) == side * 2, qPrintable(what));
            QCOMPARE(button->grab().size(), button->size() * 2);
        }
    }
    QCOMPARE(buttons, 10);

    // The graph is drawn at the screen's pixels.
    NetworkView *view = WindowProbe(window.get()).view();
    QCOMPARE(view->viewport()->grab().size(), view->viewport()->size() * 2);
    QCOMPARE(view->viewport()->grab().devicePixelRatio(), 2.0);
}

void TstHiDpi::noTextIsCut_data()
{
    QTest::addColumn<qreal>("points");
    QTest::newRow("desktop font") << 0.0;
    QTest::newRow("large font, 16 pt") << 16.0;
}

void TstHiDpi::noTextIsCut()
{
    QFETCH(qreal, points);
    const QFont before = QApplication::font();
    auto restore = qScopeGuard([&before] { QApplication::setFont(before); });
    if (points > 0) {
        QFont large = before;
        large.setPointSizeF(points);
        QApplication::setFont(large);
    }

    auto window = makeWindow({});
    WindowProbe probe(window.get());
    const QList<QLabel *> fields = probe.statusFields();
    for (int i = 0; i < fields.size(); ++i)
        fields.at(i)->setText(QString::fromLatin1(BusyFields[i]));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTRY_VERIFY(window->statusBar()->isVisible());

    QWidgetList texts;
    for (QLabel *label : window->findChildren<QLabel *>())
        texts << label;
    // The docks' own float and close buttons are the style's business.
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (!button->text().isEmpty() || qobject_cast<QToolButton *>(button))
            texts << button;
    }
    int checked = 0;
    for (QWidget *widget : std::as_const(texts)) {
        if (!widget->isVisible())
            continue;
        ++checked;
        const QString problem = cut(widget);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    QVERIFY(checked >= 15);
    // The window, too, is all on its screen's width.
    QVERIFY(window->width() >= window->minimumSizeHint().width());

    SettingsWindow dialog(window.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        const QString problem = cut(label);
        QVERIFY2(problem.isEmpty() || !label->isVisible(), qPrintable(problem));
    }
}

void TstHiDpi::aboutLogoIsDrawnForTheScreen()
{
    ModalCatcher catcher;
    QPixmap logo;
    catcher.onBox([&logo](QWidget *shown) {
        if (auto *box = qobject_cast<QMessageBox *>(shown))
            logo = box->iconPixmap();
    });
    auto window = makeWindow({});
    QVERIFY(WindowProbe(window.get()).trigger(QStringLiteral("&About")));
    QTRY_COMPARE(catcher.boxes.size(), 1);
    // The picture drawn at twice the size, shown at the logo's own size.
    QCOMPARE(logo.size(), QSize(156, 150));
    QCOMPARE(logo.devicePixelRatio(), 2.0);
    QCOMPARE(logo.deviceIndependentSize().toSize(), QSize(78, 75));
}

int main(int argc, char *argv[])
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);
    TstHiDpi test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hidpi.moc"
