#include "FileMove.h"

#include "PosixError.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace platform {

Expected<void> moveWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL)
        return posixError(errno, to);
    // The file system cannot refuse in the rename: link, then drop the old name.
    if (::link(source.constData(), target.constData()) != 0)
        return posixError(errno, to);
    if (::unlink(source.constData()) != 0) {
        const int code = errno;
        ::unlink(target.constData());
        return posixError(code, from);
    }
    return {};
}

} // namespace platform
