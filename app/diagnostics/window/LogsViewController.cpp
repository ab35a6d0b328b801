#include "app/diagnostics/window/LogsViewController.h"

#include "app/NativeBridge/Source/Utils/LinkPolicy.h"
#include "app/diagnostics/TSPXCommunicationHandler.h"
#include "app/foundation/LocalizedText.h"
#include "app/logging/TSApplicationLine.h"

#include "platform/AlertPresenter.h"
#include "platform/Bundle.h"
#include "platform/Queue.h"
#include "platform/Task.h"
#include "platform/Value.h"
#include "platform/ui/NamedWidget.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessera {

namespace {

constexpr const char* LogsPage = "LogsViewController";
// The tool prints its result line last; what it printed before that is only
// logged, so a long output keeps its end.
constexpr qsizetype MaximumToolOutput = 1 << 20;

QString logsPageText(const char* key) {
    return localizedText(QString::fromLatin1(key));
}

QVariantMap withStatus(int code) {
    return {{QStringLiteral("status"), code}};
}

} // namespace

LogsViewController::LogsViewController() {
    setObjectName(QStringLiteral("LogsViewController"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 24, 24, 24);
    root->setSpacing(12);

    collectLogs_ = platform::ui::namedWidget<QPushButton>(this, "collectLogs", root);
    collectLogs_->setText(logsPageText("LOC_CollectLogs"));
    root->setAlignment(collectLogs_, Qt::AlignLeft);

    progressView_ = platform::ui::namedWidget(this, "progressView", root);
    auto* progress = new QHBoxLayout(progressView_);
    progress->setContentsMargins(0, 0, 0, 0);
    progressIndicator_ = platform::ui::namedWidget<QProgressBar>(progressView_, "progressIndicator", progress);
    progressIndicator_->setRange(0, 100);
    progressIndicator_->setTextVisible(false);
    percentCompletedLabel_ = platform::ui::namedWidget<QLabel>(progressView_, "percentCompletedLabel", progress);
    auto* stop = platform::ui::namedWidget<QPushButton>(progressView_, "stopCollectingButton", progress);
    stop->setText(logsPageText("LOC_StopCollecting"));

    completedLabel_ = platform::ui::namedWidget<QLabel>(this, "completedLabel", root);
    completedLabel_->setText(logsPageText("LOC_CollectionCompleted"));
    canceledLabel_ = platform::ui::namedWidget<QLabel>(this, "canceledLabel", root);
    canceledLabel_->setText(logsPageText("LOC_CollectionWasCanceled"));
    cancelRequest_ = platform::ui::namedWidget<QLabel>(this, "cancelRequest", root);
    cancelRequest_->setText(logsPageText("LOC_CancelingLastRequest"));

    scrollView_ = platform::ui::namedWidget(this, "scrollView", root);
    auto* rows = new QGridLayout(scrollView_);
    rows->setColumnStretch(2, 1);
    loggingProfile_ = PXStepRow::make(scrollView_, rows, 0, "loggingProfile", logsPageText("LOC_LoggingProfileTitle"));
    tesseraLogs_ = PXStepRow::make(scrollView_, rows, 1, "tesseraLogs", logsPageText("LOC_TesseraLogsTitle"));
    sysDiagnose_ = PXStepRow::make(scrollView_, rows, 2, "sysDiagnose", logsPageText("LOC_SysDiagnoseTitle"));

    auto* bottom = new QHBoxLayout;
    auto* learnMore = platform::ui::namedWidget<QPushButton>(this, "learnMoreButton", bottom);
    learnMore->setText(logsPageText("LOC_LearnMoreTitle"));
    bottom->addStretch();
    submitLogsButton_ = platform::ui::namedWidget<QPushButton>(this, "submitLogsButton", bottom);
    submitLogsButton_->setText(logsPageText("LOC_SubmitLogs"));
    root->addLayout(bottom);
    root->addStretch();

    connect(collectLogs_, &QPushButton::clicked, this, [this] { startCollectLogs(); });
    connect(stop, &QPushButton::clicked, this, [this] { stopCollecting(); });
    connect(learnMore, &QPushButton::clicked, this, [this] { this->learnMore(); });
    connect(submitLogsButton_, &QPushButton::clicked, this, [this] { submitLogs(); });

    getMetaDeta();
    presenter_.reset();
    apply(presenter_.present(withStatus(-1)));
}

LogsViewController::~LogsViewController() = default;

void LogsViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!helpLink_)
        getMetaDeta();
}

QString LogsViewController::diagnosticsToolPath() {
    return QDir(platform::Bundle::main().bundlePath()).filePath(QStringLiteral("Contents/Library/TSDiagnose/tsdiagnose"));
}

void LogsViewController::getMetaDeta() {
    TSPXCommunicationHandler::getInstance()->getGetLoggingMetadataWithHandler(
        [self = QPointer<LogsViewController>(this)](const QVariant& data, const platform::OptionalError& error) {
            TS_LOG_DEBUG_IN(LogsPage, "getGetLoggingMetadataWithHandler ->%@", platform::description(data));
            if (error) {
                TS_LOG_ERROR_IN(LogsPage, "LogController:GetMetaData:Error=%@", error->localizedDescription());
                return;
            }
            const QVariantMap reply = data.toMap();
            std::optional<QString> help;
            std::optional<QString> submit;
            if (isFailStatus(reply.value(QStringLiteral("status")))) {
                TS_LOG_ERROR_IN(LogsPage, "LogController:GetMetaData:Error=%@", platform::description(reply.value(QStringLiteral("message"))));
            } else {
                if (platform::isString(reply.value(QStringLiteral("helpLink"))))
                    help = reply.value(QStringLiteral("helpLink")).toString();
                if (platform::isString(reply.value(QStringLiteral("submitLink"))))
                    submit = reply.value(QStringLiteral("submitLink")).toString();
            }
            platform::Queue::main()->async([self, help, submit] {
                if (!self)
                    return;
                if (help)
                    self->helpLink_ = help;
                if (submit)
                    self->submitLink_ = submit;
                self->isLogConfigurationReceived_ = true;
            });
        });
}

void LogsViewController::startCollectLogs() {
    platform::Alert alert;
    alert.messageText = logsPageText("LOC_PrivacyAgreementTitle");
    alert.informativeText = logsPageText("LOC_PrivacyAgreementMessage");
    alert.addButtonWithTitle(logsPageText("LOC_AgreeTitle"));
    alert.addButtonWithTitle(logsPageText("LOC_DeclineTitle"));
    platform::AlertPresenter::shared()->runModal(alert, [self = QPointer<LogsViewController>(this)](int response) {
        const bool agreed = response == platform::AlertFirstButtonReturn;
        TSPXCommunicationHandler::getInstance()->sendTAndCEventWithStatus(agreed);
        if (agreed && self)
            self->gatherLogs();
    });
}

void LogsViewController::gatherLogs() {
    isTSLogCollected_ = false;
    isSysLogCollected_ = false;
    completeShown_ = false;
    presenter_.reset();
    showProgress(0);
    apply(presenter_.present(withStatus(0)));
    apply(presenter_.present(withStatus(20)));
    TSPXCommunicationHandler::getInstance()->startLogCollectionWithHandler(
        [self = QPointer<LogsViewController>(this)](const QVariant& data, const platform::OptionalError& error) {
            if (error) {
                platform::Queue::main()->async([self] {
                    if (self)
                        self->clearUI();
                });
                return;
            }
            TS_LOG_INFO_IN(LogsPage, "Plexa--->%@", platform::description(data));
            postStatus(self, data.toMap());
        });
}

void LogsViewController::stopCollecting() {
    TSPXCommunicationHandler::getInstance()->stopLogCollectionWithHandler(
        [self = QPointer<LogsViewController>(this)](const QVariant& data, const platform::OptionalError& error) {
            if (!error)
                TS_LOG_INFO_IN(LogsPage, "Plexa--->%@", platform::description(data));
            postStatus(self, withStatus(1));
        });
    std::shared_ptr<platform::Task> task;
    {
        std::lock_guard lock(taskMutex_);
        task = task_;
    }
    if (task && task->isRunning())
        task->terminate();
}

bool LogsViewController::isDiagnosticRunning() const {
    std::lock_guard lock(taskMutex_);
    return task_ && task_->isRunning();
}

void LogsViewController::learnMore() {
    if (helpLink_)
        openLinkIfAllowed(QUrl(*helpLink_), QStringLiteral("learnMoreAction:"));
}

void LogsViewController::submitLogs() {
    if (submitLink_)
        openLinkIfAllowed(QUrl(*submitLink_), QStringLiteral("submitLogsAction:"));
}

void LogsViewController::clearUI() {
    collectLogs_->show();
    for (QWidget* view : {progressView_, static_cast<QWidget*>(completedLabel_), scrollView_, static_cast<QWidget*>(submitLogsButton_),
                          static_cast<QWidget*>(canceledLabel_), static_cast<QWidget*>(cancelRequest_)})
        view->hide();
}

void LogsViewController::displayUIWithStatusData(const QVariantMap& status) {
    postStatus(this, status);
}

void LogsViewController::postStatus(QPointer<LogsViewController> page, const QVariantMap& status) {
    TS_LOG_INFO_IN(LogsPage, "Plexa---> detailData--->%@", platform::description(status));
    platform::Queue::main()->async([page, status] {
        if (page)
            page->apply(page->presenter_.present(status));
    });
}

PXStepRow& LogsViewController::rowFor(LogsRow row) {
    switch (row) {
    case LogsRow::LoggingProfile: return loggingProfile_;
    case LogsRow::TesseraLogs: return tesseraLogs_;
    case LogsRow::SysDiagnose: break;
    }
    return sysDiagnose_;
}

void LogsViewController::showProgress(int percentage) {
    progressIndicator_->setValue(percentage);
    percentCompletedLabel_->setText(QStringLiteral("%1% %2").arg(percentage).arg(logsPageText("LOC_CompletedProgress")));
}

void LogsViewController::apply(const LogsViewChange& change) {
    if (change.clearUI) {
        clearUI();
        return;
    }
    if (change.ignored) {
        TS_LOG_INFO_IN(LogsPage, "Status not shown: the page knows no such status");
        return;
    }
    for (auto it = change.shown.begin(); it != change.shown.end(); ++it)
        if (auto* view = findChild<QWidget*>(it.key()))
            view->setVisible(it.value());
    if (change.shown.value(QStringLiteral("completedLabel")))
        completeShown_ = true;
    if (change.hideRowIconsAndSpinners)
        for (PXStepRow* row : {&loggingProfile_, &tesseraLogs_, &sysDiagnose_}) {
            row->statusIcon->hide();
            row->indicator->hide();
            row->statusLabel->setText(QString());
        }
    if (change.progress)
        showProgress(*change.progress);
    if (change.startSysDiagnose)
        executeGatherSysdiagnoseLogs();
    if (change.tesseraLogsFinished)
        isTSLogCollected_ = true;
    if (change.row)
        applyUI(rowFor(change.row->first), change.row->second);
    if (change.tesseraLogsFinished)
        markRequestComplete();
    if (change.alert) {
        platform::Alert alert;
        alert.alertStyle = platform::AlertStyle::Critical;
        alert.messageText = *change.alert;
        platform::Queue::main()->async([alert] { platform::AlertPresenter::shared()->runModal(alert, nullptr); });
    }
}

void LogsViewController::executeGatherSysdiagnoseLogs() {
    apply(presenter_.present(withStatus(26)));
    auto task = std::make_shared<platform::Task>();
    task->setExecutablePath(diagnosticsToolPath());
    task->setArguments({QStringLiteral("-env"), QStringLiteral("PROD"), QStringLiteral("-y")});
    task->setStandardError(platform::Task::Output::MergeWithStandardOutput);
    auto output = std::make_shared<QByteArray>();
    task->setOutputHandler([output](platform::Task::Channel, const QByteArray& chunk) {
        output->append(chunk);
        if (output->size() > MaximumToolOutput)
            output->remove(0, output->size() - MaximumToolOutput);
    });
    task->setTerminationHandler([self = QPointer<LogsViewController>(this), output](const platform::Task::Termination&) {
        const QString text = QString::fromUtf8(*output);
        const SysDiagnoseOutcome outcome = parseSysDiagnoseOutput(text);
        if (outcome.collected) {
            const QFileInfo archive(outcome.path);
            const quint64 size = archive.isFile() ? quint64(archive.size()) : 0;
            TSPXCommunicationHandler::getInstance()->sendSysDiagnoseEventWithStatus(true);
            postStatus(self, {{QStringLiteral("status"), 27}, {QStringLiteral("fileSize"), float(size)}});
            TS_LOG_INFO_IN(LogsPage, "Sysdiagnose File Size:%llu", size);
        } else {
            TS_LOG_INFO_IN(LogsPage, "string does not contain sysdiagnose");
            QVariantMap status = withStatus(28);
            if (outcome.alreadyInFlight)
                status.insert(QStringLiteral("error"), localizedText(QStringLiteral("LOC_SysdiagnoseInProgress")));
            TSPXCommunicationHandler::getInstance()->sendSysDiagnoseEventWithStatus(false);
            postStatus(self, status);
        }
        TS_LOG_INFO_IN(LogsPage, "tsdiagnose: %@", text);
        TS_LOG_INFO_IN(LogsPage, "END");
        platform::Queue::main()->async([self] {
            if (!self)
                return;
            self->isSysLogCollected_ = true;
            self->markRequestComplete();
        });
    });
    if (const auto launched = task->launch(); !launched) {
        TS_LOG_ERROR_IN(LogsPage, "Unable to gather Logs:TaskLaunchError=%@", launched.error());
        apply(presenter_.present(withStatus(28)));
        return;
    }
    std::lock_guard lock(taskMutex_);
    task_ = std::move(task);
}

void LogsViewController::markRequestComplete() {
    if (isTSLogCollected_ && isSysLogCollected_ && !completeShown_)
        apply(presenter_.present(withStatus(29)));
}

} // namespace tessera
