#pragma once

// The Testing page of the diagnostics window: Begin test asks the local
// diagnostics agent to test this machine, and its status messages show as
// three rows (installation, services, connectivity), a progress bar and, for
// failed services, an issue-details sheet. Learn more and Report issue open
// the links of the agent's testing metadata.
//
// Replies arrive on the agent link's queue; every view change and the
// progress counter belong to the main queue.

#include "app/diagnostics/TestingStatusPresenter.h"
#include "app/diagnostics/window/PXStepRow.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tessera {

class PXIssueDetailsWindowController;

class TestingViewController : public QWidget {
public:
    TestingViewController();
    ~TestingViewController() override;

    void getMetaDeta();
    void beginTest();
    void stopTesting();
    void retest();
    void learnMore();
    void reportIssues();
    void showMoreDetails();
    // Any thread: the status shows on the main queue.
    void displayUIWithStatusData(const QVariantMap& status);
    void clearUI();

    // Main thread.
    const std::optional<QString>& helpLink() const { return helpLink_; }
    const std::optional<QString>& submitLink() const { return submitLink_; }
    bool isConfigurationReceived() const { return isConfigurationReceived_; }
    bool didShowIssueDetailButton() const { return didShowIssueDetailButton_; }
    int percentage() const { return presenter_.percentage(); }
    PXIssueDetailsWindowController* issueDetailsWindowController() const { return issueDetailsWindowController_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Logs the status on the calling thread and shows it on the main queue.
    static void postStatus(QPointer<TestingViewController> page, const QVariantMap& status);
    void apply(const TestingViewChange& change);
    void showProgress(int percentage);
    PXStepRow& rowFor(TestingRow row);

    TestingStatusPresenter presenter_;
    std::optional<QString> helpLink_;
    std::optional<QString> submitLink_;
    bool isConfigurationReceived_ = false;
    bool didShowIssueDetailButton_ = false;
    std::pair<QString, QString> detailViewData_;
    QPointer<PXIssueDetailsWindowController> issueDetailsWindowController_;

    QProgressBar* progressIndicator_ = nullptr;
    QWidget* progressView_ = nullptr;
    QLabel* percentCompletedLabel_ = nullptr;
    QWidget* scrollView_ = nullptr;
    QLabel* completedLabel_ = nullptr;
    QWidget* bottomView_ = nullptr;
    QPushButton* beginTestButton_ = nullptr;
    QLabel* canceledLabel_ = nullptr;
    QLabel* canceRequest_ = nullptr;
    QPushButton* reportIssue_ = nullptr;
    QPushButton* issueDetailButton_ = nullptr;
    PXStepRow installation_;
    PXStepRow services_;
    PXStepRow connectivity_;
};

} // namespace tessera
