/*
 * Serves the metrics text over HTTP. listen() builds a new QHttpServer with its socket and routes,
 * and m_http takes it over only once all of that has worked. Whether m_http is set is therefore
 * the whole listening state.
 */
#include "metricsserver.h"

#include "metrics/metricstext.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QTcpServer>

MetricsServer::MetricsServer(SnapshotSource source, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
{
}

MetricsServer::~MetricsServer() = default;

ListenResult MetricsServer::listen(const ListenAddress &address)
{
    // Frees the old port first, so that listening again on the same address does not collide with
    // itself.
    close();
    auto http = std::make_unique<QHttpServer>();
    // The socket is ours to listen on, so that a refusal keeps the system's reason.
    auto *socket = new QTcpServer(http.get());
    // On failure the return destroys http and its child socket, and m_http stays empty.
    if (!socket->listen(address.address, address.port)) {
        return {
            false,
            QStringLiteral("cannot listen on %1: %2").arg(address.text(), socket->errorString())};
    }
    // Asks the socket, since for port 0 only it knows the port chosen.
    m_bound = ListenAddress {socket->serverAddress(), socket->serverPort()};

    using Method = QHttpServerRequest::Method;
    // Routed for all methods, so that the handler itself can answer 405 with the Allow header.
    http->route(QStringLiteral("/metrics"), [this](const QHttpServerRequest &request) {
        if (request.method() != Method::Get) {
            QHttpServerResponse refused(QHttpServerResponse::StatusCode::MethodNotAllowed);
            refused.setHeader("Allow", "GET");
            return refused;
        }
        return QHttpServerResponse(MetricsContentType, metricsText(m_source()));
    });
    http->setMissingHandler([](const QHttpServerRequest &, QHttpServerResponder &&responder) {
        responder.write("Not found; the metrics are at /metrics\n", "text/plain",
                        QHttpServerResponder::StatusCode::NotFound);
    });
    http->bind(socket);
    m_http = std::move(http);
    return {true, QString()};
}

void MetricsServer::close()
{
    m_http.reset();
}
