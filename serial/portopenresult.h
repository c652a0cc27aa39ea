#pragma once

#include <QString>

// Why a serial port could not be opened; the window and the companion tell the user this.
enum class OpenError {
    None,
    Permission, // the user may not use the device (on Linux: not in the dialout group)
    Busy, // another program (or another capture) holds the port
    Missing, // no device by that name, or it was unplugged
    NotSerialDevice, // it exists but is no terminal device (a folder, a plain file)
    Other, // anything else; the message carries the system's words
};

// The result of opening a port: the reason it failed and a short lower-case text for it.
struct [[nodiscard]] PortOpenResult
{
    OpenError error = OpenError::None;
    QString message;

    bool ok() const { return error == OpenError::None; }
    explicit operator bool() const { return ok(); }

    static PortOpenResult failure(OpenError error, const QString &message = QString());
    // The reason for an errno from open() or a terminal call, with the system's own text.
    static PortOpenResult fromErrno(int error);
};
