#include "modalcatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

ModalCatcher::ModalCatcher(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalCatcher::poll);
    m_timer.start();
    m_nestedTimer.setInterval(10);
    connect(&m_nestedTimer, &QTimer::timeout, this, &ModalCatcher::poll);
}

void ModalCatcher::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    if (modal == m_accepting)
        return;
    if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
        ++fileDialogs;
        const bool mustExist = dialog->fileMode() == QFileDialog::ExistingFile
            || dialog->fileMode() == QFileDialog::ExistingFiles;
        // A name the dialog would refuse makes it show a box from inside accept(), where this
        // timer cannot fire again: the test would hang instead of failing.
        if (m_fileName.isEmpty() || (mustExist && !QFileInfo::exists(m_fileName))) {
            dialog->reject();
            return;
        }
        // Typed, not selected: a selection waits for the dialog's file model, which fills in the
        // background, and the name field is not updated while it has the focus.
        dialog->selectFile(m_fileName);
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(m_fileName);
        // Boxes the dialog itself shows while accepting are caught by a second timer, which can
        // fire while this one's call is still running.
        m_accepting = dialog;
        m_nestedTimer.start();
        static_cast<QDialog *>(dialog)->accept();
        m_nestedTimer.stop();
        m_accepting = nullptr;
        return;
    }
    auto *box = qobject_cast<QMessageBox *>(modal);
    // A question asked from inside a file dialog's accept() is the test's to answer.
    if (box && m_accepting && box->button(QMessageBox::Yes))
        return;
    if (!box) {
        if (m_otherAction && modal != m_lastOther) {
            m_lastOther = modal;
            m_otherAction(modal);
        }
        return;
    }
    CaughtBox caught;
    caught.title = box->windowTitle();
    caught.text = box->text();
    caught.informativeText = box->informativeText();
    caught.icon = box->icon();
    caught.iconPixmapSize = box->iconPixmap().size();
    const QList<QAbstractButton *> buttons = box->buttons();
    for (QAbstractButton *button : buttons)
        caught.buttons << button->text().remove(QLatin1Char('&'));
    boxes << caught;
    if (m_action)
        m_action(box);
    QAbstractButton *close = box->escapeButton();
    if (!close && buttons.size() == 1)
        close = buttons.first();
    if (close)
        close->click();
    else
        box->done(0);
}
