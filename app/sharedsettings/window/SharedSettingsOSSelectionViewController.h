#pragma once

// The shared-settings window's operating-system choice: iOS (with iPadOS) or
// macOS, the customer's devices of that system or their number, and Connect,
// which initiates the shared-settings session. Each element carries its
// outlet's name.
//
// It belongs to the main queue (the main thread), as its widgets do.

#include "app/sharedsettings/window/SharedSettingsOSSelectionViewModel.h"
#include "app/sharedsettings/window/SharedSettingsScreen.h"
#include "app/sharedsettings/window/SigningStatusObservation.h"
#include "app/shareflows/Device.h"
#include "platform/WeakPtr.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <memory>
#include <optional>

namespace tessera {

class AdvisorInfo;
class KeyboardAwareGroupManager;
class KeyboardAwareGroupViewButton;
struct CorvanaIDDetail;

class SharedSettingsOSSelectionViewDelegate {
public:
    virtual ~SharedSettingsOSSelectionViewDelegate() = default;
    virtual void backClicked() = 0;
    virtual void connectClicked() = 0;
    virtual void sessionInit() = 0;
};

// What the screen asks of its window's controller.
class SharedSettingsOSSelectionWindow {
public:
    virtual ~SharedSettingsOSSelectionWindow() = default;
    virtual bool isMenuOpen() const = 0;
    virtual void setIsMenuOpen(bool open) = 0;
    virtual bool isBackButtonClickedOnOSSelectionScreen() const = 0;
    virtual void setIsBackButtonClickedOnOSSelectionScreen(bool clicked) = 0;
};

class SharedSettingsOSSelectionViewController : public SharedSettingsScreen {
public:
    static constexpr int RowHeight = 50;
    static constexpr int CloudIconTagBase = 9898;
    static constexpr int DeviceListHeight = 284;
    static constexpr int SessionInitiatedEvent = 7010;

    explicit SharedSettingsOSSelectionViewController(std::shared_ptr<const ApplicationMode> mode);
    ~SharedSettingsOSSelectionViewController() override;
    SharedSettingsOSSelectionViewController(const SharedSettingsOSSelectionViewController&) = delete;
    SharedSettingsOSSelectionViewController& operator=(const SharedSettingsOSSelectionViewController&) = delete;

    SharedSettingsOSSelectionViewModel& sharedSettingsOSSelectionViewModel() { return *viewModel_; }
    std::shared_ptr<SharedSettingsOSSelectionViewModel> viewModelPointer() const { return viewModel_; }
    std::weak_ptr<SharedSettingsOSSelectionViewDelegate> delegate;
    std::weak_ptr<SharedSettingsOSSelectionWindow> windowController;

    QPushButton* btnConnect() const;
    QPushButton* btnBack() const;
    const QList<Device>& sortedArray() const { return sortedArray_; }
    // The height the device list is given (0 while it is not laid out).
    int listViewHeight() const { return listViewHeight_; }
    bool isDeviceListLaidOut() const;
    bool isProgressAnimating() const;

    std::optional<CorvanaIDDetail> corvanaIDDetail() const;
    QList<Device> getDevices(OS os) const;

    void viewDidLoad();
    void viewWillAppear();
    void viewDidAppear();
    void performSelectOS(OS os);
    void showNoDeviceListView();
    void btniOSClicked();
    void btnmacOSClicked();
    void btnBackClicked();
    void btnConnectClicked();
    void showDeviceListLayout();
    void hideDeviceListLayout();
    void selectOSView(OS os);
    void startProgressIndicator();
    void stopProgressIndicator();

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    void build();
    void reloadTable();
    void handleInitiateReply(const std::optional<QVariantMap>& reply, const platform::OptionalError& error);
    bool readVisionOSEnabled() const;

    std::shared_ptr<SharedSettingsOSSelectionViewModel> viewModel_;
    std::unique_ptr<KeyboardAwareGroupManager> keyboardAwareManagerObj_;
    KeyboardAwareGroupViewButton* btniOS_ = nullptr;
    KeyboardAwareGroupViewButton* btnMacOS_ = nullptr;
    QList<Device> sortedArray_;
    bool visionOSEnabled_ = false;
    int listViewHeight_ = 0;
    SigningStatusObservation statusObservation_;
};

} // namespace tessera
