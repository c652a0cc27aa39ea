#pragma once

#include "metricssnapshot.h"

#include <QByteArray>

// The content type of Prometheus' text exposition format, version 0.0.4.
inline constexpr char MetricsContentType[] = "text/plain; version=0.0.4; charset=utf-8";

// The snapshot in Prometheus' text exposition format (0.0.4): a family with no sample is left
// out whole, HELP and TYPE lines included. Any thread.
[[nodiscard]] QByteArray metricsText(const MetricsSnapshot &snapshot);

// A label value as the format writes it between quotes: backslash, double quote and line feed
// escaped, UTF-8.
[[nodiscard]] QByteArray escapedLabelValue(const QString &value);
