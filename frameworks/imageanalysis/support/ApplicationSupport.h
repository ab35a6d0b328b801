#pragma once

// The current user's Application Support folder, created when missing.

#include "platform/Error.h"

#include <QString>

namespace kelvane::support {

platform::Expected<QString> applicationSupportDirectory();

// Copies a file or a folder with its contents to `destination`, replacing
// what is there. The old copy stays until the new one is complete.
platform::Expected<void> replaceItem(const QString& source, const QString& destination);

} // namespace kelvane::support
