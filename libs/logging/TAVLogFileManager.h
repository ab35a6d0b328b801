#pragma once

// Files of the remote file logger: the framework's default naming in
// <Library>/com.corvana.tavlogger/<process name>. Its handling of finished
// files belongs to the upload path.

#include "libs/logging/LogFileManagerDefault.h"
#include "platform/Error.h"

#include <QStringList>

#include <functional>

namespace tav {

// The folder under <Library> that holds the remote file logger's folders;
// other loggers move their finished files there for the uploads to find.
inline const QString RemoteLogsFolderName = QStringLiteral("com.corvana.tavlogger");

class TAVLogFileManager : public LogFileManagerDefault {
public:
    using LogFileManagerDefault::LogFileManagerDefault;

    QString defaultLogsDirectory() const override;

    // Paths of the files that carry the archived mark, unsorted.
    QStringList archivedLogFilePaths() const;
    // The file's size; 0 when it cannot be read.
    static quint64 sizeOfFileAtPath(const QString& path);

    // The upload path (TAVLogFileManagerUpload.cpp). A finished file is
    // uploaded when uploads are on and it is not empty, and deleted once sent.
    void didArchiveLogFile(const QString& path) override;
    void didRollAndArchiveLogFile(const QString& path) override;
    // Uploads every archived, non-empty file, one after the other, deleting
    // each once sent. The handler gets nil, error 200 when an upload failed,
    // or the error of a deletion that failed (the last failure wins).
    void sendAllArchivedLogFilesToServerWithCompletionHandler(
        const std::function<void(const platform::OptionalError& error)>& handler);
};

} // namespace tav
