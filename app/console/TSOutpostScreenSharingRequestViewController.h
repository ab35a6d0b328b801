#pragma once

// The console request controller: one console request from the advisor's
// side, in the request window's console segment. It checks the installed
// console, shows the launch screen, signs the advisor in to the console
// (SAML or a direct start), fetches the session key and creates the console
// request with it, hands the key to the customer (chat, e-mail, voice),
// follows the five steps of the console session, shows the errors with their
// recoveries, and ends the console session with the web service.
//
// Everything runs on the main queue; replies and notifications from other
// threads are handed to it first. The screens are a ConsoleRequestView.

#include "app/console/ConsoleRequestRules.h"
#include "app/console/ConsoleRequestView.h"
#include "app/console/ConsoleSteps.h"
#include "app/console/SessionKeyTimers.h"
#include "app/console/TSSOutpostViewController.h"
#include "platform/Error.h"
#include "platform/NotificationCenter.h"
#include "platform/Queue.h"

#include <QDateTime>
#include <QRect>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tessera {

class ScreenSharingSession;
class TSBaseAdvisorWindowController;
class TSScreenSharingRequest;

class TSOutpostScreenSharingRequestViewController : public OutpostRequestController,
                                                    public std::enable_shared_from_this<TSOutpostScreenSharingRequestViewController> {
public:
    // The step buttons' tags.
    static constexpr int LaunchTag = 200;
    static constexpr int KeyTag = 100;
    static constexpr int DownloadedTag = 300;
    static constexpr int LaunchingTag = 800;
    static constexpr int JoinedTag = 500;
    // The cancel button that asks before ending.
    static constexpr int EndSheetTag = 700;
    static constexpr int KeyPanelHeight = 440;
    static constexpr int ErrorViewHeight = 348;

    static std::shared_ptr<TSOutpostScreenSharingRequestViewController> create(
        std::unique_ptr<console::ConsoleRequestView> view, std::shared_ptr<const ConsoleApplication> application,
        platform::QueuePtr mainQueue = platform::Queue::main());
    ~TSOutpostScreenSharingRequestViewController() override;

    console::ConsoleRequestView& screen() { return *view_; }
    // The request window that shows the controller.
    void setWindowController(std::weak_ptr<TSBaseAdvisorWindowController> window) { window_ = std::move(window); }

    // --- OutpostRequestController ---------------------------------------
    QWidget* view() override;
    void setOutpostRequestDelegate(OutpostRequestDelegate* delegate) override { delegate_ = delegate; }
    void showOutpostScreenSharingRequestView(const QString& caseId) override;
    void connectOutpostSession() override;
    void cancelSession() override { closeWindow(); }
    bool isStandaloneSessionFromQuillet() override;
    bool isTrainingSessionInitiated() override;

    // --- set-up, launch and sign-in --------------------------------------
    void viewDidLoad();
    void viewWillAppear();
    void viewDidAppear() { initilizeOutpostRequestControllerWithQuilletSessionInfo(); }
    void initilizeOutpostRequestControllerWithQuilletSessionInfo();
    void updateOutpostLaunchScreen();
    void populateDefaultQuilletValues();
    void outpostSignIn(bool fetch);
    void launchRepConsole();
    void enableOutpostLaunchButtons(bool enabled);
    void receivedNewNotificationForOutpostAppStatus(const platform::Notification& notification);
    void receivedNotificationForAppOfflineState();
    void showOutpostContainerView();
    void bringTesseraWindowToFront();
    void closeWindow();
    void cleanupObjectsBeforeRemovingOutpostWindowController();

    // --- five steps and the end -------------------------------------------
    void updateLaunchOutpostState();
    void outpostProgressStatusAction(int tag);
    void initializeOutpostProgressStatusLabels();
    void resetOutpostStatusView();
    void moveToOutpostProgressScreen();
    void initializeViewForConsultTransferScenario();
    void showOutpostProgressViewForConsultTransferScenario();
    void showOutpostEndSheet();
    void cancel(int senderTag);
    // Ends the console session (api 2222) and closes the window; the
    // completion runs once, on the channel's thread after a reply.
    void executeOutpostEndSessionApiWithHandler(std::function<void()> completion);
    void executeOutpostEndSessionApiWithResponseHandler(std::function<void()> completion) {
        executeOutpostEndSessionApiWithHandler(std::move(completion));
    }

    // --- errors -------------------------------------------------------------
    // From any thread.
    void enableTheErrorViewWithError(const platform::Error& error);
    void errorTryAgainAction(int senderTag);
    void showOutpostLaunchScreen();
    void checkForJoinSessionError();

    // --- session key and its timers ------------------------------------------
    void fetchOutpostSessionKey();
    void fetchSessionKey();
    void refreshSessionKey();
    void enableOrDisableCommunicateModeFieldsWithFlag(bool enabled);
    void displaySessionExpiry();
    void sessionKeyExpired();
    void fetchNewSessionKeyAction();
    void newKey();
    // Queued on the main queue, also when called there.
    void fetchSessionKeyDoneAction();
    void bringSessionKeyWindowToFront();

    // --- key sharing -----------------------------------------------------------
    void selectCommunicationMode(int tag);
    void showVerbalEmailOptionsOnly();
    void executeForFetchingCountriesLanguagesList();
    void setLanguagesForLanguagePopupButton();
    void countriesPopUpButtonAction();
    void languagesPopUpButtonAction();
    void executeForChatTextApiWithLocale(const QString& locale);
    void updateChatContentWithSessionKey();
    void outpostCopyChat();
    void outpostAddToChat();
    void emailTextDidChange();
    void sendEmail();

    // --- state, read by the container and tests --------------------------------
    std::shared_ptr<TSScreenSharingRequest> requestSession() const { return requestSession_; }
    std::shared_ptr<ScreenSharingSession> currentSession() const { return currentSession_; }
    QString externalKey() const { return externalKey_; }
    const std::optional<platform::Error>& outpostError() const { return outpostError_; }
    int selectedTag() const { return selectedTag_; }
    QString selectedLocaleTitle() const { return selectedLocaleTitle_; }
    bool isSessionKeyTimerExpired() const { return expiry_.isExpired(); }
    bool isWindowTimerArmed() const { return windowTimer_.isArmed(); }
    qint32 sessionKeyThrottledTries() const { return throttle_.tries(); }
    QVariantMap quilletSessionInfo() const { return quilletSessionInfo_; }

private:
    TSOutpostScreenSharingRequestViewController(std::unique_ptr<console::ConsoleRequestView> view,
                                                std::shared_ptr<const ConsoleApplication> application, platform::QueuePtr mainQueue);

    // Runs the work on the main queue while the controller lives.
    void onMain(std::function<void(TSOutpostScreenSharingRequestViewController&)> work);
    void registerObservers();
    bool advisorEnteredMode();
    bool standaloneRequest();
    bool joinedInConsole() const;
    bool consoleRunning() const;
    void setRecordValue(const QString& key, const QVariant& value);
    QString recordText(const QString& key) const;
    void consoleCheck(const std::optional<QVariantMap>& details);
    void startOutpostSignInProgressIndicatorFields();
    void stopOutpostSignInProgressIndicatorFields();
    void startProgressIndicatorFields();
    void stopProgressIndicatorFields();
    void centre(const QString& panel);
    void drawSelectedStep(int step);
    void showErrorView(const platform::Error& error);
    void recoverFromError(qint64 code, int senderTag);
    void joinHostSession();
    void installationCheck(const QVariantMap& hostDetails);
    void versionCheck();
    void executeFetchSessionKeyWithPayload(const QVariantMap& request);
    void handleSessionKeyReply(const QVariantMap& request, const QVariant& reply, const platform::OptionalError& error);
    // False when the reply makes no console session record.
    bool createRequest(const QVariantMap& request, const QVariantMap& returnParams, const QString& key, const QString& sessionId);
    void observeRecord();
    void react(const QString& key, const QVariant& valueAtChange);
    void sendMail();
    void sendWebService(const QVariantMap& request, std::function<void(TSOutpostScreenSharingRequestViewController&, const QVariant&,
                                                                      const platform::OptionalError&)> onMain);
    QString chatTemplateText(bool forHost) const;

    std::unique_ptr<console::ConsoleRequestView> view_;
    const std::shared_ptr<const ConsoleApplication> application_;
    platform::QueuePtr mainQueue_;
    std::weak_ptr<TSBaseAdvisorWindowController> window_;
    OutpostRequestDelegate* delegate_ = nullptr;

    QVariantMap quilletSessionInfo_;
    std::shared_ptr<TSScreenSharingRequest> requestSession_;
    std::shared_ptr<ScreenSharingSession> currentSession_;
    QString externalKey_;
    std::optional<platform::Error> outpostError_;
    QDateTime outpostHandleTime_;
    int selectedTag_ = 0;
    QRect launchScreenFrame_;
    console::SessionKeyThrottle throttle_;
    console::SessionKeyExpiry expiry_;
    console::SessionKeyWindowTimer windowTimer_;
    QVariantMap countryLanguagesDict_;
    QString selectedCountryTitle_;
    QString selectedLocaleTitle_;
    QString selectedChatContentString_;
    std::unique_ptr<console::StepObserver> stepObserver_;
    std::vector<platform::ObserverToken> observers_;
};

} // namespace tessera
