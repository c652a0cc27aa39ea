#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

// What a caught message box showed.
struct CaughtBox
{
    QString title;
    QString text;
    QString informativeText;
    int icon = 0;
    QStringList buttons;
    QSize iconPixmapSize;
};

// Closes every modal widget that opens while it lives, so that no test hangs on a box: message
// boxes are recorded and dismissed with their escape (or only) button, and a file dialog gets
// the name handed to answerFileDialog(), or is cancelled. Test thread, polls on a timer.
class ModalCatcher : public QObject
{
    Q_OBJECT
public:
    explicit ModalCatcher(QObject *parent = nullptr);

    // The next file dialog returns this name; an empty name cancels it.
    void answerFileDialog(const QString &fileName) { m_fileName = fileName; }
    // Runs on each message box before it is dismissed (it may type, click or record).
    void onBox(std::function<void(QWidget *)> action) { m_action = std::move(action); }
    // Runs once on each other modal widget (a dialog under test run with exec()).
    void onOtherModal(std::function<void(QWidget *)> action) { m_otherAction = std::move(action); }

    QList<CaughtBox> boxes;
    int fileDialogs = 0;

private:
    void poll();

    QTimer m_timer;
    QTimer m_nestedTimer;
    QPointer<QWidget> m_accepting;
    QString m_fileName;
    std::function<void(QWidget *)> m_action;
    std::function<void(QWidget *)> m_otherAction;
    QPointer<QWidget> m_lastOther;
};
