#pragma once

#include "alerts/alert.h"

#include <QDockWidget>
#include <QList>

class QPushButton;
class QTreeWidget;

// The alerts raised in this session, this monitor's and the watched sites' in one list, newest
// first, with a Clear and a CSV export; an alert raised while a log played, or sent again by a
// site for what was not live, is marked replayed. GUI thread.
class AlertsDock : public QDockWidget
{
    Q_OBJECT
public:
    explicit AlertsDock(QWidget *parent = nullptr);
    // Makes the list and its buttons; until then the dock is an empty frame and list() is null.
    void fillIn();
    bool filledIn() const { return m_list != nullptr; }

    void addAlert(const Alert &alert);
    void clear();
    const QList<Alert> &alerts() const { return m_alerts; }
    QTreeWidget *list() const { return m_list; }
    // time,rule,address,name,text,replayed,site (empty for this monitor's own); oldest first, as
    // they happened.
    QByteArray csv() const;

private:
    void exportCsv();
    void addItem(const Alert &alert);

    QList<Alert> m_alerts;
    QTreeWidget *m_list = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_export = nullptr;
};
