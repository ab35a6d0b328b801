#include "platform/ipc/ServiceInterface.h"

namespace platform::ipc {

ServiceInterface::ServiceInterface(QString name, QList<ServiceMethod> methods)
    : name_(std::move(name)), methods_(std::move(methods)) {}

std::optional<ServiceMethod> ServiceInterface::method(const QString& selector) const {
    for (const ServiceMethod& method : methods_) {
        if (method.selector == selector)
            return method;
    }
    return std::nullopt;
}

} // namespace platform::ipc
