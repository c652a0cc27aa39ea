// What the window's first frame costs, in a process of its own: whatever it loads, a start loads.

#include "app/mainwindow.h"
#include "serial/comport.h"

#include <QApplication>
#include <QDir>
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
    void firstFrameLoadsOnlyWhatItDraws();
    void buildingTheWindowStartsNoThread();
};

namespace {

// The files mapped into this process whose paths hold the part given.
QStringList mapped(const QByteArray &part)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(cannot read the process's maps)")};
    QStringList files;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const int at = line.indexOf(part);
        const QString file = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
        if (at >= 0 && !files.contains(file))
            files.append(file);
    }
    return files;
}

// The threads this process runs now.
QStringList threads()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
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

// Each library loaded costs the start-up time that the bare toolkit window does not spend. The
// window is made once: what one start loads stays loaded.
void TstStartup::firstFrameLoadsOnlyWhatItDraws()
{
    const QByteArray notLoaded[] = {
        // Reading one picture through Qt's format detection loads every image format plugin
        // installed, and the libraries they need.
        QByteArrayLiteral("/imageformats/"),
        // Only the SVG export draws with it.
        QByteArrayLiteral("/libQt6Svg"),
    };
    for (const QByteArray &part : notLoaded)
        QCOMPARE(mapped(part), QStringList());
    QList<QStringList> atFirstFrame;
    AfterFirstFrame probe([&atFirstFrame, &notLoaded] {
        for (const QByteArray &part : notLoaded)
            atFirstFrame.append(mapped(part));
    });
    MainWindow window;
    window.show();
    QTRY_VERIFY(probe.done());
    for (const QStringList &files : std::as_const(atFirstFrame))
        QCOMPARE(files, QStringList());
}

// A thread started while the window is built costs the first frame its start and the switches
// to it; each waits until what it serves is first used.
void TstStartup::buildingTheWindowStartsNoThread()
{
    const QStringList before = threads();
    MainWindow window;
    QCOMPARE(threads(), before);
}

QTEST_MAIN(TstStartup)
#include "tst_startup.moc"
