#include "support/MainBundle.h"

#include "platform/Bundle.h"

namespace kelvane::support {

QString localizedString(const QString& key) {
    // An empty default gives the key back when there is no translation.
    return platform::Bundle::main().localizedString(key, QStringLiteral(""));
}

std::optional<QString> mainBundleName() {
    const QVariant name = platform::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleName"));
    if (name.typeId() != QMetaType::QString || name.toString().isEmpty())
        return std::nullopt;
    return name.toString();
}

} // namespace kelvane::support
