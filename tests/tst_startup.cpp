// What the window's first frame costs, in a process of its own: whatever it loads, a start loads.

#include "app/mainwindow.h"
#include "serial/comport.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <functional>

class TstStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstFrameLoadsNoImageFormatPlugin();
};

namespace {

// The image format plugins mapped into this process.
QStringList imageFormatPlugins()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(cannot read the process's maps)")};
    QStringList plugins;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const int at = line.indexOf("/imageformats/");
        const QString plugin = QString::fromLocal8Bit(line.mid(at));
        if (at >= 0 && !plugins.contains(plugin))
            plugins.append(plugin);
    }
    return plugins;
}

// Runs a check once the first paint cycle of any widget is over. GUI thread.
class AfterFirstFrame : public QObject
{
public:
    explicit AfterFirstFrame(std::function<void()> check)
        : m_check(std::move(check))
    {
        qApp->installEventFilter(this);
    }

    bool done() const { return m_done; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_queued) {
            m_queued = true;
            // Ahead of what the window queues at its first paint.
            QTimer::singleShot(0, this, [this] {
                m_check();
                m_done = true;
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_check;
    bool m_queued = false;
    bool m_done = false;
};

} // namespace

void TstStartup::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    ComPort::setSystemPortsListed(false);
}

// Reading one picture through Qt's format detection loads every image format plugin installed
// (and the libraries they need), a few milliseconds that the bare toolkit window does not spend.
void TstStartup::firstFrameLoadsNoImageFormatPlugin()
{
    QCOMPARE(imageFormatPlugins(), QStringList());
    QStringList atFirstFrame;
    AfterFirstFrame probe([&atFirstFrame] { atFirstFrame = imageFormatPlugins(); });
    MainWindow window;
    window.show();
    QTRY_VERIFY(probe.done());
    QCOMPARE(atFirstFrame, QStringList());
}

QTEST_MAIN(TstStartup)
#include "tst_startup.moc"
