#include "app/diagnostics/window/TestingViewController.h"

#include "app/diagnostics/TSPXCommunicationHandler.h"
#include "app/diagnostics/window/PXIssueDetailsWindowController.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/NSStringTSString.h"
#include "app/logging/Loggable.h"
#include "app/logging/TSApplicationLine.h"

#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/ui/NamedWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessera {

namespace {

constexpr const char* TestingPage = "TestingViewController";

const PXStepsPage::Outlets TestingOutlets{"beginTestButton",
                                          "LOC_BeginTest",
                                          "stopTestButton",
                                          "LOC_StopTest",
                                          "LOC_TestCompleted",
                                          nullptr,
                                          "canceRequest",
                                          {{{"installation", "LOC_InstallationTitle"},
                                            {"services", "LOC_ServicesTitle"},
                                            {"connectivity", "LOC_ConnectivityTitle"}}}};

} // namespace

TestingViewController::TestingViewController() : PXStepsPage("TestingViewController", TestingPage, TestingOutlets) {
    bottomView_ = platform::ui::namedWidget(this, "bottomView", root_);
    auto* bottom = new QHBoxLayout(bottomView_);
    bottom->setContentsMargins(0, 0, 0, 0);
    auto* learnMore = platform::ui::namedWidget<QPushButton>(bottomView_, "learnMoreButton", bottom);
    learnMore->setText(localizedText(QStringLiteral("LOC_LearnMoreTitle")));
    issueDetailButton_ = platform::ui::namedWidget<QPushButton>(bottomView_, "issueDetailButton", bottom);
    issueDetailButton_->setText(localizedText(QStringLiteral("LOC_ShowIssueDetails")));
    issueDetailButton_->hide();
    reportIssue_ = platform::ui::namedWidget<QPushButton>(bottomView_, "reportIssue", bottom);
    reportIssue_->setText(localizedText(QStringLiteral("LOC_ReportIssueTitle")));
    reportIssue_->setEnabled(false);
    bottom->addStretch();
    auto* retest = platform::ui::namedWidget<QPushButton>(bottomView_, "retestButton", bottom);
    retest->setText(localizedText(QStringLiteral("LOC_Retest")));
    root_->addStretch();
    hiddenAtStart_ = {bottomView_};

    connect(startButton_, &QPushButton::clicked, this, [this] { beginTest(); });
    connect(stopButton_, &QPushButton::clicked, this, [this] { stopTesting(); });
    connect(retest, &QPushButton::clicked, this, [this] { this->retest(); });
    connect(learnMore, &QPushButton::clicked, this, [this] { this->learnMore(); });
    connect(reportIssue_, &QPushButton::clicked, this, [this] { reportIssues(); });
    connect(issueDetailButton_, &QPushButton::clicked, this, [this] { showMoreDetails(); });

    // As the page loads.
    getMetaDeta();
    didShowIssueDetailButton_ = false;
    presenter_.reset();
    showStatus(withStatus(-1));
}

TestingViewController::~TestingViewController() {
    delete issueDetailsWindowController_;
}

void TestingViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!helpLink_)
        getMetaDeta();
}

void TestingViewController::getMetaDeta() {
    requestMetadata(&TSPXCommunicationHandler::getGetTestingMetadataWithHandler, "getGetTestingMetadataWithHandler -> ",
                    "GetMetaData:Error=", false, &NSStringTSString::stringByReplacingUserParameters);
}

void TestingViewController::beginTest() {
    mainQueue_.check("the testing page");
    presenter_.reset();
    showStatus(withStatus(0));
    showProgress(0);
    TSPXCommunicationHandler::getInstance()->startTestingWithHandler(
        [self = QPointer<PXStepsPage>(this)](const QVariant& data, const platform::OptionalError& error) {
            if (error) {
                postStatus(self, {{QStringLiteral("status"), QStringLiteral("fail")}});
                return;
            }
            TS_LOG_INFO_IN(TestingPage, "Plexa--->%@", loggable(data));
            postStatus(self, data.toMap());
        });
}

void TestingViewController::stopTesting() {
    showStatus(withStatus(3));
    TSPXCommunicationHandler::getInstance()->stopTestingWithHandler(
        [self = QPointer<PXStepsPage>(this)](const QVariant& data, const platform::OptionalError& error) {
            if (error) {
                postStatus(self, {{QStringLiteral("status"), QStringLiteral("fail")}});
                return;
            }
            TS_LOG_INFO_IN(TestingPage, "Plexa--->%@", loggable(data));
            postStatus(self, withStatus(1));
        });
}

void TestingViewController::retest() {
    showStatus(withStatus(-1));
}

void TestingViewController::showMoreDetails() {
    delete issueDetailsWindowController_;
    issueDetailsWindowController_ = new PXIssueDetailsWindowController(window());
    issueDetailsWindowController_->setTextViewData(detailViewData_.first, detailViewData_.second);
    issueDetailsWindowController_->beginSheet();
}

void TestingViewController::apply(const TestingViewChange& change) {
    if (change.clearUI) {
        clearUI();
        return;
    }
    if (change.ignored) {
        TS_LOG_INFO_IN(TestingPage, "Status not shown: the page knows no such status");
        return;
    }
    setShown(change.shown);
    if (change.canceledLabelText)
        canceledLabel_->setText(*change.canceledLabelText);
    if (change.hideRowIconsAndSpinners)
        hideRowIconsAndSpinners(change.emptyStatusLabels);
    else if (change.emptyStatusLabels)
        for (PXStepRow& row : rows_)
            row.statusLabel->setText(QString());
    if (change.progress)
        showProgress(*change.progress);
    if (change.enableReportIssue)
        reportIssue_->setEnabled(true);
    if (change.didShowIssueDetailButton) {
        didShowIssueDetailButton_ = *change.didShowIssueDetailButton;
        issueDetailButton_->setVisible(didShowIssueDetailButton_);
    }
    if (change.details)
        detailViewData_ = *change.details;
    if (change.row)
        applyUI(rows_[static_cast<int>(change.row->first)], change.row->second);
    if (change.alert)
        postCriticalAlert(*change.alert);
}

} // namespace tessera
