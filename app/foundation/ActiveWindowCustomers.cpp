#include "app/foundation/ActiveWindowCustomers.h"

namespace tessera {

ActiveWindowCustomers::~ActiveWindowCustomers() = default;

std::optional<QString> ActiveWindowCustomers::maskedCustomer(const QString&, const std::optional<QString>& clear) {
    return clear;
}

} // namespace tessera
