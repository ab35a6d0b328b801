#pragma once

#include "platform/Error.h"
#include "platform/ipc/detail/LocalSocket.h"

#include <QString>

namespace platform::ipc::detail {

// Connects to a service's socket. When nothing serves the name, starts the
// executable the ServiceRegistry names for it and connects once it listens;
// ENOENT when nothing serves it and none is registered.
Expected<UniqueFd> connectToService(const QString& serviceName);

} // namespace platform::ipc::detail
