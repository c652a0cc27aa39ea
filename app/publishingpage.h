#pragma once

#include <QGroupBox>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The Settings dialog's Publishing part: broker URL, topic prefix, monitor id, login, CA file
// and Home Assistant discovery. A stored password is never shown back. GUI thread.
class PublishingPage : public QGroupBox
{
    Q_OBJECT
public:
    explicit PublishingPage(QWidget *parent);

    // Checks the fields and stores them; false with a one-line reason, nothing stored.
    [[nodiscard]] bool save(QString &error);

private:
    void chooseCaFile();

    QLabel *labelBrokerUrl = nullptr;
    QLineEdit *edtBrokerUrl = nullptr;
    QLabel *labelTopicPrefix = nullptr;
    QLineEdit *edtTopicPrefix = nullptr;
    QLabel *labelMonitorId = nullptr;
    QLineEdit *edtMonitorId = nullptr;
    QLabel *labelSiteName = nullptr;
    QLineEdit *edtSiteName = nullptr;
    QLabel *labelMqttUser = nullptr;
    QLineEdit *edtMqttUser = nullptr;
    QLabel *labelMqttPassword = nullptr;
    QLineEdit *edtMqttPassword = nullptr;
    QLabel *labelCaFile = nullptr;
    QLineEdit *edtCaFile = nullptr;
    QPushButton *btnCaFile = nullptr;
    QCheckBox *checkHomeAssistant = nullptr;
    bool m_passwordStored = false;
};
