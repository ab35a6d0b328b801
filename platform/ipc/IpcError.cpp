#include "platform/ipc/IpcError.h"

#include <cerrno>
#include <cstring>

namespace platform::ipc {

Error ipcError(int code, const QString& description) {
    return Error(PosixErrorDomain, code, description);
}

Error systemError(int code, const QString& what) {
    return ipcError(code, QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(code))));
}

Error unrecognizedSelectorError(const QString& selector) {
    return ipcError(EOPNOTSUPP, QStringLiteral("The remote object does not respond to \u201C%1\u201D.").arg(selector));
}

} // namespace platform::ipc
