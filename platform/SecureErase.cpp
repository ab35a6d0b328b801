#include "platform/SecureErase.h"

#include "platform/PosixError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Zeros over every byte of the open file, flushed.
Expected<void> overwriteWithZeros(int fd, off_t size) {
    const std::vector<char> zeros(64 * 1024, 0);
    for (off_t written = 0; written < size;) {
        const auto chunk = std::min<off_t>(off_t(zeros.size()), size - written);
        const ssize_t done = ::pwrite(fd, zeros.data(), std::size_t(chunk), written);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return posixError(done < 0 ? errno : EIO);
        written += done;
    }
    if (::fsync(fd) != 0)
        return posixError(errno);
    return {};
}

} // namespace

Expected<void> overwriteAndUnlink(const QString& path) {
    const QByteArray native = path.toLocal8Bit();
    struct stat named {};
    if (::lstat(native.constData(), &named) != 0)
        return errno == ENOENT ? Expected<void>() : Expected<void>(posixError(errno));
    if (!S_ISREG(named.st_mode)) {
        if (::unlink(native.constData()) != 0 && errno != ENOENT)
            return posixError(errno);
        return {};
    }
    const int fd = ::open(native.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return posixError(errno);
    struct stat opened {};
    const bool known = ::fstat(fd, &opened) == 0;
    const int statError = errno;
    if (!known || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
        ::close(fd);
        return posixError(known ? EAGAIN : statError);  // EAGAIN: another file took the name meanwhile
    }
    // The name goes first, the bytes through the open file after: an erase
    // cut short (the process ending, a write that fails) leaves no file under
    // the name with some of its bytes zeros, for a reader to take as whole.
    if (::unlink(native.constData()) != 0 && errno != ENOENT) {
        const int number = errno;
        ::close(fd);
        return posixError(number);
    }
    auto overwritten = overwriteWithZeros(fd, opened.st_size);
    ::close(fd);
    return overwritten;
}

} // namespace platform
