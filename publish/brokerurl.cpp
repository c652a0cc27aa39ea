#include "brokerurl.h"

#include <QRegularExpression>
#include <QUrl>

namespace {
// The text as an error may quote it: a password written into the URL is never shown.
QString shown(const QString &text)
{
    static const QRegularExpression userInfo(QStringLiteral("//[^/@]*@"));
    return QString(text).replace(userInfo, QStringLiteral("//"));
}
} // namespace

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
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString quoted = shown(text);
    BrokerUrl broker;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts"))) {
        error = QStringLiteral("\"%1\" is not a broker URL (mqtt://host[:port] or "
                               "mqtts://host[:port])")
                    .arg(quoted);
        return std::nullopt;
    }
    broker.tls = scheme == QLatin1String("mqtts");
    broker.host = url.host();
    if (broker.host.isEmpty()) {
        error = QStringLiteral("\"%1\" names no host").arg(quoted);
        return std::nullopt;
    }
    // Credentials go in their own options, where they are not seen in a process list.
    if (!url.userInfo().isEmpty() || !url.query().isEmpty() || !url.fragment().isEmpty()
        || (!url.path().isEmpty() && url.path() != QLatin1String("/"))) {
        error = QStringLiteral("\"%1\": a broker URL holds only a host and a port").arg(quoted);
        return std::nullopt;
    }
    broker.port = url.port(broker.tls ? 8883 : 1883);
    if (broker.port < 1) {
        error = QStringLiteral("\"%1\" has no usable port").arg(quoted);
        return std::nullopt;
    }
    return broker;
}
