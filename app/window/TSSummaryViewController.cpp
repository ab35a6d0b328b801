#include "app/window/TSSummaryViewController.h"

#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/QuarkUtil.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSLogger.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionView.h"
#include "app/shareflows/TSSessionHeaderView.h"
#include "app/signin/SignInNeighbours.h"
#include "app/signin/TSUserSession.h"
#include "app/views/TSSessionInfoViewController.h"
#include "app/views/TSSummaryParentCellView.h"
#include "app/window/TSSAdvisorWindowController.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Icons.h"
#include "platform/Format.h"
#include "platform/NotificationCenter.h"
#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/ui/Legibility.h"
#include "platform/ui/SegmentedControl.h"

#include <QApplication>
#include <QKeySequence>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace tessera {

namespace {

std::vector<std::shared_ptr<ScreenSharingSession>> sessionsOf(const std::shared_ptr<TSScreenSharingRequest>& request) {
    return request ? request->sessions().value_or(std::vector<std::shared_ptr<ScreenSharingSession>>())
                   : std::vector<std::shared_ptr<ScreenSharingSession>>();
}

// A click on a row, but on its controls, selects it.
class RowClicks final : public QObject {
public:
    RowClicks(QObject* parent, std::function<void()> clicked) : QObject(parent), clicked_(std::move(clicked)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            clicked_();
        return false;
    }

private:
    std::function<void()> clicked_;
};

bool isLive(const std::shared_ptr<TSScreenSharingSession>& session) {
    const auto view = session ? session->sessionView() : nullptr;
    return view && (view->isConnected() || view->isConnecting());
}


} // namespace

TSSummaryViewController::TSSummaryViewController(AdvisorWindowApplication application)
    : application_((application.requireAll("TSSummaryViewController"), std::move(application))), view_(new QWidget) {
    view_->setObjectName(QStringLiteral("summaryPanel"));
    auto* layout = new QVBoxLayout(view_);
    // The rows in a scrolled list on the list's colour; the area takes no
    // keyboard of its own: Tab goes to the controls of its rows.
    auto* scroll = new QScrollArea(view_);
    scroll->setObjectName(QStringLiteral("summaryScrollView"));
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows_ = new QWidget;
    rows_->setObjectName(QStringLiteral("summaryTableView"));
    rows_->setBackgroundRole(QPalette::Base);
    rows_->setAutoFillBackground(true);
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    rowsLayout_->addStretch(1);
    scroll->setWidget(rows_);
    auto* buttons = new QHBoxLayout;
    infoButton_ = new QToolButton(view_);
    infoButton_->setObjectName(QStringLiteral("summaryInfoButton"));
    infoButton_->setText(QStringLiteral("i"));
    infoButton_->setToolTip(localizedText(QStringLiteral("LOC_SessionInfoTooltip")));
    QObject::connect(infoButton_, &QToolButton::clicked, infoButton_, [this] { sessionInfoClicked(infoButton_); });
    addButtonPopup_ = new QToolButton(view_);
    addButtonPopup_->setObjectName(QStringLiteral("summaryAddButton"));
    addButtonPopup_->setText(QStringLiteral("+"));
    addButtonPopup_->setPopupMode(QToolButton::InstantPopup);
    buttons->addWidget(infoButton_);
    buttons->addStretch(1);
    buttons->addWidget(addButtonPopup_);
    layout->addWidget(scroll);
    layout->addLayout(buttons);
    viewDidLoad();
}

TSSummaryViewController::~TSSummaryViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(offlineObserver_);
    currentRequest_.reset();
    delete view_.data();
}

void TSSummaryViewController::viewDidLoad() {
    userSession_ = TSUserSession::currentSession();
    cellCollection_.reserve(3);
    if (const auto value = TSConfigurationManager::loadedValueForName(QStringLiteral("SHOW_SYSTEM_REPORT")))
        applyShowSystemReport(*value);
    menu_ = new TSNewSessionMenu(QString(), view_);
    menu_->setSessionMenuDelegate(this);
    QIcon plus = platform::ui::icon(QStringLiteral("list-add"));
    menu_->setImage(plus);
    addButtonPopup_->setMenu(menu_);
    if (!plus.isNull())
        addButtonPopup_->setIcon(plus);
    addButtonPopup_->setToolTip(localizedText(QStringLiteral("LOC_NewProductTitle")));
    // Offline, every row's state button says so.
    const auto alive = weak_.weakPtr();
    offlineObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        AdvisorWindowApplication::StatusNotification, nullptr, [this, alive](const platform::Notification&) {
            if (alive.get())
                observeValueForKeyPath(QStringLiteral("appState"), QVariant());
        });
}

void TSSummaryViewController::applyShowSystemReport(const QVariant& value) {
    showSystemReport = platform::isNumber(value) ? platform::boolValue(value) : true;
}

void TSSummaryViewController::setCurrentRequest(std::shared_ptr<TSScreenSharingRequest> request) {
    currentRequest_ = std::move(request);
    reloadData();
}

int TSSummaryViewController::numberOfRows() const {
    return int(sessionsOf(currentRequest_).size());
}

TSSummaryParentCellView* TSSummaryViewController::viewForRow(int row) {
    const auto sessions = sessionsOf(currentRequest_);
    if (!currentRequest_ || row < 0 || row >= int(sessions.size()))
        return nullptr;
    // A row keeps its cell: the table reuses it for the row's next session.
    if (std::size_t(row) >= cellCollection_.size())
        cellCollection_.resize(std::size_t(row) + 1);
    TSSummaryParentCellView* cell = cellCollection_[std::size_t(row)];
    if (!cell) {
        cell = new TSSummaryParentCellView(rows_);
        platform::Accessibility::setRole(cell, QAccessible::Grouping);
        QObject::connect(cell->closeButton(), &QToolButton::clicked, cell,
                         [this, cell] { sessionCloseClicked(cell->closeButton()->objectName()); });
        cell->installEventFilter(new RowClicks(cell, [this, cell] {
            const auto at = std::find(cellCollection_.begin(), cellCollection_.end(), cell);
            if (at != cellCollection_.end())
                tableViewSelectionDidChange(int(at - cellCollection_.begin()));
        }));
    }
    configure(cell, row);
    cellCollection_[std::size_t(row)] = cell;
    return cell;
}

void TSSummaryViewController::configure(TSSummaryParentCellView* cell, int row) {
    const auto session = std::dynamic_pointer_cast<TSScreenSharingSession>(sessionsOf(currentRequest_)[std::size_t(row)]);
    cell->setCurrentSession(session);
    const QVariantMap info = session ? session->userInfo() : QVariantMap();
    platform::ui::SegmentedControl* control = cell->systemReportControl();
    control->setToolTip(localizedText(QStringLiteral("LOC_TSSystemReportTitle")) + QStringLiteral(" ") +
                            QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I).toString(QKeySequence::NativeText), 0);
    control->setToolTip(localizedText(QStringLiteral("LOC_kTSSSectionsToInclude")), 1);
    control->setLabel(localizedText(QStringLiteral("LOC_RequestSystemInfo")), 0);
    if (const QVariant start = info.value(QStringLiteral("TSStartTime")); platform::isString(start)) {
        const QDateTime parsed = QLocale().toDateTime(start.toString(), QLocale().dateTimeFormat(QLocale::ShortFormat));
        cell->startTime = parsed.isValid() ? std::optional<QDateTime>(parsed) : std::nullopt;
    }
    QToolButton* close = cell->closeButton();
    close->setObjectName(QString::number(row));
    if (application_.mode->applicationState() == ApplicationMode::Offline) {
        close->setVisible(true);
        setSymbolImage(close, QStringLiteral("bolt.horizontal.circle"));
        close->setToolTip(localizedText(QStringLiteral("LOC_Serveroffline")));
    } else if (isLive(session)) {
        close->setVisible(false);
        close->setToolTip(localizedText(QStringLiteral("LOC_SessionConnected")) + QStringLiteral(" - ") +
                         QKeySequence(QKeySequence::Close).toString(QKeySequence::NativeText));
    } else {
        close->setVisible(true);
        setSymbolImage(close, QStringLiteral("exclamationmark.circle"));
        close->setToolTip(localizedText(QStringLiteral("LOC_SessionDisconnected")));
    }
    const QString masked = maskedCustomerID(platform::stringValue(info.value(QStringLiteral("sessionId"))));
    const QPalette palette = QApplication::palette();
    const bool selected = quint64(row) == selectedIndex_;
    cell->headerView()->setIsSelected(selected);
    cell->detailedView()->setVisible(selected);
    close->setEnabled(selected);
    // Legible on the header as it shows over the list, in either palette.
    const QColor under = cell->headerView()->shownColor(palette.color(QPalette::Base));
    const QColor title = platform::ui::legibleOn(under, selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::PlaceholderText));
    const QColor subtitle = platform::ui::legibleOn(under, selected ? palette.color(QPalette::BrightText) : palette.color(QPalette::PlaceholderText));
    cell->headerTitle()->setStyleSheet(QStringLiteral("color: %1").arg(title.name()));
    cell->headerSubTitle()->setStyleSheet(QStringLiteral("color: %1").arg(subtitle.name()));
    if (selected) {
        selectedCell_ = cell;
        const QVariant handheld = info.value(QStringLiteral("iosDevice"));
        showSystemReport = !(handheld.typeId() == QMetaType::Bool && handheld.toBool());
    }
    cell->headerTitle()->setText(platform::stringValue(info.value(QStringLiteral("ComputerName"))));
    // The row is heard by the device it shows.
    cell->setAccessibleName(cell->headerTitle()->text());
    if (application_.liveMonitoring->isLiveMonitoringInProgress()) {
        cell->headerSubTitle()->setText(platform::stringValue(info.value(QStringLiteral("LMAdvisorZUID"))));
    } else if (!masked.isEmpty()) {
        cell->headerSubTitle()->setText(masked);
        cell->headerSubTitle()->setToolTip(masked);
    }
}

int TSSummaryViewController::heightOfRow(int row) const {
    if (row < 0 || quint64(row) != selectedIndex_)
        return UnselectedRowHeight;
    if (!selectedCell_ || std::size_t(row) >= cellCollection_.size() || !cellCollection_[std::size_t(row)])
        return SelectedRowHeight;
    return cellCollection_[std::size_t(row)]->calculateHeight(!showSystemReport);
}

void TSSummaryViewController::tableViewSelectionDidChange(int row) {
    if (!currentRequest_ || row < 0 || row >= numberOfRows() || quint64(row) == selectedIndex_)
        return;
    selectedIndex_ = quint64(row);
    if (delegate_)
        delegate_->didSelectProductAt(row);
    reloadData();
}

void TSSummaryViewController::reloadData() {
    const int rows = numberOfRows();
    selectedCell_ = nullptr;
    // The cells of rows that are gone go with their rows.
    for (std::size_t row = std::size_t(rows); row < cellCollection_.size(); ++row)
        delete cellCollection_[row].data();
    if (cellCollection_.size() > std::size_t(rows))
        cellCollection_.resize(std::size_t(rows));
    for (int row = 0; row < rows; ++row) {
        TSSummaryParentCellView* cell = viewForRow(row);
        if (!cell)
            continue;
        if (rowsLayout_->indexOf(cell) != row) {
            rowsLayout_->removeWidget(cell);
            rowsLayout_->insertWidget(row, cell);
        }
        cell->setFixedHeight(heightOfRow(row));
        cell->show();
    }
    // Tab goes down the rows' controls, then to the panel's buttons below them.
    QList<QWidget*> order;
    for (const QPointer<TSSummaryParentCellView>& cell : cellCollection_)
        if (cell)
            for (QWidget* child : cell->findChildren<QWidget*>())
                if (child->focusPolicy() & Qt::TabFocus)
                    order << child;
    order << infoButton_ << addButtonPopup_;
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

int TSSummaryViewController::rowCount() const {
    return int(std::count_if(cellCollection_.begin(), cellCollection_.end(), [](const auto& cell) { return !cell.isNull(); }));
}

TSSummaryParentCellView* TSSummaryViewController::cellAt(int row) const {
    return row >= 0 && std::size_t(row) < cellCollection_.size() ? cellCollection_[std::size_t(row)].data() : nullptr;
}

void TSSummaryViewController::addSessionView() {
    const int rows = numberOfRows();
    selectedIndex_ = rows > 0 ? quint64(rows - 1) : 0;
    reloadData();
}

void TSSummaryViewController::removeSessionView() {
    if (selectedIndex_ > 0)
        --selectedIndex_;
    if (selectedCell_)
        selectedCell_->removeFile();
    reload();
}

void TSSummaryViewController::reload() {
    const auto alive = weak_.weakPtr();
    platform::Queue::main()->async([this, alive] {
        if (alive.get())
            reloadData();
    });
}

void TSSummaryViewController::initiateTheInfoRequest() {
    if (selectedIndex_ >= quint64(numberOfRows()))
        return;
    TSSummaryParentCellView* cell = viewForRow(int(selectedIndex_));
    if (!cell)
        return;
    platform::ui::SegmentedControl* control = cell->systemReportControl();
    control->setSegmentEnabled(false, 0);
    cell->onPreferencesSegmentClick(0);
}

void TSSummaryViewController::sessionInfoClicked(QWidget* sender) {
    if (!sessionInfo_)
        sessionInfo_ = std::make_unique<TSSessionInfoViewController>();
    sessionInfo_->setActiveRequest(currentRequest_);
    sessionInfo_->showPopoverFromSender(sender);
}

void TSSummaryViewController::sessionCloseClicked(const QString& identifier) {
    if (!currentRequest_)
        return;
    const auto sessions = sessionsOf(currentRequest_);
    if (selectedIndex_ >= sessions.size())
        return;
    const auto session = std::dynamic_pointer_cast<TSScreenSharingSession>(sessions[std::size_t(selectedIndex_)]);
    if (!isLive(session))
        return;
    bool parsed = false;
    const qint64 row = identifier.toLongLong(&parsed, 10);
    if (!parsed || row < 0)
        return;
    if (delegate_)
        delegate_->didClickRemoveProductButton();
}

void TSSummaryViewController::observeValueForKeyPath(const QString& keyPath, const QVariant& object) {
    if (keyPath.isEmpty())
        return;
    if (keyPath == QLatin1String("isConnected")) {
        reloadData();
    } else if (keyPath == QLatin1String("appState")) {
        if (application_.mode->applicationState() == ApplicationMode::Offline)
            reload();
    } else if (keyPath == QLatin1String("iosDevice")) {
        // The flag as the row configuration reads it: shown unless a handheld.
        const QVariant handheld = object.typeId() == QMetaType::QVariantMap ? object.toMap().value(QStringLiteral("iosDevice")) : QVariant();
        showSystemReport = !(handheld.typeId() == QMetaType::Bool && handheld.toBool());
    }
}

bool TSSummaryViewController::isMenuItemEnabled(QAction*) {
    if (application_.liveMonitoring->isLiveMonitoringInProgress() || application_.training->isTrainingSession())
        return false;
    const auto window = std::dynamic_pointer_cast<TSSAdvisorWindowController>(application_.windows->activeWindow());
    return window && quint64(window->sessionCollection().size()) < maxSessions;
}

bool TSSummaryViewController::isMenuItemHidden(QAction* item) {
    if (!item || item->property("tag").toInt() != TSNewSessionMenu::iOSTag)
        return false;
    const QVariant profile = TSUserSession::currentSession()->info().value(QStringLiteral("tesseraProfile"));
    if (profile.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariant support = profile.toMap().value(QStringLiteral("iOSSupport"));
    if (support.typeId() == QMetaType::Bool ? support.toBool() : platform::integerValue(support) == 1)
        return TSUtility::getOSVersion() < 101200;
    return true;
}

void TSSummaryViewController::didClickMenuItem(QAction* item) {
    application_.menu->updateMenuItemNewWindow(false);
    application_.menu->setAppMenuState(1);
    const int tag = item ? item->property("tag").toInt() : 0;
    if (delegate_)
        delegate_->didClickAddProduct({{QStringLiteral("iOS"), tag == TSNewSessionMenu::iOSTag},
                                       {QStringLiteral("visionOS"), tag == TSNewSessionMenu::visionOSTag}});
}

QStringList TSSummaryViewController::customerCorvanaIDs(const QVariantList& sessionArray, const QString& sessionId) {
    QStringList identifiers;
    for (const QVariant& element : sessionArray) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariant entry = element.toMap().value(sessionId);
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariant customer = entry.toMap().value(QStringLiteral("customerCorvanaId"));
        if (platform::isString(customer))
            identifiers.append(customer.toString());
    }
    return identifiers;
}

QString TSSummaryViewController::maskedCustomerID(const QString& sessionId) const {
    const auto window = std::dynamic_pointer_cast<TSSAdvisorWindowController>(application_.windows->activeWindow());
    const QVariant list = TSUserSession::currentSession()->info().value(QStringLiteral("WindowList"));
    const QVariantMap windowList = list.typeId() == QMetaType::QVariantMap ? list.toMap() : QVariantMap();
    const QVariant array = windowList.value(window ? window->windowID() : QString());
    const QVariantList sessionArray = array.typeId() == QMetaType::QVariantList ? array.toList() : QVariantList();
    // The window list holds the customers' identifiers in the clear: it is
    // not written to the log, and the identifier only masked.
    const QStringList found = customerCorvanaIDs(sessionArray, sessionId);
    const QString unmasked = found.isEmpty() ? QString() : found.first();
    const QString masked = QuarkUtil::maskCustomerCorvanaIDWithCustomerID(unmasked);
    TSLogger::logDebug(QStringLiteral("Masked_Customer_Corvana_ID=") + masked);
    return masked;
}

} // namespace tessera
