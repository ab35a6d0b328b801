#pragma once

#include "Error.h"

namespace platform {

inline const QString PosixErrorDomain = QStringLiteral("NSPOSIXErrorDomain");
inline const QString FilePathErrorKey = QStringLiteral("NSFilePath");

// The platform's error for a system error number: "The operation couldn’t be
// completed. <the system's text>", with the file's path in the user info when
// the failure concerns one.
Error posixError(int code, const QString& path = {});

} // namespace platform
