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
#include "app/diagnostics/window/PXStepsPage.h"
#include "platform/Mutex.h"
#include "platform/WeakPtr.h"

#include <memory>

class QPushButton;

namespace platform {
class Task;
}

namespace tessera {

class LogsViewController : public PXStepsPage {
public:
    LogsViewController();
    ~LogsViewController() override;

    void getMetaDeta();
    // The privacy agreement, then the collection when the advisor agrees.
    void startCollectLogs();
    void gatherLogs();
    void stopCollecting();
    void learnMore() const { openLink(helpLink_, "learnMoreAction:"); }
    void submitLogs() const { openLink(submitLink_, "submitLogsAction:"); }

    // The diagnostics tool, in the application's bundle.
    static QString diagnosticsToolPath();

    // Main thread.
    bool isLogConfigurationReceived() const { return isMetadataReceived(); }
    bool isTSLogCollected() const {
        mainQueue_.check("the logs page");
        return isTSLogCollected_;
    }
    bool isSysLogCollected() const {
        mainQueue_.check("the logs page");
        return isSysLogCollected_;
    }
    int percentage() const { return presenter_.percentage(); }
    // Whether a system diagnostic runs now (any thread).
    bool isDiagnosticRunning() const;

protected:
    void showEvent(QShowEvent* event) override;
    void showStatus(const QVariantMap& status) override { apply(presenter_.present(status)); }

private:
    void apply(const LogsViewChange& change);
    void executeGatherSysdiagnoseLogs();
    void markRequestComplete() TESSERA_REQUIRES(mainQueue_);

    LogsStatusPresenter presenter_;
    // Both flags and the completion belong to the main queue.
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    bool isTSLogCollected_ TESSERA_GUARDED_BY(mainQueue_) = false;
    bool isSysLogCollected_ TESSERA_GUARDED_BY(mainQueue_) = false;
    bool completeShown_ TESSERA_GUARDED_BY(mainQueue_) = false;
    mutable platform::Mutex taskMutex_;
    std::shared_ptr<platform::Task> task_ TESSERA_GUARDED_BY(taskMutex_);
    QPushButton* submitLogsButton_ TESSERA_GUARDED_BY(taskMutex_) = nullptr;
};

} // namespace tessera
