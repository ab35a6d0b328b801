#include "KelvaneError.h"

#include "support/MainBundle.h"

namespace kelvane {

namespace {
const QString messageKey = QStringLiteral("KelvaneErrorMessage");
}

KelvaneError KelvaneError::initilizationError(QString message) {
    return KelvaneError(Case::initilizationError, std::move(message));
}

QString KelvaneError::errorDescription() const {
    return support::localizedString(message_);
}

platform::Error KelvaneError::toError() const {
    return platform::Error(domain, static_cast<qint64>(case_),
                           QVariantMap{{platform::Error::LocalizedDescriptionKey, errorDescription()},
                                       {messageKey, message_}});
}

std::optional<KelvaneError> KelvaneError::fromError(const platform::Error& error) {
    if (error.domain() != domain || error.code() != static_cast<qint64>(Case::initilizationError))
        return std::nullopt;
    return initilizationError(error.userInfo().value(messageKey).toString());
}

} // namespace kelvane
