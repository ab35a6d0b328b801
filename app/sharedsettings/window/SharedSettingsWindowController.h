#pragma once

// One shared-settings window serves one shared-settings request: one the
// host application sent or one the advisor opened alone. The controller owns
// the window's view model and its five screens (sign-in, operating-system
// choice, progress, result, and the left panel), switches the right pane on
// the screens' calls, signs the advisor in, and closes the window three ways:
// by the advisor (asked first while a session is under way), by the host,
// and as a standalone window that a host request replaces.
//
// It belongs to the main queue (the main thread), as its widgets do.

#include "app/sharedsettings/engine/SharedSettingsProgressViewController.h"
#include "app/sharedsettings/engine/SharedSettingsWindowViewModel.h"
#include "app/sharedsettings/window/SharedSettingsLaunchViewController.h"
#include "app/sharedsettings/window/SharedSettingsLeftPannelViewController.h"
#include "app/sharedsettings/window/SharedSettingsMainViewController.h"
#include "app/sharedsettings/window/SharedSettingsOSSelectionViewController.h"
#include "app/sharedsettings/window/SharedSettingsResultViewController.h"
#include "app/sharedsettings/window/SharedSettingsWindowApplication.h"
#include "platform/WeakPtr.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace tessera {

class SharedSettingsInitiateViewController;

class SharedSettingsWindowController : public SharedSettingsRegisteredWindow,
                                       public SharedSettingsLaunchViewControllerDelegate,
                                       public SharedSettingsLaunchWindow,
                                       public SharedSettingsLeftPannelDelegate,
                                       public SharedSettingsLeftPannelWindow,
                                       public SharedSettingsOSSelectionViewDelegate,
                                       public SharedSettingsOSSelectionWindow,
                                       public SharedSettingsProgressDelegate,
                                       public SharedSettingsResultDelegate,
                                       public SharedSettingsResultWindow,
                                       public std::enable_shared_from_this<SharedSettingsWindowController> {
public:
    enum class Screen { None, Launch, OSSelection, Progress, Result };

    static std::shared_ptr<SharedSettingsWindowController> create(std::shared_ptr<SharedSettingsWindowApplication> application);
    // Opens a window for a request (none when the application runs
    // standalone), closing the registry's standalone windows first when told
    // to, and registers it.
    static void open(std::shared_ptr<SharedSettingsWindowApplication> application, const std::optional<QVariantMap>& request,
                     bool standalone, bool closeStandaloneWindowsFirst);
    ~SharedSettingsWindowController() override;
    SharedSettingsWindowController(const SharedSettingsWindowController&) = delete;
    SharedSettingsWindowController& operator=(const SharedSettingsWindowController&) = delete;

    QWidget* window() const { return window_; }
    void showWindow();
    SharedSettingsWindowViewModel& sharedSettingsViewModel() { return *viewModel_; }
    Screen shownScreen() const { return shown_; }

    // --- flags -------------------------------------------------------------------------------
    bool isStandalone() const override { return isStandalone_; }
    void setIsStandalone(bool standalone) { isStandalone_ = standalone; }
    bool isHandleCloseFromBastion() const { return isHandleCloseFromBastion_; }
    bool isMenuOpen() const override { return isMenuOpen_; }
    void setIsMenuOpen(bool open) override { isMenuOpen_ = open; }
    bool isBackButtonClickedOnOSSelectionScreen() const override { return isBackButtonClickedOnOSSelectionScreen_; }
    void setIsBackButtonClickedOnOSSelectionScreen(bool clicked) override { isBackButtonClickedOnOSSelectionScreen_ = clicked; }

    // --- the screens ------------------------------------------------------------------------
    SharedSettingsInitiateViewController* initialViewControler() const { return initial_; }
    SharedSettingsLaunchViewController* launchViewController() const { return launch_.get(); }
    SharedSettingsLeftPannelViewController* leftViewController() const { return left_.get(); }
    SharedSettingsOSSelectionViewController* osSelectionViewController() const { return osSelection_.get(); }
    SharedSettingsProgressViewController* progressViewController() const { return progress_.get(); }
    SharedSettingsResultViewController* resultViewController() const { return result_.get(); }

    // --- the flow -----------------------------------------------------------------------------
    // The window's request from the host's details (none: standalone).
    void createSharedSettingsModel(const std::optional<QVariantMap>& infoDict);
    void updateUI();
    void initialize();
    void loginUser() override;
    void displayLaunchError(const std::optional<QString>& title, const std::optional<QString>& message);

    // --- the screens' calls -----------------------------------------------------------------
    void singingSuccess() override;
    void corvanaIDValidatedSuccessfully(const CorvanaIDDetail& detail) override;
    void showLaunchViewInRightContainer() override;
    void backClicked() override;
    void connectClicked() override;
    void sessionInit() override;
    void sessionStatusSucceed(const QVariantMap& settings) override;
    void customerDeviceInfo(const QVariantMap& info) override;
    void resendRequestClicked() override;
    SharedSettingsWindowValues& windowValues() override { return viewModel_->values(); }
    SharedSettingsLeftPannelViewController* leftPanel() override { return left_.get(); }

    // --- the view model's screen switches ---------------------------------------------------
    void showLaunchView();
    void showOSSelectionView();
    void showProgressView();
    void showResultScreen();

    // --- closing ----------------------------------------------------------------------------
    std::shared_ptr<TSBaseShareSessionModel> activeSession() const override;
    void close() override;
    void handleCloseRequestFromQuillet(CloseCompletion completion) override;
    void performClose() override;
    // Whether the advisor's close may go on; false shows the question first.
    bool windowShouldClose();
    void windowWillClose();
    void closeSession();

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    explicit SharedSettingsWindowController(std::shared_ptr<SharedSettingsWindowApplication> application);
    void handleSignInAnswer(const std::shared_ptr<TSBaseShareSessionModel>& session, const platform::OptionalError& error);
    void handleConsultTransferStart(const std::optional<QVariantMap>& reply, const platform::OptionalError& error);
    void showConfirmAlert();
    // A consult's or transfer's device count on the progress model (and screen).
    void showConsultTransferDeviceCount();
    void showOnRight(Screen screen);

    const std::shared_ptr<SharedSettingsWindowApplication> application_;
    std::shared_ptr<SharedSettingsWindowViewModel> viewModel_;
    QPointer<QWidget> window_;
    SharedSettingsInitiateViewController* initial_ = nullptr;
    std::unique_ptr<SharedSettingsLaunchViewController> launch_;
    std::unique_ptr<SharedSettingsLeftPannelViewController> left_;
    std::unique_ptr<SharedSettingsOSSelectionViewController> osSelection_;
    std::shared_ptr<SharedSettingsProgressViewController> progress_;
    std::shared_ptr<SharedSettingsResultViewController> result_;
    Screen shown_ = Screen::None;
    bool osSelectionLoaded_ = false;
    bool progressLoaded_ = false;
    bool resultLoaded_ = false;
    bool isStandalone_ = false;
    bool isHandleCloseFromBastion_ = false;
    bool isMenuOpen_ = false;
    bool isBackButtonClickedOnOSSelectionScreen_ = false;
    bool closed_ = false;
};

} // namespace tessera
