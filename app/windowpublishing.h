#pragma once

#include "publishingsettings.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

struct Alert;
class BackfillResponder;
class MqttLink;
class NetworkModel;
class NetworkPublisher;
class QLabel;
class QWidget;

// The window's publishing: a link to the broker the Publishing settings name, a publisher
// that runs only while a live capture does, and the status bar's link field. GUI thread.
class WindowPublishing : public QObject
{
    Q_OBJECT
public:
    WindowPublishing(const NetworkModel *model, QObject *parent = nullptr);
    ~WindowPublishing() override;

    // The status bar field: off, connecting, connected or retrying with the reason; in a box
    // of its own, for the status bar (which takes it over).
    QWidget *linkBox() const { return m_box.data(); }
    QLabel *linkField() const { return m_field; }
    // Reads the settings again; a changed broker or identity starts a new link.
    void applySettings();
    // The monitor's name: the one the settings give, else the network's (its dongle's serial
    // number or port); empty before either is known.
    QString monitorName() const;
    // Events the link dropped while the broker lagged; none while nothing is published.
    std::optional<qint64> droppedEvents() const;
    // Live captures are published; a playback, a seek or a stopped window publishes nothing.
    // The identity (the dongle's) names the monitor unless the settings name it.
    void follow(bool live, const QString &networkIdentity);

    // The store the live capture records into; watchers' requests for the site's history are
    // answered from it while a live capture is published. Empty while none is recorded.
    void setHistoryStore(const QString &path);

    // Sends the alert as an event while a live capture is published.
    void publishAlert(const Alert &alert);

signals:
    // The link is retrying: the broker could not be reached, for reason.
    void brokerUnreachable(const QString &reason);

private:
    void restart();
    void showLinkState();
    void answerHistory();

    const NetworkModel *m_model = nullptr;
    // Owned by the status bar once it holds it; by this object until then.
    QPointer<QWidget> m_box;
    QLabel *m_field = nullptr;
    std::unique_ptr<MqttLink> m_link;
    std::unique_ptr<NetworkPublisher> m_publisher;
    std::unique_ptr<BackfillResponder> m_backfill;
    QString m_historyStore;
    PublishChoice m_settings;
    QString m_identity;
    // The whole identity, for the site's info ("serial:KV-0042").
    QString m_networkIdentity;
    QString m_monitorId;
    bool m_live = false;
    QString m_startError;
    // Set up, and waiting for the dongle's identity to name the monitor.
    bool m_waiting = false;
};
