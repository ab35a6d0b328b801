#pragma once

// A process's sandbox: what Linux lets an unprivileged process do to itself.
//
//  - no new privileges (prctl PR_SET_NO_NEW_PRIVS): neither the process nor what
//    it starts can gain rights through set-user-id or file capabilities;
//  - where the kernel has Landlock, writes (creating, changing, renaming and
//    removing files, folders and sockets) are allowed only beneath the paths
//    the profile lists; reading and executing stay open.
//
// The profile is a property list {"WritablePaths": [paths]}, in which
// "@LIBRARY@", "@RUNTIME@" and "@TEMPORARY@" stand for the user's Library,
// runtime and temporary folders (platform::Paths), "@SHARED_TEMPORARY@" for
// the temporary folder all users share (/var/tmp), and "@HOME@/<folder>" for
// a folder of the user's home, each made when missing. The
// rules hold for the processes it starts too. When the profile lists the
// temporary folder, that folder becomes the process's TMPDIR (and so Qt's
// temporary path), which what it starts inherits.

#include "platform/Error.h"

#include <QString>
#include <QStringList>

namespace platform {

struct SandboxOutcome {
    int landlockVersion = 0;  // 0: the kernel has no Landlock
    QStringList writablePaths;
};

// The profile's writable paths with the placeholders filled in.
platform::Expected<QStringList> sandboxWritablePaths(const QString& profilePath);
// Applies the profile to this process; an error when the profile is missing
// or malformed, or the kernel refused the rules.
platform::Expected<SandboxOutcome> applySandboxProfile(const QString& profilePath);

} // namespace platform
