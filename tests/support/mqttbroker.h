#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <mutex>

struct mosquitto;

// Skips the test where the broker is not installed.
#define SKIP_WITHOUT_MOSQUITTO()                                                                   \
    do {                                                                                           \
        if (MqttBroker::program().isEmpty())                                                       \
            QSKIP("the mosquitto broker is not installed");                                        \
    } while (false)

// A real mosquitto broker on a free loopback port, with a configuration the test writes:
// anonymous, with a password file, or over TLS with a CA and certificate made by openssl here.
// Test thread.
class MqttBroker
{
public:
    MqttBroker();
    ~MqttBroker();

    // The broker's program, or empty when it is not installed.
    static QString program();

    // Before start: logins need user and password from a file made by mosquitto_passwd.
    [[nodiscard]] bool requireLogin(const QString &user, const QString &password);
    // Before start: clients may publish and subscribe under the topic filters given, and are
    // refused (MQTT 5 reason "not authorized") everywhere else.
    [[nodiscard]] bool allowOnly(const QStringList &filters);
    // Before start: TLS with a certificate issued to localhost by a CA made for the test.
    [[nodiscard]] bool useTls();
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.crt")); }
    // A second CA that signed nothing here.
    QString otherCaFile() const { return m_dir.filePath(QStringLiteral("other-ca.crt")); }

    // Starts on the same port each time; true once the broker takes connections.
    [[nodiscard]] bool start();
    void stop();
    int port() const { return m_port; }
    QString url(const QString &host = QStringLiteral("127.0.0.1")) const;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    bool run(const QString &program, const QStringList &args);

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QStringList m_config;
    bool m_tls = false;
};

// One message as a subscriber saw it.
struct SeenMessage
{
    QByteArray topic;
    QByteArray payload;
    bool retained = false;
};

// A libmosquitto subscriber to every topic with a session the broker keeps, on its own thread;
// messages are read from the test's thread.
class MqttSubscriber
{
public:
    MqttSubscriber();
    ~MqttSubscriber();

    // Connects to the broker at port (reconnecting on its own when it goes away) and subscribes
    // to '#'. For TLS, caFile names the CA and the host is localhost.
    [[nodiscard]] bool start(int port, const QString &caFile = QString(),
                             const QString &user = QString(), const QString &password = QString());
    bool isSubscribed() const;

    QList<SeenMessage> messages() const;
    // Messages on topics that start with prefix.
    QList<SeenMessage> under(const QByteArray &prefix) const;
    // The last payload seen on topic, or a null array.
    QByteArray last(const QByteArray &topic) const;
    int count(const QByteArray &topic) const;
    void clear();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
