#pragma once

// The kernel's process table, read from /proc, in place of the platform's
// process-table query: one entry per process that still runs while it is read,
// in ascending process identifier order (the order the kernel lists them in).
// Processes that end while the table is read are left out.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace platform {

struct ProcessTableEntry {
    qint64 processIdentifier = 0;
    // The short command name the kernel keeps (at most 15 characters).
    QString commandName;
    unsigned effectiveUserId = 0;
    // UTC; invalid when the boot time could not be read.
    QDateTime startTime;
};

QList<ProcessTableEntry> readProcessTable();

// A process as the table lists it, without reading anything of it: its
// identifier and the inode of its /proc entry. A process keeps its inode for
// as long as the kernel keeps the entry; a new process under an old
// identifier has a new one, so the same pair is the same process.
struct ProcessIdentity {
    qint64 processIdentifier = 0;
    quint64 inode = 0;
};

// The processes running now, in the order the kernel lists them.
std::vector<ProcessIdentity> listProcesses();

// One process's entry of the table; none when it has ended.
std::optional<ProcessTableEntry> readProcessTableEntry(qint64 pid);

// What the kernel's status line (/proc/<pid>/stat) tells of one process.
struct ProcessStatus {
    QString commandName;
    char state = 0;          // the kernel's state letter
    qint64 startTicks = -1;  // clock ticks after boot; -1 when unreadable
    // A zombie still has its entry but is gone for our purposes.
    bool hasEnded() const { return state == 'Z' || state == 'X'; }
};

// None when no such process exists.
std::optional<ProcessStatus> readProcessStatus(qint64 pid);

// The executable file of a process: the kernel's link to it, or, where the
// link may not be read (a sandboxed reader may not look into processes outside
// its sandbox), the absolute path the process was started with. Empty when
// neither is known.
QString executablePathOfProcess(qint64 pid);

// The login name of a user id, from the user database; none when it does not
// know the id.
std::optional<QString> userNameForId(unsigned userId);

} // namespace platform
