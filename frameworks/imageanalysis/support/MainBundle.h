#pragma once

// What the framework reads of the application's main bundle.

#include <QString>

#include <optional>

namespace kelvane::support {

// The key looked up in the main bundle's default string table with an empty
// default value: a key without a translation comes back unchanged.
QString localizedString(const QString& key);

// The main bundle's "CFBundleName", when it has one.
std::optional<QString> mainBundleName();

} // namespace kelvane::support
