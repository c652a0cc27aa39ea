#include "isotime.h"

#include <cstdlib>

QString isoTimeWithOffset(const QDateTime &stamp)
{
    if (!stamp.isValid())
        return {};
    // Written out rather than Qt::ISODate, which leaves a local time's offset out and writes a
    // zero offset as "Z".
    const int offset = stamp.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return stamp.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"))
        + QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
}
