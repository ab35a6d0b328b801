#include "support/FrameworkBundle.h"

#include "platform/Bundle.h"
#include "platform/Mutex.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace kelvane::support {

namespace {

platform::Mutex overrideMutex;
std::optional<QString> overrideDirectory TESSERA_GUARDED_BY(overrideMutex);

QString installedResourceDirectory() {
    const auto bundle = platform::Bundle::withIdentifier(FrameworkBundle::identifier);
    return bundle ? bundle->resourcePath() : QString();
}

} // namespace

QString FrameworkBundle::resourceDirectory() {
    {
        platform::MutexLock lock(overrideMutex);
        if (overrideDirectory)
            return *overrideDirectory;
    }
    return installedResourceDirectory();
}

std::optional<QString> FrameworkBundle::pathForResource(const QString& name, const QString& type) {
    const QString directory = resourceDirectory();
    if (directory.isEmpty())
        return std::nullopt;
    const QString fileName = type.isEmpty() ? name : name + u'.' + type;
    const QString path = QDir(directory).filePath(fileName);
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

void FrameworkBundle::setResourceDirectoryForTesting(std::optional<QString> directory) {
    platform::MutexLock lock(overrideMutex);
    overrideDirectory = std::move(directory);
}

} // namespace kelvane::support
