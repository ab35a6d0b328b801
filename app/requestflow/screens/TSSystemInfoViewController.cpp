#include "app/requestflow/screens/TSSystemInfoViewController.h"

#include "app/NativeBridge/widgets/TSKeyPanel.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TracewellReporterHelper.h"
#include "app/logging/TSApplicationLine.h"
#include "app/shareflows/CustomTextFieldView.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/views/SmallWindowsAndFields.h"
#include "platform/AlertPresenter.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/Queue.h"
#include "platform/Value.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tessera {

namespace {

const char* const Chooser = "TSSystemInfoViewController";
const QString StateKey = QStringLiteral("state");

// An item is on when its state is true or the number 1.
bool isOn(const QVariant& state) {
    if (platform::isBool(state))
        return state.toBool();
    return platform::isNumber(state) && platform::integerValue(state) == 1;
}

// The table's items of a group; none when the group is not a list of dictionaries.
std::optional<QVariantList> groupItems(const QVariantMap& table, const QString& key) {
    const QVariant value = table.value(key);
    if (!platform::isArray(value))
        return std::nullopt;
    const QVariantList items = value.toList();
    if (!std::all_of(items.cbegin(), items.cend(), [](const QVariant& item) { return platform::isDictionary(item); }))
        return std::nullopt;
    return items;
}

// The values joined by blanks, without blanks and tabs at either end.
QString joinedValues(const QStringList& values) {
    return trimmingSpacesAndTabs(values.join(QLatin1Char(' ')));
}

// The panel goes when it stops being the active window.
class PanelEvents : public QObject {
public:
    PanelEvents(std::function<void()> resigned, QWidget* panel) : QObject(panel), resigned_(std::move(resigned)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::WindowDeactivate && resigned_)
            platform::Queue::main()->async(resigned_);
        return false;
    }

private:
    std::function<void()> resigned_;
};

} // namespace

TSSystemInfoViewController::TSSystemInfoViewController() : view_(std::make_unique<QWidget>()) {
    view_->setObjectName(QStringLiteral("TSSystemInfoViewController"));
    auto* layout = new QVBoxLayout(view_.get());
    tree_ = new QTreeWidget(view_.get());
    tree_->setObjectName(QStringLiteral("systemInfoOutlineView"));
    tree_->setHeaderHidden(true);
    tree_->setSelectionMode(QAbstractItemView::NoSelection);
    tree_->setMinimumSize(280, 300);
    layout->addWidget(tree_);
    auto* buttons = new QHBoxLayout;
    auto* reset = new QPushButton(localizedText(QStringLiteral("LOC_TSReset")), view_.get());
    reset->setObjectName(QStringLiteral("resetButton"));
    run_ = new QPushButton(localizedText(QStringLiteral("LOC_TSRunReport")), view_.get());
    run_->setObjectName(QStringLiteral("runButton"));
    run_->setDefault(true);
    buttons->addWidget(reset);
    buttons->addStretch();
    buttons->addWidget(run_);
    layout->addLayout(buttons);
    QObject::connect(reset, &QPushButton::clicked, view_.get(), [this] { onResetSelect(); });
    QObject::connect(run_, &QPushButton::clicked, view_.get(), [this] { onRunSelect(); });
    QObject::connect(tree_, &QTreeWidget::itemChanged, view_.get(), [this](QTreeWidgetItem* item, int) {
        if (syncing_)
            return;
        const QVariant position = item->data(0, Qt::UserRole);
        const QPoint at = position.toPoint();
        setState(at.x(), at.y() < 0 ? std::nullopt : std::optional(at.y()), item->checkState(0) == Qt::Checked);
    });

    buildCheckTree();
    const auto alive = weak_.weakPtr();
    auto& center = platform::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(QStringLiteral("AdvisorWindowIsClosing"), nullptr, [this, alive](const platform::Notification&) {
        platform::Queue::main()->asyncUnlessCurrent([this, alive] {
            if (alive.get())
                closePanel();
        });
    }));
}

TSSystemInfoViewController::~TSSystemInfoViewController() {
    for (const platform::ObserverToken token : observers_)
        platform::NotificationCenter::defaultCenter().removeObserver(token);
    closePanel();
}

void TSSystemInfoViewController::install() {
    TSSystemInfoChooser::setFactory([] { return std::make_shared<TSSystemInfoViewController>(); });
}

std::optional<QVariantMap> TSSystemInfoViewController::loadSystemInfoMapping() {
    const QString path = platform::Bundle::main().pathForResource(QStringLiteral("SystemInfoMapping"), QStringLiteral("plist"));
    if (path.isEmpty())
        return std::nullopt;
    const auto table = platform::readPropertyListFile(path);
    if (!table || !platform::isDictionary(*table))
        return std::nullopt;
    return table->toMap();
}

void TSSystemInfoViewController::buildCheckTree() {
    content_.clear();
    if (const auto table = loadSystemInfoMapping()) {
        for (const QString& key : Keys) {
            const auto items = groupItems(*table, key);
            if (!items)
                continue;
            Group group;
            for (const QVariant& entry : *items) {
                const QVariantMap item = entry.toMap();
                QVariantMap node;
                for (const char* field : {"name", "state", "value", "enable"})
                    if (item.contains(QLatin1String(field)))
                        node.insert(QLatin1String(field), item.value(QLatin1String(field)));
                group.items.push_back(node);
            }
            group.node = {{QStringLiteral("name"), key}, {StateKey, QStringLiteral("YES")}, {QStringLiteral("enable"), true}};
            content_.push_back(std::move(group));
        }
    }
    syncTree();
}

void TSSystemInfoViewController::syncTree() {
    syncing_ = true;
    tree_->clear();
    for (int g = 0; g < int(content_.size()); ++g) {
        const Group& group = content_[std::size_t(g)];
        auto* groupItem = new QTreeWidgetItem(tree_, QStringList{group.node.value(QStringLiteral("name")).toString()});
        groupItem->setData(0, Qt::UserRole, QPoint(g, -1));
        groupItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        const QVariant groupState = group.node.value(StateKey);
        groupItem->setCheckState(0, (platform::isString(groupState) ? groupState.toString() == QLatin1String("YES") : isOn(groupState))
                                        ? Qt::Checked
                                        : Qt::Unchecked);
        for (int i = 0; i < int(group.items.size()); ++i) {
            const QVariantMap& node = group.items[std::size_t(i)];
            auto* item = new QTreeWidgetItem(groupItem, QStringList{platform::stringValue(node.value(QStringLiteral("name")))});
            item->setData(0, Qt::UserRole, QPoint(g, i));
            Qt::ItemFlags flags = Qt::ItemIsUserCheckable;
            if (platform::boolValue(node.value(QStringLiteral("enable"))))
                flags |= Qt::ItemIsEnabled;
            item->setFlags(flags);
            item->setCheckState(0, isOn(node.value(StateKey)) ? Qt::Checked : Qt::Unchecked);
        }
        groupItem->setExpanded(true);
    }
    syncing_ = false;
}

QVariant TSSystemInfoViewController::state(int group, std::optional<int> item) const {
    if (group < 0 || group >= int(content_.size()))
        return {};
    const Group& node = content_[std::size_t(group)];
    if (!item)
        return node.node.value(StateKey);
    if (*item < 0 || *item >= int(node.items.size()))
        return {};
    return node.items[std::size_t(*item)].value(StateKey);
}

void TSSystemInfoViewController::setState(int group, std::optional<int> item, const QVariant& state) {
    if (group < 0 || group >= int(content_.size()))
        return;
    Group& node = content_[std::size_t(group)];
    if (!item) {
        node.node.insert(StateKey, state);
        // The group's check box passes its state on to its items.
        for (int i = 0; i < int(node.items.size()); ++i)
            setState(group, i, state);
    } else {
        if (*item < 0 || *item >= int(node.items.size()))
            return;
        node.items[std::size_t(*item)].insert(StateKey, state);
    }
    stateChanged(group, item);
}

void TSSystemInfoViewController::stateChanged(int, std::optional<int>) {
    const bool any = selectedItemsExists();
    run_->setEnabled(any);
    run_->setToolTip(any ? localizedText(QStringLiteral("LOC_TSRunReport")) : localizedText(QStringLiteral("LOC_kTSSSectionsToInclude")));
    refreshChecks();
}

void TSSystemInfoViewController::refreshChecks() {
    // The boxes change in place: a change may come from a box whose signal
    // is still being delivered, so no item is replaced here.
    const bool wasSyncing = std::exchange(syncing_, true);
    for (int g = 0; g < tree_->topLevelItemCount() && g < int(content_.size()); ++g) {
        QTreeWidgetItem* groupItem = tree_->topLevelItem(g);
        const Group& group = content_[std::size_t(g)];
        const QVariant groupState = group.node.value(StateKey);
        groupItem->setCheckState(0, (platform::isString(groupState) ? groupState.toString() == QLatin1String("YES") : isOn(groupState))
                                        ? Qt::Checked
                                        : Qt::Unchecked);
        for (int i = 0; i < groupItem->childCount() && i < int(group.items.size()); ++i)
            groupItem->child(i)->setCheckState(0, isOn(group.items[std::size_t(i)].value(StateKey)) ? Qt::Checked : Qt::Unchecked);
    }
    syncing_ = wasSyncing;
}

bool TSSystemInfoViewController::selectedItemsExists() const {
    return std::any_of(content_.begin(), content_.end(), [](const Group& group) {
        return std::any_of(group.items.begin(), group.items.end(), [](const QVariantMap& item) { return isOn(item.value(StateKey)); });
    });
}

void TSSystemInfoViewController::showPopup(QWidget*, StateHandler handler) {
    prefStatepBlock_ = std::move(handler);
    if (!panel_) {
        panel_ = new TSKeyPanel;
        panel_->setStyleMask(TSKeyPanel::UtilityWindowMask);
        panel_->setWindowTitle(localizedText(QStringLiteral("LOC_TSSystemReportTitle")));
        auto* layout = new QVBoxLayout(panel_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view_.get());
        view_->show();
        // Escape closes the panel; the next showing brings it back.
        nonModalWindowController_ = new TSEscWindowController(panel_);
        const auto alive = weak_.weakPtr();
        panel_->installEventFilter(new PanelEvents(
            [this, alive] {
                if (alive.get() && panel_ && !panel_->isActiveWindow())
                    closePanel();
            },
            panel_));
        panel_->adjustSize();
    }
    panel_->center();
    nonModalWindowController_->showWindow();
}

void TSSystemInfoViewController::closePanel() {
    if (!panel_)
        return;
    TSKeyPanel* panel = std::exchange(panel_, nullptr);
    nonModalWindowController_ = nullptr;  // it goes with its panel
    // The view stays the controller's: the next panel shows it again.
    view_->setParent(nullptr);
    panel->close();
    panel->deleteLater();
}

void TSSystemInfoViewController::onRunSelect() {
    TracewellReporterHelper::reportEventWithUniqueID(QStringLiteral("TSSystemInfoViewController.onRunSelect_GetSystemReport"),
                                                     QStringLiteral("TSSystemInfoViewController"), QStringLiteral("GetSystemReport"));
    QStringList values;
    for (const Group& group : content_)
        for (const QVariantMap& item : group.items)
            if (isOn(item.value(StateKey))) {
                const QVariant value = item.value(QStringLiteral("value"));
                values.append(platform::isString(value) ? value.toString() : QString());
                TS_LOG_INFO_IN(Chooser, "%@", values.back());
            }
    const QString joined = joinedValues(values);
    if (joined.isEmpty()) {
        platform::Alert alert;
        alert.alertStyle = platform::AlertStyle::Warning;
        alert.messageText = localizedText(QStringLiteral("LOC_TSSSelectGetSystemReport"));
        alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSSOKTitle")));
        platform::AlertPresenter::shared()->runModal(alert, nullptr);
        return;
    }
    const QVariantMap options{{QStringLiteral("key"), platform::number(qint64(1))}, {QStringLiteral("value"), joined}};
    if (prefStatepBlock_)
        prefStatepBlock_(requested, std::nullopt);
    if (const auto session = activeSession_.lock()) {
        const std::weak_ptr<TSSystemInfoViewController> weak = weak_from_this();
        session->remoteSystemInfoWithOptions(options, [weak](const QVariant& info, const platform::OptionalError& error) {
            if (const auto self = weak.lock())
                self->handleReportResult(info, error);
        });
    }
    closePanel();
}

void TSSystemInfoViewController::handleReportResult(const QVariant& info, const platform::OptionalError& error) {
    if (error) {
        if (prefStatepBlock_)
            prefStatepBlock_(failed, std::nullopt);
        const std::weak_ptr<TSSystemInfoViewController> weak = weak_from_this();
        platform::Queue::main()->async([weak, error = *error] {
            if (const auto self = weak.lock())
                self->showRequestErrorAlert(error);
        });
        return;
    }
    if (prefStatepBlock_)
        prefStatepBlock_(received, platform::isDictionary(info) ? std::optional(info.toMap()) : std::nullopt);
}

void TSSystemInfoViewController::showRequestErrorAlert(const platform::Error& error) {
    platform::Alert alert;
    alert.alertStyle = platform::AlertStyle::Warning;
    const QVariant description = error.userInfo().value(platform::Error::LocalizedDescriptionKey);
    alert.informativeText = platform::isString(description) ? description.toString() : QString();
    const bool declined = error.code() == 45;
    alert.messageText = localizedText(declined ? QStringLiteral("LOC_TSAccessDenied") : QStringLiteral("LOC_TSNoResponseTitle"));
    alert.addButtonWithTitle(localizedText(declined ? QStringLiteral("LOC_TSResend") : QStringLiteral("LOC_TSTryAgain")));
    alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSSCancelLabelTitle")));
    const std::weak_ptr<TSSystemInfoViewController> weak = weak_from_this();
    platform::AlertPresenter::shared()->runModal(alert, [weak](int response) {
        if (const auto self = weak.lock(); self && response == platform::AlertFirstButtonReturn)
            self->onRunSelect();
    });
}

void TSSystemInfoViewController::onResetSelect() {
    const auto table = loadSystemInfoMapping();
    if (!table)
        return;
    for (int g = 0; g < Keys.size(); ++g) {
        const auto items = groupItems(*table, Keys.at(g));
        if (!items || g >= int(content_.size()))
            continue;
        setState(g, std::nullopt, true);
        for (int i = 0; i < int(content_[std::size_t(g)].items.size()) && i < items->size(); ++i)
            setState(g, i, platform::boolValue(items->at(i).toMap().value(StateKey)));
    }
}

QString TSSystemInfoViewController::getSystemReportCall() const {
    const auto table = loadSystemInfoMapping();
    if (!table)
        return QString();
    QStringList values;
    for (const QString& key : Keys) {
        const auto items = groupItems(*table, key);
        if (!items)
            continue;
        for (const QVariant& entry : *items) {
            const QVariantMap item = entry.toMap();
            if (isOn(item.value(StateKey)))
                values.append(platform::stringValue(item.value(QStringLiteral("value"))));
        }
    }
    return joinedValues(values);
}

} // namespace tessera
