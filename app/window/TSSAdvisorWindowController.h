#pragma once

// The controller of one advisor window, the multi-session window in which the
// advisor sees customers' screens: one tab per customer session of one
// screen-sharing request, the side panel that lists them, and the window
// list that remembers which customer each session shows.
//
// The controller keeps the operation names that the rest of the application
// and the window's own parts call, and forwards them. Parts with state of
// their own do the work where they exist: the window list store, the tab
// model with the shown tab, the active session and the observations beside
// it (AdvisorTabState), the toolbar model and the toolbar's state
// (AdvisorToolbarState), the window's full screen and style
// (AdvisorPresentation), the masking engine and its presenter, the keyboard,
// the recording (AdvisorRecording), the screenshots (AdvisorScreenshots), the
// close (AdvisorClose) and what keeps the advisor's attention on the window
// (AdvisorAttention). The rest still works over the state the window's files
// share (TSSAdvisorWindowControllerPrivate.h). The start operation is
// virtual: a test or a bench stands in there for the service's acceptance.
//
// What the window asks of the application comes through the interfaces it
// is made with (AdvisorWindowApplication.h).
//
// Everything runs on the main thread unless an operation says otherwise.

#include "app/channels/operations/ScreenSharingSession.h"
#include "app/window/AdvisorScreenshots.h"
#include "app/window/AdvisorWindowApplication.h"
#include "app/views/TSSToolbar.h"
#include "app/views/TSBaseAdvisorWindowController.h"
#include "app/views/TSSessionViewControllerDelegate.h"
#include "platform/screensharing/ScreenSharingView.h"

#include <QDateTime>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <mutex>
#include <optional>

#include "platform/AlertPresenter.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"

class QAction;
class QColor;
class QDialog;
class QMenu;
class QMouseEvent;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tessera {

class ActiveWindowCustomers;
class AdvisorAttention;
class AdvisorFeedbackVC;
class TSMessagesPopoverVC;

class MaskPresenter;
class MaskingEngine;
class TSScreenSharingRequest;
class TSScreenSharingSession;
class TSSAdvisorViewController;
class TSSummaryViewController;

class TSSAdvisorWindowController : public TSBaseAdvisorWindowController,
                                   public ScreenSharingSessionDelagate,
                                   public TSSessionViewControllerDelegate,
                                   public std::enable_shared_from_this<TSSAdvisorWindowController> {
public:
    using Screen = platform::screensharing::ScreenSharingScreen;

    // The window of an application (AdvisorWindowApplication.h), each of its
    // parts required (std::invalid_argument otherwise).
    TSSAdvisorWindowController(QString windowID, AdvisorWindowApplication application);
    // The masked customer of a session, as the advisor window in front of
    // that list lists it: what the foundation is composed with.
    static std::shared_ptr<ActiveWindowCustomers> makeActiveWindowCustomers(std::shared_ptr<AdvisorWindowList> windows);
    ~TSSAdvisorWindowController() override;
    TSSAdvisorWindowController(const TSSAdvisorWindowController&) = delete;
    TSSAdvisorWindowController& operator=(const TSSAdvisorWindowController&) = delete;

    // The window's identifier: the key of its entry in the advisor session's
    // "WindowList". Safe from any thread.
    QString windowID() const;
    // What the window asks of the application.
    const AdvisorWindowApplication& application() const;

    // --- the window ------------------------------------------------------------------------

    // Loads the window and its parts (set-up in the window's order).
    void windowDidLoad();
    QWidget* window() const;
    QWidget* windowWidget() const override { return window(); }
    // The selected tab's session is established: its recording may start.
    void startScreenSharingInActiveContentView() override;
    QWidget* contentView() const;
    // The window's zoom (maximise) button, which the tabs enable and disable.
    bool isZoomButtonEnabled() const;
    void setZoomButtonEnabled(bool enabled);
    QToolButton* addButtonPopup() const;
    TSSummaryViewController* summaryViewController() const;
    QLineEdit* customerCorvanaIdTextField() const;
    QWidget* selfsureBadge() const;
    // The most sessions the window takes: the bundle's limit until the server
    // configuration answers "MAX_SESSION_COUNT".
    int maxSessions() const;

    // --- the window list (main thread) --------------------------------------------------

    // Takes as the window's identifier that of the window whose list holds
    // the session; keeps it when none does.
    void assignWindowIDForSession(const QString& sessionId) override;
    // Lists a further session of this window (the active one when none is
    // given) with the customer of the field.
    void addCustomerIdInWindowList(const std::optional<QString>& sessionId);
    void updateSessionStatusInWindowList(const QString& sessionId, const QString& status) override;
    // The active session's masked customer identifier, else its clear one.
    std::optional<QString> getMaskCorvanaID() const override;
    // The clear customer identifier behind the field's text.
    QString getOriginalCorvanaID();
    // The identifier the field shows for a session the host started.
    QString verifiedCustometIdForQuillet();
    // Shows the active session's customer in the field once the request
    // window has listed it.
    void setMaskCorvanaID() override;

    // --- tabs -------------------------------------------------------------------------------

    std::shared_ptr<ScreenSharingSession> getActiveSession() const override;
    // The selected tab; also keeps its screen view as the active one.
    std::shared_ptr<TSSAdvisorViewController> getActiveContentViewController() const;
    std::shared_ptr<TSSAdvisorViewController> getActiveContentViewControllerForSessionObject(
        const ScreenSharingSession* session) const;
    std::shared_ptr<TSScreenSharingSession> findSessionWithSessionID(qint64 sessionId) const;
    std::vector<std::shared_ptr<TSSAdvisorViewController>> sessionCollection() const;
    bool showsSession(const std::shared_ptr<ScreenSharingSession>& session) const override;
    bool hasSessions() const override { return !sessionCollection().empty(); }
    std::vector<std::shared_ptr<ScreenSharingSession>> tabSessions() const override;
    void updateDeviceReceivedInvitationUI(const std::shared_ptr<ScreenSharingSession>& session) override;
    quint64 selectedSession() const;
    platform::screensharing::ScreenSharingView* activeSessionView() const;
    // The session of the selected tab as observers know it: a change is
    // stored and announced on the next turn of the main queue.
    std::shared_ptr<TSScreenSharingSession> activeScreenSharingSession() const;
    void setActiveScreenSharingSession(const std::shared_ptr<TSScreenSharingSession>& session);
    platform::ObserverToken addActiveScreenSharingSessionObserver(std::function<void()> observer);
    qint64 curSessionID() const;

    void addActiveSessionView(const std::shared_ptr<TSSAdvisorViewController>& tab);
    void selectTabWithIndex(quint64 index);
    void removeActiveSessionViewController();
    void removeAllContentView();

    // The session switcher's items: title, device model, session.
    struct OverlayItem {
        QString sessionTitle;
        QString sessionIcon;
        std::shared_ptr<TSScreenSharingSession> session;
    };
    QList<OverlayItem> overlayItems() const;
    void replaceToCollectionArraycontroller(const std::shared_ptr<TSScreenSharingSession>& session);
    // true commits the switcher's selection to the side panel; false moves
    // it to the next item. Safe from any thread.
    void selectionDidChange(bool commit);
    std::optional<std::size_t> overlaySelection() const;
    void setOverlayHidden(bool hidden);

    void validateMaxSession();
    void enableDisableSummaryViewPanelAddButtonOnlyForEnableState();
    void updateWindowTitle();
    void updateTitletoWindow(const QString& title);
    void updateUIToIntialState();
    void closeAllSession();
    // A display of the selected tab from the Displays menu (tag 10000 + index).
    void handleMenuDevice(int tag);

    // The side panel's delegate.
    void didSelectProductAt(quint64 index);
    void didClickRemoveProductButton();
    void didClickAddProduct(const std::optional<QVariantMap>& kinds);

    // --- the connection sheet -----------------------------------------------------------------

    // Opens the sheet for a new session; "sessionType" ("Mac", "iOS",
    // "visionOS") chooses the kind of device. Virtual for tests of the tabs.
    void validateCorvanaCustomer(const std::optional<QVariantMap>& parameters) override;
    QDialog* connectionSheet() const;
    QLineEdit* customerCaseId() const;
    QPushButton* connectButton() const;
    QPushButton* cancelButton() const;
    QToolButton* errorCorvanaIdButton() const;
    QToolButton* errorCaseIdButton() const;
    QWidget* corvanaIdProgressIndicator() const;
    // The input rules of the two fields, after each change the advisor makes.
    void controlTextDidChange(QLineEdit* field);
    // Cancel (tag 100) or Connect (tag 200).
    void connectScreenSharingWithCustomer(int tag);
    void showVisionOSWarningAlert();
    void connectFromSummaryViewPanel();
    void autoRegistrationStatus();
    void executeConnectAction();
    void verifyConnectionSheetParametersAndCreateSession();
    void validateHelmswayCustomerWithParams(QVariantMap parameters);
    // Runs the start operation (message 1000) with the request dictionary.
    virtual void initiateTSStartOperation(const QVariantMap& parameters);
    // The start operation's reply; from any thread.
    void startOperationDidFinish(const QVariant& reply, const platform::OptionalError& error);
    void showErrorAlert(const platform::OptionalError& error);
    QVariantMap createRequestDictionaryForScreenSharingRequest(const std::shared_ptr<TSScreenSharingRequest>& request);
    // A request of the host application, connected without the sheet.
    void createSessionForCustomerFromQuillet(const std::shared_ptr<TSScreenSharingRequest>& request) override;
    void connectScreenSharingForQuillet();
    bool verifySessionCount() const;
    void setRequestSessionInfoToConnectionSheetParameters();
    void hideErrorButtons();
    void enableProgressIndicatorFields();
    void disableProgressIndicatorFields();
    // Enables or disables both fields on the next turn of the main queue.
    void setInputFieldState(bool enabled);
    void updateConnectionSheetParameters();
    // Ends the sheet when it is open; its end handler runs.
    void endConnectionSheet(int returnCode);

    // --- session events and the host ----------------------------------------------------------

    // A session's sharing paused (2001) or resumed (2002); from any thread.
    void listenEventWithSession(const std::shared_ptr<ScreenSharingSession>& session, qint64 eventID,
                                const QVariant& data) override;
    // The mask the window shows: 0 automatic, 1 pause, 2 manual, 3 none.
    qint64 maskType() const;
    // Tells the host that the advisor resumed (true) or paused the session.
    void updateSessionStateToHostAppFor(bool resumed);
    // The host's session status message; none for a standalone request.
    std::optional<QVariantMap> payloadForUpdateSessionStatusOperationFor(bool resumed) const;
    // A tab invites its customer again: the active session reconnects with a
    // new token; code 1090 goes to the block.
    void sessionViewControllerDidReturnError(const std::shared_ptr<TSSAdvisorViewController>& tab,
                                             const platform::OptionalError& error,
                                             std::function<void(const platform::OptionalError&)> block) override;
    // State 3 brings the window forward.
    void sessionViewcontrollerDidChangeState(const std::shared_ptr<TSSAdvisorViewController>& tab, int state) override;
    // The advisor's answer to the call/chat timer alert.
    void updateCallChatTimerEventsWithEvent(const QString& answer) override;
    void invalidateCallChatTimer();

    // --- closing ------------------------------------------------------------------------------

    // Asks whether to end the selected session (or all) and ends it.
    void closeCustomerSession() override;
    // Ends the selected tab.
    void handleCloseActiveSessionView() override;
    // The close button's decision: true closes at once; otherwise a question decides.
    bool windowShouldClose();
    void closeSessionsForWindow();
    void closeAllSessionsBeforeClosingTheWindow();
    bool closeCurrentWindow();
    // Closes the window without asking; the clean-up follows.
    void closeWindow();
    void closeForQuit() override { closeWindow(); }
    // The clean-up once the window closes.
    void windowWillClose();
    void handleCloseRequestFromQuillet(CloseCompletion completion) override;
    void declineCloseRequestFromQuillet() override;
    bool isScreenSharingSessionConnected() const override;
    void closeAllTheSessionsBeforeQuittingTheApp() override;
    // The host's end report of the active session; none when nothing is to
    // be reported. Marks the request's end as reported.
    std::optional<QVariantMap> payloadForEndOperation();
    // Reports the end of the active session to the web service and the host.
    void updateQuilletWithPayloadWhileClosingTheSession();
    bool isCloseRequestCameFromQuillet() const;

    // --- the serial-number sheet --------------------------------------------------------------

    // Asks the advisor to update the host's case when the customer's device
    // reports another serial number than the host sent, or the host sent none.
    void showUpdateQuilletSheetForCustomerSerialNumberMismatch() override;
    // Ends that sheet by code (678) when it is shown.
    void dismissUpdateQuilletSheet() override;

    // --- sessions ---------------------------------------------------------------------------

    // A start reply accepted by the web service: the request and the tab.
    void createNewSession(const QVariantMap& reply);
    // The request's newest session, stamped with the advisor's preferences.
    void createSessionForCustomer(const std::shared_ptr<TSScreenSharingRequest>& request);
    void addNewSession(const std::shared_ptr<TSScreenSharingSession>& session);
    // The session's tab, made anew (also for a reconnection), on the next
    // turn of the main queue.
    void createSession(const std::shared_ptr<TSScreenSharingSession>& session);
    void handleCurrentSession(const std::shared_ptr<TSScreenSharingSession>& session, const QString& osVersion,
                              const QString& osType);
    // The token request of a reconnection (api 1008); none without a signed-in
    // advisor.
    std::optional<QVariantMap> payloadForGetTokenForTWS(quint64 deviceCount) const;

    // Flags of the window the parts share.
    bool isSessionCreatedFromQuillet() const override;
    void setIsSessionCreatedFromQuillet(bool value);
    bool isIOSSession() const;
    void setIsIOSSession(bool value);
    bool isVisionOSSession() const;
    bool isOCREnabled() const;
    void setIsOCREnabled(bool enabled) override;
    bool isDrawingAnnotationSupported() const override;
    void setIsDrawingAnnotationSupported(bool supported) override;
    bool isManualMaskingButtonSelected() const;
    bool screenCaptureInProgress() const;
    void setScreenCaptureInProgress(bool value);
    QString formHeaderText() const;
    // The position of the screen-quality slider, 0 to 3.
    int screenQualitySliderPosition() const;
    void setScreenQualitySliderPosition(int position);
    bool isEnableMessageBasedOnTWSResponse() const;

    // How many observations of sessions, their screen views and tabs the
    // window holds (AdvisorTabState), and their key paths in registration
    // order, for tests of the observation router.
    std::size_t observationCount() const;
    QStringList observedKeyPaths() const;

    // --- operations of the window's later parts ---------------------------------------------

    // Masking: the decisions are the masking engine's, the views the mask
    // presenter's.
    void stopOverlayTimerForSession(const std::shared_ptr<TSScreenSharingSession>& session) override;
    void resetOCRMaskForSession(const std::shared_ptr<TSScreenSharingSession>& session) override;
    void setIsPauseTimerRunning(bool running) override;
    void startOverlayTimer() override;
    void overrideBtnDuringMask();
    void reenableKelvane();
    // The mask buttons: the automatic mask's asks for feedback, the pause
    // mask's resumes.
    void removeOCRMask();
    void removePauseMask();
    // The feedback panel's submit: the reasons' tags and the typed text.
    void submitAndUnmask(const QStringList& reasons, const QString& message);
    MaskingEngine& masking() const;
    MaskPresenter* maskPresenter() const;
    // The window is in full screen: from the start of entering to the start
    // of leaving it.
    bool windowFullScreen() const;
    // Pauses or resumes the selected session.
    void pauseResumeAction() override;
    // The feedback panel on the mask's override button: a popover, or a
    // modal window while the window is in full screen.
    void showAdvisorFeedback(bool asPopover);
    AdvisorFeedbackVC* advisorFeedbackVC() const;
    // The toolbar: one for sessions with a computer, one for handhelds.
    TSSToolbar* windowToolbar() const;
    TSSToolbar* macDeviceSessionToolbar() const;
    TSSToolbar* iOSDeviceSessionToolbar() const;
    QStringList toolbarDefaultItemIdentifiers(const TSSToolbar& toolbar);
    QStringList toolbarAllowedItemIdentifiers(const TSSToolbar& toolbar);
    // The item of that identifier, built from the window's controls; none for
    // an identifier the window does not know.
    TSSToolbarItemPtr toolbarItemForItemIdentifier(const QString& identifier);
    TSSToolbarItemPtr toolbarItemWithIdentifier(const QString& identifier, const QString& label, QWidget* content);
    TSSToolbarItemPtr toolBarItemWithIdenifier(const QString& identifier) const;
    void resetToolbarToMaintainState();
    void updateToolbarForMacOSDeviceSession();
    void enableDisableToolBarText();
    void enableDisableToolBariOS();
    void updateArrowPointerButtonForToolBar();
    void updateWindowToolBar();
    void enableDisablingToolBarItems();
    // The session actions the advisor's defaults show: "EnableRemoteScreenShot"
    // and "ShowClipBoardControls".
    void updateDefaultState();
    void updateToolBarItemforPauseResume(const TSSToolbarItemPtr& item, const std::shared_ptr<TSScreenSharingSession>& session);
    void updateToolBarItemforArrowPointerAnnotationItem(const TSSToolbarItemPtr& item,
                                                        const std::shared_ptr<TSScreenSharingSession>& session);
    void updateToolBarItemforArrowPointerAnnotationItemWithOptions(const TSSToolbarItemPtr& item,
                                                                   const std::shared_ptr<TSScreenSharingSession>& session);
    void addDisplayToolBarItem();
    void removeDisplayToolBarItem();
    float toolbarHeightForWindow() const;
    static bool isAdvisorOSKestrolOrLater();
    // No selected session counts as a handheld's.
    static bool isiOSSession(const std::optional<QVariantMap>& userInfo);
    static QIcon imageForZoomTool(bool scalePressed);
    // The title the main menu's pause and resume item takes.
    QString pauseResumeMenuTitle() const;
    // The pointer (annotation) and the main menu's pointer item.
    void updateArrowPointerColorDirectionForSession(const std::shared_ptr<TSScreenSharingSession>& session);
    void enablePointerForSession(const std::shared_ptr<TSScreenSharingSession>& session);
    void updateArrowPointerMenuItem();
    // Pointing and drawing on the customer's screen. Senders carry their tag
    // in the "tag" property (colours 1211-1216, directions 1201-1204).
    QMenu* pointerSetting() const;
    QAction* pointerSettingItem(int tag) const;
    bool isPointerSegmentSelected() const;
    bool isDrawingPointerSegmentSelected() const;
    void selectAnnotation(QObject* sender);
    void enablePointerAnnotation();
    // The main menu's pointer item: the frontmost advisor window's pointer.
    void pointerAnnotation(QObject* sender);
    void pointerAnnotationColor(QObject* sender);
    void pointerAnnotationDirection(QObject* sender);
    void drawingAnnotation();
    void disableDrawingAnnotation();
    // The colour or direction of that tag on the session's view; its name,
    // or "Red" / "Right" for a tag outside the tables.
    QString setPointerDirectionForSession(const std::shared_ptr<TSScreenSharingSession>& session, int tag);
    QString setPointerColorForSession(const std::shared_ptr<TSScreenSharingSession>& session, int tag);
    void updateArrowColorEventToServerForSession(const std::shared_ptr<TSScreenSharingSession>& session);
    void updateArrowDirectionEventToServerForSession(const std::shared_ptr<TSScreenSharingSession>& session);
    void changeArrowColor();
    void setArrowPointerColor(const QColor& colour);
    void setColorForArrowColorSquare();
    // The appearance is dark (presentation).
    bool isDarkMode() const;
    // The messages popover for the active session, against the sender (a
    // control, or a menu item: over the customer's screen).
    void messageAction(QObject* sender);
    TSMessagesPopoverVC* messagesPopover() const;
    // The messages window for the active session.
    void showAllMessages();
    void setAnnotationButtonToolTip(const QString& toolTip) override;
    QString annotationButtonToolTip() const;
    // Screen controls, displays and recording.
    // The quality: the step buttons (tag 100 down, 200 up), the slider, the
    // menu (tags 811 to 814), and the slider following the selected tab.
    void changeScreenQualityMode(int tag);
    void sliderDidMove();
    void sliderMovedForDisplay();
    void screenQuality(int tag);
    void tabChangedForDisplay(int index);
    bool isMinQualitySlider() const;
    bool isMaxQualitySlider() const;
    // Scaling: the zoom control pressed turns the view's scale-to-fit off.
    void zoomAction();
    bool isScalePressed() const;
    // The display control: its segments, the choice of display and its event.
    void selectFromMultipleDisplay();
    void updateDisplaysControls(const QList<Screen>& screens, qint64 selectedIndex);
    void updateMultipleIndexSelectionDisplay(qint64 eventId, const QString& message);
    // The products drawer (the side panel) and the title of its menu item.
    void toggleLeftDrawer();
    void showHideDevices() override;
    QString devicesMenuTitle() const;
    // The pasteboard, both ways.
    void sendLocalPasteboard(QObject* sender);
    void getRemotePasteboard(QObject* sender);
    void updateResumeResultForSession(const std::shared_ptr<TSScreenSharingSession>& session);
    // Updates the displays controls with the view's screens and the position
    // of its selected screen among them.
    void updateDisplaysControlsForView(platform::screensharing::ScreenSharingView* view);
    // The displays control hidden and the displays item's label cleared.
    void hideDisplaysControl();
    // The tool tip of the message item.
    void setMessageToolTip(const QString& toolTip);
    QString messageToolTip() const;
    // The Displays menu rebuilt from the customer's screens: "1" to "n" and
    // "A" for all, tags 10000 + n and 10000. The main menu shows it.
    void updateMenuItem() override;
    QMenu* displaysMenu() const;
    // The main menu's items that act on the window, by their action: enabled
    // or not, with the item retitled and checked as it should be.
    enum class MenuAction { PointerAnnotation, PointerAnnotationDirection, PointerAnnotationColor, ShowHideDevices, Scaling,
                            ScreenQuality, Other };
    bool validateUserInterfaceItem(MenuAction action, QAction* item);
    bool validateDevicesMenuItem(QAction* item) override { return validateUserInterfaceItem(MenuAction::ShowHideDevices, item); }
    WindowMenuFacts menuFacts() const override;
    // The pointer item (800) and the pointer settings item (805) of the main menu.
    bool isPointerMenuItemEnabled() const;
    bool isPointerSettingsMenuItemEnabled() const;
    // Recording: the window as a movie by the capture service, started at a
    // session's connection when the server allows it, until the window
    // closes. On the main queue: the start takes what it needs of the window
    // there and runs on the recording queue, without the window.
    void initiateScreenRecording(const std::shared_ptr<TSScreenSharingSession>& session);
    // Tests: the queue recordings start on (the global pool otherwise).
    void setRecordingQueueForTesting(platform::QueuePtr queue);
    static QString recordingMovieName(const QVariant& tesseraId, const QVariant& sessionId, const QDateTime& now);
    // The capture service's properties from the server values delivered.
    static QVariantMap recordingProperties(const QVariantMap& values, const QString& movieName, const QString& metaDataFolder);
    QVariantMap lastRecordingProperties() const;
    // The window's number, as the capture services know it.
    quint32 windowNumber() const;
    // Screenshots: the window's picture saved where the advisor chooses, a
    // copy for upload and, for a host's session, one for the host.
    void captureScreenShot() override;
    bool isScreenShotButtonSelected() const;
    using ScreenshotNames = AdvisorScreenshots::Names;
    static ScreenshotNames screenshotNames(const QDateTime& start, const QVariant& tesseraId, const QVariant& sessionId);
    // The file a chosen name is saved as: ".png" added when it lacks it.
    static QString savedScreenshotPath(const QString& chosen);
    // Host copies an earlier run left in the metadata folder, once a process.
    static void eraseLeftoverHostScreenshots();
    // Erases the host copies in a folder; how many.
    static int eraseHostScreenshotsIn(const QString& folder);
    // Tests: the time a screenshot starts at.
    void setScreenshotClockForTesting(std::function<QDateTime()> clock);
    // Keyboard shortcuts, with the modifier bits and key codes the shortcuts
    // name (AdvisorKeyboard.h); the window's key events come here.
    void flagsChanged(int keyCode, quint64 flags);
    // True when the key was the window's alone (Escape closing the switcher):
    // it goes no further, to the customer's screen neither.
    bool keyDown(int keyCode, quint64 flags, bool autoRepeat = false);
    // F6 (Shift+F6 backwards): the keyboard to the next pane of the window,
    // round: the toolbar, the mask's bar while it shows, the customer's
    // screen and the side panel.
    void moveKeyboardToNextPane(bool forward = true);
    // The session switcher's strip, centred in the session area.
    void setUpOverlayView();
    void hideOverlayWindow();
    QWidget* overlaySession() const;
    QWidget* overlayHighlightSession() const;
    // A window minimised during live monitoring asks after 300 s whether to
    // go on, and ends the session when 30 s pass without an answer.
    // Any window of the application moved to another screen: the new-window
    // item and the Displays menu are brought up to date.
    void keyWindow();
    void switchMessage();
    void windowWillMiniaturize();
    void windowDidDeminiaturize();
    void showMinimizeAlert();
    bool isWindowMinimized() const;
    bool isMinimizeAlertPending() const;
    std::optional<platform::Alert> minimizeAlert() const;
    // A host's window opened behind the others comes to the front after the
    // server's delay.
    void startTimerToBringWindowFront() override;
    void bringTesseraWindowToFront();
    // Tests: the queue that times the alert, its count-down and the
    // bring-to-front timer (the main queue otherwise).
    void setAttentionQueueForTesting(platform::QueuePtr queue);
    // What the shortcuts ask of the window's other parts.
    void toggleFullScreen();
    void requestSystemReport() {}
    void scaling();
    void handleAnnotationWithImage(bool sentEvent);
    // Presentation: the style mask from the one the window had at load,
    // resizable only while connected, and the full-screen bit (0x4000).
    static int styleMaskForSession(int savedMask, bool connected, bool fullScreen);
    void setWindowStyleMaskForSessionIsConnected(bool connected, bool fullScreen);
    int windowStyleMask() const;
    void windowWillEnterFullScreen();
    void windowWillExitFullScreen();
    void windowDidChangeFullScreen(bool entered);
    void windowDidEndLiveResize();
    // The title the main menu's full-screen item takes.
    QString fullScreenMenuTitle() const;
    // A press on the shared screen while the pointer is on goes to the
    // customer's pointer; true when it was taken.
    bool mouseDown(const QMouseEvent& event);
    // A double click at that point of the session view while all displays are
    // shown selects the display there.
    void mouseDoubleClicked(const QPointF& inView);
    void themeChanged();
    void setComposeButtonColor();
    void stopScreenRecording();

    struct Widgets;
    struct Impl;

protected:
    // What the window asks of the application; tests answer.
    void updateMenuItemNewWindowLater(bool /*enable*/) {}

private:
    QString activeSessionIdentifier() const;
    QString customerIdText() const;
    void showSelectedTabAfterRemoval(const std::shared_ptr<TSSAdvisorViewController>& tab);
    void applyPreferences(const std::shared_ptr<TSScreenSharingSession>& session) const;
    void buildTab(const std::shared_ptr<TSScreenSharingSession>& session);
    void sessionStarted(const std::weak_ptr<TSSAdvisorViewController>& tab, const platform::OptionalError& error);
    // The window and its parts, made when first needed.
    Impl& ui() const;
    void showCorvanaIdError(const QString& toolTip, bool showAtOnce);
    // An alert as a sheet of the window, counted while it is open.
    void beginSheet(const platform::Alert& alert, std::function<void(int response)> completion);
    bool hasAttachedSheet() const;
    // After a sheet or question: the side panel's preferences back on and,
    // while a window is active, the add buttons and the menu state restored.
    void questionAnswered();
    // The clean-up once the window closes, in its close event or not.
    void cleanUp();
    // Whether the training count-down runs.
    bool trainingTimerRuns() const { return false; }
    void reconnect(const std::shared_ptr<TSScreenSharingSession>& session, qint64 deviceCount,
                   const std::function<void(const platform::OptionalError&)>& block);
    // The status message as a log line may carry it: the customer masked.
    static QVariantMap maskedPayloadForLog(QVariantMap payload);
    void sheetDidEnd(int returnCode);
    // Runs the start or asks for a new identity token, by the advisor's
    // automatic registration.
    void connectByAutoRegistrationState();
    void saveScreenshot(const QImage& image, const QString& chosen, const QString& upload, const QString& hostCopy);
    // Writes what is left of the screenshots the disk could not take, and
    // goes on with each copy written (its upload, the host's event).
    void writeUnwrittenScreenshots();
    void screenshotUploadWritten(const QString& upload, qint64 sessionNumber);
    void sendScreenshotToHost(const QString& hostCopy);
    // Erases the host copies of a session that ends.
    void eraseHostScreenshots(const QString& sessionId);
    bool hasEntireScreen() const;
    void setSliderPosition(int position);
    void storeSliderPosition();
    void setUpAnnotation();
    void observeTheme();
    void flipProductIcon();
    void toggleFullScreenMenuOption(bool entering);
    void setAssistMode(bool on);
    class ToolbarDelegate;
    class KeyboardFilter;
    void setUpKeyboardAndSwitcher();
    void tearDownKeyboard();
    void selectDisplayByShortcut(int index);
    // The minimised window's alert and the bring-to-front timer, over this window.
    std::shared_ptr<AdvisorAttention> makeAttention(platform::QueuePtr queue = platform::Queue::main());
    void setUpToolbars();
    bool isWindowToolbarForHandhelds() const;
    // The masking engine's window, and the detection results it takes in.
    void setUpMasking();
    void observeDetectionResults();
    void registerObservations(const std::shared_ptr<TSScreenSharingSession>& session,
                              const std::shared_ptr<TSSAdvisorViewController>& tab);

    std::unique_ptr<Impl> d_;
    mutable platform::Mutex windowIDMutex_;
    QString windowID_ TESSERA_GUARDED_BY(windowIDMutex_);
};

} // namespace tessera
