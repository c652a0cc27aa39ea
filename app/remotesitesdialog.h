#pragma once

#include "remotesettings.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class SiteWatch;

// File → Watch remote sites…: the broker to watch (its URL, the prefix the sites publish under,
// a login and a CA file), the link's state, and every site the watch's directory holds, live,
// for the user to open. A stored password is never shown back. Opening is the window's: the
// dialog asks for it. GUI thread.
class RemoteSitesDialog : public QDialog
{
    Q_OBJECT
public:
    RemoteSitesDialog(SiteWatch *watch, QWidget *parent);

    // Fills the fields; a password in the choice stays hidden behind the field's placeholder.
    void setChoice(const RemoteChoice &choice);
    // Starts the watch with the fields and remembers them; false with the reason shown.
    bool connectToBroker();

    QTreeWidget *siteList() const { return m_sites; }
    QLabel *linkLabel() const { return m_link; }
    QPushButton *connectButton() const { return m_connect; }
    QPushButton *openButton() const { return m_open; }

    // The list's columns.
    enum Column { Site, Status, Profile, Nodes, LastReport, Refused, ColumnCount };

signals:
    // The user asked for these sites, by id, in the list's order.
    void openRequested(const QStringList &siteIds);

private:
    void chooseFile(QLineEdit *edit, const QString &title, const QString &filter);
    RemoteChoice choiceOfFields() const;
    void showLink();
    void showSites();
    void openSelected();

    SiteWatch *m_watch;
    QLineEdit *m_url = nullptr;
    QLineEdit *m_prefix = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_passwordFile = nullptr;
    QLineEdit *m_caFile = nullptr;
    QPushButton *m_connect = nullptr;
    QLabel *m_link = nullptr;
    QTreeWidget *m_sites = nullptr;
    QPushButton *m_open = nullptr;
    // The password the settings hold; what the field shows is only whether there is one.
    QString m_storedPassword;
    // The failure of the last Connect, shown until the link says more.
    QString m_startError;
    bool m_settled = false;
};
