#include "platform/ResidentMemory.h"

#include "platform/Mutex.h"
#include "platform/PosixError.h"
#include "platform/Queue.h"

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <utility>

namespace platform {

Expected<quint64> residentSize() {
    // Opened once: the sampling of a session reads it five times a second,
    // and each read from the start gives the figures of that moment.
    static const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    static const int openError = errno;
    if (fd < 0)
        return posixError(openError);
    char buffer[256];
    const ssize_t length = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (length <= 0)
        return posixError(length < 0 ? errno : EIO);
    // "size resident shared text lib data dt", in pages.
    const QList<QByteArray> fields = QByteArray(buffer, length).simplified().split(' ');
    bool ok = false;
    const quint64 pages = fields.size() > 1 ? fields.at(1).toULongLong(&ok) : 0;
    if (!ok)
        return posixError(EINVAL);
    return pages * quint64(::sysconf(_SC_PAGESIZE));
}

void releaseFreedMemory() {
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

void returnLargeBlocksAtOnce(std::size_t size) {
#ifdef __GLIBC__
    ::mallopt(M_MMAP_THRESHOLD, int(size));
#endif
}

void releaseFreedMemorySoon(std::chrono::milliseconds settle) {
    // One pending release; a later call puts it off. Never destroyed: what
    // is released while the process's statics go asks too.
    struct Pending {
        platform::Mutex mutex;
        Cancellable token;
    };
    static Pending* const pending = new Pending;
    Cancellable token;
    Cancellable replaced;
    {
        platform::MutexLock lock(pending->mutex);
        replaced = std::exchange(pending->token, token);
    }
    replaced.cancel();
    Queue::global()->after(settle, [] { releaseFreedMemory(); }, token);
}

} // namespace platform
