#include "app/diagnostics/PXStatus.h"

#include "platform/Value.h"

#include <cmath>

namespace tessera {

QString PXUIModel::statusText() const {
    return state == 2 ? error.join(QLatin1Char(' ')) : value;
}

bool isFailStatus(const QVariant& status) {
    return platform::isString(status) && status.toString() == QLatin1String("fail");
}

std::optional<qint64> statusCode(const QVariant& value) {
    if (platform::isInteger(value))
        return value.toLongLong();
    if (platform::isNumber(value)) {
        if (!std::isfinite(value.toDouble()))
            return std::nullopt;
        return platform::integerValue(value);
    }
    if (platform::isString(value)) {
        bool ok = false;
        const qint64 code = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return code;
    }
    return std::nullopt;
}

int nextPercentage(int percentage) {
    if (percentage <= 99) {
        percentage += 33;
        if (percentage == 99)
            percentage = 100;
    }
    return percentage;
}

} // namespace tessera
