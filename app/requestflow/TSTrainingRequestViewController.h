#pragma once

// The sheet that starts a training session: it asks the training coordinator
// for a free training account, waits in the training queue (its place shown,
// asked again every 5 s) when none is free, checks the account it is given
// (15 s after a wait, at once otherwise), and runs the start operation
// (message "1000") with a training request; the new request goes to the main
// view controller and the window closes. Every failure ends on the error panel.

#include "app/requestflow/RequestDetails.h"
#include "app/requestflow/RequestFlowApplication.h"
#include "platform/Error.h"
#include "platform/Queue.h"
#include "platform/WeakPtr.h"

#include <QVariantMap>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tessera {

class TSTrainingScreenSharing;

class TSTrainingRequestViewController : public QWidget {
public:
    static inline const QString Identifier = QStringLiteral("TSTrainingRequestViewController");
    static constexpr platform::Queue::Duration QueueRecheckDelay = std::chrono::milliseconds(5000);
    static constexpr platform::Queue::Duration SessionDelayAfterQueue = std::chrono::milliseconds(15000);

    explicit TSTrainingRequestViewController(std::shared_ptr<const RequestFlowApplication> application, QWidget* parent = nullptr);
    ~TSTrainingRequestViewController() override;

    RequestWindowState* requestWindow = nullptr;
    // Where the queue re-checks and the delayed creation wait (the main queue).
    void setTimerQueueForTesting(platform::QueuePtr queue);
    void setCoordinatorForTesting(std::shared_ptr<TSTrainingScreenSharing> coordinator);

    // --- actions ----------------------------------------------------------------
    void connectPressed();
    void cancelPressed();

    void getZEBNimbra();
    void handleTrainingReply(const std::optional<QVariantMap>& training, const platform::OptionalError& error);
    void verifyConnectionSheetParametersAndCreateSession(const QString& account);
    QVariantMap createRequestDictionaryForScreenSharingRequest(const QString& account);
    void initiateTSStartOperation(const QVariantMap& request);

    // The queue bar's value for a place in a queue of that length.
    static int queueProgress(qint64 position, qint64 size);

    // --- parts ------------------------------------------------------------------
    QWidget* viewTraining() const { return main_; }
    QWidget* errorTraining() const { return errorPanel_; }
    QWidget* queueTraining() const { return queuePanel_; }
    QWidget* progressSessionTraining() const { return preparing_; }
    QLabel* progressSessionTrainingLabel() const { return position_; }
    QProgressBar* progressTraining() const { return queueBar_; }
    QPushButton* connectButton() const { return connect_; }
    QLabel* errorMessage() const { return errorMessage_; }
    bool isQueue() const { return isQueue_; }
    const platform::OptionalError& error() const { return error_; }

private:
    const std::shared_ptr<const RequestFlowApplication> application_;

    void buildInterface();
    void showErrorPanel(const char* messageKey);
    std::shared_ptr<TSTrainingScreenSharing> coordinator() const;

    QWidget* main_ = nullptr;
    QWidget* errorPanel_ = nullptr;
    QLabel* errorMessage_ = nullptr;
    QWidget* queuePanel_ = nullptr;
    QWidget* preparing_ = nullptr;
    QLabel* position_ = nullptr;
    QProgressBar* queueBar_ = nullptr;
    QProgressBar* preparingIndicator_ = nullptr;
    QPushButton* connect_ = nullptr;

    std::atomic<bool> isQueue_{false};
    platform::OptionalError error_;
    platform::QueuePtr timerQueue_;
    platform::Cancellable queueTimer_;
    platform::Cancellable delayedCreation_;
    std::shared_ptr<TSTrainingScreenSharing> coordinator_;
    // It lives on the main queue: what comes back to it from elsewhere finds it there through this, or finds it gone.
    platform::WeakPtrFactory<TSTrainingRequestViewController> weak_{this};
};

} // namespace tessera
