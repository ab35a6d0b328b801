#include "LTScreenRecorderHelper.h"

#include "LTRecoveringConnection.h"
#include "LTScreenRecorderHelperDelegate.h"
#include "LTScreenRecorderProcessor.h"
#include "LintelLog.h"

#include "libs/agentlogger/StandardLog.h"
#include "platform/FileMove.h"
#include "platform/Format.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/ResidentMemory.h"
#include "platform/Value.h"
#include "platform/ipc/ExportedObject.h"
#include "platform/ipc/ServiceConnection.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

using platform::OptionalError;

namespace {

const QString StartSelector = QStringLiteral("startRecording:withRecordingProperties:withHandler:");
const QString FilenameKey = QStringLiteral("ScreenRecordingFilename");

class RecorderClient final : public platform::ipc::ExportedObject {
public:
    explicit RecorderClient(std::weak_ptr<LTScreenRecorderHelper> helper) : helper_(std::move(helper)) {}

    void invoke(const platform::ipc::Invocation& invocation) override {
        auto helper = helper_.lock();
        if (!helper)
            return;
        if (invocation.selector() == QLatin1String("recordingStatusNotification:")) {
            helper->recordingStatusNotification(platform::boolValue(invocation.arguments().value(0)));
        } else if (invocation.selector() == QLatin1String("recordingFailedNotification:")) {
            if (const auto error = errorArgument(invocation.arguments().value(0)))
                helper->recordingFailed(*error);
        }
    }

private:
    std::weak_ptr<LTScreenRecorderHelper> helper_;
};

// One start request, kept for sending again on a rebuilt connection.
struct StartRequest {
    quint32 windowID = 0;
    QVariantMap properties;
    LTScreenRecorderHelper::StartHandler handler;
    std::function<void(const platform::OptionalError&)> answered;
    std::atomic<bool> stopped{false};
    // Sent again after the service went away: each later movie of the
    // recording has a name of its own (" 2", " 3"...), also once an earlier
    // one was stored and erased, so that no two movies share one.
    std::atomic<int> sent{0};

    void send(const LTRecoveringConnection::Connection& connection) {
        QVariantMap named = properties;
        const QString name = platform::stringValue(named.value(FilenameKey));
        if (++sent > 1 && !name.isEmpty())
            named.insert(FilenameKey, name + QStringLiteral(" %1").arg(sent));
        connection->remoteObjectProxy().send(
            StartSelector, {platform::number(qint64(windowID)), named},
            [handler = handler, answered = answered](const QVariantList& values) {
                const platform::OptionalError error = errorArgument(values.value(0));
                answered(error);
                handler(error);
            });
    }
};

// The clients of this process whose recordings the service is making.
struct Recordings {
    platform::Mutex mutex;
    platform::ConditionVariable changed;
    std::vector<std::weak_ptr<LTScreenRecorderHelper>> clients TESSERA_GUARDED_BY(mutex);
};

// Never destroyed: the application's end still stops the recordings.
Recordings& recordings = *new Recordings;

} // namespace

struct LTScreenRecorderHelper::Impl {
    // What the connections to the service held goes back to the system once
    // the last of them has ended.
    const platform::ReleaseFreedMemoryWhenGone releaseFreedMemoryWhenGone;
    bool recording TESSERA_GUARDED_BY(recordings.mutex) = false;
    mutable platform::Mutex mutex;
    std::shared_ptr<LTScreenRecorderHelperDelegate> callerDelegate TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<LTRecoveringConnection> recorder TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<StartRequest> request TESSERA_GUARDED_BY(mutex);

    std::shared_ptr<LTScreenRecorderHelperDelegate> delegate() const {
        platform::MutexLock lock(mutex);
        return callerDelegate;
    }
};

std::shared_ptr<LTScreenRecorderHelper> LTScreenRecorderHelper::init() {
    return std::shared_ptr<LTScreenRecorderHelper>(new LTScreenRecorderHelper());
}

LTScreenRecorderHelper::LTScreenRecorderHelper() : impl_(std::make_unique<Impl>()) {}

LTScreenRecorderHelper::~LTScreenRecorderHelper() = default;

void LTScreenRecorderHelper::registerDelegate(std::shared_ptr<LTScreenRecorderHelperDelegate> delegate,
                                              const QVariant&) {
    platform::MutexLock lock(impl_->mutex);
    impl_->callerDelegate = std::move(delegate);
}

std::shared_ptr<LTScreenRecorderHelperDelegate> LTScreenRecorderHelper::callerDelegate() const {
    return impl_->delegate();
}

std::shared_ptr<platform::ipc::ServiceConnection> LTScreenRecorderHelper::ltScreenRecService() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->recorder ? impl_->recorder->current() : nullptr;
}

void LTScreenRecorderHelper::startRecording(quint32 windowID, const QVariantMap& recordingProperties,
                                            StartHandler handler) {
    agent::standardLog(QStringLiteral("testStartRecording"));
    // The running recording's connection is its client for the service:
    // replacing it would end that recording. The service would refuse this
    // start anyway, so it is answered here as the service answers it (never
    // inside this call, as an answer from the service never is).
    if (recordingRunsOnItsConnection()) {
        platform::Queue::global()->async([handler = std::move(handler)] {
            handler(platform::Error(LTScreenRecorder::AlreadyRecordingError, -1));
        });
        return;
    }
    auto request = std::make_shared<StartRequest>();
    request->windowID = windowID;
    request->properties = recordingProperties;
    request->handler = std::move(handler);

    const std::weak_ptr<LTScreenRecorderHelper> weak = weak_from_this();
    request->answered = [weak](const OptionalError& error) {
        if (const auto self = weak.lock(); self && error)
            self->setRecording(false);
    };
    LTRecoveringConnection::Handlers handlers;
    handlers.interrupted = [weak, request] {
        agent::standardLog(QStringLiteral("XPC service connection terminated"));
        // Nobody writes the movie of the service that went away any more:
        // it goes to the upload service now, whole up to its last fragment.
        const QString folder = platform::stringValue(request->properties.value(QStringLiteral("ScreenRecordingPath")));
        if (QFileInfo(folder).isDir())
            renamePartialRecordings(folder);
        auto self = weak.lock();
        if (self)
            self->setRecording(false);
        if (!self || request->stopped)
            return false;
        self->sendUserEvent(EventServiceStopped, QStringLiteral("Screencapture xpcservice stopped"));
        return true;
    };
    handlers.invalidated = [] { agent::standardLog(QStringLiteral("XPC service connection invalidated")); };
    handlers.rebuilt = [weak, request](const LTRecoveringConnection::Connection& connection) {
        if (auto self = weak.lock())
            self->setRecording(true);
        request->send(connection);
        if (auto self = weak.lock())
            self->sendUserEvent(EventServiceResumed, QStringLiteral("Screencapture xpcservice resumed"));
        agent::standardLog(QStringLiteral("XPC service connection resumed"));
    };

    auto recorder = LTRecoveringConnection::create(
        {LTScreenRecorder::ServiceName, LTScreenRecorder::processorInterface(), LTScreenRecorder::clientInterface(),
         std::make_shared<RecorderClient>(weak)},
        std::move(handlers));
    {
        platform::MutexLock lock(recordings.mutex);
        std::erase_if(recordings.clients, [](const auto& client) { return client.expired(); });
        if (std::none_of(recordings.clients.begin(), recordings.clients.end(), [this](const auto& client) { return client.lock().get() == this; }))
            recordings.clients.push_back(weak);
        impl_->recording = true;
    }
    request->send(recorder->start());
    std::shared_ptr<LTRecoveringConnection> previous;  // ends outside the lock
    platform::MutexLock lock(impl_->mutex);
    previous = std::exchange(impl_->recorder, recorder);
    impl_->request = request;
}

void LTScreenRecorderHelper::stopRecording() {
    std::shared_ptr<LTRecoveringConnection> recorder;
    {
        platform::MutexLock lock(impl_->mutex);
        recorder = impl_->recorder;
        if (impl_->request)
            impl_->request->stopped = true;
    }
    if (recorder)
        recorder->current()->remoteObjectProxy().send(QStringLiteral("stopRecording"));
}

void LTScreenRecorderHelper::recordingStatusNotification(bool recording) {
    if (const auto delegate = impl_->delegate())
        delegate->recordingStatusNotification(recording);
    // The end of a recording, once its caller heard it; its start is told by
    // the start's answer.
    if (!recording)
        setRecording(false);
}

void LTScreenRecorderHelper::recordingFailed(const platform::Error& error) {
    if (const auto delegate = impl_->delegate())
        delegate->recordingFailed(error);
}

void LTScreenRecorderHelper::setRecording(bool recording) {
    {
        platform::MutexLock lock(recordings.mutex);
        impl_->recording = recording;
    }
    recordings.changed.notify_all();
}

bool LTScreenRecorderHelper::recordingRunsOnItsConnection() const {
    std::shared_ptr<StartRequest> request;
    {
        platform::MutexLock lock(impl_->mutex);
        request = impl_->request;
    }
    if (!request || request->stopped)
        return false;
    platform::MutexLock lock(recordings.mutex);
    return impl_->recording;
}

bool LTScreenRecorderHelper::stopAllRecordings(std::chrono::milliseconds patience) {
    std::vector<std::shared_ptr<LTScreenRecorderHelper>> recording;
    {
        platform::MutexLock lock(recordings.mutex);
        for (const auto& client : recordings.clients)
            if (auto helper = client.lock(); helper && helper->impl_->recording)
                recording.push_back(std::move(helper));
    }
    for (const auto& helper : recording)
        helper->stopRecording();
    platform::MutexUniqueLock lock(recordings.mutex);
    return recordings.changed.wait_for(lock, patience, [&]() TESSERA_REQUIRES(recordings.mutex) {
        return std::none_of(recording.begin(), recording.end(),
                            [](const auto& helper) TESSERA_REQUIRES(recordings.mutex) { return helper->impl_->recording; });
    });
}

void LTScreenRecorderHelper::sendUserEvent(qint64 event, const QString& message) {
    if (const auto delegate = impl_->delegate())
        delegate->updateUserEvent({{LTServiceEventKey, platform::number(event)}, {LTServiceEventMessageKey, message}}, std::nullopt);
}

void LTScreenRecorderHelper::renamePartialRecordings(const QString& folderPath) {
    const QDir folder(folderPath);
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : entries) {
        if (!name.contains(PartialExtension))
            continue;
        const QString newName = name.left(name.lastIndexOf(QLatin1Char('.')));
        if (platform::moveWithoutReplacing(folder.filePath(name), folder.filePath(newName)))
            lintel::infoLog("+[LTScreenRecorderHelper renamePartialRecordings:]", __LINE__,
                            platform::format("File renamed to %s", newName));
        else
            lintel::infoLog("+[LTScreenRecorderHelper renamePartialRecordings:]", __LINE__,
                            platform::format("File rename failed %s", name));
    }
}
