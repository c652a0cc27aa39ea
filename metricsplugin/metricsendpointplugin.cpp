/*
 * Puts a MetricsServer behind the MetricsEndpoint interface. The factory passes the snapshot
 * source through the endpoint to the server, and a textual address is parsed before the server is
 * told to listen. A bad address and a refused socket come back the same way, as a reason; an empty
 * string means it listens.
 */
#include "metrics/metricsendpoint.h"
#include "metricsserver/metricsserver.h"

#include <QObject>

namespace {
// The endpoint as the window sees it, over the server the companion uses. GUI thread.
class ServedEndpoint : public MetricsEndpoint
{
public:
    explicit ServedEndpoint(std::function<MetricsSnapshot()> source)
        : m_server(std::move(source))
    {
    }

    QString listen(const QString &address) override
    {
        const ListenAddress::Parsed parsed = ListenAddress::parse(address);
        if (!parsed) {
            // Leaves the endpoint listening nowhere, just as a failed listen() on the server does.
            m_server.close();
            return parsed.error;
        }
        const ListenResult listening = m_server.listen(parsed.address);
        return listening ? QString() : listening.reason;
    }

    void close() override { m_server.close(); }

    QString listening() const override
    {
        // The server keeps its last bound address after close(), so it counts only while
        // listening.
        return m_server.isListening() ? m_server.listenAddress().text() : QString();
    }

private:
    MetricsServer m_server;
};
} // namespace

// The plugin's one object. GUI thread.
class MetricsEndpointPlugin : public QObject, public MetricsEndpointFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MetricsEndpointFactory_iid)
    Q_INTERFACES(MetricsEndpointFactory)
public:
    std::unique_ptr<MetricsEndpoint> makeEndpoint(std::function<MetricsSnapshot()> source) override
    {
        return std::make_unique<ServedEndpoint>(std::move(source));
    }
};

#include "metricsendpointplugin.moc"
