#pragma once

#include "platform/ipc/ServiceInterface.h"

// The two sides of the capture service's connection, "com.corvana.LTScreenRecorder":
// what the service answers (LTScreenRecorderProcessor) and what its client
// answers (LTScreenRecorderClient).
namespace LTScreenRecorder {

inline const QString ServiceName = QStringLiteral("com.corvana.LTScreenRecorder");

// The answer to a start while a recording runs (the error's domain; code -1).
inline const QString AlreadyRecordingError = QStringLiteral("Screen capturing already in progress");
// How the error of a start or a recording without the disk's room begins
// ("Not enough disk space. Available space=%@ bytes").
inline const QString NotEnoughSpaceErrorPrefix = QStringLiteral("Not enough disk space.");

inline platform::ipc::ServiceInterface processorInterface() {
    return {QStringLiteral("LTScreenRecorderProcessor"),
            {{QStringLiteral("startRecording:withRecordingProperties:withHandler:"), true},
             {QStringLiteral("stopRecording"), false}}};
}

inline platform::ipc::ServiceInterface clientInterface() {
    return {QStringLiteral("LTScreenRecorderClient"),
            {{QStringLiteral("recordingStatusNotification:"), false},
             // A recording ended without its movie under its final name (the error).
             {QStringLiteral("recordingFailedNotification:"), false}}};
}

} // namespace LTScreenRecorder
