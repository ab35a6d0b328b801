#include "libs/logging/TAVLogFileManager.h"

#include "platform/Paths.h"

#include <QFileInfo>

namespace tav {

QString TAVLogFileManager::defaultLogsDirectory() const {
    return platform::Paths::userLibrary() + QLatin1Char('/') + RemoteLogsFolderName + QLatin1Char('/') + processName();
}

QStringList TAVLogFileManager::archivedLogFilePaths() const {
    QStringList paths;
    for (const LogFileInfo& info : unsortedLogFileInfos()) {
        if (info.isArchived)
            paths << info.filePath;
    }
    return paths;
}

quint64 TAVLogFileManager::sizeOfFileAtPath(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? quint64(info.size()) : 0;
}

} // namespace tav
