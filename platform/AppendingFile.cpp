#include "AppendingFile.h"

#include "PosixError.h"
#include "platform/Mutex.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool appendWholeOrNothing(int fd, const char* data, qint64 length) {
    struct stat before {};
    const bool regular = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    qint64 done = 0;
    while (done < length) {
        const ssize_t count = ::write(fd, data + done, size_t(length - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        done += count;
    }
    if (done == length)
        return true;
    // Taken back only while the part is still the file's end: nobody else
    // has appended since.
    struct stat after {};
    if (done > 0 && regular && ::fstat(fd, &after) == 0 && after.st_size == before.st_size + done) {
        const int saved = errno;
        (void)!::ftruncate(fd, before.st_size);
        errno = saved;
    }
    return false;
}

AppendingFile::AppendingFile(QString path, bool afresh) : path_(std::move(path)) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (afresh ? O_TRUNC : 0);
    const int fd = ::open(QFile::encodeName(path_).constData(), flags, 0600);
    if (fd >= 0)
        ::close(fd);
}

AppendingFile::~AppendingFile() {
    close();
}

bool AppendingFile::write(const QByteArray& chunk) {
    platform::MutexLock lock(mutex_);
    if (failed_)
        return false;
    if (fd_ < 0)
        fd_ = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    qsizetype done = 0;
    while (fd_ >= 0 && done < chunk.size()) {
        const ssize_t count = ::write(fd_, chunk.constData() + done, size_t(chunk.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        done += count;
    }
    written_ += done;
    failed_ = done < chunk.size();
    if (failed_)
        error_ = posixError(errno ? errno : EIO, path_);
    return !failed_;
}

void AppendingFile::close() {
    platform::MutexLock lock(mutex_);
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

qint64 AppendingFile::written() const {
    platform::MutexLock lock(mutex_);
    return written_;
}

OptionalError AppendingFile::error() const {
    platform::MutexLock lock(mutex_);
    return failed_ ? OptionalError(error_) : std::nullopt;
}

} // namespace platform
