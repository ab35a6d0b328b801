#include "app/foundation/ActiveWindowCustomers.h"

#include "platform/SharedInstance.h"

namespace tessera {

namespace {

platform::SharedInstance<ActiveWindowCustomers>& slot() {
    static platform::SharedInstance<ActiveWindowCustomers> instance([] { return std::make_shared<ActiveWindowCustomers>(); });
    return instance;
}

} // namespace

std::shared_ptr<ActiveWindowCustomers> ActiveWindowCustomers::shared() {
    return slot().get();
}

std::shared_ptr<ActiveWindowCustomers> ActiveWindowCustomers::setShared(std::shared_ptr<ActiveWindowCustomers> customers) {
    return slot().set(std::move(customers));
}

ActiveWindowCustomers::~ActiveWindowCustomers() = default;

std::optional<QString> ActiveWindowCustomers::maskedCustomer(const QString&, const std::optional<QString>& clear) {
    return clear;
}

} // namespace tessera
