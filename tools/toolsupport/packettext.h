#pragma once

#include <QByteArray>

// A packet as the byte fields of a log line: every byte as two lower-case hexadecimal digits
// and a blank, without the time field and line end.
QByteArray packetText(const QByteArray &packet);
