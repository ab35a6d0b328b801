#include "platform/Sandbox.h"

#include "platform/Paths.h"
#include "platform/PosixError.h"
#include "platform/PropertyList.h"
#include "platform/Value.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Rights of later kernels than the headers know.
#ifndef LANDLOCK_ACCESS_FS_REFER
#define LANDLOCK_ACCESS_FS_REFER (1ULL << 13)
#endif
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif

namespace platform {

namespace {

const QString WritablePathsKey = QStringLiteral("WritablePaths");

platform::Error sandboxError(int code, const QString& text) {
    return platform::Error(platform::PosixErrorDomain, code, text);
}

quint64 writeAccess(int version) {
    quint64 rights = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE
        | LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG
        | LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK
        | LANDLOCK_ACCESS_FS_MAKE_SYM;
    if (version >= 2)
        rights |= LANDLOCK_ACCESS_FS_REFER;
    if (version >= 3)
        rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
    return rights;
}

// The rights that apply to a plain file beneath a rule on that file.
constexpr quint64 FileRights = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_TRUNCATE;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

platform::Expected<QStringList> sandboxWritablePaths(const QString& profilePath) {
    if (profilePath.isEmpty() || !QFile::exists(profilePath))
        return sandboxError(ENOENT, QStringLiteral("The sandbox profile is missing."));
    const auto profile = platform::readPropertyListFile(profilePath);
    if (!profile || !platform::isDictionary(*profile) || !platform::isArray(profile->toMap().value(WritablePathsKey)))
        return sandboxError(EINVAL, QStringLiteral("The sandbox profile \u201C%1\u201D is not valid.").arg(profilePath));
    const QList<std::pair<QString, platform::Paths::Folder>> placeholders = {
        {QStringLiteral("@LIBRARY@"), platform::Paths::Folder::UserLibrary},
        {QStringLiteral("@RUNTIME@"), platform::Paths::Folder::Runtime},
        {QStringLiteral("@TEMPORARY@"), platform::Paths::Folder::Temporary},
    };
    const QString HomePlaceholder = QStringLiteral("@HOME@/");
    const QString SharedTemporaryPlaceholder = QStringLiteral("@SHARED_TEMPORARY@");
    QStringList paths;
    for (const QVariant& entry : profile->toMap().value(WritablePathsKey).toList()) {
        QString path = platform::stringValue(entry);
        for (const auto& [placeholder, folder] : placeholders) {
            if (path.startsWith(placeholder)) {
                const auto ensured = platform::Paths::ensure(folder);
                path.replace(0, placeholder.size(), ensured ? *ensured : platform::Paths::path(folder));
            }
        }
        // The shared temporary folder: there on every system, made only under a test root.
        if (path == SharedTemporaryPlaceholder) {
            path = platform::Paths::sharedTemporary();
            QDir().mkpath(path);
        }
        // A folder of the user's own (the desktop, the documents): made when
        // missing, since nothing can make it once the rules hold.
        if (path.startsWith(HomePlaceholder)) {
            const QString relative = QDir::cleanPath(path.mid(HomePlaceholder.size()));
            if (relative.isEmpty() || relative == u"." || relative.startsWith(QStringLiteral("..")))
                return sandboxError(EINVAL, QStringLiteral("The sandbox profile names \u201C%1\u201D outside the home.").arg(path));
            path = QDir(platform::Paths::homeDirectory()).filePath(relative);
            QDir().mkpath(path);
        }
        if (!path.startsWith(u'/'))
            return sandboxError(EINVAL, QStringLiteral("The sandbox profile names a relative path \u201C%1\u201D.").arg(path));
        paths.append(path);
    }
    return paths;
}

platform::Expected<SandboxOutcome> applySandboxProfile(const QString& profilePath) {
    const auto paths = sandboxWritablePaths(profilePath);
    if (!paths)
        return paths.error();
    // Temporary files (Qt's, and those of everything started from here) go
    // where the profile lets them be written.
    const QString temporary = platform::Paths::temporary();
    if (paths->contains(temporary))
        qputenv("TMPDIR", QFile::encodeName(temporary));
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return sandboxError(errno, QStringLiteral("No new privileges: %1").arg(QString::fromLocal8Bit(strerror(errno))));

    SandboxOutcome outcome;
    const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (version <= 0)
        return outcome;  // no Landlock in this kernel: no new privileges is all there is
    outcome.landlockVersion = int(version);
    const quint64 rights = writeAccess(int(version));
    landlock_ruleset_attr attributes{};
    attributes.handled_access_fs = rights;
    const FileDescriptor ruleset(int(::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0)));
    if (ruleset.get() < 0)
        return sandboxError(errno, QStringLiteral("Landlock: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    for (const QString& path : *paths) {
        const FileDescriptor target(::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC));
        if (target.get() < 0)
            continue;  // what does not exist cannot be written beneath
        struct stat info {};
        if (::fstat(target.get(), &info) != 0)
            continue;
        landlock_path_beneath_attr rule{};
        rule.allowed_access = S_ISDIR(info.st_mode) ? rights : (rights & FileRights);
        rule.parent_fd = target.get();
        if (::syscall(SYS_landlock_add_rule, ruleset.get(), LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0)
            return sandboxError(errno, QStringLiteral("Landlock rule for \u201C%1\u201D: %2")
                                           .arg(path, QString::fromLocal8Bit(strerror(errno))));
        outcome.writablePaths.append(path);
    }
    if (::syscall(SYS_landlock_restrict_self, ruleset.get(), 0) != 0)
        return sandboxError(errno, QStringLiteral("Landlock: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    return outcome;
}

} // namespace platform
