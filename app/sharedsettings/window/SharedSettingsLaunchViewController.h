#pragma once

// The first screen of a shared-settings window: a progress indicator while
// the window signs the advisor in, then the "not initiated" and success
// labels, or after a failure a Try again and a Cancel button. Its view model
// checks the advisor's profile each time the screen shows, turns the sign-in
// status into the screen's state and words the sign-in errors; Try again
// retries the step that failed. Each element carries its outlet's name.

#include "app/foundation/ApplicationMode.h"
#include "app/sharedsettings/data/TSBaseViewModel.h"
#include "app/sharedsettings/window/SigningStatusObservation.h"
#include "app/shareflows/TSBaseViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/WeakPtr.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <memory>
#include <optional>

namespace tessera {

class SharedSettingsLaunchViewController;

// Told once the sign-in succeeded.
class SharedSettingsLaunchViewControllerDelegate {
public:
    virtual ~SharedSettingsLaunchViewControllerDelegate() = default;
    virtual void singingSuccess() = 0;
};

// What the launch screen asks of its window's controller.
class SharedSettingsLaunchWindow {
public:
    virtual ~SharedSettingsLaunchWindow() = default;
    virtual bool isBackButtonClickedOnOSSelectionScreen() const = 0;
    virtual void loginUser() = 0;
};

class SharedSettingsLaunchViewModel : public TSBaseViewModel {
public:
    static constexpr int CancelTag = 100;
    static constexpr int TryAgainTag = 200;

    // The mode names the host in the authorization errors.
    explicit SharedSettingsLaunchViewModel(std::shared_ptr<const ApplicationMode> mode) : mode_(std::move(mode)) {}

    void configureSessionRequest(const std::shared_ptr<TSBaseShareModel>& sessionRequest);
    // Each time the screen shows: the profile's error sheet, or the automatic
    // registration's pending error.
    void validateMandatoryParametersAndInitializeView(SharedSettingsLaunchViewController& controller);
    // The sign-in status's raw text: the screen's state follows it.
    void handleSigningInStatus(const QString& status, SharedSettingsLaunchViewController& controller);
    // The sign-in failed: the error as a sheet on the screen.
    void showError(SharedSettingsLaunchViewController& controller, const std::optional<QString>& title,
                   const platform::AttributedString& attributedString);

    std::optional<platform::AttributedString> authorizationErrorText(qint64 code, std::optional<qint64> autoLogin,
                                                                     const std::optional<QStringList>& configuredIds) override;
    // Only the launch screen's own view has a progress to hide.
    void hideProgressView(bool hide, QWidget* controller) override;

    // The screen this view model belongs to (set by the screen).
    void setScreen(SharedSettingsLaunchViewController* screen) { screen_ = screen; }

private:
    void signingInProgress(SharedSettingsLaunchViewController& controller);
    void signingSuccess(SharedSettingsLaunchViewController& controller);
    void signingFailure(SharedSettingsLaunchViewController& controller);

    SharedSettingsLaunchViewController* screen_ = nullptr;
    const std::shared_ptr<const ApplicationMode> mode_;
};

class SharedSettingsLaunchViewController : public TSBaseViewController {
public:
    explicit SharedSettingsLaunchViewController(std::shared_ptr<const ApplicationMode> mode);
    ~SharedSettingsLaunchViewController() override;
    SharedSettingsLaunchViewController(const SharedSettingsLaunchViewController&) = delete;
    SharedSettingsLaunchViewController& operator=(const SharedSettingsLaunchViewController&) = delete;

    QPushButton* tryAgainButton() const { return tryAgainButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QProgressBar* progressBar() const { return progressBar_; }
    QWidget* signingProgressView() const { return signingProgressView_; }
    QWidget* buttonView() const { return buttonView_; }
    QLabel* successLabel() const { return successLabel_; }
    QLabel* lblSharedSettingsNotInitiated() const { return lblSharedSettingsNotInitiated_; }
    QLabel* sstIcon() const { return sstIcon_; }
    SharedSettingsLaunchViewModel& sharedSettingsLaunchViewModel() { return *viewModel_; }
    std::shared_ptr<SharedSettingsLaunchViewModel> viewModelPointer() const { return viewModel_; }

    std::weak_ptr<SharedSettingsLaunchViewControllerDelegate> delegate;
    std::weak_ptr<SharedSettingsLaunchWindow> windowController;

    // Whether the progress indicator runs.
    bool isAnimating() const;
    void setAnimating(bool animating);

    // Once the window has given the view model its request: the sign-in
    // status observed, the accessibility texts, the two notifications.
    void viewDidLoad();
    void viewDidAppear();
    void revelidateAPI(const platform::Notification& notification);
    void setCancelTryAgainButton(const platform::Notification& notification);
    // The buttons' actions, with the pressing button's tag (none: no sender).
    void cancelButtonPressed(std::optional<int> senderTag);
    void tryAgainButtonPressed(std::optional<int> senderTag);

private:
    std::shared_ptr<SharedSettingsLaunchViewModel> viewModel_;
    QPointer<QWidget> root_;
    QPushButton* tryAgainButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QWidget* signingProgressView_ = nullptr;
    QWidget* buttonView_ = nullptr;
    QLabel* successLabel_ = nullptr;
    QLabel* lblSharedSettingsNotInitiated_ = nullptr;
    QLabel* sstIcon_ = nullptr;
    SigningStatusObservation statusObservation_;
    platform::ObserverToken titlesObserver_ = 0;
    platform::ObserverToken revalidationObserver_ = 0;
    // It lives on the main queue: what comes back to it from elsewhere finds it there through this, or finds it gone.
    platform::WeakPtrFactory<SharedSettingsLaunchViewController> weak_{this};
};

} // namespace tessera
