#pragma once

// The Logs page of the diagnostics window: after the advisor agrees to the
// privacy agreement, the local diagnostics agent installs the logging profile
// and collects the application's logs while the page takes a system
// diagnostic with the diagnostics tool; each shows as a row, with a progress
// bar, and the page completes once both the logs and the diagnostic have
// finished. Learn more and Submit logs open the links of the agent's logging
// metadata.
//
// Replies arrive on the agent link's queue and the tool runs on a queue of
// its own; the view, the progress and both completion flags belong to the
// main queue.

#include "app/diagnostics/LogsStatusPresenter.h"
#include "app/diagnostics/window/PXStepRow.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <mutex>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace platform {
class Task;
}

namespace tessera {

class LogsViewController : public QWidget {
public:
    LogsViewController();
    ~LogsViewController() override;

    void getMetaDeta();
    // The privacy agreement, then the collection when the advisor agrees.
    void startCollectLogs();
    void gatherLogs();
    void stopCollecting();
    void learnMore();
    void submitLogs();
    // Any thread: the status shows on the main queue.
    void displayUIWithStatusData(const QVariantMap& status);
    void clearUI();

    // The diagnostics tool, in the application's bundle.
    static QString diagnosticsToolPath();

    // Main thread.
    const std::optional<QString>& helpLink() const { return helpLink_; }
    const std::optional<QString>& submitLink() const { return submitLink_; }
    bool isLogConfigurationReceived() const { return isLogConfigurationReceived_; }
    bool isTSLogCollected() const { return isTSLogCollected_; }
    bool isSysLogCollected() const { return isSysLogCollected_; }
    int percentage() const { return presenter_.percentage(); }
    // Whether a system diagnostic runs now (any thread).
    bool isDiagnosticRunning() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    static void postStatus(QPointer<LogsViewController> page, const QVariantMap& status);
    void apply(const LogsViewChange& change);
    void showProgress(int percentage);
    void executeGatherSysdiagnoseLogs();
    void sysDiagnoseEnded(const QString& output);
    void markRequestComplete();
    PXStepRow& rowFor(LogsRow row);

    LogsStatusPresenter presenter_;
    std::optional<QString> helpLink_;
    std::optional<QString> submitLink_;
    bool isLogConfigurationReceived_ = false;
    bool isTSLogCollected_ = false;
    bool isSysLogCollected_ = false;
    bool completeShown_ = false;
    mutable std::mutex taskMutex_;
    std::shared_ptr<platform::Task> task_;

    QProgressBar* progressIndicator_ = nullptr;
    QWidget* progressView_ = nullptr;
    QLabel* percentCompletedLabel_ = nullptr;
    QWidget* scrollView_ = nullptr;
    QLabel* cancelRequest_ = nullptr;
    QPushButton* collectLogs_ = nullptr;
    QLabel* completedLabel_ = nullptr;
    QPushButton* submitLogsButton_ = nullptr;
    QLabel* canceledLabel_ = nullptr;
    PXStepRow loggingProfile_;
    PXStepRow tesseraLogs_;
    PXStepRow sysDiagnose_;
};

} // namespace tessera
