// The advisor window's privacy mask: the masking engine decides, the mask
// presenter shows; this file connects the two to the window's tabs, its
// sessions, the event log and the advisor's preferences.
#include "app/window/TSSAdvisorWindowControllerPrivate.h"

#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtility.h"
#include "app/foundation/TracewellReporterHelper.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSKelvaneConfigurationManager.h"
#include "app/session/TSKelvaneInterface.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/signin/TSUserSession.h"
#include "app/views/TSSAdvisorViewController.h"
#include "libs/logging/LogFunctionName.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"
#include "platform/screensharing/ScreenSharingView.h"
#include "platform/ui/SystemSound.h"

namespace tessera {

namespace {

// The window as the masking engine sees it.
class WindowMaskingHost final : public MaskingHost {
public:
    // Both references are borrowed. The host is stored in the same Impl that it points to, so the
    // window and its Impl have to exist for as long as the engine calls in here.
    WindowMaskingHost(TSSAdvisorWindowController& window, TSSAdvisorWindowController::Impl& d) : window_(window), d_(d) {}

    // Null when no tab is selected, so the result has to be checked before use.
    SessionPtr activeSession() const override {
        const auto tab = d_.tabs.selectedTab();
        return tab ? tab->session() : nullptr;
    }
    // The session asked about need not be the active one: its own tab is looked up by pointer. A
    // session without a tab, or a tab without a screen view, counts as not connected.
    bool isSessionViewConnected(const SessionPtr& session) const override {
        const auto tab = d_.tabs.tabForSession(session.get());
        return tab && tab->screenSharingView() && tab->screenSharingView()->isConnected();
    }
    bool ocrAccess() const override { return advisorHasOcrAccess(); }
    bool isKelvaneEnabledForCurrentSession() const override { return TSUtility::isKelvaneEnabledForCurrentSession(); }
    // Read from the configuration manager at each call instead of being kept here. The three
    // values are passed by position (event count, interval between consecutive events, masking
    // interval), so their order has to match the fields of MaskingThresholds.
    MaskingThresholds thresholds() const override {
        const auto configuration = TSKelvaneConfigurationManager::sharedManager();
        return {configuration->maskingUnmaskingEventsCountThreshold(), configuration->consecutiveEventsIntervalThreshold(),
                configuration->maskingIntervalThreshold()};
    }
    bool windowFullScreen() const override { return window_.windowFullScreen(); }
    void startRecognition(const SessionPtr& session) override {
        // The session's own information picks the recogniser, so that information has to hold the
        // kind of device before recognition starts. Stopping needs no such choice: stopRecognition
        // makes the same call for both kinds.
        if (platform::boolValue(session->userInfo().value(SessionInfoKey::iOSSession)))
            session->startOCRForiOS();
        else
            session->startOCRForMac();
    }
    void stopRecognition(const SessionPtr& session) override { session->stopOCR(); }
    void sendMaskingEvent(qint64 eventId, qint64 sessionNumber, const QString& piiType, const QString& text) override {
        // A null piiType means that there is no type and is logged as nullopt. The test is isNull
        // and not isEmpty, so a string that is empty but not null still goes through as a value.
        TSEventManager::logOCREventWithEventId(eventId, platform::number(sessionNumber),
                                               piiType.isNull() ? std::nullopt : std::optional<QString>(piiType), text);
    }
    void reportWindowMasked() override {
        TracewellReporterHelper::reportEventWithUniqueID(QStringLiteral("TSSAdvisorWindowController.WindowMasked"),
                                                         QStringLiteral("TSSAdvisorWindowController"),
                                                         QStringLiteral("Tessera Window Masked"));
    }
    void playMaskSound() override {
        // Unless the advisor muted it, their sound, else the default one.
        const AdvisorApplicationSettings& settings = *d_.application.settings;
        // A mute preference that was not set counts as not muted: it takes both a stored value and
        // a true one to return early.
        const std::optional<QString> muted = settings.preference(AdvisorPreference::PrivacyMaskMuted);
        if (muted && platform::boolValue(*muted))
            return;
        platform::SystemSound::play(settings.preference(AdvisorPreference::PrivacyMaskSound).value_or(QString()));
    }
    void presentMask(MaskType kind, const QString& message, bool handheld) override {
        presenter().presentMask(kind, message, handheld);
    }
    void updateAutomaticMaskMessage(const QString& message) override { presenter().updateAutomaticMaskMessage(message); }
    void dismissMask(bool restoreFrame) override {
        // The frame a dropped connection left on the view is no longer
        // analysed: it goes before the mask does, whatever it held.
        if (auto* view = window_.activeSessionView(); view && !view->isConnected())
            view->clearFrame();
        // The callback looks the active view up again when it runs instead of holding the one
        // tested above, so it acts on the tab selected at that moment and does nothing when there
        // is no view.
        presenter().dismissMask(restoreFrame, window_.windowFullScreen(), [this] {
            if (auto* view = window_.activeSessionView())
                view->fullScreenUsableRectChanged();
        });
    }
    void showReenableBar() override { presenter().showReenableBar(); }
    void removeBarAndRestoreFrame() override { presenter().removeBarAndRestoreFrame(); }
    void setMaskBarTitle(const QString& title) override { presenter().setBarTitle(title); }
    void setMaskButtonEnabled(bool enabled) override { presenter().setButtonEnabled(enabled); }
    void showFeedbackPanel(bool asPopover) override { window_.showAdvisorFeedback(asPopover); }

private:
    // Goes through the window's accessor, which builds the presenter on first use. The first mask
    // call therefore creates it, and the pointer can be dereferenced without a test.
    MaskPresenter& presenter() { return *window_.maskPresenter(); }

    TSSAdvisorWindowController& window_;
    TSSAdvisorWindowController::Impl& d_;
};

} // namespace

// Reads the ocrAccess entry of the screenSharingProfile map in the signed-in user's information. A
// profile that is missing or is no map turns into an empty map, so the lookup itself still works
// and boolValue gets an invalid value.
bool advisorHasOcrAccess() {
    const QVariantMap profile = TSUserSession::currentSession()->info().value(QStringLiteral("screenSharingProfile")).toMap();
    return platform::boolValue(profile.value(QStringLiteral("ocrAccess")));
}

void TSSAdvisorWindowController::setUpMasking() {
    // The host comes first because the engine is given a raw pointer to it. This has to run before
    // the other masking methods of the window, which dereference the engine without a null test.
    d_->maskingHost = std::make_unique<WindowMaskingHost>(*this, *d_);
    d_->masking = MaskingEngine::create(d_->maskingHost.get(), platform::Queue::main());
}

MaskingEngine& TSSAdvisorWindowController::masking() const {
    return *d_->masking;
}

void TSSAdvisorWindowController::setIsPauseTimerRunning(bool running) {
    masking().setPauseTimerRunning(running);
}

// Built on the first call and then reused, from const callers too, since the presenter lives in
// the Impl and not in the window object itself.
MaskPresenter* TSSAdvisorWindowController::maskPresenter() const {
    Impl& d = ui();
    if (!d.maskPresenter) {
        // The presenter's buttons call methods that change the window, so the const of this
        // accessor has to be cast away for the callbacks.
        auto* self = const_cast<TSSAdvisorWindowController*>(this);
        // The four actions are matched by position: OCR mask, pause mask, manual mask,
        // re-enabling. Swapping two of them would still compile, as they have the same shape, but
        // would tie a button to the wrong removal.
        d.maskPresenter = std::make_unique<MaskPresenter>(
            d.window.get(), d.contentView, d.titlebarAccessories,
            MaskPresenter::Actions{[self] { self->removeOCRMask(); }, [self] { self->removePauseMask(); },
                                   [self] { self->d_->masking->removeManualMask(); }, [self] { self->reenableKelvane(); }});
    }
    return d.maskPresenter.get();
}

void TSSAdvisorWindowController::observeDetectionResults() {
    // The engine learns whether disabling is supported before the observer is added, so a
    // detection result that arrives through it finds the flag set.
    d_->masking->setKelvaneMaskDisablingIsSupported(TSKelvaneConfigurationManager::sharedManager()->kelvaneMaskDisablingIsSupported());
    d_->notificationObservations.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        TSKelvaneInterface::PiiDetectionStatusNotification, nullptr,
        [engine = std::weak_ptr<MaskingEngine>(d_->masking)](const platform::Notification& notification) {
            // The observer holds the engine weakly: the subscription does not keep it alive, and a
            // notification that arrives after the engine is gone is dropped.
            if (const auto masking = engine.lock())
                masking->piiDetectionStatus(notification.userInfo);
        }));
}

void TSSAdvisorWindowController::stopOverlayTimerForSession(const std::shared_ptr<TSScreenSharingSession>& session) {
    d_->masking->stopOverlayTimerForSession(session);
}

void TSSAdvisorWindowController::resetOCRMaskForSession(const std::shared_ptr<TSScreenSharingSession>& session) {
    d_->masking->resetOCRMaskForSession(session);
}




void TSSAdvisorWindowController::startOverlayTimer() {
    d_->masking->startOverlayTimer();
}




void TSSAdvisorWindowController::overrideBtnDuringMask() {
    d_->masking->overrideBtnDuringMask();
}

void TSSAdvisorWindowController::reenableKelvane() {
    d_->masking->reenableKelvane();
}

void TSSAdvisorWindowController::removeOCRMask() {
    d_->masking->removeOCRMask();
}

// Unlike the OCR and manual masks, this one is not removed by a direct call to the engine. It
// takes the window's pause and resume action, so the session's pause state is dealt with there.
void TSSAdvisorWindowController::removePauseMask() {
    pauseResumeAction();
}

namespace {

// The feedback panel's delegate: the window, held weakly.
class FeedbackToWindow : public AdvisorFeedbackDelegate {
public:
    // The window's Impl owns this delegate. A strong pointer back to the window would form a
    // cycle, and neither would be freed.
    explicit FeedbackToWindow(std::weak_ptr<TSSAdvisorWindowController> window) : window_(std::move(window)) {}
    void submitAndUnmask(const QStringList& reasons, const QString& message) override {
        if (const auto window = window_.lock())
            window->submitAndUnmask(reasons, message);
    }

private:
    std::weak_ptr<TSSAdvisorWindowController> window_;
};

} // namespace

// Null until showAdvisorFeedback has run for the first time.
AdvisorFeedbackVC* TSSAdvisorWindowController::advisorFeedbackVC() const {
    return d_->advisorFeedback.get();
}

void TSSAdvisorWindowController::showAdvisorFeedback(bool asPopover) {
    // Panel and delegate are made once and reused. weak_from_this needs a window that is owned by
    // a shared_ptr; otherwise the delegate would hold an empty pointer and drop what is submitted.
    if (!d_->advisorFeedback) {
        d_->advisorFeedback = std::make_unique<AdvisorFeedbackVC>();
        d_->advisorFeedbackDelegate = std::make_shared<FeedbackToWindow>(weak_from_this());
        d_->advisorFeedback->setDelegate(d_->advisorFeedbackDelegate);
    }
    // The button is fetched for each showing and not stored with the panel, so the panel is placed
    // by the presenter's current one.
    QWidget* button = maskPresenter() ? maskPresenter()->kelvaneOverrideButton() : nullptr;
    d_->advisorFeedback->showAdvisorFeedbackFromButton(button, asPopover);
}

// The last step of a round trip: the engine asks its host for the panel, the panel reports to its
// delegate, and the delegate brings the advisor's reasons and message back here for the engine.
void TSSAdvisorWindowController::submitAndUnmask(const QStringList& reasons, const QString& message) {
    d_->masking->submitAndUnmask(reasons, message);
}

} // namespace tessera
