/*
 * Runs a log collection and shows its course. After the user agrees, gatherLogs() starts the
 * agent's collection, whose statuses come back through postStatus(); the presenter turns each into
 * a view change and apply() carries it out. The profile's result launches the bundled diagnostics
 * tool, whose output is parsed when it ends. The two parts finish in either order: each sets its
 * flag, and markRequestComplete() shows the final layout once both are set. Page state belongs to
 * the main queue, while the task pointer is guarded by a mutex.
 */
#include "app/diagnostics/window/LogsViewController.h"

#include "app/NativeBridge/LinkPolicy.h"
#include "app/diagnostics/TSPXCommunicationHandler.h"
#include "app/foundation/LocalizedText.h"
#include "app/logging/Loggable.h"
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
// Counted in UTF-16 units of the decoded text, not in bytes like the limit above.
constexpr qsizetype MaximumLoggedOutput = 8192;

// The fields are matched by position. The three rows must keep the order of LogsRow, because
// apply() uses the enum's value as the index into rows_.
const PXStepsPage::Outlets LogsOutlets{"collectLogs",
                                       "LOC_CollectLogs",
                                       "stopCollectingButton",
                                       "LOC_StopCollecting",
                                       "LOC_CollectionCompleted",
                                       "LOC_CollectionWasCanceled",
                                       "cancelRequest",
                                       {{{"loggingProfile", "LOC_LoggingProfileTitle"},
                                         {"tesseraLogs", "LOC_TesseraLogsTitle"},
                                         {"sysDiagnose", "LOC_SysDiagnoseTitle"}}}};

} // namespace

// The button the layout hides at first has to exist before status -1 is shown, which is why the
// widgets and connections come first. That status leaves only the collect button visible.
LogsViewController::LogsViewController() : PXStepsPage("LogsViewController", LogsPage, LogsOutlets) {
    auto* bottom = new QHBoxLayout;
    auto* learnMore = platform::ui::namedWidget<QPushButton>(this, "learnMoreButton", bottom);
    learnMore->setText(localizedText(QStringLiteral("LOC_LearnMoreTitle")));
    bottom->addStretch();
    submitLogsButton_ = platform::ui::namedWidget<QPushButton>(this, "submitLogsButton", bottom);
    submitLogsButton_->setText(localizedText(QStringLiteral("LOC_SubmitLogs")));
    root_->addLayout(bottom);
    root_->addStretch();
    hiddenAtStart_ = {submitLogsButton_};

    connect(startButton_, &QPushButton::clicked, this, [this] { startCollectLogs(); });
    connect(stopButton_, &QPushButton::clicked, this, [this] { stopCollecting(); });
    // The local button hides the method of the same name, so the call needs this->.
    connect(learnMore, &QPushButton::clicked, this, [this] { this->learnMore(); });
    connect(submitLogsButton_, &QPushButton::clicked, this, [this] { submitLogs(); });

    getMetaDeta();
    presenter_.reset();
    showStatus(withStatus(-1));
}

LogsViewController::~LogsViewController() = default;

// Asks again on each showing as long as no help link has arrived.
void LogsViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!helpLink_)
        getMetaDeta();
}

QString LogsViewController::diagnosticsToolPath() {
    return QDir(platform::Bundle::main().bundlePath()).filePath(QStringLiteral("Contents/Library/TSDiagnose/tsdiagnose"));
}

void LogsViewController::getMetaDeta() {
    requestMetadata(&TSPXCommunicationHandler::getGetLoggingMetadataWithHandler, "getGetLoggingMetadataWithHandler ->",
                    "LogController:GetMetaData:Error=", true, nullptr);
}

void LogsViewController::startCollectLogs() {
    platform::Alert alert;
    alert.messageText = localizedText(QStringLiteral("LOC_PrivacyAgreementTitle"));
    alert.informativeText = localizedText(QStringLiteral("LOC_PrivacyAgreementMessage"));
    alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_AgreeTitle")));
    alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_DeclineTitle")));
    // The answer is reported to the agent whether the user agrees or declines, even if the page
    // has closed meanwhile; only the collection itself needs the page.
    platform::AlertPresenter::shared()->runModal(alert, [self = QPointer<LogsViewController>(this)](int response) {
        const bool agreed = response == platform::AlertFirstButtonReturn;
        TSPXCommunicationHandler::getInstance()->sendTAndCEventWithStatus(agreed);
        if (agreed && self)
            self->gatherLogs();
    });
}

void LogsViewController::gatherLogs() {
    mainQueue_.check("the logs page");
    // Flags and presenter are cleared before the first status is shown. With old flags a single
    // finished part would complete the new run, and an old count would leave the progress at 100.
    isTSLogCollected_ = false;
    isSysLogCollected_ = false;
    completeShown_ = false;
    presenter_.reset();
    showProgress(0);
    showStatus(withStatus(0));
    // Status 0 sets the layout and clears the row icons; 20 then marks the profile row as running,
    // so the order matters.
    showStatus(withStatus(20));
    TSPXCommunicationHandler::getInstance()->startLogCollectionWithHandler(
        [self = QPointer<PXStepsPage>(this)](const QVariant& data, const platform::OptionalError& error) {
            if (error) {
                // A transport error is turned into the "fail" status, which makes apply() clear
                // the page.
                postStatus(self, {{QStringLiteral("status"), QStringLiteral("fail")}});
                return;
            }
            TS_LOG_INFO_IN(LogsPage, "Plexa--->%@", loggable(data));
            postStatus(self, data.toMap());
        });
}

void LogsViewController::stopCollecting() {
    TSPXCommunicationHandler::getInstance()->stopLogCollectionWithHandler(
        [self = QPointer<PXStepsPage>(this)](const QVariant& data, const platform::OptionalError& error) {
            if (!error)
                TS_LOG_INFO_IN(LogsPage, "Plexa--->%@", loggable(data));
            // Status 1 is posted whether or not the agent accepted the stop, so the page shows the
            // canceled layout either way.
            postStatus(self, withStatus(1));
        });
    std::shared_ptr<platform::Task> task;
    {
        // The lock covers only the copying of the pointer. The shared copy keeps the task alive,
        // and terminate() runs without the mutex held.
        platform::MutexLock lock(taskMutex_);
        task = task_;
    }
    if (task && task->isRunning())
        task->terminate();
}

bool LogsViewController::isDiagnosticRunning() const {
    platform::MutexLock lock(taskMutex_);
    // The pointer is null until a first launch has succeeded.
    return task_ && task_->isRunning();
}

// Carries out one change; the order counts. A cleared or ignored change ends early and touches
// nothing else. The row is drawn before markRequestComplete(), since that may show another status
// from inside this call, and the alert comes last, when the page is already up to date.
void LogsViewController::apply(const LogsViewChange& change) {
    mainQueue_.check("the logs page");
    if (change.clearUI) {
        clearUI();
        return;
    }
    if (change.ignored) {
        TS_LOG_INFO_IN(LogsPage, "Status not shown: the page knows no such status");
        return;
    }
    setShown(change.shown);
    // Remembers that the completed layout is up, whether from status 2 or 29, so
    // markRequestComplete() doesn't show it a second time.
    if (change.shown.value(QStringLiteral("completedLabel")))
        completeShown_ = true;
    if (change.hideRowIconsAndSpinners)
        hideRowIconsAndSpinners(true);
    if (change.progress)
        showProgress(*change.progress);
    if (change.startSysDiagnose)
        executeGatherSysdiagnoseLogs();
    if (change.tesseraLogsFinished)
        isTSLogCollected_ = true;
    if (change.row)
        applyUI(rows_[static_cast<int>(change.row->first)], change.row->second);
    if (change.tesseraLogsFinished)
        markRequestComplete();
    if (change.alert)
        postCriticalAlert(*change.alert);
}

// Starts the tool and returns at once; the result arrives in the termination handler. The
// diagnostic row is set to running first, while the change for 21 or 22 is still being applied.
void LogsViewController::executeGatherSysdiagnoseLogs() {
    showStatus(withStatus(26));
    auto task = std::make_shared<platform::Task>();
    task->setExecutablePath(diagnosticsToolPath());
    task->setArguments({QStringLiteral("-env"), QStringLiteral("PROD"), QStringLiteral("-y")});
    // With both streams merged, the parser also sees messages the tool writes as errors.
    task->setStandardError(platform::Task::Output::MergeWithStandardOutput);
    // Shared by both handlers, so the buffer lives as long as either needs it, independent of the
    // page.
    auto output = std::make_shared<QByteArray>();
    task->setOutputHandler([output](platform::Task::Channel, const QByteArray& chunk) {
        output->append(chunk);
        // Drops the oldest bytes: at 1,048,676 bytes the first 100 go and 1,048,576 remain.
        if (output->size() > MaximumToolOutput)
            output->remove(0, output->size() - MaximumToolOutput);
    });
    task->setTerminationHandler([self = QPointer<LogsViewController>(this), page = QPointer<PXStepsPage>(this),
                                 output](const platform::Task::Termination&) {
        // On the task's queue: the page is read on the main queue only.
        const QString text = QString::fromUtf8(*output);
        const SysDiagnoseOutcome outcome = parseSysDiagnoseOutput(text);
        if (outcome.collected) {
            const QFileInfo archive(outcome.path);
            // A reported path that is no regular file counts as size 0.
            const quint64 size = archive.isFile() ? quint64(archive.size()) : 0;
            TSPXCommunicationHandler::getInstance()->sendSysDiagnoseEventWithStatus(true);
            postStatus(page, {{QStringLiteral("status"), 27}, {QStringLiteral("fileSize"), float(size)}});
            TS_LOG_INFO_IN(LogsPage, "Sysdiagnose File Size:%llu", size);
        } else {
            TS_LOG_INFO_IN(LogsPage, "string does not contain sysdiagnose");
            QVariantMap status = withStatus(28);
            // Adds the reason as an extra error text on the row; other failures show only the
            // usual three.
            if (outcome.alreadyInFlight)
                status.insert(QStringLiteral("error"), localizedText(QStringLiteral("LOC_SysdiagnoseInProgress")));
            TSPXCommunicationHandler::getInstance()->sendSysDiagnoseEventWithStatus(false);
            postStatus(page, status);
        }
        // The end of the output, where the result is; a long one is cut in front.
        TS_LOG_INFO_IN(LogsPage, "tsdiagnose: %@",
                       text.size() <= MaximumLoggedOutput ? text : QStringLiteral("…") + text.right(MaximumLoggedOutput));
        TS_LOG_INFO_IN(LogsPage, "END");
        // Success and failure both count as the diagnostic's end, so a failed one doesn't keep the
        // page from completing. The flag is set on the main queue, where markRequestComplete()
        // reads it.
        platform::Queue::main()->async([self] {
            if (!self)
                return;
            self->mainQueue_.check("the logs page");
            self->isSysLogCollected_ = true;
            self->markRequestComplete();
        });
    });
    // A tool that can't be started shows the same row failure as one that ran without a result.
    if (const auto launched = task->launch(); !launched) {
        TS_LOG_ERROR_IN(LogsPage, "Unable to gather Logs:TaskLaunchError=%@", launched.error());
        showStatus(withStatus(28));
        return;
    }
    // Stored only after a successful launch, so stopCollecting() never gets a task that didn't
    // start.
    platform::MutexLock lock(taskMutex_);
    task_ = std::move(task);
}

// Called from both sides; the first call finds one flag still unset and does nothing, and the
// second shows 29.
void LogsViewController::markRequestComplete() {
    if (isTSLogCollected_ && isSysLogCollected_ && !completeShown_)
        showStatus(withStatus(29));
}

} // namespace tessera
