#pragma once

// The request window's first screen: whether the advisor can share a screen
// at all. It reads the advisor's profile, how the identity account was
// registered and whether one is signed in here, follows the agent's automatic
// registration, and announces progress, success or failure (an alert, Cancel
// and Try again). Try again revalidates the signed-in account with the web
// service (api 502), writes the refreshed profiles back and hands a waiting
// join to the join coordinator.

#include "app/requestflow/RequestDetails.h"
#include "app/requestflow/RequestFlowErrorAlerts.h"
#include "platform/Error.h"
#include "platform/NotificationCenter.h"
#include "platform/WeakPtr.h"

#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tessera {

class ApplicationMode;
class JoinBookkeeping;

class TSInitiatedVCDelegate {
public:
    virtual ~TSInitiatedVCDelegate() = default;
    virtual void authSuccessful() = 0;
    virtual void authInProgress() = 0;
    virtual void authFailed() = 0;
};

class SSRRequestViewControllerDelegate {
public:
    virtual ~SSRRequestViewControllerDelegate() = default;
    virtual void refreshAccessControls() = 0;
};

class TSInitiatedVC : public QWidget {
public:
    static inline const QString Identifier = QStringLiteral("TSInitiatedVC");
    static constexpr int CancelTag = 100;
    static constexpr int TryAgainTag = 200;

    enum class Result { inProgress = 1, success = 2, failure = 3 };
    enum class IXSAcountType { manualRegistered = 0, autoRegistered = 1, error = -1 };
    static std::optional<IXSAcountType> accountTypeOf(const QVariant& autoLogin);

    // The mode names the host in the host-permission message.
    // A join the advisor may take again after the sign-in goes to the join
    // coordinator.
    TSInitiatedVC(std::shared_ptr<const ApplicationMode> mode, std::shared_ptr<JoinBookkeeping> joins, QWidget* parent = nullptr);
    ~TSInitiatedVC() override;

    TSInitiatedVCDelegate* delegate = nullptr;
    SSRRequestViewControllerDelegate* ssrRequestViewControllerDelegate = nullptr;
    RequestWindowState* requestWindow = nullptr;

    // What every appearance of the screen runs.
    void appear();

    QVariantMap getAdvisorProfile();
    void beginSignInCheck();
    std::optional<IXSAcountType> checkAutoLogin(const QVariantMap& profile);
    void evaluateSignIn(std::optional<IXSAcountType> type);
    void autoRegistrationStatus();
    void displayError(const platform::OptionalError& error);
    void revalidateNimbraId();
    void handleRevalidationReply(const QVariant& reply, const platform::OptionalError& error, const QString& nimbraId);
    void checkForJoinSessionError();
    void tryAgainButtonPressed(int tag);
    void cancelButtonPressed(std::optional<int> tag);
    void showClosingSheet();
    void closeWindow();

    std::optional<Result> result() const { return result_; }
    const platform::OptionalError& tesseraError() const { return tesseraError_; }
    const std::optional<QString>& loggedInNimbraID() const { return loggedInNimbraID_; }

    QWidget* signingProgressView() const { return progressView_; }
    QWidget* buttonView() const { return buttonView_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* tryAgainButton() const { return tryAgain_; }
    QLabel* lblTesseraNotInitiated() const { return notInitiated_; }
    QLabel* successLabel() const { return successLabel_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    const std::shared_ptr<const ApplicationMode> mode_;
    const std::shared_ptr<JoinBookkeeping> joins_;

    void buildInterface();
    void setLoggedinNimbraID();
    void reevaluateAutoRegistration();
    void signingSuccess();
    void signingInProgress();
    void signingFailure();
    void setSigningProgressHidden(bool hidden);
    void setCancelTryAgainButton(const std::optional<QString>& cancel, const std::optional<QString>& tryAgain);
    void setLabels();
    QString configuredAccountText() const;
    bool isJoinRequest();
    void onMain(std::function<void()> work);

    QLabel* icon_ = nullptr;
    QLabel* notInitiated_ = nullptr;
    QLabel* successLabel_ = nullptr;
    QWidget* progressView_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QWidget* buttonView_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* tryAgain_ = nullptr;

    QVariantMap advisorProfile_;
    platform::OptionalError tesseraError_;
    std::optional<Result> result_;
    std::optional<QString> loggedInNimbraID_;
    // Each appearance is one showing; a failure found in a showing stands
    // over the success a manual account queues in it.
    int showing_ = 0;
    int failedShowing_ = -1;
    platform::ObserverToken registrationObserver_;
    bool observing_ = false;
    RequestFlowErrorPresenter alerts_;
    // It lives on the main queue: what comes back to it from elsewhere finds it there through this, or finds it gone.
    platform::WeakPtrFactory<TSInitiatedVC> weak_{this};
};

} // namespace tessera
