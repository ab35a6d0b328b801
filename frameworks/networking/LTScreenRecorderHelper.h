#pragma once

#include "platform/Error.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>

class LTScreenRecorderHelperDelegate;
namespace platform::ipc {
class ServiceConnection;
}

// The application's end of the connection to the capture service, which
// records one window into a movie. Each start builds a connection; each time
// the service goes away during the recording the caller hears event 3053, a new
// connection is built, the same start request is sent again (its reply reaches
// the same handler), for a movie named after the first with " 2", " 3"..., and
// the caller hears 3054. The movie that the service was
// writing when it went away gets its final name first, so that the upload
// service takes it at once instead of at the application's next start. After
// stopRecording() the recording is over: the service going away is no longer
// recovered.
//
// Held by std::shared_ptr.
class LTScreenRecorderHelper : public std::enable_shared_from_this<LTScreenRecorderHelper> {
public:
    static constexpr qint64 EventServiceStopped = 3053;
    static constexpr qint64 EventServiceResumed = 3054;
    static inline const QString PartialExtension = QStringLiteral(".MOV.part");

    using StartHandler = std::function<void(const platform::OptionalError& error)>;

    static std::shared_ptr<LTScreenRecorderHelper> init();
    ~LTScreenRecorderHelper();
    LTScreenRecorderHelper(const LTScreenRecorderHelper&) = delete;
    LTScreenRecorderHelper& operator=(const LTScreenRecorderHelper&) = delete;

    // The second argument is not used.
    void registerDelegate(std::shared_ptr<LTScreenRecorderHelperDelegate> delegate, const QVariant& object = QVariant());
    std::shared_ptr<LTScreenRecorderHelperDelegate> callerDelegate() const;
    // The current connection; none before the first start.
    std::shared_ptr<platform::ipc::ServiceConnection> ltScreenRecService() const;

    // The service's answer (an error, or none) reaches the handler unchanged, on
    // the connection's queue.
    void startRecording(quint32 windowID, const QVariantMap& recordingProperties, StartHandler handler);
    // Nothing happens before a start.
    void stopRecording();

    // Calls of the service.
    void recordingStatusNotification(bool recording);
    void recordingFailed(const platform::Error& error);

    // Gives each "<name>.MOV.part" of the folder its name without the last
    // extension; an existing file of that name is never replaced.
    static void renamePartialRecordings(const QString& folderPath);

    // Stops every recording of this process that the service is still making
    // and waits, at most `patience`, until the service has finished their
    // movies (at the application's end); whether it did. Any thread but a
    // connection's.
    static bool stopAllRecordings(std::chrono::milliseconds patience);

private:
    LTScreenRecorderHelper();
    void sendUserEvent(qint64 event, const QString& message);
    // Whether the service is making this client's recording (started, and
    // neither refused, finished nor gone).
    void setRecording(bool recording);
    // A recording of this client that it has not asked to stop.
    bool recordingRunsOnItsConnection() const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};
