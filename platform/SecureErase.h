#pragma once

// Secure erase of one file, in place of the platform's "srm -f -z": the file's
// bytes are overwritten with zeros and flushed, then its name is removed. A
// symbolic link (or anything else that is not a regular file) is only removed,
// never followed, so that erasing a link cannot destroy the file it points to.
// A path where nothing exists is no failure, as with -f.

#include "Error.h"

#include <QString>

namespace platform {

Expected<void> overwriteAndUnlink(const QString& path);

} // namespace platform
