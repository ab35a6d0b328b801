#pragma once

// The window in which the advisor prepares one new screen-sharing request: a
// host's request handed over with the window, a standalone one typed in, or
// a training session. It owns the left panel and the right-hand screens (the
// sign-in progress, the operating-system selection, the training sheet),
// relays one screen's result to the next and answers what the rest of the
// application asks about its request. A switch at the top swaps in the
// remote-support console's request flow.

#include "app/requestflow/ConsoleContainer.h"
#include "platform/Observable.h"
#include "app/requestflow/RequestDetails.h"
#include "app/requestflow/TSLeftPanelViewController.h"
#include "app/requestflow/TSOSSelectionViewController.h"
#include "app/shareflows/CorvanaIDDetail.h"
#include "app/shareflows/Device.h"
#include "app/requestflow/screens/TSInitiatedVC.h"
#include "app/views/TSBaseAdvisorWindowController.h"
#include "platform/WeakPtr.h"

#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <vector>

class QKeyEvent;
class QStackedWidget;
class QToolBar;

namespace platform::ui {
class SegmentedControl;
}

namespace tessera {

class TSScreenSharingRequestWindow;
class TSTrainingRequestViewController;

// The window's content: the customer panel on the left, one request screen
// on the right.
class TSInitialViewController : public QWidget {
public:
    explicit TSInitialViewController(QWidget* parent = nullptr);
    QWidget* leftContainer() const { return left_; }
    QWidget* rightContainer() const { return right_; }
    // Puts the view into the right container in place of what it shows.
    void showOnRight(QWidget* view);
    QWidget* firstRightContainerSubview() const;

private:
    QWidget* left_;
    QWidget* right_;
};

class TSScreenSharingRequestWindowController : public TSBaseAdvisorWindowController,
                                               public TSOSSelectionViewControllerDelegate,
                                               public TSLeftPanelViewControllerDelegate,
                                               public TSInitiatedVCDelegate,
                                               public SSRRequestViewControllerDelegate,
                                               public RequestWindowState,
                                               public std::enable_shared_from_this<TSScreenSharingRequestWindowController> {
public:
    static inline const QString Identifier = QStringLiteral("TSScreenSharingRequestWindowController");
    static inline const QString SegmentToolbar = QStringLiteral("segmentToolbar");

    explicit TSScreenSharingRequestWindowController(std::shared_ptr<RequestFlowApplication> application);
    ~TSScreenSharingRequestWindowController() override;

    // Builds the window and its children (windowDidLoad).
    void windowDidLoad();

    // --- what the rest of the application asks --------------------------------
    AdvisorWindowKind windowKind() const override { return AdvisorWindowKind::Request; }
    QWidget* windowWidget() const override;
    void createSessionForCustomerFromQuilletWithInfo(const QVariantMap& request) override;
    bool isTrainingSessionInitiated() const override;
    bool isStandaloneSessionFromQuillet() const override;
    bool isScreenSharingSessionConnected() const override { return false; }
    QVariantMap quilletSessionInfo() const override;
    QVariantMap trainingSessionInfo() const { return trainingSessionInfoDictionary_; }
    RequestWindowFacts requestWindowFacts() override;

    // --- the product/console switch, the access controls, the right side -------
    void switchTesseraOrOutpost(int segment);
    void refreshAccessControls() override;
    void showInitialView() override;
    void moveToOSSelectionView(const CorvanaIDDetail& detail);
    QWidget* firstRightContainerSubview() const;
    // Control-1 and Control-2 (main row or keypad) on the system choice.
    bool keyUp(QKeyEvent* event);
    // Ends a console session created here, then leaves the window list.
    void windowWillClose();
    // The window agrees to close now: at once without a console session
    // whose end the web service must hear first.
    bool windowShouldClose();

    // --- the children's events ------------------------------------------------
    void didPressBack() override;
    void startScreenSharingSession(OS os) override;
    void corvanaIDValidated(const CorvanaIDDetail& detail) override;
    void setCustomerDetail(const CorvanaIDDetail& detail) override { customerDetail_ = detail; }
    void setIsMenuOpen(bool open) override { isMenuOpen_ = open; }
    void authSuccessful() override;
    void authInProgress() override;
    void authFailed() override;

    // --- parts ------------------------------------------------------------------
    TSInitialViewController* initialViewController() const { return initial_; }
    TSLeftPanelViewController* leftVC() const { return left_; }
    TSOSSelectionViewController* osSelectionVC() const { return osSelection_; }
    TSInitiatedVC* initiatedVC() const { return initiated_; }
    TSTrainingRequestViewController* trainingVC() const { return training_; }
    ConsoleContainer* outpostViewController() const { return console_.get(); }
    platform::ui::SegmentedControl* segmentControl() const { return segments_; }
    QToolBar* toolBar() const { return toolBar_; }
    QWidget* specialTagView() const { return specialTag_; }
    const CorvanaIDDetail& customerDetail() const { return customerDetail_; }
    const std::vector<Device>& devices() const { return devices_; }
    const QVariantMap& advisorProfile() const { return advisorProfile_; }
    QString windowIdentifier() const { return windowIdentifier_; }

private:
    class WindowEvents;
    void getAdvisorProfile();
    void updateUI();

    const std::shared_ptr<RequestFlowApplication> application_;
    std::unique_ptr<TSScreenSharingRequestWindow> window_;
    WindowEvents* events_ = nullptr;
    QStackedWidget* content_ = nullptr;
    TSInitialViewController* initial_ = nullptr;
    TSLeftPanelViewController* left_ = nullptr;
    TSOSSelectionViewController* osSelection_ = nullptr;
    TSInitiatedVC* initiated_ = nullptr;
    TSTrainingRequestViewController* training_ = nullptr;
    std::unique_ptr<ConsoleContainer> console_;
    platform::ui::SegmentedControl* segments_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QWidget* specialTag_ = nullptr;

    QVariantMap quilletSessionInfoDictionary_;
    mutable QVariantMap trainingSessionInfoDictionary_;
    std::optional<QString> joinScreenSharingFlag_;
    std::optional<QString> joinSSType_;
    QVariantMap advisorProfile_;
    CorvanaIDDetail customerDetail_;
    bool isMenuOpen_ = false;
    std::vector<Device> devices_;
    QString windowIdentifier_;
    bool closing_ = false;
    bool endingConsoleSession_ = false;
    // The open window keeps itself: a training window is not listed anywhere.
    std::shared_ptr<TSScreenSharingRequestWindowController> keptWhileOpen_;
    // Lets the hold of the open window go once the close under way is over.
    void releaseAfterClose();
    platform::ObserverToken consultTransferObserver_ = 0;
    // It lives on the main queue: what comes back to it from elsewhere finds it there through this, or finds it gone.
    platform::WeakPtrFactory<TSScreenSharingRequestWindowController> weak_{this};
};

} // namespace tessera
