#include "platform/ipc/IpcError.h"

#include <cerrno>

namespace platform::ipc {

Error posixError(int code, const QString& description) {
    return Error(PosixErrorDomain, code, description);
}

Error unrecognizedSelectorError(const QString& selector) {
    return posixError(EOPNOTSUPP, QStringLiteral("The remote object does not respond to \u201C%1\u201D.").arg(selector));
}

} // namespace platform::ipc
