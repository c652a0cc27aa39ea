#pragma once

#include "listenaddress.h"
#include "metrics/metricssnapshot.h"

#include <QObject>

#include <functional>
#include <memory>

class QHttpServer;

// Whether the endpoint listens, and why not: a port in use must not pass for a running server.
struct [[nodiscard]] ListenResult
{
    bool listening = false;
    // "cannot listen on 127.0.0.1:9447: The bound address is already in use"; empty when
    // listening.
    QString reason;

    explicit operator bool() const { return listening; }
};

// The Prometheus endpoint over Qt HttpServer: GET /metrics answers with the text of the snapshot
// its source takes at that moment, any other method there with 405 and any other path with 404.
// Requests are answered on the thread the server lives on, which must be the model's (GUI).
class MetricsServer : public QObject
{
    Q_OBJECT
public:
    using SnapshotSource = std::function<MetricsSnapshot()>;

    explicit MetricsServer(SnapshotSource source, QObject *parent = nullptr);
    ~MetricsServer() override;

    // Listens on address from now on, instead of wherever it listened before; on failure it
    // listens nowhere.
    ListenResult listen(const ListenAddress &address);
    void close();
    [[nodiscard]] bool isListening() const { return m_http != nullptr; }
    // Where it listens, with the port the system chose for port 0; meaningless unless listening.
    [[nodiscard]] ListenAddress listenAddress() const { return m_bound; }

private:
    SnapshotSource m_source;
    std::unique_ptr<QHttpServer> m_http;
    ListenAddress m_bound;
};
