#include "testing/SmallFileSystem.h"

#include "platform/PosixError.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testing_support {

namespace {

bool writeProcFile(const char* path, const QByteArray& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return written;
}

bool entered = false;

} // namespace

bool enterPrivateMounts() {
    const QByteArray user = QByteArray::number(::getuid());
    const QByteArray group = QByteArray::number(::getgid());
    // The ids map onto themselves: files and sockets keep their owners.
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeProcFile("/proc/self/setgroups", "deny")
        || !writeProcFile("/proc/self/uid_map", user + ' ' + user + " 1") || !writeProcFile("/proc/self/gid_map", group + ' ' + group + " 1")
        || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::fprintf(stderr, "The test program cannot have mounts of its own: %s\n", std::strerror(errno));
        return false;
    }
    entered = true;
    return true;
}

platform::Expected<void> mountSmallFileSystem(const QString& folder, qint64 bytes) {
    if (!entered)
        return platform::posixError(EPERM, folder);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("tessera-small", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0)
        return platform::posixError(errno, folder);
    return {};
}

} // namespace testing_support
