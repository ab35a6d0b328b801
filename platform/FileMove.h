#pragma once

// Moving a file within one file system without ever replacing what already
// has the new name: the rename refuses an existing destination, and where the
// file system cannot refuse in the rename itself, a hard link (which never
// replaces) takes its place, followed by removing the old name.

#include "Error.h"

#include <QString>

namespace platform {

// Fails with the system's error (EEXIST when the destination exists) and
// leaves both names as they were.
Expected<void> moveWithoutReplacing(const QString& from, const QString& to);

} // namespace platform
