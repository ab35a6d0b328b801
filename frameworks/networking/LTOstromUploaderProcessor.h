#pragma once

#include "platform/ipc/ServiceInterface.h"

// The two sides of the upload service's connection, "com.corvana.LTOstromUploader":
// what the service answers (LTOstromUploaderProcessor) and what its client
// answers (LTOstromUploaderClient). getFileUploadState: answers its state
// number through a reply block, since a pointer cannot cross the connection.
namespace LTOstromUploader {

inline const QString ServiceName = QStringLiteral("com.corvana.LTOstromUploader");

inline platform::ipc::ServiceInterface processorInterface() {
    return {QStringLiteral("LTOstromUploaderProcessor"),
            {{QStringLiteral("initFileUpload:"), false},
             {QStringLiteral("upload"), false},
             {QStringLiteral("stopFileUpload"), false},
             {QStringLiteral("getFileUploadState:"), true},
             {QStringLiteral("getPendingFilesToUpload:"), true},
             {QStringLiteral("removeUploads:withHandler:"), true}}};
}

inline platform::ipc::ServiceInterface clientInterface() {
    return {QStringLiteral("LTOstromUploaderClient"),
            {{QStringLiteral("updateEvent:error:"), false},
             {QStringLiteral("getUploadToken:withResponseHandler:"), true},
             {QStringLiteral("logEvent:"), false}}};
}

} // namespace LTOstromUploader
