#include "app/diagnostics/window/TestingViewController.h"

#include "app/NativeBridge/Source/Utils/LinkPolicy.h"
#include "app/diagnostics/TSPXCommunicationHandler.h"
#include "app/diagnostics/window/PXIssueDetailsWindowController.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/NSStringTSString.h"
#include "app/logging/TSApplicationLine.h"

#include "platform/AlertPresenter.h"
#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/ui/NamedWidget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessera {

namespace {

constexpr const char* TestingPage = "TestingViewController";

QString testingPageText(const char* key) {
    return localizedText(QString::fromLatin1(key));
}

} // namespace

TestingViewController::TestingViewController() {
    setObjectName(QStringLiteral("TestingViewController"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 24, 24, 24);
    root->setSpacing(12);

    beginTestButton_ = platform::ui::namedWidget<QPushButton>(this, "beginTestButton", root);
    beginTestButton_->setText(testingPageText("LOC_BeginTest"));
    root->setAlignment(beginTestButton_, Qt::AlignLeft);

    progressView_ = platform::ui::namedWidget(this, "progressView", root);
    auto* progress = new QHBoxLayout(progressView_);
    progress->setContentsMargins(0, 0, 0, 0);
    progressIndicator_ = platform::ui::namedWidget<QProgressBar>(progressView_, "progressIndicator", progress);
    progressIndicator_->setRange(0, 100);
    progressIndicator_->setTextVisible(false);
    percentCompletedLabel_ = platform::ui::namedWidget<QLabel>(progressView_, "percentCompletedLabel", progress);
    auto* stop = platform::ui::namedWidget<QPushButton>(progressView_, "stopTestButton", progress);
    stop->setText(testingPageText("LOC_StopTest"));

    completedLabel_ = platform::ui::namedWidget<QLabel>(this, "completedLabel", root);
    completedLabel_->setText(testingPageText("LOC_TestCompleted"));
    canceledLabel_ = platform::ui::namedWidget<QLabel>(this, "canceledLabel", root);
    canceRequest_ = platform::ui::namedWidget<QLabel>(this, "canceRequest", root);
    canceRequest_->setText(testingPageText("LOC_CancelingLastRequest"));

    scrollView_ = platform::ui::namedWidget(this, "scrollView", root);
    auto* rows = new QGridLayout(scrollView_);
    rows->setColumnStretch(2, 1);
    installation_ = PXStepRow::make(scrollView_, rows, 0, "installation", testingPageText("LOC_InstallationTitle"));
    services_ = PXStepRow::make(scrollView_, rows, 1, "services", testingPageText("LOC_ServicesTitle"));
    connectivity_ = PXStepRow::make(scrollView_, rows, 2, "connectivity", testingPageText("LOC_ConnectivityTitle"));

    bottomView_ = platform::ui::namedWidget(this, "bottomView", root);
    auto* bottom = new QHBoxLayout(bottomView_);
    bottom->setContentsMargins(0, 0, 0, 0);
    auto* learnMore = platform::ui::namedWidget<QPushButton>(bottomView_, "learnMoreButton", bottom);
    learnMore->setText(testingPageText("LOC_LearnMoreTitle"));
    issueDetailButton_ = platform::ui::namedWidget<QPushButton>(bottomView_, "issueDetailButton", bottom);
    issueDetailButton_->setText(testingPageText("LOC_ShowIssueDetails"));
    issueDetailButton_->hide();
    reportIssue_ = platform::ui::namedWidget<QPushButton>(bottomView_, "reportIssue", bottom);
    reportIssue_->setText(testingPageText("LOC_ReportIssueTitle"));
    reportIssue_->setEnabled(false);
    bottom->addStretch();
    auto* retest = platform::ui::namedWidget<QPushButton>(bottomView_, "retestButton", bottom);
    retest->setText(testingPageText("LOC_Retest"));
    root->addStretch();

    connect(beginTestButton_, &QPushButton::clicked, this, [this] { beginTest(); });
    connect(stop, &QPushButton::clicked, this, [this] { stopTesting(); });
    connect(retest, &QPushButton::clicked, this, [this] { this->retest(); });
    connect(learnMore, &QPushButton::clicked, this, [this] { this->learnMore(); });
    connect(reportIssue_, &QPushButton::clicked, this, [this] { reportIssues(); });
    connect(issueDetailButton_, &QPushButton::clicked, this, [this] { showMoreDetails(); });

    // As the page loads.
    getMetaDeta();
    didShowIssueDetailButton_ = false;
    presenter_.reset();
    apply(presenter_.present({{QStringLiteral("status"), -1}}));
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
    TSPXCommunicationHandler::getInstance()->getGetTestingMetadataWithHandler(
        [self = QPointer<TestingViewController>(this)](const QVariant& data, const platform::OptionalError& error) {
            TS_LOG_DEBUG_IN(TestingPage, "getGetTestingMetadataWithHandler -> %@", platform::description(data));
            if (error) {
                TS_LOG_ERROR_IN(TestingPage, "GetMetaData:Error=%@", error->localizedDescription());
                return;
            }
            const QVariantMap reply = data.toMap();
            std::optional<QString> help;
            std::optional<QString> submit;
            if (!isFailStatus(reply.value(QStringLiteral("status")))) {
                if (platform::isString(reply.value(QStringLiteral("helpLink"))))
                    help = reply.value(QStringLiteral("helpLink")).toString();
                if (platform::isString(reply.value(QStringLiteral("submitLink"))))
                    submit = NSStringTSString::stringByReplacingUserParameters(reply.value(QStringLiteral("submitLink")).toString());
            }
            platform::Queue::main()->async([self, help, submit] {
                if (!self)
                    return;
                if (help)
                    self->helpLink_ = help;
                if (submit)
                    self->submitLink_ = submit;
                self->isConfigurationReceived_ = true;
            });
        });
}

void TestingViewController::beginTest() {
    presenter_.reset();
    apply(presenter_.present({{QStringLiteral("status"), 0}}));
    showProgress(0);
    TSPXCommunicationHandler::getInstance()->startTestingWithHandler(
        [self = QPointer<TestingViewController>(this)](const QVariant& data, const platform::OptionalError& error) {
            if (error) {
                platform::Queue::main()->async([self] {
                    if (self)
                        self->clearUI();
                });
                return;
            }
            TS_LOG_INFO_IN(TestingPage, "Plexa--->%@", platform::description(data));
            postStatus(self, data.toMap());
        });
}

void TestingViewController::stopTesting() {
    apply(presenter_.present({{QStringLiteral("status"), 3}}));
    TSPXCommunicationHandler::getInstance()->stopTestingWithHandler(
        [self = QPointer<TestingViewController>(this)](const QVariant& data, const platform::OptionalError& error) {
            if (!error)
                TS_LOG_INFO_IN(TestingPage, "Plexa--->%@", platform::description(data));
            platform::Queue::main()->async([self, failed = error.has_value()] {
                if (!self)
                    return;
                if (failed)
                    self->clearUI();
                else
                    self->apply(self->presenter_.present({{QStringLiteral("status"), 1}}));
            });
        });
}

void TestingViewController::retest() {
    apply(presenter_.present({{QStringLiteral("status"), -1}}));
}

void TestingViewController::learnMore() {
    if (helpLink_)
        openLinkIfAllowed(QUrl(*helpLink_), QStringLiteral("learnMoreAction:"));
}

void TestingViewController::reportIssues() {
    if (submitLink_)
        openLinkIfAllowed(QUrl(*submitLink_), QStringLiteral("reportIssuesAction:"));
}

void TestingViewController::showMoreDetails() {
    delete issueDetailsWindowController_;
    issueDetailsWindowController_ = new PXIssueDetailsWindowController(window());
    issueDetailsWindowController_->setTextViewData(detailViewData_.first, detailViewData_.second);
    issueDetailsWindowController_->beginSheet();
}

void TestingViewController::clearUI() {
    beginTestButton_->show();
    for (QWidget* view : {progressView_, static_cast<QWidget*>(completedLabel_), scrollView_, bottomView_,
                          static_cast<QWidget*>(canceledLabel_), static_cast<QWidget*>(canceRequest_)})
        view->hide();
}

void TestingViewController::displayUIWithStatusData(const QVariantMap& status) {
    postStatus(this, status);
}

void TestingViewController::postStatus(QPointer<TestingViewController> page, const QVariantMap& status) {
    TS_LOG_INFO_IN(TestingPage, "Plexa---> detailData--->%@", platform::description(status));
    platform::Queue::main()->async([page, status] {
        if (page)
            page->apply(page->presenter_.present(status));
    });
}

PXStepRow& TestingViewController::rowFor(TestingRow row) {
    switch (row) {
    case TestingRow::Installation: return installation_;
    case TestingRow::Services: return services_;
    case TestingRow::Connectivity: break;
    }
    return connectivity_;
}

void TestingViewController::showProgress(int percentage) {
    progressIndicator_->setValue(percentage);
    percentCompletedLabel_->setText(QStringLiteral("%1% %2").arg(percentage).arg(testingPageText("LOC_CompletedProgress")));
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
    for (auto it = change.shown.begin(); it != change.shown.end(); ++it)
        if (auto* view = findChild<QWidget*>(it.key()))
            view->setVisible(it.value());
    if (change.canceledLabelText)
        canceledLabel_->setText(*change.canceledLabelText);
    for (PXStepRow* row : {&installation_, &services_, &connectivity_}) {
        if (change.hideRowIconsAndSpinners) {
            row->statusIcon->hide();
            row->indicator->hide();
        }
        if (change.emptyStatusLabels)
            row->statusLabel->setText(QString());
    }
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
        applyUI(rowFor(change.row->first), change.row->second);
    if (change.alert) {
        platform::Alert alert;
        alert.alertStyle = platform::AlertStyle::Critical;
        alert.messageText = *change.alert;
        platform::Queue::main()->async([alert] { platform::AlertPresenter::shared()->runModal(alert, nullptr); });
    }
}

} // namespace tessera
