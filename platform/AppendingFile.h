#pragma once

// A file that data is appended to as it arrives (a download's chunks, from
// whichever thread delivers them). The first write that fails is kept: later
// writes are refused, so that nothing lands behind a gap.

#include "Error.h"
#include "platform/Mutex.h"

#include <QByteArray>
#include <QString>

#include <mutex>

namespace platform {

// Appends the bytes to a file opened for appending, whole or not at all: when
// the file system takes only part of them (it is full), the part is taken
// back, so that a log never holds a line torn in two. False when the bytes
// were not written. On a pipe or a terminal, as much as goes.
bool appendWholeOrNothing(int fd, const char* data, qint64 length);

class AppendingFile {
public:
    // Creates the file if needed (mode 0600), and empties it when `afresh`.
    AppendingFile(QString path, bool afresh);
    ~AppendingFile();
    AppendingFile(const AppendingFile&) = delete;
    AppendingFile& operator=(const AppendingFile&) = delete;

    // Appends the whole chunk; false once a write has failed.
    bool write(const QByteArray& chunk);
    // Closes the file; a later write opens it again.
    void close();
    // The error of the write that failed, if one did.
    OptionalError error() const;
    // The bytes this object has appended.
    qint64 written() const;

private:
    mutable platform::Mutex mutex_;
    QString path_ TESSERA_GUARDED_BY(mutex_);
    int fd_ TESSERA_GUARDED_BY(mutex_) = -1;
    bool failed_ TESSERA_GUARDED_BY(mutex_) = false;
    qint64 written_ TESSERA_GUARDED_BY(mutex_) = 0;
    Error error_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace platform
