#include "libs/transfer/RaisedException.h"

namespace transfer {

RaisedException::RaisedException(const QString& name, const QString& reason)
    : std::logic_error(reason.toStdString()), name_(name) {}

} // namespace transfer
