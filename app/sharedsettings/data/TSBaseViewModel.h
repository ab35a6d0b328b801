#pragma once

// The base of the share flows' view models. It ties a screen to the share
// model of the current request, knows the share type ("SSR" screen sharing,
// "SST" shared settings) and the customer's chosen operating system, and
// offers what every share screen needs: the advisor's profile and the cloud
// account signed in on this machine, the sign-in status the screens observe,
// the automatic registration, error texts with one link and error sheets, the
// web-service calls of a share session (event log, terminate, device list,
// initiate), and the advisor's authorization with the revalidation of the
// cloud account.
//
// Threads: screens call it on the main thread. Web-service replies are
// handled on the channel's reply thread, and their completions run there;
// `autoRegistrationStatus` and `hideProgressView` run on the main queue. The
// fields are guarded by one lock; everything else is read on demand from the
// user session and the share model. Work queued for the view model holds it
// weakly: create it with std::make_shared for that work to run.

#include "app/shareflows/SessionDetailKeys.h"
#include "app/shareflows/ShareFlowTypes.h"
#include "platform/AttributedString.h"
#include "platform/Error.h"
#include "platform/Mutex.h"
#include "platform/Observable.h"
#include "platform/Queue.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace tessera {

class CustomTextFieldView;
class TSBaseShareModel;
class TSBaseShareSessionModel;

class TSBaseViewModel : public std::enable_shared_from_this<TSBaseViewModel> {
public:
    // The reply value and the error exactly as the channel delivered them.
    using ReplyCompletion = std::function<void(const QVariant& reply, const platform::OptionalError& error)>;
    // The customer's consent status, or none.
    using ValueCompletion = std::function<void(const std::optional<QString>& value, const platform::OptionalError& error)>;
    using DictionaryCompletion =
        std::function<void(const std::optional<QVariantMap>& reply, const platform::OptionalError& error)>;

    // Where the main-queue work goes; tests give a ManualQueue, none restores
    // the main queue.
    static void setMainQueueForTesting(platform::QueuePtr queue);

    TSBaseViewModel();
    virtual ~TSBaseViewModel();
    // The queue the share flows' screens change their views on.
    static platform::QueuePtr workQueue() { return mainQueue(); }
    TSBaseViewModel(const TSBaseViewModel&) = delete;
    TSBaseViewModel& operator=(const TSBaseViewModel&) = delete;

    // --- fields and the active session ----------------------------------------

    OS selectedOS() const;
    void setSelectedOS(OS os);
    std::optional<QString> shareType() const;
    void setShareType(const std::optional<QString>& shareType);
    std::shared_ptr<TSBaseShareModel> sessionRequest() const;
    void setSessionRequest(std::shared_ptr<TSBaseShareModel> request);
    // The request's session at its selected index; none without a request or
    // with the index outside the list.
    std::shared_ptr<TSBaseShareSessionModel> getActiveSession() const;
    // The same session; none where getActiveSession has none.
    std::shared_ptr<TSBaseShareSessionModel> currentSession() const { return getActiveSession(); }

    // The advisor profile's ("tesseraProfile") value of the key; invalid when
    // the profile or the key is missing, or the profile is no dictionary.
    QVariant advisorProfileValue(const QString& key) const;
    // The host-session details of a request the advisor starts alone.
    static QVariantMap standaloneSessionDetails();

    // --- the cloud account of this machine ------------------------------------

    std::optional<QString> getLoggedinNimbraID() const;
    // Stores it as the session's "fromId"; nothing without one.
    void setLoggedinNimbraID();

    // --- sign-in status and automatic registration ----------------------------

    void signingInProgress();
    void signingSuccess();
    void signingFailure();
    // With "autoLogin" the integer 1: follows "AutoRegistrationStatus" for the
    // view model's life (each call one more registration).
    void observeAutoRegistrationStatus();
    // Queues the handling of the current registration state on the main queue.
    void autoRegistrationStatus();
    std::optional<platform::AttributedString> getErrorFromAutoRegistration();

    // --- error texts and sheets -----------------------------------------------

    // The prefix with the link in place of its first "XXXX" (or after it
    // between two blanks), then the suffix.
    platform::AttributedString getErrorAttributedString(const std::optional<QString>& prefix,
                                                        const std::optional<Hyperlink>& hyperlink,
                                                        const std::optional<QString>& suffix);
    // The variant of the share type ("SST" or "SSR"); none for any other.
    std::optional<platform::AttributedString> getErrorStringUsingShareType(const ErrorStringBasedOnShareType& errorData);
    // A critical sheet on the controller's window; nothing without a window.
    void showErrorInSheet(const std::optional<QString>& title,
                          const std::optional<platform::AttributedString>& attributedString, QWidget* controller);
    // Posts "UpdateCancelAndTryAgainButtonTitle" on the calling thread.
    void updateButtonsTitles(const std::optional<QString>& retryTitle, const std::optional<QString>& cancelTitle);

    // The two instances the base builds.
    static ErrorStringBasedOnShareType autoRegistrationFailureErrorData();
    static ErrorStringBasedOnShareType unknownErrorData();
    // The diagnostics companion's link for this version and the advisor's role.
    static QString diagnosticsCompanionLink();

    // --- hooks ------------------------------------------------------------------

    virtual std::optional<platform::AttributedString> authorizationErrorText(qint64 code, std::optional<qint64> autoLogin,
                                                                             const std::optional<QStringList>& configuredIds);
    virtual void handleMissingNimbraAccount(QWidget* controller);
    // Main queue.
    virtual void hideProgressView(bool hide, QWidget* controller);

    // --- web-service calls -------------------------------------------------------
    // Each completion runs once, on the channel's reply thread; a call that
    // stops before sending completes at once with an error of "TSBaseViewModel"
    // (code 1: no request, account, business unit or advisor record; 2: no
    // active session; 3: no web-service channel).

    // The event-log request (api "5006"); empty without an active session.
    QVariantMap getEventPayload(int eventId, const QString& eventMessage, EventType eventType) const;
    void callTerminateAPI(const std::optional<QString>& reasonCode, const std::optional<QString>& reason,
                          ReplyCompletion completion);
    // The customer's consent status; the reply's devices replace the active
    // session's devices.
    void getDeviceList(ValueCompletion completion);
    void executeInitiateSessionAPI(DictionaryCompletion completion);
    QVariantMap initiateSessionPayload(const std::shared_ptr<TSBaseShareSessionModel>& activeSession,
                                       const QString& fromId, const QString& businessUnit) const;
    void executeInitiateSessionNewAPI(DictionaryCompletion completion);
    QVariantMap initiateSessionNewPayload(const std::shared_ptr<TSBaseShareSessionModel>& activeSession,
                                          const QString& fromId, const QString& businessUnit) const;

    // --- authorization and revalidation ----------------------------------------

    std::optional<platform::Error> getAdvisorProfile();
    std::optional<platform::AttributedString> checkAdvisorAuthorizationStatus(const std::optional<platform::Error>& error,
                                                                              QWidget* controller);
    void revalidateNimbraId(QWidget* controller);
    void executeRevalidateApi(const QVariantMap& payload, const QString& nimbraId, QWidget* controller);

    // --- other ---------------------------------------------------------------------

    void terminateApp();
    // Enables the field's verify button for a valid customer identifier.
    void validateEmail(CustomTextFieldView* customerCorvanaIdTextField);

    // The error of a call that stops before sending.
    static inline const QString StoppedDomain = QStringLiteral("TSBaseViewModel");
    enum StoppedCode { MissingDetails = 1, NoActiveSession = 2, NoWebServiceChannel = 3 };

protected:
    static platform::QueuePtr mainQueue();

private:
    void setSigningStatus(SigningInStatus status);
    void handleAutoRegistrationState();
    void handleInitiateReply(const QString& name, const QVariant& reply, const platform::OptionalError& error,
                             const DictionaryCompletion& completion) const;
    void executeInitiate(bool newForm, DictionaryCompletion completion);
    void handleRevalidateReply(const QVariant& reply, const platform::OptionalError& error, const QString& nimbraId,
                               QWidget* controller);

    mutable platform::Mutex mutex_;
    OS selectedOS_ TESSERA_GUARDED_BY(mutex_) = OS::iOS;
    std::optional<QString> shareType_ TESSERA_GUARDED_BY(mutex_);
    std::shared_ptr<TSBaseShareModel> sessionRequest_ TESSERA_GUARDED_BY(mutex_);
    std::vector<platform::ObserverToken> autoRegistrationObservers_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace tessera
