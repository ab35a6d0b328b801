#include "NarwhalRecorder.h"

#include "NarwhalConfiguration.h"
#include "NarwhalLogger.h"
#include "NarwhalNetworkManager.h"
#include "NarwhalUploadModel.h"
#include "ScreenRecorder.h"

#include "platform/Mutex.h"
#include "platform/Queue.h"

#include <mutex>

using platform::Error;
using platform::OptionalError;

struct NarwhalRecorder::Impl {
    std::shared_ptr<NarwhalNetworkManager> networkManager;
    QString sessionID;
    std::shared_ptr<NarwhalLogger> logger;
    std::shared_ptr<NarwhalConfigurationManager> configurationManager;
    std::weak_ptr<NarwhalDelegates> narwhalDelegate;

    mutable platform::Mutex mutex;
    std::shared_ptr<ScreenRecorder> recorder TESSERA_GUARDED_BY(mutex);
    std::weak_ptr<NarwhalRecorderDataSource> narwhalDataSource TESSERA_GUARDED_BY(mutex);
};

NarwhalRecorder::NarwhalRecorder() : impl_(std::make_unique<Impl>()) {}

NarwhalRecorder::~NarwhalRecorder() = default;

std::shared_ptr<NarwhalRecorder> NarwhalRecorder::initWithSessionID(const QString& sessionID, qint64 environment,
                                                                    std::weak_ptr<NarwhalDelegates> delegate,
                                                                    NarwhalRuntime runtime) {
    std::shared_ptr<NarwhalRecorder> facade(new NarwhalRecorder());
    Impl& impl = *facade->impl_;
    impl.logger = std::make_shared<NarwhalLogger>(delegate, sessionID);
    impl.logger->logInfo(QStringLiteral("ScreenRecorderInitialization:Status=Start"));
    impl.sessionID = sessionID;
    impl.narwhalDelegate = delegate;
    impl.networkManager = NarwhalNetworkManager::init(environment, impl.logger, sessionID, std::move(runtime));
    impl.configurationManager = std::make_shared<NarwhalConfigurationManager>(impl.logger, impl.networkManager);
    impl.networkManager->configureVQService();
    return facade;
}

// --- start ------------------------------------------------------------------------------------------

void NarwhalRecorder::startRecording(qint64 windowId, const QString& authToken, StartHandler completion) {
    impl_->logger->logInfo(QStringLiteral("startRecording(windowId:authToken:)"));
    if (const auto current = recorder(); current && current->isCaptureInProgress()) {
        // A second recorder would leave this one capturing with nobody to stop it.
        completion(false, Error(ScreenRecorder::ErrorDomain, ScreenRecorder::AlreadyRecording,
                                QStringLiteral("Screen recording is already in progress")));
        return;
    }
    const auto networkManager = impl_->configurationManager->networkManager;
    networkManager->fetchConfiguration(authToken, [self = shared_from_this(), windowId, completion](
                                                      const platform::Expected<std::shared_ptr<NarwhalConfiguration>>& fetched) {
        if (!fetched) {
            completion(false, fetched.error());
            return;
        }
        const std::shared_ptr<NarwhalConfiguration>& profile = *fetched;
        Impl& impl = *self->impl_;
        if (!profile->clientAppId || !profile->businessUnit || !profile->primaryCountry || !profile->advisorSiteName) {
            const QString message =
                QStringLiteral("Either client App or business unit or primary country or site name not available");
            impl.logger->logError(message);
            completion(false, NarwhalErrors::makeRecorderError(message));
            return;
        }
        impl.networkManager->setUploadConfig(std::make_shared<NarwhalUploadModel>(
            impl.sessionID, *profile->clientAppId, *profile->businessUnit, *profile->primaryCountry, *profile->advisorSiteName));
        const auto recorder = ScreenRecorder::init(impl.networkManager, profile);
        recorder->setNarwhalDelegate(impl.narwhalDelegate);
        {
            platform::MutexLock lock(impl.mutex);
            impl.recorder = recorder;
        }
        impl.networkManager->fetchRecorder([self, recorder, windowId, completion](bool allocated) {
            const auto& logger = self->impl_->logger;
            if (!allocated) {
                logger->logInfo(QStringLiteral("NarwhalRecording:Status=Failed"));
                completion(false, NarwhalErrors::makeRecorderError(QStringLiteral("Could not initialize narwhal recorder.")));
                return;
            }
            logger->logInfo(QStringLiteral("NarwhalRecording:Status=Started"));
            recorder->startRecording(windowId, [completion](const OptionalError& error) { completion(!error, error); });
        });
    });
}

void NarwhalRecorder::startRecordingWithWindowId(qint64 windowId, const QString& authToken,
                                                 StartHandler completionHandler) {
    startRecording(windowId, authToken, [completionHandler](bool started, const OptionalError& error) {
        platform::Queue::global()->async([completionHandler, started, error] {
            completionHandler(started, NarwhalErrors::forApplication(error));
        });
    });
}

void NarwhalRecorder::startRecordingWith(qint64 windowId, const QString& authToken, Completion callbackBlock) {
    startRecordingWithWindowId(windowId, authToken,
                               [callbackBlock](bool, const OptionalError& error) { callbackBlock(error); });
}

// --- stop, pause, resume ---------------------------------------------------------------------------------

void NarwhalRecorder::stopRecording(Completion completion) {
    impl_->logger->logInfo(QStringLiteral("stopRecording()"));
    if (const auto dataSource = narwhalDataSource()) {
        const QVariantMap metadata = dataSource->provideMetadata();
        if (const auto uploader = impl_->networkManager->segmentUploader())
            uploader->setMetadata(metadata);
    }
    if (const auto current = recorder())
        current->stopRecording(std::move(completion));
    else
        completion(std::nullopt);
}

void NarwhalRecorder::stopRecordingWithCompletionHandler(Completion completionHandler) {
    stopRecording([completionHandler](const OptionalError& error) {
        platform::Queue::global()->async(
            [completionHandler, error] { completionHandler(NarwhalErrors::forApplication(error)); });
    });
}

bool NarwhalRecorder::pauseRecording() {
    impl_->logger->logInfo(QStringLiteral("pauseRecording()"));
    const auto current = recorder();
    if (!current || current->paused())
        return false;
    impl_->networkManager->sendEvent(qint64(EventID::recordingPaused), EventText::recordingPaused);
    current->setPaused(true);
    current->scheduleHeartbeatTimer();
    return true;
}

bool NarwhalRecorder::resumeRecording() {
    impl_->logger->logInfo(QStringLiteral("resumeRecording()"));
    const auto current = recorder();
    return current && current->resume();
}

// --- fields ---------------------------------------------------------------------------------------------------

std::shared_ptr<NarwhalRecorderDataSource> NarwhalRecorder::narwhalDataSource() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->narwhalDataSource.lock();
}

void NarwhalRecorder::setNarwhalDataSource(std::weak_ptr<NarwhalRecorderDataSource> dataSource) {
    platform::MutexLock lock(impl_->mutex);
    impl_->narwhalDataSource = std::move(dataSource);
}

std::shared_ptr<ScreenRecorder> NarwhalRecorder::recorder() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->recorder;
}

const std::shared_ptr<NarwhalNetworkManager>& NarwhalRecorder::networkManager() const {
    return impl_->networkManager;
}

const std::shared_ptr<NarwhalConfigurationManager>& NarwhalRecorder::configurationManager() const {
    return impl_->configurationManager;
}
