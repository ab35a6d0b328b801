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

Expected<void> overwriteWithZeros(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return posixError(errno);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int number = errno ? errno : EINVAL;
        ::close(fd);
        return posixError(number);
    }
    const std::vector<char> zeros(64 * 1024, 0);
    for (off_t written = 0; written < status.st_size;) {
        const auto chunk = std::min<off_t>(off_t(zeros.size()), status.st_size - written);
        const ssize_t done = ::pwrite(fd, zeros.data(), std::size_t(chunk), written);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            const int number = done < 0 ? errno : EIO;
            ::close(fd);
            return posixError(number);
        }
        written += done;
    }
    const bool flushed = ::fsync(fd) == 0;
    const int number = errno;
    ::close(fd);
    if (!flushed)
        return posixError(number);
    return {};
}

} // namespace

Expected<void> overwriteAndUnlink(const QString& path) {
    const QByteArray native = path.toLocal8Bit();
    struct stat status {};
    if (::lstat(native.constData(), &status) != 0)
        return errno == ENOENT ? Expected<void>() : Expected<void>(posixError(errno));
    if (S_ISREG(status.st_mode))
        if (auto overwritten = overwriteWithZeros(native); !overwritten)
            return overwritten;
    if (::unlink(native.constData()) != 0 && errno != ENOENT)
        return posixError(errno);
    return {};
}

} // namespace platform
