#pragma once

// Errors of the local IPC layer.
//
//  - Transport and link failures use "NSPOSIXErrorDomain" with the errno that
//    says what happened: ENOENT (nobody vends or serves the name), EADDRINUSE (a
//    live process already holds the name), EACCES (the peer was refused),
//    ECONNRESET (the peer went away; the cause is the underlying error),
//    ETIMEDOUT (no reply in time), EPROTO / EMSGSIZE (a malformed frame),
//    ENOTCONN (the connection was invalidated), EINVAL (a bad name or a value
//    that cannot be sent), EOPNOTSUPP (the remote object does not answer the
//    selector).
//  - Service connections give their error handlers the platform's codes of
//    "NSCocoaErrorDomain" (interrupted, invalid, reply invalid), with the
//    transport's error, when there is one, as the underlying error.

#include "platform/Error.h"
#include "platform/PosixError.h"

#include <QString>

namespace platform::ipc {

inline const QString ServiceErrorDomain = QStringLiteral("NSCocoaErrorDomain");

enum ServiceErrorCode : int {
    ConnectionInterrupted = 4097,
    ConnectionInvalid = 4099,
    ConnectionReplyInvalid = 4101,
};

// An error with errno `code` and a description of its own (where the shared
// posixError() of PosixError.h gives the system's text and a file's path).
Error ipcError(int code, const QString& description);
// An error with errno `code`, described as what failed and the system's text:
// "<what>: <text>".
Error systemError(int code, const QString& what);

// What a root or exported object answers for a selector it does not implement.
Error unrecognizedSelectorError(const QString& selector);

} // namespace platform::ipc
