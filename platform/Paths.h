#pragma once

// The platform's standard folders, mapped onto the XDG folders of Linux.
//
//   folder                      normal run                                  TESSERA_HOME=<root>
//   home                        $HOME (else the user database)              <root>/home
//   user Library                $XDG_DATA_HOME/tessera/Library              <root>/home/Library
//     Logs, Application Support, Caches, Preferences: beneath user Library
//   temporary                   ${TMPDIR:-/tmp}/tessera-<uid>               <root>/tmp
//   runtime (sockets)           $XDG_RUNTIME_DIR/tessera                    <root>/run
//                               (<temporary>/run without XDG_RUNTIME_DIR)
//   machine Library             /usr/local/share/tessera/Library            <root>/Library
//     Application Support, LaunchAgents: beneath machine Library
//
// $XDG_DATA_HOME defaults to $HOME/.local/share. TESSERA_HOME (read at every call)
// moves everything, machine-wide folders included, under one root, so that tests
// run in a temporary home.
//
// path() only names a folder. ensure() creates it with its intermediate folders;
// folders that hold per-user data are made owner-only (0700), and an existing
// temporary or runtime folder that is not ours or is open to others is refused,
// since those live in places other users can write to.

#include "Error.h"

#include <QString>

namespace platform {

class Paths {
public:
    enum class Folder {
        Home,
        UserLibrary,
        Logs,
        ApplicationSupport,
        Caches,
        Preferences,
        Temporary,
        Runtime,
        MachineLibrary,
        MachineApplicationSupport,
        MachineLaunchAgents,
    };

    static QString path(Folder folder);
    // The folder's path once it exists (created when missing).
    static Expected<QString> ensure(Folder folder);

    static QString homeDirectory() { return path(Folder::Home); }
    static QString userLibrary() { return path(Folder::UserLibrary); }
    static QString logs() { return path(Folder::Logs); }
    static QString applicationSupport() { return path(Folder::ApplicationSupport); }
    static QString caches() { return path(Folder::Caches); }
    static QString preferences() { return path(Folder::Preferences); }
    static QString temporary() { return path(Folder::Temporary); }
    static QString runtime() { return path(Folder::Runtime); }
    // The temporary folder that every user shares and whose files outlive a
    // restart ("/var/tmp"), where diagnostics reports go; under a test root
    // when one is set.
    static QString sharedTemporary();
    static QString machineApplicationSupport() { return path(Folder::MachineApplicationSupport); }
    static QString machineLaunchAgents() { return path(Folder::MachineLaunchAgents); }

    // "~" and a leading "~/" stand for the home folder; other paths stay.
    static QString expandingTildeInPath(const QString& path);

    // Creates a folder with its intermediate folders; `ownerOnly` gives the new
    // folders (and the last one, when it already exists) mode 0700.
    static Expected<void> createFolder(const QString& path, bool ownerOnly);

    // The login name of the real user (from the user database, else $USER).
    static QString userName();
    static unsigned userId();
};

} // namespace platform
