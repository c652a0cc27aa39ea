#include "brokerurl.h"

#include <QUrl>

QString BrokerUrl::toString() const
{
    const QString host6
        = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return QStringLiteral("%1://%2:%3")
        .arg(tls ? QLatin1String("mqtts") : QLatin1String("mqtt"), host6)
        .arg(port);
}

std::optional<BrokerUrl> parseBrokerUrl(const QString &text, QString &error)
{
    // Errors go to the journal and the status bar, and never quote the text: whatever stands
    // before an '@' may be a password, a password may hold '/', ':', '?', '#' or '@' itself, and
    // a URL whose '@' was forgotten has the password where the port belongs. The host is named
    // once the URL is known to hold none. Credentials go in their own options, where they are
    // not seen in a process list.
    if (text.contains(QLatin1Char('@'))) {
        error = QStringLiteral("a broker URL holds only a host and a port, no user or password "
                               "(not shown here)");
        return std::nullopt;
    }
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    BrokerUrl broker;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts"))) {
        error = QStringLiteral("not a broker URL (mqtt://host[:port] or mqtts://host[:port])");
        return std::nullopt;
    }
    broker.tls = scheme == QLatin1String("mqtts");
    broker.host = url.host();
    if (broker.host.isEmpty()) {
        error = QStringLiteral("the broker URL names no host");
        return std::nullopt;
    }
    if (!url.userInfo().isEmpty() || !url.query().isEmpty() || !url.fragment().isEmpty()
        || (!url.path().isEmpty() && url.path() != QLatin1String("/"))) {
        error = QStringLiteral(
                    "the broker URL for %1 holds more: a broker URL holds only a host and a "
                    "port")
                    .arg(broker.host);
        return std::nullopt;
    }
    broker.port = url.port(broker.tls ? 8883 : 1883);
    if (broker.port < 1) {
        error = QStringLiteral("the broker URL for %1 has no usable port").arg(broker.host);
        return std::nullopt;
    }
    return broker;
}
