#pragma once

// Files of the remote file logger: the framework's default naming in
// <Library>/com.corvana.tavlogger/<process name>. Its handling of finished
// files belongs to the upload path.

#include "libs/logging/LogFileManagerDefault.h"

#include <QStringList>

namespace tav {

class TAVLogFileManager : public LogFileManagerDefault {
public:
    using LogFileManagerDefault::LogFileManagerDefault;

    QString defaultLogsDirectory() const override;

    // Paths of the files that carry the archived mark, unsorted.
    QStringList archivedLogFilePaths() const;
    // The file's size; 0 when it cannot be read.
    static quint64 sizeOfFileAtPath(const QString& path);
};

} // namespace tav
