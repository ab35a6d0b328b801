#include "app/views/TSSummaryParentCellView.h"

#include "app/channels/operations/OperationNeighbours.h"
#include "app/foundation/ApplicationMode.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/NotificationManager.h"
#include "app/foundation/QuarkUtil.h"
#include "app/foundation/TracewellReporterHelper.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/session/TSSessionView.h"
#include "app/shareflows/TSSessionHeaderView.h"
#include "app/views/ViewNeighbours.h"
#include "platform/Mutex.h"
#include "platform/ui/Icons.h"
#include "platform/AlertPresenter.h"
#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/UrlOpener.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <mutex>

namespace tessera {

namespace {

platform::Mutex hooksMutex;
TSSystemInfoChooser::Factory chooserFactory TESSERA_GUARDED_BY(hooksMutex);
std::function<void(std::function<void()>)> removalSchedule TESSERA_GUARDED_BY(hooksMutex);
TSSummaryParentCellView::TextMeasurer textMeasurer TESSERA_GUARDED_BY(hooksMutex);

int neededHeight(const QLabel& field) {
    TSSummaryParentCellView::TextMeasurer measurer;
    {
        platform::MutexLock lock(hooksMutex);
        measurer = textMeasurer;
    }
    const int width = field.width();
    if (measurer)
        return measurer(field, width);
    const int forWidth = field.heightForWidth(width);
    return forWidth > 0 ? forWidth : field.sizeHint().height();
}

constexpr int ApplicationOffline = 2;

bool isOffline() {
    return ViewNeighbours::current().mode->applicationState() == ApplicationOffline;
}

} // namespace

void setSymbolImage(QToolButton* button, const QString& symbol) {
    button->setProperty("symbol", symbol);
    button->setIcon(platform::ui::icon(symbol));
    if (button->icon().isNull())
        button->setText(symbol == QLatin1String("xmark.circle") ? QStringLiteral("\u2715") : QStringLiteral("!"));
}

QString symbolImageName(const QToolButton* button) {
    return button->property("symbol").toString();
}

// --- the chooser ---------------------------------------------------------------------------------------------------

std::shared_ptr<TSSystemInfoChooser> TSSystemInfoChooser::instantiate() {
    Factory factory;
    {
        platform::MutexLock lock(hooksMutex);
        factory = chooserFactory;
    }
    return factory ? factory() : std::make_shared<TSSystemInfoChooser>();
}

void TSSystemInfoChooser::setFactory(Factory factory) {
    platform::MutexLock lock(hooksMutex);
    chooserFactory = std::move(factory);
}

// --- the cell --------------------------------------------------------------------------------------------------------

TSSummaryParentCellView::TSSummaryParentCellView(QWidget* parent)
    : QWidget(parent),
      headerView_(new TSSessionHeaderView(this)),
      detailedView_(new QWidget(this)),
      closeButton_(new QToolButton(headerView_)),
      headerTitle_(new QLabel(headerView_)),
      headerSubTitle_(new QLabel(headerView_)),
      systemReportControl_(new platform::ui::SegmentedControl(detailedView_)),
      progressIndicator_(new QProgressBar(detailedView_)),
      openReportButton_(new QPushButton(localizedText(QStringLiteral("LOC_TSOpenSystemReport")), detailedView_)) {
    setObjectName(QStringLiteral("SummaryParentCell"));
    tooltipSystemReportControl = localizedText(QStringLiteral("LOC_TSSystemReportToolTip"));
    auto* header = new QHBoxLayout(headerView_);
    auto* titles = new QVBoxLayout;
    titles->addWidget(headerTitle_);
    titles->addWidget(headerSubTitle_);
    header->addLayout(titles, 1);
    header->addWidget(closeButton_);
    closeButton_->setAutoRaise(true);
    auto* details = new QVBoxLayout(detailedView_);
    systemReportControl_->setAccessibleName(localizedText(QStringLiteral("LOC_TSSystemReportTitle")));
    systemReportControl_->setSegmentCount(2);
    // The second segment opens the choice of the report's sections.
    systemReportControl_->setImage(platform::ui::icon(QStringLiteral("chevron.down")), 1);
    // Each segment is pressed for what it does, never left chosen: a
    // listener hears two buttons, not two choices.
    systemReportControl_->setTrackingMode(platform::ui::SegmentedControl::TrackingMode::Momentary);
    systemReportControl_->onAction = [this](int segment) { onPreferencesSegmentClick(segment); };
    details->addWidget(systemReportControl_);
    // The report arrives as a file: the advisor opens it from here.
    openReportButton_->setObjectName(QStringLiteral("openSystemReportButton"));
    openReportButton_->setVisible(false);
    QObject::connect(openReportButton_, &QPushButton::clicked, this, [this] { openSystemInfo(); });
    details->addWidget(openReportButton_, 0, Qt::AlignLeft);
    progressIndicator_->setRange(0, 0);
    progressIndicator_->setVisible(false);
    details->addWidget(progressIndicator_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(headerView_);
    layout->addWidget(detailedView_);
    // One hover tracker for the life of the cell, however often it is
    // configured for a row.
    headerView_->setAttribute(Qt::WA_Hover);
    headerView_->installEventFilter(this);
}

TSSummaryParentCellView::~TSSummaryParentCellView() = default;

void TSSummaryParentCellView::setCurrentSession(const std::shared_ptr<TSScreenSharingSession>& session) {
    currentSession_ = session;
    updateSystemReportControl();
}

void TSSummaryParentCellView::setShowProgressIndicator(bool show) {
    showProgressIndicator_ = show;
    progressIndicator_->setVisible(show);
}

bool TSSummaryParentCellView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == headerView_) {
        if (event->type() == QEvent::Enter)
            mouseEntered();
        else if (event->type() == QEvent::Leave)
            mouseExited();
    }
    return QWidget::eventFilter(watched, event);
}

void TSSummaryParentCellView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    updateSystemReportControl();
}

void TSSummaryParentCellView::updateSystemReportControl() {
    const auto session = currentSession();
    const bool handheld = session && platform::boolValue(session->userInfo().value(QStringLiteral("iOSSession")));
    systemReportControl_->setVisible(!handheld);
    const QString report = session ? reportPath(session->userInfo()) : QString();
    const bool open = !handheld && !report.isEmpty() && QFile::exists(report);
    if (openReportButton_->isVisibleTo(this) != open)
        openReportButton_->setVisible(open);
}

void TSSummaryParentCellView::setReportSegmentsEnabled(bool enabled) {
    systemReportControl_->setSegmentEnabled(enabled, 0);
    systemReportControl_->setSegmentEnabled(enabled, 1);
}

void TSSummaryParentCellView::refreshReportToolTip() {
    tooltipSystemReportControl = localizedText(QStringLiteral("LOC_TSSystemReportToolTip")) + QStringLiteral(" ")
                                 + QStringLiteral(" ") + QDateTime::currentDateTime().toString(QStringLiteral("MM-dd-yyyy hh:mm:ss"));
}

void TSSummaryParentCellView::onPreferencesSegmentClick(int segment) {
    if (!systemReportControl_->isEnabled())
        return;
    switch (segment) {
    case 1:
        onPreferenceClick();
        break;
    case 0:
        removeFile();
        [[fallthrough]];
    default:
        if (!isRequestInProgress)
            getSystemReportActionForCustomerDecision();
        break;
    }
    TracewellReporterHelper::reportEventWithUniqueID(QStringLiteral("TSSystemInfoViewController.onPreferencesSegmentClick_GetSystemReport"),
                                                     QStringLiteral("TSSummaryParentCellView"), QStringLiteral("GetSystemReport"));
}

void TSSummaryParentCellView::onPreferenceClick() {
    refreshReportToolTip();
    if (!customerSystemInfoView_)
        customerSystemInfoView_ = TSSystemInfoChooser::instantiate();
    customerSystemInfoView_->setActiveSession(currentSession());
    const auto alive = weak_.weakPtr();
    customerSystemInfoView_->showPopup(systemReportControl_, [this, alive](quint64 state, const std::optional<QVariantMap>& result) {
        if (!alive.get())
            return;
        TS_LOG_INFO_IN("-[TSSummaryParentCellView onPreferenceClick]_block_invoke", "System Info Report state=%lu", state);
        if (state != 0) {
            setReportSegmentsEnabled(true);
            setShowProgressIndicator(false);
        } else {
            setReportSegmentsEnabled(false);
            setShowProgressIndicator(true);
            removeFile();
        }
        if (result) {
            info = *result;
            systemInfo = *result;
        }
    });
}

void TSSummaryParentCellView::getSystemReportActionForCustomerDecision() {
    isRequestInProgress = true;
    setReportSegmentsEnabled(false);
    setShowProgressIndicator(true);
    const auto chooser = TSSystemInfoChooser::instantiate();
    const QVariantMap options{{QStringLiteral("key"), platform::number(qint64(1))}, {QStringLiteral("value"), chooser->getSystemReportCall()}};
    const auto session = currentSession();
    chooser->setActiveSession(session);
    if (!session) {
        // Nobody to ask: the row is free again.
        isRequestInProgress = false;
        setShowProgressIndicator(false);
        setReportSegmentsEnabled(true);
        return;
    }
    const auto alive = weak_.weakPtr();
    session->remoteSystemInfoWithOptions(options, [this, alive](const QVariant& result, const platform::OptionalError& error) {
        // The cell and its alert belong to the main thread.
        platform::Queue::main()->async([this, alive, result, error] {
            if (alive.get())
                systemReportRequestDidFinish(result, error);
        });
    });
}

void TSSummaryParentCellView::systemReportRequestDidFinish(const QVariant& result, const platform::OptionalError& error) {
    refreshReportToolTip();
    TS_LOG_DEBUG_IN("-[TSSummaryParentCellView getSystemReportActionForCustomerDecision]_block_invoke", "stopped the progress indicator");
    isRequestInProgress = false;
    setShowProgressIndicator(false);
    setReportSegmentsEnabled(true);
    if (!error) {
        info = result.toMap();
        systemInfo = info;
        updateSystemReportControl();
        return;
    }
    platform::Alert alert;
    alert.alertStyle = platform::AlertStyle::Warning;
    alert.informativeText = error->localizedDescription();
    const bool declined = error->code() == 45;
    alert.messageText = localizedText(declined ? QStringLiteral("LOC_TSAccessDenied") : QStringLiteral("LOC_TSNoResponseTitle"));
    alert.addButtonWithTitle(localizedText(declined ? QStringLiteral("LOC_TSResend") : QStringLiteral("LOC_TSTryAgain")));
    alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSSCancelLabelTitle")));
    const auto window = ViewNeighbours::current().windows->windowOfSession(currentSession());
    const auto alive = weak_.weakPtr();
    platform::AlertPresenter::shared()->beginSheetModal(alert, window ? window->windowWidget() : nullptr, [this, alive](int response) {
        if (alive.get() && response == platform::AlertFirstButtonReturn)
            getSystemReportActionForCustomerDecision();
    });
}

QString TSSummaryParentCellView::reportPath(const QVariantMap& values) const {
    const QString folder = platform::stringValue(values.value(QStringLiteral("filePath")));
    const QString name = platform::stringValue(values.value(QStringLiteral("fileNameString")));
    return folder.isEmpty() || name.isEmpty() ? QString() : folder + name + QStringLiteral(".spx");
}

void TSSummaryParentCellView::removeFile() {
    const auto session = currentSession();
    const QString path = session ? reportPath(session->userInfo()) : QString();
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.exists() && !file.remove())
        TS_LOG_ERROR_IN("-[TSSummaryParentCellView removeFile]", "%@", file.errorString());
}

void TSSummaryParentCellView::removeFile(const QString& path) {
    QFile file(path);
    if (file.exists() && !file.remove())
        qWarning("%s", qPrintable(file.errorString()));
}

void TSSummaryParentCellView::openSystemInfo() {
    const auto session = currentSession();
    if (!session)
        return;
    session->setUserInfoValue(QStringLiteral("isSystemReportNotOpen"), false);
    if (const QString path = reportPath(session->userInfo()); !path.isEmpty()) {
        platform::ui::UrlOpener::open(QUrl::fromLocalFile(path));
        // The report's name holds the customer's identifier; the log line masks it.
        QString logged = path;
        if (const QString customer = platform::stringValue(session->userInfo().value(SessionInfoKey::customerCorvanaId)); !customer.isEmpty())
            logged.replace(QString(customer).replace(QLatin1Char('/'), QLatin1Char('-')), QuarkUtil::customerIdentifierForLog(customer));
        TS_LOG_DEBUG_IN("-[TSSummaryParentCellView openSystemInfo:]", "Open System File at path: %@", logged);
    }
    if (const QString identifier = platform::stringValue(info.value(QStringLiteral("notification"))); !identifier.isEmpty())
        NotificationManager::removeNotificationsWith({identifier});
}

void TSSummaryParentCellView::openCustomerSystemReport() {
    if (notification)
        NotificationManager::removeNotificationsWith({notification->identifier});
    else if (const QString identifier = platform::stringValue(systemInfo.value(QStringLiteral("notification"))); !identifier.isEmpty())
        NotificationManager::removeNotificationsWith({identifier});
    const QString path = reportPath(systemInfo);
    enableSystemReportButtonOnAdvisorPanel = false;
    if (path.isEmpty())
        return;
    platform::ui::UrlOpener::open(QUrl::fromLocalFile(path));
    std::function<void(std::function<void()>)> schedule;
    {
        platform::MutexLock lock(hooksMutex);
        schedule = removalSchedule;
    }
    const auto remove = [path] { removeFile(path); };
    if (schedule)
        schedule(remove);
    else
        platform::Queue::main()->after(std::chrono::seconds(1), remove);
}

void TSSummaryParentCellView::setTextMeasurerForTesting(TextMeasurer measurer) {
    platform::MutexLock lock(hooksMutex);
    textMeasurer = std::move(measurer);
}

void TSSummaryParentCellView::setRemovalQueueForTesting(std::function<void(std::function<void()>)> schedule) {
    platform::MutexLock lock(hooksMutex);
    removalSchedule = std::move(schedule);
}

bool TSSummaryParentCellView::sessionViewIsLive() const {
    const auto session = currentSession();
    const auto view = session ? session->sessionView() : nullptr;
    return view && (view->isConnected() || view->isConnecting());
}

void TSSummaryParentCellView::mouseEntered() {
    closeButton_->setVisible(true);
    if (sessionViewIsLive() && !isOffline())
        setSymbolImage(closeButton_, QStringLiteral("xmark.circle"));
}

void TSSummaryParentCellView::mouseExited() {
    if (isOffline()) {
        closeButton_->setVisible(true);
        setSymbolImage(closeButton_, QStringLiteral("bolt.horizontal.circle"));
    } else if (sessionViewIsLive()) {
        closeButton_->setVisible(false);
    } else {
        closeButton_->setVisible(true);
        setSymbolImage(closeButton_, QStringLiteral("exclamationmark.circle"));
    }
}

int TSSummaryParentCellView::calculateHeight(bool withoutSystemReport) const {
    int height = 140;
    for (int tag = FirstMeasuredTag; tag <= LastMeasuredTag; ++tag) {
        for (QLabel* field : detailedView_->findChildren<QLabel*>()) {
            if (field->property("tag").toInt() != tag || field->isHidden())
                continue;
            height += neededHeight(*field);
            break;
        }
    }
    const auto session = currentSession();
    const QVariant iOSSession = session ? session->userInfo().value(QStringLiteral("iOSSession")) : QVariant();
    if (platform::isString(iOSSession) && iOSSession.toString() == QLatin1String("NO"))
        height += 26;
    if (withoutSystemReport)
        height += 28;
    return height;
}

void TSSummaryParentCellView::unselectAllSegments(platform::ui::SegmentedControl* control) {
    // Deselecting needs a control whose segments are not exclusive.
    const auto mode = control->trackingMode();
    control->setTrackingMode(platform::ui::SegmentedControl::TrackingMode::SelectAny);
    for (int segment = 0; segment < control->segmentCount(); ++segment)
        control->setSelected(false, segment);
    control->setTrackingMode(mode);
}

void TSSummaryParentCellView::unselectSegment(platform::ui::SegmentedControl* control, int index) {
    const auto mode = control->trackingMode();
    control->setTrackingMode(platform::ui::SegmentedControl::TrackingMode::SelectAny);
    if (index >= 0 && index < control->segmentCount())
        control->setSelected(false, index);
    control->setTrackingMode(mode);
}

} // namespace tessera
