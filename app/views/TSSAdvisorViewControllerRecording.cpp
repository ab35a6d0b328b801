// The recording of a session tab through the recording framework: one
// recorder per session, a token from the web service (api 999), the start
// once token and established session are both there, one token refresh
// after a rejected token, pause and resume with the tab's visibility.

#include "app/views/TSSAdvisorViewController.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/foundation/ApplicationEnvironment.h"
#include "app/logging/TSApplicationLine.h"
#include "app/logging/TSLogger.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/views/ViewNeighbours.h"
#include "frameworks/recording/NarwhalRecorder.h"
#include "libs/logging/LogFunctionName.h"
#include "platform/LogRedaction.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/screensharing/ScreenSharingView.h"

#include <QDateTime>

#include <mutex>

namespace tessera {

// The recorder's delegate and data source. The recorder calls it on its own
// threads: it keeps the tab's metadata, which the tab sets on the main queue
// whenever it changes, and never touches the tab.
struct TSSAdvisorViewController::RecorderCallbacks : NarwhalDelegates, NarwhalRecorderDataSource {
    // Called without access to a tab, so it can use only the static logging method, which works on
    // its arguments alone.
    void logMessage(qint64 level, const QString& message) override { logMessageWithLogLevel(level, message); }
    // Only writes a log line. The tab's started flag is cleared by the completion handler in
    // stopRecording, on the main queue.
    void narwhalRecordingDidStop(bool, const platform::OptionalError& error) override {
        TAV_LOG_FUNCTION("-[TSSAdvisorViewController narwhalRecordingDidStopWithStatus:error:]");
        TS_LOG_INFO("Screen recording has stopped, error=%@", error ? platform::description(*error) : QStringLiteral("(null)"));
    }
    // Hands out a copy made under the lock, so the recorder can read it on its own thread while
    // the tab sets the next one.
    QVariantMap provideMetadata() override {
        platform::MutexLock lock(mutex);
        return metadata;
    }
    void setMetadata(const QVariantMap& changed) {
        platform::MutexLock lock(mutex);
        metadata = changed;
    }

    platform::Mutex mutex;
    QVariantMap metadata TESSERA_GUARDED_BY(mutex);
};

namespace {

// Guards the factory that tests may put in place of the framework's recorder;
// initializeNarwhalRecorder reads it under the same lock.
platform::Mutex recorderFactoryMutex;
TSSAdvisorViewController::RecorderFactory recorderTestFactory TESSERA_GUARDED_BY(recorderFactoryMutex);

// The recording framework's recorder.
class NarwhalSessionRecorder : public TSSAdvisorViewController::SessionRecorder {
public:
    // The parameter has already been moved from when the recorder is made, so the recorder gets
    // the member callbacks_. This depends on callbacks_ being declared before recorder_, as
    // members are initialised in the order of their declaration.
    NarwhalSessionRecorder(const QString& sessionId, qint64 environment,
                           std::shared_ptr<TSSAdvisorViewController::RecorderCallbacks> callbacks)
        : callbacks_(std::move(callbacks)), recorder_(NarwhalRecorder::initWithSessionID(sessionId, environment, callbacks_)) {
        // One object serves as both delegate and data source, so log lines and metadata requests
        // arrive at the same callbacks.
        recorder_->setNarwhalDataSource(callbacks_);
    }
    void startRecordingWith(qint64 windowId, const QString& authToken, Completion callbackBlock) override {
        recorder_->startRecordingWith(windowId, authToken, std::move(callbackBlock));
    }
    bool pauseRecording() override { return recorder_->pauseRecording(); }
    bool resumeRecording() override { return recorder_->resumeRecording(); }
    void stopRecordingWithCompletionHandler(Completion completionHandler) override {
        recorder_->stopRecordingWithCompletionHandler(std::move(completionHandler));
    }

private:
    // Keep this member above recorder_: the order is needed at construction, and at destruction it
    // lets go of the recorder before the callbacks.
    std::shared_ptr<TSSAdvisorViewController::RecorderCallbacks> callbacks_;
    std::shared_ptr<NarwhalRecorder> recorder_;
};

} // namespace

// The time is taken in UTC and the quoted T and Z are written literally, with three digits of
// milliseconds: a time of day of 9:05:07 and 42 ms becomes T09:05:07.042Z after the date.
QString TSSAdvisorViewController::utcStamp() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

// Takes effect for recorders made afterwards; a tab that already has its recorder keeps it. An
// empty factory brings back the framework's recorder.
void TSSAdvisorViewController::setRecorderFactoryForTesting(RecorderFactory factory) {
    platform::MutexLock lock(recorderFactoryMutex);
    recorderTestFactory = std::move(factory);
}

// Translates the application's environment number into the recorder's, and the two do not run in
// parallel: 3 becomes 2 and 4 becomes 3. Numbers without a case, including 1 and 2, give 1.
qint64 TSSAdvisorViewController::narwhalEnvironment(int appEnvironment) {
    switch (appEnvironment) {
    case 0: return 0;
    case 3: return 2;
    case 4: return 3;
    default: return 1;
    }
}

// Makes the recorder once per tab and returns at once on later calls, so the session id and
// environment read at the first call stay in use.
void TSSAdvisorViewController::initializeNarwhalRecorder() {
    TAV_LOG_FUNCTION("-[TSSAdvisorViewController initializeNarwhalRecorder]");
    if (narwhalRecorder_)
        return;
    const qint64 environment = narwhalEnvironment(ViewNeighbours::current().environment->appEnvironment());
    TS_LOG_INFO("Narwhal Environment %ld", environment);
    recorderCallbacks_ = std::make_shared<RecorderCallbacks>();
    // Filled before the recorder exists, because the recorder may ask for metadata from its own
    // thread as soon as it has the callbacks.
    recorderCallbacks_->setMetadata(provideMetadata());
    const QString sessionId = platform::stringValue(info().value(SessionInfoKey::sessionId));
    RecorderFactory factory;
    {
        // The factory is copied under the lock and called after it is released, so a factory's own
        // work does not run with the lock held.
        platform::MutexLock lock(recorderFactoryMutex);
        factory = recorderTestFactory;
    }
    narwhalRecorder_ = factory ? factory(sessionId, environment, recorderCallbacks_)
                               : std::make_shared<NarwhalSessionRecorder>(sessionId, environment, recorderCallbacks_);
}

// Asks for a token and, when one arrives, tries to start the recording. Each kind of failure is
// logged and ends the attempt; without a channel nothing is sent.
void TSSAdvisorViewController::getNarwhalToken() {
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!channel)
        return;
    // The reply may come after the tab is gone. The callback therefore works on the reply alone,
    // and the tab's members are touched only on the main queue after this weak pointer has been
    // checked.
    const auto alive = weak_.weakPtr();
    channel->getData(QVariantMap{{QStringLiteral("api"), platform::number(qint64(999))}},
                     [this, alive](const QVariant& reply, const platform::OptionalError& error) {
                         if (error) {
                             TSLogger::logError(QStringLiteral("Narwhal Token Failed with error: ") + platform::description(*error));
                             return;
                         }
                         const QVariantMap map = reply.toMap();
                         // Only an integer 0 counts as success. A dictionary with another code, a
                         // code of another kind, or no code at all is treated as a refusal and
                         // logged, with "none" for a missing code.
                         const QVariant code = map.value(QStringLiteral("responseCode"));
                         const QVariant params = map.value(QStringLiteral("returnParams"));
                         // A refusal ("Recording is not enabled for this advisor") says why, in the service's words.
                         if (platform::isDictionary(reply) && !(platform::isInteger(code) && code.toLongLong() == 0)) {
                             TSLogger::logError(QStringLiteral("Narwhal Token Failed with responseCode=%1, responseMessage=%2")
                                                    .arg(code.isValid() ? platform::boundedForLog(platform::description(code))
                                                                        : QStringLiteral("none"),
                                                         platform::boundedForLog(platform::stringValue(
                                                             map.value(QStringLiteral("responseMessage"))))));
                             return;
                         }
                         // Catches what the refusal test lets through: a reply that is no
                         // dictionary, and a reply with code 0 but without usable parameters.
                         if (!platform::isDictionary(reply) || !platform::isDictionary(params)) {
                             TSLogger::logError(QStringLiteral("Narwhal Token Failed as response param is nil"));
                             return;
                         }
                         const QVariant token = params.toMap().value(QStringLiteral("qsrToken"));
                         if (!platform::isString(token)) {
                             TSLogger::logError(QStringLiteral("Narwhal Token Failed as QSRToken is nil"));
                             return;
                         }
                         platform::Queue::main()->async([this, alive, token = token.toString()] {
                             if (!alive.get())
                                 return;
                             // The token is stored before the start is tried, since
                             // startScreenRecording returns without one. If screen sharing has not
                             // begun yet, the token simply waits for a later call.
                             narwhalToken_ = token;
                             startScreenRecording();
                         });
                     });
}

// Can be called from either side, when the token arrives or when sharing begins; the call that
// finds both present goes on. It also serves to resume a recording that has already started.
void TSSAdvisorViewController::startScreenRecording() {
    TAV_LOG_FUNCTION("-[TSSAdvisorViewController startScreenRecording]");
    TS_LOG_INFO("start Screen Recording");
    if (!narwhalToken_ || !isScreenSharingStarted_)
        return;
    // The recorder is made first, because updateRecorderMetadata needs its callbacks. The start
    // time is stamped next and then handed over, so the recorder has it before it is asked to
    // start.
    initializeNarwhalRecorder();
    sessionStartTime_ = utcStamp();
    updateRecorderMetadata();
    const auto alive = weak_.weakPtr();
    // The start itself is put off to a later turn of the main queue, so the tab and its recorder
    // are checked again when that turn comes.
    platform::Queue::main()->async([this, alive] {
        if (!alive.get() || !narwhalRecorder_)
            return;
        if (isNarwhalRecordingStarted_) {
            narwhalRecorder_->resumeRecording();
            return;
        }
        // The advisor window of the tab: a tab in the background is in no
        // window, and asking its view for one would make it a window of its own.
        const auto window = window_.lock();
        QWidget* host = window ? window->windowWidget() : nullptr;
        // Without a window the number passed on is 0.
        const qint64 windowNumber = host ? qint32(host->winId()) : 0;
        narwhalRecorder_->startRecordingWith(windowNumber, narwhalToken_.value_or(QString()),
                                            [this, alive](const platform::OptionalError& error) {
                                                // The framework may answer on another thread, so the
                                                // result is brought to the main queue, where the
                                                // flags read by viewDidAppear and viewWillDisappear
                                                // are kept.
                                                platform::Queue::main()->async([this, alive, error] {
                                                    TAV_LOG_FUNCTION("-[TSSAdvisorViewController startScreenRecording]_block_invoke");
                                                    if (!alive.get())
                                                        return;
                                                    if (!error) {
                                                        isNarwhalRecordingStarted_ = true;
                                                        TS_LOG_INFO("QSR Recording started");
                                                        // Started while another tab came in front: paused as that one showed.
                                                        if (!isShownInItsWindow())
                                                            narwhalRecorder_->pauseRecording();
                                                        return;
                                                    }
                                                    // Codes 1001 and 1002 lead to one more try. The
                                                    // first such answer clears retryQSRRecording_ and
                                                    // fetches a new token, whose arrival calls
                                                    // startScreenRecording again; if that start is
                                                    // rejected with 1001 too, the flag is down and the
                                                    // error is only logged.
                                                    if ((error->code() == 1001 || error->code() == 1002) && retryQSRRecording_) {
                                                        TS_LOG_ERROR("QSR_Token_Validation_Failed, Error=%@", *error);
                                                        retryQSRRecording_ = false;
                                                        getNarwhalToken();
                                                        return;
                                                    }
                                                    TS_LOG_ERROR("QSR Recording Could not be started: Error=%@", *error);
                                                });
                                            });
    });
}

// Does nothing unless a start has been confirmed. The text is captured as a bare pointer and read
// when the recorder answers, so callers must pass one that lasts, such as a string literal.
void TSSAdvisorViewController::stopRecording(const char* line) {
    if (!isNarwhalRecordingStarted_ || !narwhalRecorder_)
        return;
    const auto alive = weak_.weakPtr();
    narwhalRecorder_->stopRecordingWithCompletionHandler([this, alive, line](const platform::OptionalError& error) {
        TSLogger::logInfo(QString::fromLatin1(line) + (error ? platform::description(*error) : QStringLiteral("(null)")));
        // The flag falls only after the recorder has answered, with or without an error; until
        // then the tab still counts as recording.
        platform::Queue::main()->async([this, alive] {
            if (alive.get())
                isNarwhalRecordingStarted_ = false;
        });
    });
}

// A time that is not set yet is left out of the map instead of being sent as an empty entry.
QVariantMap TSSAdvisorViewController::provideMetadata() const {
    QVariantMap metadata;
    if (sessionStartTime_)
        metadata.insert(QStringLiteral("SessionStartTime"), *sessionStartTime_);
    if (sessionEndTime_)
        metadata.insert(QStringLiteral("SessionEndTime"), *sessionEndTime_);
    return metadata;
}

// Call this after changing a start or end time, as the recorder sees only the copy held by the
// callbacks. Before a recorder is made there is nothing to update, and initializeNarwhalRecorder
// takes the current values itself.
void TSSAdvisorViewController::updateRecorderMetadata() {
    if (recorderCallbacks_)
        recorderCallbacks_->setMetadata(provideMetadata());
}

// Maps the recorder's levels 0, 1 and 2 to error, information and debug; messages of any other
// level are dropped.
void TSSAdvisorViewController::logMessageWithLogLevel(qint64 level, const QString& message) {
    switch (level) {
    case 0: TSLogger::logError(message); break;
    case 1: TSLogger::logInfo(message); break;
    case 2: TSLogger::logDebug(message); break;
    default: break;
    }
}

// Compares the view's top-level widget with the advisor window. For a view that has no parent,
// Qt's window() gives the view itself, so a tab in the background is told apart without creating a
// native window for it.
bool TSSAdvisorViewController::isShownInItsWindow() const {
    const auto window = window_.lock();
    QWidget* host = window ? window->windowWidget() : nullptr;
    return host && view() && view()->window() == host;
}

// Acts only on a recording whose start was confirmed. A tab that changes its visibility while the
// start is still under way is dealt with by the start's own completion, which checks
// isShownInItsWindow.
void TSSAdvisorViewController::viewDidAppear() {
    if (isNarwhalRecordingStarted_ && narwhalRecorder_)
        narwhalRecorder_->resumeRecording();
}

// Pauses instead of stopping, so the same recorder and token carry on when the tab comes back in
// front.
void TSSAdvisorViewController::viewWillDisappear() {
    if (isNarwhalRecordingStarted_ && narwhalRecorder_)
        narwhalRecorder_->pauseRecording();
}

} // namespace tessera
