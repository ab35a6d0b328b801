#pragma once

// The texts a person reads, for tests that take pictures of windows whose
// other tests look texts up by key: the application's own string table.

#include "platform/Bundle.h"

#include <QString>

#include <functional>

namespace testing_support {

// A text lookup over the string table of the resources folder (the
// application's "resources" folder of the source tree).
inline std::function<QString(const QString&)> applicationTexts(const QString& resourcesFolder) {
    return [bundle = platform::Bundle(resourcesFolder)](const QString& key) { return bundle.localizedString(key, QString()); };
}

} // namespace testing_support
