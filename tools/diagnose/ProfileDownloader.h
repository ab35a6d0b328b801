#pragma once

#include "platform/Error.h"

#include <QString>

#include <functional>
#include <optional>

// One finished download of a profile.
struct ProfileDownload {
    std::optional<platform::Error> error;  // the transfer failed
    int statusCode = -1;                   // -1 when the response was not HTTP
    QString suggestedFilename;             // as the response suggests it, unchecked
    QString bodyFile;                      // the body, in a new file of the given folder
};

// Downloads `url` into a new file of `temporaryFolder` and blocks until done.
using ProfileDownloader = std::function<ProfileDownload(const QString& url, const QString& temporaryFolder)>;

// Over the platform's HTTP client with its default session settings.
ProfileDownload downloadWithHttpClient(const QString& url, const QString& temporaryFolder);

// The file name a response suggests: the Content-Disposition file name when there
// is one, otherwise the last component of the URL's path, otherwise "Unknown".
QString suggestedFilename(const QString& contentDisposition, const QString& url);
