#pragma once

// The state an advisor window's parts share, and its observation router.

#include "app/window/AdvisorKeyboard.h"
#include "app/window/AdvisorTabModel.h"
#include "app/views/AdvisorFeedbackVC.h"
#include "app/views/TSMessagesPopoverVC.h"
#include "app/window/MaskPresenter.h"
#include "app/window/MaskingEngine.h"
#include "app/window/TSSAdvisorWindowController.h"
#include "platform/Observable.h"
#include "platform/Timer.h"
#include "platform/ui/SegmentedControl.h"

#include <QDialog>
#include <QFrame>
#include <QDateTime>
#include <QLabel>
#include <QMap>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QPointer>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantMap>
#include <QWidget>

#include <chrono>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <memory>
#include <vector>

class LTScreenRecorderHelper;

namespace tessera {

class TSSAdvisorViewController;
class TSProductsViewControllerDelegate;
class TSSummaryViewController;

// The signed-in advisor's profile grants automatic masking
// ("screenSharingProfile"."ocrAccess").
bool advisorHasOcrAccess();

// One registration of the window as observer of a session, its screen view
// or its tab: the key path the dispatcher knows it by, and how to end it.
struct TSSAdvisorWindowController::Observation {
    QString keyPath;
    const void* object = nullptr;  // the session, screen view or tab observed
    std::function<void()> remove;
};

// The window as the two toolbars' delegate.
class TSSAdvisorWindowController::ToolbarDelegate final : public TSSToolbar::Delegate {
public:
    explicit ToolbarDelegate(TSSAdvisorWindowController& window) : window_(window) {}
    QStringList toolbarDefaultItemIdentifiers(TSSToolbar& toolbar) override { return window_.toolbarDefaultItemIdentifiers(toolbar); }
    QStringList toolbarAllowedItemIdentifiers(TSSToolbar& toolbar) override { return window_.toolbarAllowedItemIdentifiers(toolbar); }
    TSSToolbarItemPtr toolbarItemForItemIdentifier(TSSToolbar&, const QString& identifier, bool) override {
        return window_.toolbarItemForItemIdentifier(identifier);
    }

private:
    TSSAdvisorWindowController& window_;
};

// The minimised window's count-down, shared by its tick and the alert's answer.
struct TSSAdvisorWindowController::CountDown {
    std::chrono::nanoseconds start{0};
    bool answered = false;
    platform::TimerPtr tick;
};

struct TSSAdvisorWindowController::Impl {
    // The window and its parts.
    std::unique_ptr<QWidget> window;
    QPointer<QWidget> contentView;
    QPointer<QToolButton> addButtonPopup;
    QPointer<QLineEdit> customerCorvanaIdTextField;
    QPointer<QLineEdit> customerCaseId;
    QPointer<QWidget> selfsureBadge;
    QPointer<QDialog> connectionSheet;
    QPointer<QLabel> formHeader;
    QPointer<QPushButton> connectButton;
    QPointer<QPushButton> cancelButton;
    QPointer<QToolButton> errorCorvanaIdButton;
    QPointer<QToolButton> errorCaseIdButton;
    QPointer<QWidget> corvanaIdProgressIndicator;
    QPointer<QLabel> connectionSheetStatusLabel;
    QPointer<QLabel> customerCorvanaIdLabel;
    QPointer<QLabel> customerCaseIdLabel;
    platform::ObserverToken autoRegistrationObservation = 0;
    std::vector<platform::ObserverToken> notificationObservations;
    std::unique_ptr<TSSummaryViewController> summaryViewController;
    // What the side panel reports, forwarded to the window.
    std::unique_ptr<TSProductsViewControllerDelegate> summaryDelegate;
    QString windowTitlePlaceholder;

    // Tabs.
    AdvisorTabModel tabs;
    mutable QPointer<platform::screensharing::ScreenSharingView> activeSessionView;
    std::shared_ptr<TSScreenSharingSession> activeScreenSharingSession;
    platform::ObserverList<> activeSessionObservers;
    qint64 curSessionID = -1;
    bool overlayHidden = true;

    // Closing.
    CloseCompletion sCloseSession;
    bool isCloseRequestCameFromQuillet = false;
    bool closingByCode = false;
    bool inCloseEvent = false;
    bool inWindowCloseEvent = false;
    bool windowClosed = false;
    int openSheets = 0;
    bool updateQuilletAlertShown = false;
    std::unique_ptr<QObject> closeGuard;

    // The toolbars and the controls their items show.
    QPointer<QVBoxLayout> toolbarArea;
    std::unique_ptr<ToolbarDelegate> toolbarDelegate;
    std::unique_ptr<TSSToolbar> macDeviceSessionToolbar;
    std::unique_ptr<TSSToolbar> iOSDeviceSessionToolbar;
    QPointer<TSSToolbar> windowToolbar;
    int randomToolbarItentifier = 0;
    QWidget* toolBarProductsView = nullptr;
    QWidget* toolBarItemForOlderOSThanKestrelCustomView = nullptr;
    QWidget* toolBarItemAnnotationCustomView = nullptr;
    QWidget* toolBarItemCustomView = nullptr;
    QWidget* toolBarStatusImageView = nullptr;
    QWidget* toolBarItemPauseResumeCustomView = nullptr;
    QWidget* toolBarItemManualMaskingCustomView = nullptr;
    QWidget* toolBarItemSessionActionsCustomView = nullptr;
    QWidget* toolBarItemZoomInZoomOutCustomView = nullptr;
    QWidget* toolBarMultipleDisplays = nullptr;
    QWidget* toolBarItemSlideBarCustomView = nullptr;
    QWidget* toolBarItemScreenShotCustomView = nullptr;
    QWidget* toolBarItemMessageView = nullptr;
    QWidget* toolBarItemAddNewDeviceView = nullptr;
    QWidget* toolBarSpaceImageView = nullptr;
    QWidget* toolBarItemDrawingAnnotation = nullptr;
    QPointer<QToolButton> navigationInfoButton;
    QPointer<QToolButton> annotationButton;
    QPointer<QToolButton> pauseResumeButton;
    QPointer<QToolButton> manualMaskingButton;
    QPointer<QToolButton> zoomSegment;
    QPointer<platform::ui::SegmentedControl> displaysControl;
    QPointer<QToolButton> leftSliderButton;
    QPointer<QSlider> screenQualityModeSlidebar;
    QPointer<QToolButton> rightSliderButton;
    QPointer<QToolButton> screenShotSegment;
    QPointer<QToolButton> composeBtn;
    QPointer<QToolButton> getRemoteScreenshot;
    QPointer<QToolButton> getRemoteClipboard;
    QPointer<QToolButton> sendLocalClipboard;
    QPointer<platform::ui::SegmentedControl> annotationSegmentsBtn;
    QPointer<QToolButton> arrowAnnotationButtonForOlderOSThanKestrel;
    QPointer<QMenu> pointerSetting;
    bool isPointerSegmentSelected = false;
    bool isDrawingPointerSegmentSelected = false;
    bool isArrowColorDirectionUpdatedForIndividualSession = false;
    bool isKelvaneManualMaskingSupported = false;
    bool enableZoomMode = true;
    bool isScalePressed = false;
    qint32 displayToolbarItemIndex = 0;
    QString pauseResumeMenuTitle;
    bool movingSlider = false;
    bool isMinQualitySlider = false;
    bool isMaxQualitySlider = false;
    QString devicesMenuTitle;
    bool windowFullScreen = false;
    QPointer<QMenu> displaysMenu;
    bool pointerMenuItemEnabled = false;
    bool pointerSettingsMenuItemEnabled = true;
    QString fullScreenMenuTitle;

    // Keyboard, switcher and attention.
    std::unique_ptr<QObject> keyboardFilter;
    keyboard::Held held;
    QPointer<QFrame> overlaySession;
    QPointer<QWidget> overlayHighlightSession;
    QPointer<QWidget> overlayItemsView;
    bool overlayStyled = false;
    platform::QueuePtr attentionQueue;
    platform::TimerPtr minimizeTimer;
    bool isWindowMinimized = false;
    std::optional<platform::Alert> minimizeAlert;
    std::shared_ptr<CountDown> countDown;
    platform::TimerPtr bringTSToFrontTimer;

    // Recording: the capture client of the current recording and what it was given.
    std::mutex recordingMutex;
    std::shared_ptr<LTScreenRecorderHelper> pRecordHelper;
    std::shared_ptr<RecorderDelegate> recorderDelegate;
    QVariantMap recordingProperties;
    quint32 windowNumber = 0;

    // Screenshots: the host's copies by session, until the host answers or
    // the session ends.
    bool isScreenShotButtonSelected = false;
    QMap<QString, QStringList> hostScreenshots;
    std::function<QDateTime()> screenshotClock;

    // Masking: the engine's window (its host) and the mask's views.
    std::unique_ptr<MaskingHost> maskingHost;
    std::shared_ptr<MaskingEngine> masking;
    std::unique_ptr<MaskPresenter> maskPresenter;
    // The override's feedback panel, made on first use, and the adapter
    // through which it reaches the window.
    std::unique_ptr<AdvisorFeedbackVC> advisorFeedback;
    std::shared_ptr<AdvisorFeedbackDelegate> advisorFeedbackDelegate;
    // The messages popover, made on first use, and its delegate adapter.
    std::unique_ptr<TSMessagesPopoverVC> messagesPopover;
    std::shared_ptr<TSMessagesPopoverDelegate> messagesPopoverDelegate;
    QPointer<QVBoxLayout> titlebarAccessories;

    // Limits and flags.
    int maxSessions = 0;
    bool isSessionCreatedFromQuillet = false;
    bool isIOSSession = false;
    bool isVisionOSSession = false;
    bool isDrawingAnnotationSupported = false;
    std::atomic<bool> screenCaptureInProgress{false};
    bool isEnableMessageBasedOnTWSResponse = true;
    bool isEnablePointerColorDirectionBasedOnTWSResponse = true;
    bool isEnablePauseResumeBasedOnTWSResponse = true;
    int screenQualitySliderPosition = 3;
    QString formHeaderText;
    QString annotationButtonToolTip;
    QString messageToolTip;

    // Observations of sessions, screen views and tabs, in registration order.
    std::vector<Observation> observations;
    // Ends every observation of that object.
    void removeObservationsOf(const void* object);
};

} // namespace tessera
