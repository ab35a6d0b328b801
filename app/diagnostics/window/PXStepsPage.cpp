#include "app/diagnostics/window/PXStepsPage.h"

#include "app/NativeBridge/LinkPolicy.h"
#include "app/diagnostics/PXStatus.h"
#include "app/diagnostics/TSPXCommunicationHandler.h"
#include "app/foundation/LocalizedText.h"
#include "app/logging/Loggable.h"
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

PXStepsPage::PXStepsPage(const char* objectName, const char* logFunction, const Outlets& outlets) : logFunction_(logFunction) {
    setObjectName(QLatin1String(objectName));
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(24, 24, 24, 24);
    root_->setSpacing(12);

    startButton_ = platform::ui::namedWidget<QPushButton>(this, outlets.startButton, root_);
    startButton_->setText(localizedText(QLatin1String(outlets.startTitle)));
    root_->setAlignment(startButton_, Qt::AlignLeft);

    progressView_ = platform::ui::namedWidget(this, "progressView", root_);
    auto* progress = new QHBoxLayout(progressView_);
    progress->setContentsMargins(0, 0, 0, 0);
    progressIndicator_ = platform::ui::namedWidget<QProgressBar>(progressView_, "progressIndicator", progress);
    progressIndicator_->setRange(0, 100);
    progressIndicator_->setTextVisible(false);
    percentCompletedLabel_ = platform::ui::namedWidget<QLabel>(progressView_, "percentCompletedLabel", progress);
    stopButton_ = platform::ui::namedWidget<QPushButton>(progressView_, outlets.stopButton, progress);
    stopButton_->setText(localizedText(QLatin1String(outlets.stopTitle)));

    completedLabel_ = platform::ui::namedWidget<QLabel>(this, "completedLabel", root_);
    completedLabel_->setText(localizedText(QLatin1String(outlets.completedTitle)));
    canceledLabel_ = platform::ui::namedWidget<QLabel>(this, "canceledLabel", root_);
    if (outlets.canceledTitle)
        canceledLabel_->setText(localizedText(QLatin1String(outlets.canceledTitle)));
    cancelLabel_ = platform::ui::namedWidget<QLabel>(this, outlets.cancelLabel, root_);
    cancelLabel_->setText(localizedText(QStringLiteral("LOC_CancelingLastRequest")));

    scrollView_ = platform::ui::namedWidget(this, "scrollView", root_);
    auto* rows = new QGridLayout(scrollView_);
    rows->setColumnStretch(2, 1);
    for (int i = 0; i < 3; ++i)
        rows_[i] = PXStepRow::make(scrollView_, rows, i, outlets.rows[i].first, localizedText(QLatin1String(outlets.rows[i].second)));
}

void PXStepsPage::displayUIWithStatusData(const QVariantMap& status) {
    postStatus(this, status);
}

void PXStepsPage::postStatus(QPointer<PXStepsPage> page, const QVariantMap& status) {
    // The function text is the page's; the page itself is read on the main queue only.
    TS_LOG_INFO_IN("-[PXStepsPage displayUIWithStatusData:]", "Plexa---> detailData--->%@", loggable(status));
    platform::Queue::main()->async([page, status] {
        if (page)
            page->showStatus(status);
    });
}

void PXStepsPage::receiveMetadata(const QVariant& data, const platform::OptionalError& error, const char* errorLine, bool logFailMessage,
                                  LinkFilter submitFilter) {
    if (error) {
        TS_LOG_ERROR_IN(logFunction_, "%s%@", errorLine, error->localizedDescription());
        return;
    }
    const QVariantMap reply = data.toMap();
    if (isFailStatus(reply.value(QStringLiteral("status")))) {
        if (logFailMessage)
            TS_LOG_ERROR_IN(logFunction_, "%s%@", errorLine, loggable(reply.value(QStringLiteral("message"))));
    } else {
        if (platform::isString(reply.value(QStringLiteral("helpLink"))))
            helpLink_ = reply.value(QStringLiteral("helpLink")).toString();
        if (platform::isString(reply.value(QStringLiteral("submitLink")))) {
            const QString link = reply.value(QStringLiteral("submitLink")).toString();
            submitLink_ = submitFilter ? submitFilter(link) : link;
        }
    }
    metadataReceived_ = true;
}

void PXStepsPage::requestMetadata(void (TSPXCommunicationHandler::*request)(TSPXCommunicationHandler::Handler), const char* consoleLine,
                                  const char* errorLine, bool logFailMessage, LinkFilter submitFilter) {
    (TSPXCommunicationHandler::getInstance().get()->*request)(
        [page = QPointer<PXStepsPage>(this), consoleLine, errorLine, logFailMessage, submitFilter](const QVariant& data,
                                                                                                   const platform::OptionalError& error) {
            TS_LOG_DEBUG_IN("-[PXStepsPage getMetaDeta]_block_invoke", "%s%@", consoleLine, loggable(data));
            // The page is read on the main queue only.
            platform::Queue::main()->async([page, data, error, errorLine, logFailMessage, submitFilter] {
                if (page)
                    page->receiveMetadata(data, error, errorLine, logFailMessage, submitFilter);
            });
        });
}

void PXStepsPage::openLink(const std::optional<QString>& link, const char* action) const {
    if (link)
        openLinkIfAllowed(QUrl(*link), QLatin1String(action));
}

void PXStepsPage::showProgress(int percentage) {
    progressIndicator_->setValue(percentage);
    percentCompletedLabel_->setText(localizedFormat(QStringLiteral("LOC_CompletedProgress"), qint64(percentage)));
}

void PXStepsPage::setShown(const QMap<QString, bool>& shown) {
    for (auto it = shown.begin(); it != shown.end(); ++it)
        if (auto* view = findChild<QWidget*>(it.key()))
            view->setVisible(it.value());
}

void PXStepsPage::hideRowIconsAndSpinners(bool emptyLabels) {
    for (PXStepRow& row : rows_) {
        row.statusIcon->hide();
        row.indicator->hide();
        if (emptyLabels)
            row.statusLabel->setText(QString());
    }
}

void PXStepsPage::postCriticalAlert(const QString& message) {
    platform::Alert alert;
    alert.alertStyle = platform::AlertStyle::Critical;
    alert.messageText = message;
    platform::Queue::main()->async([alert] { platform::AlertPresenter::shared()->runModal(alert, nullptr); });
}

void PXStepsPage::clearUI() {
    startButton_->show();
    for (QWidget* view : {progressView_, static_cast<QWidget*>(completedLabel_), scrollView_, static_cast<QWidget*>(canceledLabel_),
                          static_cast<QWidget*>(cancelLabel_)})
        view->hide();
    for (QWidget* view : hiddenAtStart_)
        view->hide();
}

} // namespace tessera
