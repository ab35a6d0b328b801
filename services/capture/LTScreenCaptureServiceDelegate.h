#pragma once

#include "platform/Error.h"
#include "platform/Mutex.h"
#include "platform/Timer.h"
#include "platform/ipc/ExportedObject.h"
#include "platform/ipc/ServiceListener.h"

#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace platform::media {
class AssetWriter;
}
namespace platform::ipc {
class ServiceConnection;
}

// The capture service: records one window of the application into a movie,
// five pictures a second, under a partial name ending in ".MOV.part" that
// becomes ".MOV" when the movie is complete. A name that is taken (by a movie
// or a leftover) gets " 2", " 3"... before its extension: no file is ever
// replaced, and a movie that cannot take its final name is reported to the
// caller (recordingFailedNotification:). One recording at a time; status calls
// go to the connection accepted last.
//
// The movie is written a frame at a time, so that a service that dies leaves
// a movie that plays every frame it had written, from its first second on; the
// client end gives such leftovers their final name. Each picture takes the
// time it was taken: a picture that could not be taken (a display that stalls)
// leaves the one before it held, so that the movie keeps the real time. A
// termination request ends the service as the end of its client does. A recording whose client goes away
// (its connection ends, or the process that started the service does) is
// finished as a stop finishes it; so is one whose movie can no longer be
// written (a full disk), and the client hears why (recordingFailedNotification:).
class LTScreenCaptureServiceDelegate : public platform::ipc::ServiceListenerDelegate,
                                       public platform::ipc::ExportedObject,
                                       public std::enable_shared_from_this<LTScreenCaptureServiceDelegate> {
public:
    static inline const QString PartialExtension = QStringLiteral(".MOV.part");

    static std::shared_ptr<LTScreenCaptureServiceDelegate> create();
    ~LTScreenCaptureServiceDelegate() override;

    // The recording properties each start begins from.
    static QVariantMap defaultRecordingProperties();

    bool shouldAcceptNewConnection(platform::ipc::ServiceListener& listener,
                                   const std::shared_ptr<platform::ipc::ServiceConnection>& newConnection) override;
    void invoke(const platform::ipc::Invocation& invocation) override;

    // The reply: nothing when the recording started.
    platform::OptionalError startRecording(quint32 windowNumber, const QVariantMap& recordingProperties);
    void stopRecording();
    // Finishes the recording under way, if one is, and waits at most `patience`
    // for its movie (before the process ends); whether none is left unfinished.
    bool finishRecording(std::chrono::milliseconds patience);

    bool captureInProgress() const { return captureInProgress_; }
    // The movie's path while recording (with the partial extension).
    QString moviePath() const;

private:
    LTScreenCaptureServiceDelegate() = default;
    bool initializeWithRecordingPath(const QVariant& path, const QVariant& fileName);
    bool claimMovieName();
    bool setUpWriter();
    bool startWriter(const QString& path);
    void captureInBackground(quint32 windowNumber);
    // Ends the recording: the movie is finished under its final name, and the
    // client hears the status, and `failure` when there is one.
    void finishMovie(platform::OptionalError failure);
    void clientGone(const platform::ipc::ServiceConnection* connection);
    void writerFailed(const platform::media::AssetWriter& writer);
    void sendStatus();
    void sendFailure(const platform::Error& error);

    platform::Mutex mutex_;  // serialises starts
    std::atomic<bool> captureInProgress_{false};
    quint32 imageOptions_ = 17;
    QRectF imageBounds_;
    mutable platform::Mutex stateMutex_;  // the fields a stop reads
    std::shared_ptr<platform::media::AssetWriter> videoWriter_ TESSERA_GUARDED_BY(stateMutex_);
    platform::TimerPtr captureTimer_ TESSERA_GUARDED_BY(stateMutex_);
    std::weak_ptr<platform::ipc::ServiceConnection> recorderXpcConnection_ TESSERA_GUARDED_BY(stateMutex_);
    QVariantMap recordingProperties_ TESSERA_GUARDED_BY(stateMutex_);
    QString recordingFolder_ TESSERA_GUARDED_BY(stateMutex_);
    QString fileName_ TESSERA_GUARDED_BY(stateMutex_);
    // The connection whose start is being recorded (compared, never used).
    const platform::ipc::ServiceConnection* recordingClient_ TESSERA_GUARDED_BY(stateMutex_) = nullptr;
    bool finishing_ TESSERA_GUARDED_BY(stateMutex_) = false;  // a stop's finish is under way
    platform::ConditionVariable finished_;  // a finish is done (under stateMutex_)
};

// The service's process: serves the listener it was started with until the
// process ends.
int runCaptureService(int argc, char** argv);
