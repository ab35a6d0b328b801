#pragma once

// The shared-settings progress screen: a tracker of five steps (account
// validated, devices found, invitation received, invitation and terms
// accepted, customer session status), the device search message under it, a
// spinner, and an error area that recovers (reconnect, try again) or ends the
// session. It follows its engine through the progress model's values and the
// device-state notification. Its elements are a SharedSettingsProgressView.
//
// It belongs to the main queue: the engine changes the progress model and
// posts the device state there.

#include "app/sharedsettings/engine/SharedSettingsApplication.h"
#include "app/sharedsettings/engine/SharedSettingsProgressViewModel.h"
#include "platform/Error.h"
#include "platform/Observable.h"
#include "platform/WeakPtr.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace tessera {

// The elements of the screen, by their outlet names ("lblDeviceCount",
// "errorRetryButton", ...); step indicators and labels by step (1 to 5).
class SharedSettingsProgressView {
public:
    virtual ~SharedSettingsProgressView() = default;
    // A new session view for an attempt.
    virtual std::shared_ptr<SharedSettingsSessionView> makeSessionView() = 0;
    virtual void setStepState(int step, const QString& progressState) = 0;
    virtual QString stepState(int step) const = 0;
    virtual void setStepLabelDone(int step, bool done) = 0;
    virtual void setText(const QString& element, const QString& text) = 0;
    virtual QString text(const QString& element) const = 0;
    virtual void setShown(const QString& element, bool shown) = 0;
    virtual bool isShown(const QString& element) const = 0;
    virtual void setEnabled(const QString& element, bool enabled) = 0;
    virtual bool isEnabled(const QString& element) const = 0;
    // An error button's title and tag (1001 ends, 0 recovers).
    virtual void setButton(const QString& element, const QString& title, int tag) = 0;
    virtual int buttonTag(const QString& element) const = 0;
    // The button that Return presses.
    virtual void setDefaultButton(const QString& element) = 0;
    virtual void setAnimating(bool animating) = 0;
    virtual void setAccessibilityLabel(const QString& element, const QString& label) = 0;
    virtual void announce(const QString& text) = 0;
    virtual bool hasWindow() const = 0;
    virtual void setWindowSize(int width, int height) = 0;
    virtual void closeWindow() = 0;
};

// The window controller, told of the customer's settings and the session.
class SharedSettingsProgressDelegate {
public:
    virtual ~SharedSettingsProgressDelegate() = default;
    virtual void sessionStatusSucceed(const QVariantMap& settings) = 0;
    virtual void sessionInit() = 0;
    virtual void customerDeviceInfo(const QVariantMap& info) = 0;
};

enum class PergolaState { Active = 0, Inactive = 1, Successful = 2, Failure = 3 };

// The five step boxes' accessibility labels for a step reached with a state.
struct StepAccessibilityTexts {
    QString deviceCountLabel;       // the current text of step 2's label
    QString invitationLabel;        // the current text of step 3's label
    qint64 deviceCount = 0;
    qint64 validatedDeviceCount = 0;
};
std::vector<QString> stepAccessibilityLabels(int step, PergolaState state, const StepAccessibilityTexts& texts);

class SharedSettingsProgressViewController : public SharedSettingsProgressController,
                                             public std::enable_shared_from_this<SharedSettingsProgressViewController> {
public:
    static constexpr int EndSessionTag = 1001;
    static constexpr int RecoverTag = 0;

    static std::shared_ptr<SharedSettingsProgressViewController> create(std::unique_ptr<SharedSettingsProgressView> view,
                                                                       std::shared_ptr<SharedSettingsApplication> application);
    ~SharedSettingsProgressViewController() override;

    SharedSettingsProgressView& screen() { return *view_; }
    std::shared_ptr<SharedSettingsProgressViewModel> sharedSettingsProgressViewModel() const { return viewModel_; }
    void setDelegate(std::weak_ptr<SharedSettingsProgressDelegate> delegate) { delegate_ = std::move(delegate); }

    void viewDidLoad();
    void viewDidAppear();
    void createSessionView();

    // --- the engine's and the window's calls -----------------------------------
    std::shared_ptr<SharedSettingsSessionView> sessionView() override { return sessionView_; }
    void updateDeviceCountUI() override;
    void showSessionError(const platform::Error& error) override { presentSessionError(error); }
    void setScreensharingResponseReceived(bool received) override { screensharingResponseReceived_ = received; }
    void sessionInit() override;
    void customerDeviceInfo(const QVariantMap& info) override;
    void presentSessionError(const std::optional<platform::Error>& error);
    void executeReconnectSession();

    // --- the steps ------------------------------------------------------------------
    void initializePergolaFlow();
    void updateDeviceReceivedInvitationUI();
    void updateTCAcceptedUI();
    void updateSessionStatusUI();
    void updateCustomerSessionStatusUI(const std::optional<QString>& status);
    void generateDeviceInformation();

    // --- the error area --------------------------------------------------------------
    void handleRetryEndSession(const QString& button);
    // The error area's help link: the diagnostics companion, or the diagnostics window.
    void didClickHyperlink();
    bool isErrorShown() const;
    bool isScreensharingResponseReceived() const { return screensharingResponseReceived_; }

private:
    SharedSettingsProgressViewController(std::unique_ptr<SharedSettingsProgressView> view, std::shared_ptr<SharedSettingsApplication> application);
    void onMain(std::function<void(SharedSettingsProgressViewController&)> work, std::chrono::milliseconds delay = {});
    void drawStep(int step, PergolaState state);
    void updateStepAccessibility(int step, PergolaState state);
    void updateErrorMessage();
    void startProgressView();
    void stopProgressView();
    void showErrorView();
    void hideErrorView();
    void showPergolaFlow();
    void hidePergolaFlow();
    void presentError(const platform::Error& error);
    QString errorStringWithErrorCode(const QString& text) const;
    void retrySession();
    void endSession();
    qint64 progressCount(bool validated, qint64 unreadable) const;

    // Every step runs on the view model's queue (onMain).
    const platform::SequenceChecker sequence_{SharedSettingsProgressViewModel::workQueue()};
    std::unique_ptr<SharedSettingsProgressView> view_;
    const std::shared_ptr<SharedSettingsApplication> application_;
    std::shared_ptr<SharedSettingsProgressViewModel> viewModel_;
    std::weak_ptr<SharedSettingsProgressDelegate> delegate_;
    std::shared_ptr<SharedSettingsSessionView> sessionView_;
    bool screensharingResponseReceived_ = false;
    QString deviceFound_;
    QString deviceValidation_;
    QString finalDeviceStatus_;
    std::optional<platform::Error> shownError_;
    std::shared_ptr<class ProgressViewModel> observed_;
    std::vector<platform::ObserverToken> observers_;
    platform::ObserverToken deviceStateObserver_ = 0;
};

} // namespace tessera
