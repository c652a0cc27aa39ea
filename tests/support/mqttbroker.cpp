/*
 * Runs a mosquitto process for a test and records what it delivers through a libmosquitto client.
 * The setup methods write their files into the temporary directory and add lines to m_config,
 * which start() puts after its own settings in a fresh configuration file, so they count only from
 * the next start. Port and directory stay the same for the object's life, which lets a stopped
 * broker come back with its saved sessions. On the subscriber's side, libmosquitto's thread runs
 * the callbacks that fill Shared, and the test's thread reads copies under the same mutex.
 */
#include "mqttbroker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>

#include <mosquitto.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Binding to port 0 makes the kernel pick a free port, which getsockname() then reads back. The
// result is 0 when either call fails, and start() refuses to run with that.
int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool acceptsConnections(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}
} // namespace

MqttBroker::MqttBroker()
    : m_port(freeLoopbackPort())
{
    // The broker's error output joins its standard output, so that readAll() in start() has both
    // for the warning.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

MqttBroker::~MqttBroker()
{
    stop();
}

QString MqttBroker::program()
{
    // Given a list of directories, findExecutable() searches those instead of PATH, so the broker
    // is found even for a user whose PATH leaves out /usr/sbin.
    return QStandardPaths::findExecutable(QStringLiteral("mosquitto"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                           QStringLiteral("/usr/local/sbin")});
}

bool MqttBroker::run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    // A tool that is not installed arrives here as an empty path; it never starts, so
    // waitForFinished() returns false and the caller gets the same failure as for a non-zero exit
    // code.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAll().constData());
        return false;
    }
    return true;
}

bool MqttBroker::requireLogin(const QString &user, const QString &password)
{
    const QString file = m_dir.filePath(QStringLiteral("passwords"));
    const QString passwd
        = QStandardPaths::findExecutable(QStringLiteral("mosquitto_passwd"),
                                         {QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin")});
    // With -b the password comes from the arguments, so the tool does not wait for a prompt; -c
    // creates the file anew, dropping a user stored by an earlier call.
    if (!run(passwd, {QStringLiteral("-c"), QStringLiteral("-b"), file, user, password}))
        return false;
    // Added only once the password file exists. start() looks for the word allow_anonymous in
    // m_config and leaves out its own permissive line when it finds this one.
    m_config << QStringLiteral("allow_anonymous false") << QStringLiteral("password_file ") + file;
    return true;
}

bool MqttBroker::allowOnly(const QStringList &filters)
{
    // The dynamic security plugin refuses what it does not allow, subscriptions included (an
    // ACL file lets every subscription through and filters at delivery).
    const QString plugin = QStringLiteral("/usr/lib/%1/mosquitto_dynamic_security.so")
                               .arg(QStringLiteral(KELVARO_MULTIARCH));
    // Each filter needs two entries, one for publishing and one for subscribing: two filters give
    // four entries, and an empty list gives none, which refuses both everywhere.
    QJsonArray acls;
    for (const QString &filter : filters)
        for (const char *type : {"publishClientSend", "subscribePattern"})
            acls.append(
                QJsonObject {{"acltype", QLatin1String(type)}, {"topic", filter}, {"allow", true}});
    // Clients that do not log in belong to the group named by anonymousGroup and get its role,
    // whose entries are the exceptions to the two refusals below. Receiving stays allowed by
    // default, so a permitted subscription also gets its messages.
    const QJsonObject config {
        {"defaultACLAccess",
         QJsonObject {{"publishClientSend", false},
                      {"publishClientReceive", true},
                      {"subscribe", false},
                      {"unsubscribe", true}}},
        {"clients", QJsonArray()},
        {"groups",
         QJsonArray {QJsonObject {{"groupname", "anonymous"},
                                  {"roles", QJsonArray {QJsonObject {{"rolename", "test"}}}}}}},
        {"roles", QJsonArray {QJsonObject {{"rolename", "test"}, {"acls", acls}}}},
        {"anonymousGroup", "anonymous"}};
    QFile file(m_dir.filePath(QStringLiteral("dynamic-security.json")));
    if (!QFile::exists(plugin) || !file.open(QIODevice::WriteOnly))
        return false;
    // The file is flushed and closed when it goes out of scope on return, so it is complete before
    // start() can launch the broker.
    file.write(QJsonDocument(config).toJson());
    m_config << QStringLiteral("plugin ") + plugin
             << QStringLiteral("plugin_opt_config_file ") + file.fileName();
    return true;
}

bool MqttBroker::useTls()
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    const auto file = [this](const char *name) { return m_dir.filePath(QLatin1String(name)); };
    QFile extensions(file("server.ext"));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write("subjectAltName=DNS:localhost\n");
    // Closed here because openssl reads the file by name below and would miss bytes still in the
    // buffer.
    extensions.close();
    const auto makeCa = [&](const char *key, const char *cert, const char *name) {
        return run(openssl,
                   {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                    QStringLiteral("/CN=%1").arg(QLatin1String(name)), "-keyout", file(key), "-out",
                    file(cert)});
    };
    // The order matters: signing the server's request needs the CA's key and certificate as well
    // as the request itself. The chain stops at the first command that fails, before m_config is
    // touched. The keys are made with -nodes, without a passphrase, so the broker can load its own
    // unattended.
    if (!makeCa("ca.key", "ca.crt", "Kelvaro test CA")
        || !makeCa("other-ca.key", "other-ca.crt", "Kelvaro other CA")
        || !run(openssl,
                {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout",
                 file("server.key"), "-out", file("server.csr")})
        || !run(openssl,
                {"x509", "-req", "-in", file("server.csr"), "-CA", file("ca.crt"), "-CAkey",
                 file("ca.key"), "-CAcreateserial", "-days", "2", "-extfile", file("server.ext"),
                 "-out", file("server.crt")}))
        return false;
    m_config << QStringLiteral("cafile ") + file("ca.crt")
             << QStringLiteral("certfile ") + file("server.crt")
             << QStringLiteral("keyfile ") + file("server.key");
    m_tls = true;
    return true;
}

bool MqttBroker::start()
{
    if (!m_dir.isValid() || m_port == 0)
        return false;
    QFile config(m_dir.filePath(QStringLiteral("mosquitto.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    // A listener line starts its own settings; the security lines follow it.
    // Persistence keeps a subscriber's session across a restart, so that a test sees every
    // message published after the broker came back.
    // Started as root, mosquitto turns into the mosquitto user, who cannot read the test's files.
    const passwd *account = ::getpwuid(::getuid());
    QStringList lines {
        QStringLiteral("user ") + QString::fromLocal8Bit(account ? account->pw_name : "root"),
        QStringLiteral("per_listener_settings false"), QStringLiteral("persistence true"),
        QStringLiteral("persistence_location ") + m_dir.path() + QLatin1Char('/'),
        QStringLiteral("listener %1 127.0.0.1").arg(m_port)};
    // Anonymous access is spelled out unless requireLogin() has already decided it, so the outcome
    // does not depend on the broker's default.
    if (!m_config.join(QLatin1Char('\n')).contains(QLatin1String("allow_anonymous")))
        lines << QStringLiteral("allow_anonymous true");
    lines << m_config;
    config.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    config.close();
    m_process.start(program(), {QStringLiteral("-c"), config.fileName()});
    if (!m_process.waitForStarted(5000))
        return false;
    QElapsedTimer clock;
    clock.start();
    // A started process is not yet listening, so a connection is tried about every 20 ms for up to
    // 10 seconds. After a timeout the process is left running, and stop() or the destructor ends
    // it.
    while (clock.elapsed() < 10000) {
        if (acceptsConnections(m_port))
            return true;
        if (m_process.state() != QProcess::Running) {
            qWarning("mosquitto ended: %s", m_process.readAll().constData());
            return false;
        }
        QThread::msleep(20);
    }
    return false;
}

void MqttBroker::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asked to terminate, mosquitto writes its sessions to the persistence directory, where the
    // next start() finds them. The kill after 5 seconds gives up that last save so that the test
    // does not hang.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString MqttBroker::url(const QString &host) const
{
    return QStringLiteral("%1://%2:%3")
        .arg(m_tls ? QLatin1String("mqtts") : QLatin1String("mqtt"), host)
        .arg(m_port);
}

// Its address is handed to libmosquitto as the callbacks' object, so it must outlive the network
// thread. The mutex guards messages and subscribed; mosq is set in start() before that thread
// exists.
struct MqttSubscriber::Shared
{
    mosquitto *mosq = nullptr;
    mutable std::mutex mutex;
    QList<SeenMessage> messages;
    bool subscribed = false;
};

MqttSubscriber::MqttSubscriber()
    : m_shared(std::make_shared<Shared>())
{
    mosquitto_lib_init();
}

MqttSubscriber::~MqttSubscriber()
{
    if (m_shared->mosq) {
        // Disconnecting first keeps the thread from reconnecting, and the thread must have ended
        // before the client it works on is destroyed.
        mosquitto_disconnect(m_shared->mosq);
        mosquitto_loop_stop(m_shared->mosq, true);
        mosquitto_destroy(m_shared->mosq);
    }
}

bool MqttSubscriber::start(int port, const QString &caFile, const QString &user,
                           const QString &password)
{
    Shared *shared = m_shared.get();
    // A session the broker keeps: messages published while the subscriber reconnects are not lost.
    static int subscribers = 0;
    // The broker finds a kept session by client id, so the id stays fixed across reconnects and
    // differs between subscribers: the second one in process 4242 is kelvaro-test-4242-2.
    const QByteArray clientId = QStringLiteral("kelvaro-test-%1-%2")
                                    .arg(QCoreApplication::applicationPid())
                                    .arg(++subscribers)
                                    .toUtf8();
    shared->mosq = mosquitto_new(clientId.constData(), false, shared);
    if (!shared->mosq)
        return false;
    // A session the broker kept still holds the subscription: subscribing again would bring
    // every retained message a second time.
    mosquitto_connect_with_flags_callback_set(
        shared->mosq, [](mosquitto *mosq, void *object, int code, int flags) {
            const bool sessionPresent = flags & 1;
            if (code == 0 && !sessionPresent)
                mosquitto_subscribe(mosq, nullptr, "#", 1);
            auto *shared = static_cast<Shared *>(object);
            std::lock_guard lock(shared->mutex);
            // With a kept session the subscription already stands. Otherwise this stays false
            // until the broker acknowledges the subscribe request, which the next callback
            // reports.
            shared->subscribed = code == 0 && sessionPresent;
        });
    mosquitto_subscribe_callback_set(shared->mosq,
                                     [](mosquitto *, void *object, int, int, const int *) {
                                         auto *shared = static_cast<Shared *>(object);
                                         std::lock_guard lock(shared->mutex);
                                         shared->subscribed = true;
                                     });
    mosquitto_message_callback_set(
        shared->mosq, [](mosquitto *, void *object, const mosquitto_message *message) {
            auto *shared = static_cast<Shared *>(object);
            std::lock_guard lock(shared->mutex);
            shared->messages.append(
                {QByteArray(message->topic),
                 QByteArray(static_cast<const char *>(message->payload), message->payloadlen),
                 message->retain});
        });
    if (!user.isEmpty())
        mosquitto_username_pw_set(shared->mosq, user.toUtf8().constData(),
                                  password.toUtf8().constData());
    QByteArray host = "127.0.0.1";
    if (!caFile.isEmpty()) {
        mosquitto_tls_set(shared->mosq, QFile::encodeName(caFile).constData(), nullptr, nullptr,
                          nullptr, nullptr);
        // The certificate made by useTls() is issued to this name, and the check would fail
        // against the numeric address.
        host = "localhost";
    }
    mosquitto_reconnect_delay_set(shared->mosq, 1, 1, false);
    if (mosquitto_connect(shared->mosq, host.constData(), port, 30) != MOSQ_ERR_SUCCESS)
        return false;
    // The broker's answer to the connection is handled on the thread started here, so true does
    // not yet mean subscribed: wait for isSubscribed() before relying on delivery.
    return mosquitto_loop_start(shared->mosq) == MOSQ_ERR_SUCCESS;
}

bool MqttSubscriber::isSubscribed() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->subscribed;
}

QList<SeenMessage> MqttSubscriber::messages() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->messages;
}

QList<SeenMessage> MqttSubscriber::under(const QByteArray &prefix) const
{
    QList<SeenMessage> found;
    // messages() locks and returns a copy, so the loop runs unlocked. Holding the mutex here as
    // well would deadlock, since std::mutex is not recursive.
    for (const SeenMessage &message : messages())
        if (message.topic.startsWith(prefix))
            found.append(message);
    return found;
}

QByteArray MqttSubscriber::last(const QByteArray &topic) const
{
    std::lock_guard lock(m_shared->mutex);
    // Searched from the newest backwards. A message without payload is stored as a null array, so
    // it is returned as an empty, non-null one; null then means that the topic was not seen.
    for (auto it = m_shared->messages.crbegin(); it != m_shared->messages.crend(); ++it)
        if (it->topic == topic)
            return it->payload.isNull() ? QByteArray("") : it->payload;
    return QByteArray();
}

int MqttSubscriber::count(const QByteArray &topic) const
{
    std::lock_guard lock(m_shared->mutex);
    return int(std::count_if(m_shared->messages.cbegin(), m_shared->messages.cend(),
                             [&](const SeenMessage &message) { return message.topic == topic; }));
}

void MqttSubscriber::clear()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->messages.clear();
}
