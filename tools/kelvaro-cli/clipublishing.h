#pragma once

#include "publish/mqttlink.h"
#include "publish/networkpublisher.h"
#include "publish/passwordfile.h"
#include "publish/publishchoice.h"
#include "remote/backfillresponder.h"

#include <QString>
#include <QStringList>

#include <memory>

class NetworkModel;

// What the --mqtt options of capture and replay ask for.
struct MqttArguments
{
    // The password comes from passwordFile, read when publishing starts.
    PublishChoice choice;
    QString passwordFile;
    bool pace = false;
    bool asLive = false;

    bool wanted() const { return !choice.brokerUrl.isEmpty(); }
};

// Takes the publishing options (and, for a replay, --pace and --as-live) out of args; false with
// a one-line reason for a value that is missing or wrong.
bool takeMqttArguments(QStringList &args, bool replay, MqttArguments &out, QString &error);

// The companion's publishing: a link to the broker and a publisher on the command's model,
// with the link's changes told on standard error. Main thread.
class CliPublishing
{
public:
    explicit CliPublishing(const MqttArguments &arguments);
    ~CliPublishing();

    // Reads the password, connects and waits for the broker's answer; returns 0, or the exit
    // status (2 for a bad URL, 1 for a connection that fails) after printing why.
    int start(const NetworkModel &model, bool replay, const QString &networkIdentity);
    // Sends what is waiting and says "offline"; returns 0, or 1 after saying how many messages
    // the broker refused.
    int stop();
    // Watchers' requests for the site's history are answered from the store at path (a live
    // capture's, once it opened); empty refuses them.
    void answerHistoryFrom(const QString &storePath);
    // Sends the alert as an event while publishing.
    void publishAlert(const Alert &alert);
    // Events the link dropped because its outbox was full; 0 without a link.
    qint64 droppedEvents() const;

private:
    MqttArguments m_arguments;
    std::unique_ptr<MqttLink> m_link;
    std::unique_ptr<NetworkPublisher> m_publisher;
    std::unique_ptr<BackfillResponder> m_backfill;
    qint64 m_droppedTold = 0;
};
