#include "support/FrameworkBundle.h"

#include "platform/Bundle.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace kelvane::support {

namespace {

std::mutex overrideMutex;
std::optional<QString> overrideDirectory;

QString installedResourceDirectory() {
    const auto bundle = platform::Bundle::withIdentifier(FrameworkBundle::identifier);
    return bundle ? bundle->resourcePath() : QString();
}

} // namespace

QString FrameworkBundle::resourceDirectory() {
    {
        std::lock_guard lock(overrideMutex);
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
    std::lock_guard lock(overrideMutex);
    overrideDirectory = std::move(directory);
}

} // namespace kelvane::support
