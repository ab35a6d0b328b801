#include "app/sharedsettings/data/SharedSettingsUtility.h"

#include <cstdio>

namespace tessera {

std::shared_ptr<SharedSettingsUtility> SharedSettingsUtility::shared() {
    static const auto instance = std::make_shared<SharedSettingsUtility>();
    return instance;
}

platform::Error SharedSettingsUtility::makeError(qint64 code, const std::optional<QString>& domain,
                                                 const std::optional<QVariantMap>& userInfo) const {
    return platform::Error(domain.value_or(QStringLiteral("")), code, userInfo.value_or(QVariantMap()));
}

void SharedSettingsUtility::report(const platform::Error& error) {
    std::fprintf(stdout, "%s\n", error.localizedDescription().toUtf8().constData());
    std::fflush(stdout);
}

} // namespace tessera
