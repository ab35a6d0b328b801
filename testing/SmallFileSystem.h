#pragma once

// Folders on small file systems of their own, for tests of what a full disk
// does to the programs, as a person's home on a small disk does. The test
// program enters a user and mount namespace of its own before any thread
// starts (an unprivileged process may mount there; its user and group ids
// stay what they are), then puts a memory file system of a given size on a
// folder. Everything the program starts afterwards shares those mounts; they
// end with the program's last process.

#include "platform/Error.h"

#include <QString>

namespace testing_support {

// An early step of the test program (TestProcess.h): registered by a static
// object of the tests that mount.
bool enterPrivateMounts();

// Mounts an empty file system of that many bytes on the folder (which
// exists), once the program has entered its private mounts.
platform::Expected<void> mountSmallFileSystem(const QString& folder, qint64 bytes);

} // namespace testing_support
