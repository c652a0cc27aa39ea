/*
 * Decodes a stored report's bytes under a stack profile and gives event kinds their fixed names.
 */
#include "storedreading.h"

#include "network/stackprofile.h"

NodeReading StoredReading::reading(int profileCode) const
{
    // The profile is the caller's to supply, because the stored bytes do not say whether their
    // voltage counts as reported.
    return NodeReading::fromBytes(temperature, voltage, hasSensorData,
                                  StackProfile::reportsVoltage(profileCode));
}

QString storeEventKindName(StoreEventKind kind)
{
    switch (kind) {
    case StoreEventKind::Joined:
        return QStringLiteral("joined");
    case StoreEventKind::Removed:
        return QStringLiteral("removed");
    case StoreEventKind::Lost:
        return QStringLiteral("lost");
    case StoreEventKind::Back:
        return QStringLiteral("back");
    case StoreEventKind::ParentChanged:
        return QStringLiteral("parent-changed");
    case StoreEventKind::Alert:
        return QStringLiteral("alert");
    case StoreEventKind::CaptureStarted:
        return QStringLiteral("capture-start");
    case StoreEventKind::CaptureStopped:
        return QStringLiteral("capture-stop");
    case StoreEventKind::LogGap:
        return QStringLiteral("log-gap");
    case StoreEventKind::StoreGap:
        return QStringLiteral("store-gap");
    }
    // Reached by a number outside the enumerators, such as 11 cast to the kind. With no default
    // case above, compilers can warn of an enumerator left unnamed.
    return QString();
}
