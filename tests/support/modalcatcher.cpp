#include "modalcatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

ModalCatcher::ModalCatcher(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalCatcher::poll);
    m_timer.start();
}

void ModalCatcher::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
        ++fileDialogs;
        if (m_fileName.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(m_fileName);
        static_cast<QDialog *>(dialog)->accept();
        return;
    }
    auto *box = qobject_cast<QMessageBox *>(modal);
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
