#include "PlatformLocations.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Replaces `prefix` when the path is it or continues with "/".
bool replacePrefix(QString& path, const QString& prefix, const QString& replacement) {
    if (path != prefix && !path.startsWith(prefix + QLatin1Char('/')))
        return false;
    path = replacement + path.mid(prefix.size());
    return true;
}

} // namespace

QString platformPath(const QString& path) {
    QString mapped = path;
    if (replacePrefix(mapped, QStringLiteral("~/Library"), platform::Paths::userLibrary()))
        return mapped;
    if (replacePrefix(mapped, QStringLiteral("~"), platform::Paths::homeDirectory()))
        return mapped;
    if (replacePrefix(mapped, QStringLiteral("/Library"), platform::Paths::path(platform::Paths::Folder::MachineLibrary)))
        return mapped;
    const QString root = qEnvironmentVariable("TESSERA_HOME");
    if (!root.isEmpty() && path.startsWith(QLatin1Char('/')))
        return root + path;
    return path;
}

QString sharedTemporaryFolder() {
    const QString folder = platform::Paths::sharedTemporary();
    // A failure shows as the cause of the first write into it.
    QDir().mkpath(folder);
    return folder;
}

QString toolFolder() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

QString toolResourcesFolder() {
    return toolFolder() + QStringLiteral("/Resources");
}
