/*
 * Turns the publishing settings and the capture's state into one running link, with a publisher
 * and a history responder built on top of it. Changed settings, or a new network identity that has
 * to supply the name, tear all three down and build them again in restart(). A switch between live
 * and playback keeps them and only pauses the publisher and withholds the store path. Whatever the
 * outcome, the link field is redrawn from the link's state, or from the start error or waiting
 * flag when there is no link.
 */
#include "windowpublishing.h"

#include "publish/mqttlink.h"
#include "publish/networkpublisher.h"
#include "remote/backfillresponder.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>

WindowPublishing::WindowPublishing(const NetworkModel *model, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_box(new QWidget)
    , m_field(new QLabel(m_box))
{
    auto *layout = new QHBoxLayout(m_box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_field);
    m_field->setObjectName(QStringLiteral("publishingField"));
    m_field->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_field->setMargin(3);
    m_settings = loadPublishingSettings();
    restart();
}

WindowPublishing::~WindowPublishing()
{
    // The field may have gone with the status bar already: the link's last word must not reach it.
    if (m_link)
        m_link->disconnect(this);
    // The publisher and the responder were given the link's raw pointer, so they go before it.
    m_backfill.reset();
    m_publisher.reset();
    m_link.reset();
    // A parent means that the status bar has taken the box over and will delete it; the QPointer
    // is null if that has already happened.
    if (m_box && !m_box->parent())
        delete m_box.data();
}

void WindowPublishing::applySettings()
{
    const PublishChoice settings = loadPublishingSettings();
    if (settings == m_settings)
        return;
    m_settings = settings;
    restart();
}

QString WindowPublishing::monitorName() const
{
    return m_settings.monitorId.isEmpty() ? m_identity : m_settings.monitorId;
}

std::optional<qint64> WindowPublishing::droppedEvents() const
{
    if (!m_link)
        return std::nullopt;
    return m_link->droppedEvents();
}

void WindowPublishing::follow(bool live, const QString &networkIdentity)
{
    const QString identity = monitorNameOf(networkIdentity);
    // An empty identity keeps the last known name, so a stopped capture doesn't rename the
    // monitor.
    if (!identity.isEmpty() && identity != m_identity) {
        m_identity = identity;
        m_networkIdentity = networkIdentity;
        // This runs before m_live changes. With a broker set and a first live capture, restart()
        // builds a paused publisher, and the lines below then unpause it and hand over the store
        // path.
        if (m_settings.monitorId.isEmpty())
            restart();
    }
    if (live == m_live)
        return;
    m_live = live;
    if (m_publisher)
        m_publisher->setPaused(!live);
    answerHistory();
}

void WindowPublishing::setHistoryStore(const QString &path)
{
    m_historyStore = path;
    answerHistory();
}

void WindowPublishing::answerHistory()
{
    // A playback publishes nothing, and its graph is not the store's.
    if (m_backfill)
        m_backfill->setStorePath(m_live ? m_historyStore : QString());
}

void WindowPublishing::restart()
{
    m_backfill.reset();
    m_publisher.reset();
    m_link.reset();
    m_startError.clear();
    m_waiting = false;
    if (m_settings.brokerUrl.isEmpty()) {
        showLinkState();
        return;
    }
    LinkOptions options;
    PublishOptions publishing;
    // Checked before the wait for a name, so unusable settings show their error rather than
    // "waiting for a capture".
    if (!prepareOptions(m_settings, m_networkIdentity, false, options, publishing, m_startError)) {
        showLinkState();
        return;
    }
    // Named after the dongle, the monitor waits for the first capture to know which; a link
    // under the host name alone would leave a tree of its own behind.
    if (m_settings.monitorId.isEmpty() && m_identity.isEmpty()) {
        m_waiting = true;
        showLinkState();
        return;
    }
    m_link = std::make_unique<MqttLink>();
    // Connected before start(), so that state changes during the start reach the field too.
    connect(m_link.get(), &MqttLink::stateChanged, this, &WindowPublishing::showLinkState);
    if (!m_link->start(options, m_startError)) {
        m_link.reset();
        showLinkState();
        return;
    }
    m_publisher = std::make_unique<NetworkPublisher>(m_model, m_link.get(), publishing);
    m_backfill = std::make_unique<BackfillResponder>(m_link.get(), publishing);
    // A new responder has no store path yet; the remembered one is passed on here.
    answerHistory();
    if (m_live)
        m_publisher->publishAll();
    else
        m_publisher->setPaused(true);
    showLinkState();
}

void WindowPublishing::showLinkState()
{
    QString text;
    QString tip;
    if (!m_link) {
        // Without a link, an error outranks waiting, and "off" remains when no broker is set.
        text = !m_startError.isEmpty() ? tr("MQTT: %1").arg(m_startError)
            : m_waiting                ? tr("MQTT: waiting for a capture")
                                       : tr("MQTT: off");
    } else {
        switch (m_link->state()) {
        case MqttLink::State::Off:
            text = tr("MQTT: off");
            break;
        case MqttLink::State::Connecting:
            text = tr("MQTT: connecting");
            break;
        case MqttLink::State::Connected:
            text = tr("MQTT: connected");
            break;
        case MqttLink::State::Refused:
            text = tr("MQTT: %1").arg(m_link->lastError());
            break;
        case MqttLink::State::Retrying:
            text = tr("MQTT: retrying (%1)").arg(m_link->lastError());
            emit brokerUnreachable(m_link->lastError());
            break;
        }
        tip = tr("%1 events dropped while the broker was away").arg(m_link->droppedEvents());
    }
    m_field->setText(text);
    m_field->setToolTip(tip);
}

void WindowPublishing::publishAlert(const Alert &alert)
{
    // The publisher also exists, paused, during a playback, so its presence alone doesn't mean
    // live.
    if (m_publisher && m_live)
        m_publisher->publishAlert(alert);
}
