// The advisor window's recording forwarded to its part (AdvisorRecording.h).
#include "app/window/AdvisorObservations.h"
#include "app/window/TSSAdvisorWindowControllerPrivate.h"

#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/views/TSSAdvisorViewController.h"
#include "app/window/AdvisorRecording.h"
#include "platform/Queue.h"
#include "platform/screensharing/ScreenSharingView.h"

namespace tessera {

QString TSSAdvisorWindowController::recordingMovieName(const QVariant& tesseraId, const QVariant& sessionId, const QDateTime& now) {
    return AdvisorRecording::movieName(tesseraId, sessionId, now);
}

QVariantMap TSSAdvisorWindowController::recordingProperties(const QVariantMap& values, const QString& movieName,
                                                             const QString& metaDataFolder) {
    return AdvisorRecording::properties(values, movieName, metaDataFolder);
}

void TSSAdvisorWindowController::initiateScreenRecording(const std::shared_ptr<TSScreenSharingSession>& session) {
    d_->mainQueue.check("the advisor window");
    const auto request = requestSession();
    // The start holds the recording, not the window: a window gone
    // meanwhile is not touched, and its recording's answers find it gone.
    d_->recordingQueue->async([recording = std::weak_ptr(d_->recording), session,
                               requestInfo = request ? request->userInfo() : QVariantMap(), number = d_->windowNumber,
                               now = d_->screenshots.now()] {
        if (const auto started = recording.lock())
            started->start(session, requestInfo, number, now);
    });
}

void TSSAdvisorWindowController::setRecordingQueueForTesting(platform::QueuePtr queue) {
    d_->mainQueue.check("the advisor window");
    d_->recordingQueue = std::move(queue);
}

void TSSAdvisorWindowController::stopScreenRecording() {
    d_->mainQueue.check("the advisor window");
    d_->recording->stop();
}

quint32 TSSAdvisorWindowController::windowNumber() const {
    return d_->windowNumber;
}

QVariantMap TSSAdvisorWindowController::lastRecordingProperties() const {
    return d_->recording->lastProperties();
}

// A session's view connected: its recording starts, off the main queue.
ObservationEnd observed::recordingConnectionChanged(TSSAdvisorWindowController& window, const ObservedChange& change) {
    const auto session = change.session.lock();
    const auto tab = change.tab.lock();
    if (session && tab && tab->screenSharingView() && tab->screenSharingView()->isConnected())
        window.initiateScreenRecording(session);
    return ObservationEnd::Logged;
}

} // namespace tessera
