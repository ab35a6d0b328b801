#pragma once

// The left column of a shared-settings window. Before a session it holds the
// customer's cloud-account id: the entry field with its verify button, the
// Selfsure badge and text for a customer Selfsure verified, a read-only
// masked copy with a menu to unmask it, and a progress row while the id is
// checked with the identity service. From the progress screen on it shows
// the session's details (session id, case id, the device's serial number,
// software and product name, the known issue) and, on the result screen, the
// product visualizer's link. Each element carries its outlet's name.

#include "app/sharedsettings/data/TSBaseViewModel.h"
#include "app/sharedsettings/window/SharedSettingsScreen.h"
#include "app/sharedsettings/window/SigningStatusObservation.h"
#include "app/shareflows/CorvanaIDDetail.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class QMenu;

namespace tessera {

class AdvisorInfo;
class CustomTextFieldView;
class SharedSettingsLeftPannelViewController;

// The window controller, told of a customer whose id and devices were found.
class SharedSettingsLeftPannelDelegate {
public:
    virtual ~SharedSettingsLeftPannelDelegate() = default;
    virtual void corvanaIDValidatedSuccessfully(const CorvanaIDDetail& detail) = 0;
};

// The result screen, which opens the visualizer's link.
class OpenVisualizerDelegate {
public:
    virtual ~OpenVisualizerDelegate() = default;
    virtual void openVisualizer() = 0;
};

// What the panel asks of its window's controller.
class SharedSettingsLeftPannelWindow {
public:
    virtual ~SharedSettingsLeftPannelWindow() = default;
    // The customer changed: the launch screen takes the right side again.
    virtual void showLaunchViewInRightContainer() = 0;
    virtual void setIsMenuOpen(bool open) = 0;
};

// Texts the progress screen shares with the panel (its step styles: SharedSettingsStepStyles.h).
namespace leftpanel {
const QString& endSessionText();
const QString& reconnectText();
const QString& tryAgainText();
} // namespace leftpanel

class SharedSettingsLeftPannelViewModel : public TSBaseViewModel {
public:
    void setController(SharedSettingsLeftPannelViewController* controller) { controller_ = controller; }
    SharedSettingsLeftPannelViewController* controller() const { return controller_; }

    void configureSessionRequest(const std::shared_ptr<TSBaseShareModel>& sessionRequest);
    void enableUserActions(bool enable, SharedSettingsLeftPannelViewController& controller);
    // The customer id the host handed over: only for "SS_ORIGIN" "QUILLET".
    std::optional<QString> checkForQuilletAndAutopopulateCorvanaID();
    void handleSigningInStatus(const QString& status, SharedSettingsLeftPannelViewController& controller);
    void stopProgressIndicator(SharedSettingsLeftPannelViewController& controller);
    void startProgressIndicator(SharedSettingsLeftPannelViewController& controller);
    void showErrorInTextField(SharedSettingsLeftPannelViewController& controller);
    void updateSessionId();
    void updateCustomerDeviceInfo(const QVariantMap& info);
    void clearInfo();

private:
    // Main queue: work for the panel, skipped once the panel or the model is gone.
    void onPanel(std::function<void(SharedSettingsLeftPannelViewController&)> work);

    SharedSettingsLeftPannelViewController* controller_ = nullptr;
};

class SharedSettingsLeftPannelViewController : public SharedSettingsScreen {
public:
    static constexpr int MaximumLength = 100;
    static constexpr std::chrono::milliseconds NonSelfsureDelay{100};
    static constexpr std::chrono::milliseconds AnnouncementDelay{750};
    static constexpr std::chrono::milliseconds InvalidIdDelay{1000};

    SharedSettingsLeftPannelViewController();
    ~SharedSettingsLeftPannelViewController() override;
    SharedSettingsLeftPannelViewController(const SharedSettingsLeftPannelViewController&) = delete;
    SharedSettingsLeftPannelViewController& operator=(const SharedSettingsLeftPannelViewController&) = delete;

    SharedSettingsLeftPannelViewModel& sharedSettingsLeftPannelViewModel() { return *viewModel_; }
    std::shared_ptr<SharedSettingsLeftPannelViewModel> viewModelPointer() const { return viewModel_; }

    std::weak_ptr<SharedSettingsLeftPannelDelegate> delegate;
    std::weak_ptr<OpenVisualizerDelegate> openVisualizerDelegate;
    std::weak_ptr<SharedSettingsLeftPannelWindow> windowController;

    // --- elements -------------------------------------------------------------------
    CustomTextFieldView* customerCorvanaID() const { return customerCorvanaID_; }
    QMenu* moreMenu() const { return moreMenu_; }
    QMenu* unmaskMenu() const { return unmaskMenu_; }
    bool isProgressAnimating() const;
    void setProgressAnimating(bool animating);

    // --- the session's details (each shows in its label at once) ------------------------
    bool isCorvanaIDValid() const { return isCorvanaIDValid_; }
    QString caseId() const { return caseId_; }
    void setCaseId(const QString& text);
    QString sessionId() const { return sessionId_; }
    void setSessionId(const QString& text);
    QString serialNumber() const { return serialNumber_; }
    void setSerialNumber(const QString& text);
    QString software() const { return software_; }
    void setSoftware(const QString& text);
    QString productName() const { return productName_; }
    void setProductName(const QString& text);
    QString issueName() const { return issueName_; }
    void setIssueName(const QString& text);
    // The active session's customer; none without a session.
    std::optional<CorvanaIDDetail> corvanaIDDetail() const;

    // --- life cycle and the window's calls ------------------------------------------------
    // Once the window has given the view model its request.
    void viewDidLoad();
    void viewDidAppear();
    void setUpUI();
    void showUnValidatedView();
    void showProgressUI();
    void hideLeftView();
    void unhideLeftView();
    void showSelfsureView();
    void showNonSelfsureView();

    // --- the customer id ------------------------------------------------------------------
    void controlTextDidChange();
    void controlTextDidEndEditing();
    // Return in the field: whether it was taken.
    bool insertNewline();
    void verifyInputClicked(const QString& text);
    void corvanaIDValidateSuccessfully();

    // --- menus, visualizer, accessibility ----------------------------------------------------
    // An item of one of the two actions menus was chosen.
    void moreButtonPressed(QMenu* menu, int chosenIndex);
    void menuWillOpen();
    void menuDidClose();
    void btnVisualizerClicked();
    void announce(const QString& text);
    void announceAfterLayoutChange(const QString& text, QWidget* focusing);

private:
    friend class SharedSettingsLeftPannelViewModel;
    class FieldDelegate;
    void build();
    void setBoundLabel(const char* name, QString& field, const QString& text);
    void updateSessionDetail(const std::function<void(CorvanaIDDetail&)>& change);
    void formatCheck();
    void handleValidation(const QString& text, qint64 mac, qint64 mobile);

    std::shared_ptr<SharedSettingsLeftPannelViewModel> viewModel_;
    CustomTextFieldView* customerCorvanaID_ = nullptr;
    QMenu* moreMenu_ = nullptr;
    QMenu* unmaskMenu_ = nullptr;
    std::shared_ptr<FieldDelegate> fieldDelegate_;
    bool isCorvanaIDValid_ = false;
    QString caseId_, sessionId_, serialNumber_, software_, productName_, issueName_;
    SigningStatusObservation statusObservation_;
};

} // namespace tessera
