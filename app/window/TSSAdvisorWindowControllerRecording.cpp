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
    const auto request = requestSession();
    d_->recording->start(session, request ? request->userInfo() : QVariantMap(), d_->windowNumber, d_->screenshots.now());
}

void TSSAdvisorWindowController::stopScreenRecording() {
    d_->recording->stop();
}

quint32 TSSAdvisorWindowController::windowNumber() const {
    return d_->windowNumber;
}

QVariantMap TSSAdvisorWindowController::lastRecordingProperties() const {
    return d_->recording->lastProperties();
}

// A session's view connected: its recording starts off the main thread,
// which does not wait for it; the start sets up the capture service's connection.
ObservationEnd observed::recordingConnectionChanged(TSSAdvisorWindowController& window, const ObservedChange& change) {
    const auto session = change.session.lock();
    const auto tab = change.tab.lock();
    if (session && tab && tab->screenSharingView() && tab->screenSharingView()->isConnected()) {
        platform::Queue::global()->async([weak = window.weak_from_this(), session] {
            if (const auto self = weak.lock())
                self->initiateScreenRecording(session);
        });
    }
    return ObservationEnd::Logged;
}

} // namespace tessera
