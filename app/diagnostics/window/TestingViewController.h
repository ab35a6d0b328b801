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
#include "app/diagnostics/window/PXStepsPage.h"

#include "platform/WeakPtr.h"

#include <QPointer>

class QPushButton;

namespace tessera {

class PXIssueDetailsWindowController;

class TestingViewController : public PXStepsPage {
public:
    TestingViewController();
    ~TestingViewController() override;

    void getMetaDeta();
    void beginTest();
    void stopTesting();
    void retest();
    void learnMore() const { openLink(helpLink_, "learnMoreAction:"); }
    void reportIssues() const { openLink(submitLink_, "reportIssuesAction:"); }
    void showMoreDetails();

    // Main thread.
    bool isConfigurationReceived() const { return isMetadataReceived(); }
    bool didShowIssueDetailButton() const { return didShowIssueDetailButton_; }
    int percentage() const {
        mainQueue_.check("the testing page");
        return presenter_.percentage();
    }
    PXIssueDetailsWindowController* issueDetailsWindowController() const { return issueDetailsWindowController_; }

protected:
    void showEvent(QShowEvent* event) override;
    void showStatus(const QVariantMap& status) override {
        mainQueue_.check("the testing page");
        apply(presenter_.present(status));
    }

private:
    void apply(const TestingViewChange& change);

    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    TestingStatusPresenter presenter_ TESSERA_GUARDED_BY(mainQueue_);
    bool didShowIssueDetailButton_ = false;
    std::pair<QString, QString> detailViewData_;
    QPointer<PXIssueDetailsWindowController> issueDetailsWindowController_;
    QWidget* bottomView_ = nullptr;
    QPushButton* reportIssue_ = nullptr;
    QPushButton* issueDetailButton_ = nullptr;
};

} // namespace tessera
