#pragma once

// Secure erase of one file, in place of the platform's "srm -f -z": the file's
// name is removed, then its bytes are overwritten with zeros through the open
// file and flushed, so that an erase cut short never leaves a file under its
// name that is partly zeros. A failed overwrite is a failure, though the name
// is gone. A symbolic link (or anything else that is not a regular file) is
// only removed, never followed, so that erasing a link cannot destroy the file
// it points to. A path where nothing exists is no failure, as with -f.

#include "Error.h"

#include <QString>

namespace platform {

Expected<void> overwriteAndUnlink(const QString& path);

} // namespace platform
