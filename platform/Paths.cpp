#include "platform/Paths.h"

#include "platform/PosixError.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <vector>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString environment(const char* name) {
    return qEnvironmentVariable(name);
}

// The moved root of a test run, or empty.
QString testRoot() {
    return environment("TESSERA_HOME");
}

struct UserEntry {
    QString name;
    QString home;
};

// getpwuid_r, since other threads may look users up at the same time.
UserEntry userEntry() {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return {QString::fromLocal8Bit(found->pw_name), QString::fromLocal8Bit(found->pw_dir)};
}

QString realHome() {
    const QString home = environment("HOME");
    return home.isEmpty() ? userEntry().home : home;
}

QString xdgDataHome() {
    const QString data = environment("XDG_DATA_HOME");
    // The XDG rules ignore relative paths.
    if (!data.isEmpty() && QDir::isAbsolutePath(data))
        return data;
    return realHome() + QStringLiteral("/.local/share");
}

QString realTemporary() {
    QString base = environment("TMPDIR");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QStringLiteral("/tmp");
    base = QDir::cleanPath(base);
    const QString own = QStringLiteral("tessera-") + QString::number(::getuid());
    // A sandboxed parent hands its own temporary folder on as TMPDIR.
    if (base.endsWith(u'/' + own))
        return base;
    return base + u'/' + own;
}

QString realRuntime() {
    const QString runtime = environment("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        return realTemporary() + QStringLiteral("/run");
    return QDir::cleanPath(runtime) + QStringLiteral("/tessera");
}

QString joined(const QString& base, const char* component) {
    return base + QLatin1Char('/') + QLatin1String(component);
}

// Folders in places that other users can write to.
bool isSharedLocation(Paths::Folder folder) {
    return folder == Paths::Folder::Temporary || folder == Paths::Folder::Runtime;
}

bool holdsUserData(Paths::Folder folder) {
    switch (folder) {
    case Paths::Folder::MachineLibrary:
    case Paths::Folder::MachineApplicationSupport:
    case Paths::Folder::MachineLaunchAgents:
        return false;
    default:
        return true;
    }
}

Expected<void> checkPrivate(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return posixError(errno, path);
    if (!S_ISDIR(info.st_mode))
        return posixError(ENOTDIR, path);
    if (info.st_uid != ::getuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return Error(PosixErrorDomain, EACCES,
                     QVariantMap{{Error::LocalizedDescriptionKey,
                                  QStringLiteral("The folder \u201C%1\u201D belongs to another user or is open to others.").arg(path)},
                                 {FilePathErrorKey, path}});
    return {};
}

} // namespace

QString Paths::path(Folder folder) {
    const QString root = testRoot();
    const bool moved = !root.isEmpty();
    switch (folder) {
    case Folder::Home:
        return moved ? joined(root, "home") : realHome();
    case Folder::UserLibrary:
        return moved ? joined(path(Folder::Home), "Library") : joined(xdgDataHome(), "tessera/Library");
    case Folder::Logs:
        return joined(path(Folder::UserLibrary), "Logs");
    case Folder::ApplicationSupport:
        return joined(path(Folder::UserLibrary), "Application Support");
    case Folder::Caches:
        return joined(path(Folder::UserLibrary), "Caches");
    case Folder::Preferences:
        return joined(path(Folder::UserLibrary), "Preferences");
    case Folder::Temporary:
        return moved ? joined(root, "tmp") : realTemporary();
    case Folder::Runtime:
        return moved ? joined(root, "run") : realRuntime();
    case Folder::MachineLibrary:
        return moved ? joined(root, "Library") : QStringLiteral("/usr/local/share/tessera/Library");
    case Folder::MachineApplicationSupport:
        return joined(path(Folder::MachineLibrary), "Application Support");
    case Folder::MachineLaunchAgents:
        return joined(path(Folder::MachineLibrary), "LaunchAgents");
    }
    return {};
}

QString Paths::sharedTemporary() {
    const QString root = testRoot();
    return root.isEmpty() ? QStringLiteral("/var/tmp") : joined(root, "var/tmp");
}

Expected<QString> Paths::ensure(Folder folder) {
    const QString folderPath = path(folder);
    if (folderPath.isEmpty())
        return posixError(ENOENT, folderPath);
    if (auto created = createFolder(folderPath, holdsUserData(folder)); !created)
        return created.error();
    if (isSharedLocation(folder)) {
        if (auto checked = checkPrivate(folderPath); !checked)
            return checked.error();
    }
    return folderPath;
}

Expected<void> Paths::createFolder(const QString& path, bool ownerOnly) {
    const mode_t mode = ownerOnly ? 0700 : 0755;
    const QString clean = QDir::cleanPath(path);
    qsizetype next = clean.startsWith(QLatin1Char('/')) ? 1 : 0;
    while (next <= clean.size()) {
        qsizetype end = clean.indexOf(QLatin1Char('/'), next);
        if (end < 0)
            end = clean.size();
        const QString prefix = clean.left(end);
        next = end + 1;
        if (prefix.isEmpty())
            continue;
        const QByteArray encoded = QFile::encodeName(prefix);
        if (::mkdir(encoded.constData(), mode) == 0)
            continue;
        const int error = errno;
        struct stat info {};
        if (error != EEXIST || ::stat(encoded.constData(), &info) != 0)
            return posixError(error, prefix);
        if (!S_ISDIR(info.st_mode))
            return posixError(ENOTDIR, prefix);
    }
    return {};
}

QString Paths::expandingTildeInPath(const QString& path) {
    if (path == QLatin1String("~"))
        return homeDirectory();
    if (path.startsWith(QLatin1String("~/")))
        return homeDirectory() + path.mid(1);
    return path;
}

QString Paths::userName() {
    const QString name = userEntry().name;
    return name.isEmpty() ? environment("USER") : name;
}

unsigned Paths::userId() {
    return ::getuid();
}

} // namespace platform
