#pragma once

#include "metricssnapshot.h"

#include <QString>
#include <QtPlugin>

#include <functional>
#include <memory>

// An endpoint that serves a monitor's metrics to Prometheus over HTTP. GUI thread.
class MetricsEndpoint
{
public:
    virtual ~MetricsEndpoint() = default;
    // Listens at "[ADDR:]PORT" from now on, instead of wherever it listened before; why it
    // cannot (a bad address, a port in use), or empty when it listens. On failure it listens
    // nowhere.
    [[nodiscard]] virtual QString listen(const QString &address) = 0;
    virtual void close() = 0;
    // Where it listens, "127.0.0.1:9447"; empty while it does not.
    [[nodiscard]] virtual QString listening() const = 0;
};

// The metrics plugin's face: Qt HttpServer and the network libraries come with it, loaded when
// the window first serves its metrics, not with the window. GUI thread.
class MetricsEndpointFactory
{
public:
    virtual ~MetricsEndpointFactory() = default;
    // An endpoint answering each request with the text of the snapshot source takes then.
    virtual std::unique_ptr<MetricsEndpoint> makeEndpoint(std::function<MetricsSnapshot()> source)
        = 0;
};

#define MetricsEndpointFactory_iid "org.orvitek.Kelvaro.MetricsEndpointFactory/1"
Q_DECLARE_INTERFACE(MetricsEndpointFactory, MetricsEndpointFactory_iid)
