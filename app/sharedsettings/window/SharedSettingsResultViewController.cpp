/*
 * Builds and runs a one-column table of customer settings, where a row is either a category header
 * or a setting. The row order, the selection and the open categories live in table_, and
 * reloadTable throws the row widgets away and rebuilds them from it. Clicks and keys go to table_
 * first, and its answer decides what is redrawn, announced or opened. Showing the screen hides the
 * legend and looks for the known issue, then loads the session's settings; a reply that comes
 * later updates the issue and the link and draws the rows again. Work that must wait goes through
 * onMain.
 */
#include "app/sharedsettings/window/SharedSettingsResultViewController.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/SSTAccessiblities.h"
#include "app/foundation/SharedSettingsLocalizations.h"
#include "app/foundation/TracewellReporterHelper.h"
#include "app/logging/TSApplicationLine.h"
#include "app/sharedsettings/data/SharedSettingsEventManager.h"
#include "app/sharedsettings/data/SharedSettingsModels.h"
#include "app/shareflows/ProgressViewModel.h"
#include "app/shareflows/TSBaseShareSessionModel.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Icons.h"
#include "platform/ui/NamedWidget.h"
#include "platform/ui/UrlOpener.h"

#include <QDateTime>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessera {
namespace {

// Serves both as the root widget's object name and as the source name in log lines and reported
// events.
constexpr const char* Result = "SharedSettingsResultViewController";

// Passes the table's key presses to the screen.
class TableKeys : public QObject {
public:
    // The parent is the table the filter is installed on, so Qt deletes the filter together with
    // it.
    TableKeys(QObject* parent, std::function<bool(int keyCode, bool option)> handler) : QObject(parent), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        // The cast is sound only because every event other than a key press has already returned.
        const auto* key = static_cast<QKeyEvent*>(event);
        int code = -1;
        switch (key->key()) {
        case Qt::Key_Left: code = resultkeys::Left; break;
        case Qt::Key_Right: code = resultkeys::Right; break;
        case Qt::Key_Down: code = resultkeys::Down; break;
        case Qt::Key_Up: code = resultkeys::Up; break;
        case Qt::Key_Space: code = resultkeys::Space; break;
        // Keys outside these five keep the table's normal handling, so the handler is called only
        // with a code set above.
        default: return QObject::eventFilter(watched, event);
        }
        // The handler's answer becomes the filter's: true stops the event here, so the table does
        // not also move its own selection; false lets the table handle the key as usual.
        return handler_(code, key->modifiers().testFlag(Qt::AltModifier));
    }

private:
    std::function<bool(int, bool)> handler_;
};

// The row number is fixed in the tag and in the click handler when the widget is built. Opening or
// closing a category shifts the rows below it, so these widgets must be rebuilt then rather than
// kept.
QWidget* headerRow(const HeaderRowPresentation& header, int row, const std::function<void(int)>& clicked) {
    auto* cell = new QWidget;
    cell->setObjectName(QStringLiteral("SettingHeaderId"));
    auto* line = new QHBoxLayout(cell);
    line->setContentsMargins(8, 4, 8, 4);
    platform::ui::namedWidget<QLabel>(cell, "lblSettingsHeader", line)->setText(header.title);
    line->addStretch();
    // The disclosure chevron of the header's state, and over it a borderless
    // button that draws nothing of its own.
    auto* arrow = platform::ui::namedWidget<QLabel>(cell, "imgArrow", line);
    arrow->setPixmap(platform::ui::icon(header.symbol).pixmap(16, 16));
    arrow->setProperty("symbol", header.symbol);
    auto* button = platform::ui::namedWidget<QToolButton>(cell, "arrowButton", line);
    button->setAutoRaise(true);
    button->setIcon(platform::ui::icon(header.symbol));
    // The label stays in the cell with its symbol property but is hidden, so the chevron on screen
    // is the button's icon.
    arrow->hide();
    button->setProperty("tag", row);
    button->setProperty("accessibilityValue", header.accessibilityValue);
    button->setAccessibleName(header.title);
    // With the cell as context the connection ends when the cell is destroyed, and the handler
    // holds its own copy of the callback because the parameter is only a reference.
    QObject::connect(button, &QToolButton::clicked, cell, [clicked, row] { clicked(row); });
    return cell;
}

// Lays out one setting from left to right: change marker, title, issue icon, stretch, status,
// article button. The optional parts are always created and only hidden, so a lookup by name finds
// them in every setting row.
QWidget* settingRow(const SettingRowPresentation& shown, int row, int statusWidth, const std::function<void(int)>& article) {
    auto* cell = new QWidget;
    cell->setObjectName(QStringLiteral("SettingCellId"));
    auto* line = new QHBoxLayout(cell);
    line->setContentsMargins(8, 4, 8, 4);
    auto* marker = platform::ui::namedWidget<QToolButton>(cell, "visualIndicatorForUpdatedSettingsButton", line);
    marker->setText(QStringLiteral("●"));
    marker->setProperty("tag", row);
    marker->setVisible(shown.changeMarkerShown);
    if (shown.changeMarkerToolTip)
        marker->setToolTip(*shown.changeMarkerToolTip);
    platform::ui::namedWidget<QLabel>(cell, "lblSettingsTitle", line)->setText(shown.title);
    auto* issue = platform::ui::namedWidget<QLabel>(cell, "issueIcon", line);
    issue->setText(QStringLiteral("⚠"));
    issue->setVisible(shown.issueIconShown);
    issue->setAccessibleName(shown.issueIconAccessibilityLabel);
    line->addStretch();
    auto* status = platform::ui::namedWidget<QLabel>(cell, "lblSettingsStatus", line);
    status->setText(shown.statusText.value_or(QString()));
    // Without a colour of its own the status keeps the palette it inherits; with one, only the
    // text role changes.
    if (shown.statusColor) {
        QPalette palette = status->palette();
        palette.setColor(QPalette::WindowText, *shown.statusColor);
        status->setPalette(palette);
    }
    // The same minimum width in every row lines the statuses up whether they read on or off; a
    // longer text can still widen its label.
    status->setMinimumWidth(statusWidth);
    status->setAccessibleName(shown.statusAccessibilityLabel);
    status->setProperty("accessibilityElement", shown.statusIsAccessibilityElement);
    auto* link = platform::ui::namedWidget<QToolButton>(cell, "articleLinkButton", line);
    link->setText(QStringLiteral("ⓘ"));
    link->setProperty("tag", row);
    link->setAccessibleName(shown.title);
    link->setVisible(shown.articleButtonShown);
    QObject::connect(link, &QToolButton::clicked, cell, [article, row] { article(row); });
    return cell;
}

} // namespace

// The constructor is private, so std::make_shared cannot reach it. The object has to be owned by a
// shared_ptr because weak_from_this is used for row callbacks, the issues reply and the visualizer
// delegate.
std::shared_ptr<SharedSettingsResultViewController> SharedSettingsResultViewController::create() {
    return std::shared_ptr<SharedSettingsResultViewController>(new SharedSettingsResultViewController);
}

SharedSettingsResultViewController::SharedSettingsResultViewController()
    : SharedSettingsScreen(Result), viewModel_(std::make_shared<SharedSettingsResultViewModel>()),
      issueManager_(std::make_shared<IssuesManager>()) {
    mainQueue_.check("the shared-settings result");
    // The base constructor has already made root_, which build fills. No shared_ptr owns the
    // object yet, so nothing called from here may rely on weak_from_this.
    build();
}

SharedSettingsResultViewController::~SharedSettingsResultViewController() = default;

// Creates the fixed elements once, under the names by which element and label find them later.
// Rows are not made here; they come with the first reloadTable.
void SharedSettingsResultViewController::build() {
    using platform::ui::namedWidget;
    QWidget* root = root_;
    auto* column = new QVBoxLayout(root);
    namedWidget<QLabel>(root, "lblPreference", column);
    namedWidget<QLabel>(root, "lblTimeStamp", column);
    auto* table = namedWidget<QTableWidget>(root, "tblViewSettings", column);
    table->setColumnCount(1);
    table->horizontalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAccessibleName(SSTAccessiblities::ResultTable());
    // Keeps the keyboard focus on the table itself, where the key filter listens, instead of on
    // its scroll bar.
    table->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    keyFilter_ = new TableKeys(table, [this](int code, bool option) { return handleKeyDown(code, option); });
    table->installEventFilter(keyFilter_);
    auto* legend = new QHBoxLayout;
    column->addLayout(legend);
    // Created without a layout, since its place is in the horizontal legend line and not in the
    // column.
    namedWidget<QLabel>(root, "orangeBulletIcon", nullptr)->setText(QStringLiteral("●"));
    legend->addWidget(element("orangeBulletIcon"));
    // The stretch of 1 gives the text all the width the bullet leaves over.
    legend->addWidget(namedWidget<QLabel>(root, "lblLegendString"), 1);
    namedWidget<QPushButton>(root, "btnResendRequest", column)->setText(localizedText("LOC_TSResend"));
    QObject::connect(qobject_cast<QPushButton*>(element("btnResendRequest")), &QPushButton::clicked, root,
                     [this] { btnResendRequestClicked(); });
}

QTableWidget* SharedSettingsResultViewController::tblViewSettings() const {
    mainQueue_.check("the shared-settings result");
    return qobject_cast<QTableWidget*>(element("tblViewSettings"));
}

QWidget* SharedSettingsResultViewController::rowWidget(int row) const {
    mainQueue_.check("the shared-settings result");
    return tblViewSettings()->cellWidget(row, 0);
}

// --- life cycle ------------------------------------------------------------------------------------

void SharedSettingsResultViewController::viewDidLoad() {
    mainQueue_.check("the shared-settings result");
    TS_LOG_DEBUG_IN(Result, "viewDidLoad()");
    // Read before the session check, so the identifier is there for rewriting links even when no
    // session is active yet.
    hostApplicationBundleIdentifier_ = tessera::hostApplicationBundleIdentifier();
    if (!viewModel_->getActiveSession()) {
        TS_LOG_INFO_IN(Result, "viewDidLoad()Active session not found.");
        return;
    }
    TS_LOG_DEBUG_IN(Result, "setupAccessibility()");
}

void SharedSettingsResultViewController::viewWillAppear() {
    mainQueue_.check("the shared-settings result");
    // This hides the legend at once, while the rows are drawn in work queued by setupView. The
    // order lets that redraw show the legend again if a row carries the issue icon.
    highlightIssueAndVisualizer();
    setupView();
}

void SharedSettingsResultViewController::viewDidAppear() {
    mainQueue_.check("the shared-settings result");
    TS_LOG_DEBUG_IN(Result, "viewDidAppear()");
    const auto window = windowController.lock();
    SharedSettingsLeftPannelViewController* panel = window ? window->leftPanel() : nullptr;
    // The visualizer button gets the focus only when there is both a link and a panel to hold the
    // button; otherwise the table does, ready for the arrow keys.
    QWidget* focus = updatedVisualizerLink_ && panel ? panel->element("btnOpenVisualizer") : tblViewSettings();
    // The focus is set in a later turn of the queue, and the QPointer turns null if the widget is
    // destroyed before then.
    onMain([focus = QPointer<QWidget>(focus)] {
        if (focus)
            focus->setFocus();
    });
    if (panel) {
        panel->customerCorvanaID()->hide();
        panel->customerCorvanaID()->textField()->setFocusPolicy(Qt::NoFocus);
    }
}

// Fills table_ from the active session's result and queues the drawing. Without a session of the
// shared-settings type, or without a result in it, the screen stays as it was.
void SharedSettingsResultViewController::setupView() {
    mainQueue_.check("the shared-settings result");
    TS_LOG_DEBUG_IN(Result, "setupView()");
    const auto session = std::dynamic_pointer_cast<SharedSettingsSessionModel>(viewModel_->getActiveSession());
    const auto result = session ? session->resultScreenModel() : std::nullopt;
    if (!result)
        return;
    // Any other device type leaves the heading's text unchanged.
    if (result->customerDeviceType == QLatin1String("macOS"))
        label("lblPreference")->setText(SharedSettingsLocalizations::SharedSettingsMacOS());
    else if (result->customerDeviceType == QLatin1String("iOS"))
        label("lblPreference")->setText(SharedSettingsLocalizations::SharedSettingsIOS());
    const auto window = windowController.lock();
    // The changed marks need the window's earlier values; without a window the items are shown
    // with the marks they came with.
    const QList<SettingItem> items = window ? itemsWithChangedMarks(window->windowValues(), result->settingItems) : result->settingItems;
    table_.show(items);
    // This is the local time at which the screen is set up, not a time taken from the result.
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    label("lblTimeStamp")->setText(formattedText(SharedSettingsLocalizations::SharedSettingsTimestamp(), now));
    onMain([this] {
        QFont font = root_->font();
        font.setPointSize(14);
        const QFontMetrics metrics(font);
        // The wider of the two words sets the width for both: if "on" measured 18 pixels and "off"
        // 22, every status label would be at least 22 wide. It must be known before reloadTable,
        // which hands it to each setting row.
        settingsStatusLabelMaxWidth_ = std::max(metrics.horizontalAdvance(SharedSettingsLocalizations::SharedSettingsOn()),
                                                metrics.horizontalAdvance(SharedSettingsLocalizations::SharedSettingsOff()));
        reloadTable();
    });
}

// Redraws every row from table_. The table widget loses its selection and the keyboard focus
// inside its cells on the way, so callers that need a row selected select it again afterwards.
void SharedSettingsResultViewController::reloadTable() {
    QTableWidget* table = tblViewSettings();
    // The row callbacks hold the screen weakly, so a click does nothing once it is gone and the
    // widgets do not keep it alive.
    const std::weak_ptr<SharedSettingsResultViewController> weak = weak_from_this();
    const auto toggle = [weak](int row) {
        if (const auto self = weak.lock())
            self->buttonClicked(row);
    };
    const auto article = [weak](int row) {
        if (const auto self = weak.lock())
            self->keyDownSpaceEventForArticleLink(row);
    };
    // Going through zero rows drops all the old items and cell widgets; setting the new count
    // alone would keep those of the rows that remain.
    table->setRowCount(0);
    table->setRowCount(int(table_.rowCount()));
    // Read once, so all rows of one pass are compared with the same issue.
    const auto issue = issueManager_->issuesConfig();
    for (int row = 0; row < table->rowCount(); ++row) {
        const ResultRowPosition position = table_.rowPosition(row);
        // The cell is heard by what its row shows; its widget draws it.
        auto* heard = new QTableWidgetItem;
        table->setItem(row, 0, heard);
        if (position.isHeader) {
            const HeaderRowPresentation header = presentHeaderRow(position.categoryIndex, table_.groups(), table_.visibleCounts());
            heard->setData(Qt::AccessibleTextRole, header.title + QStringLiteral(", ") +
                                                       (header.expanded ? SharedSettingsLocalizations::SharedSettingsExpanded()
                                                                        : SharedSettingsLocalizations::SharedSettingsCollapsed()));
            table->setCellWidget(row, 0, headerRow(header, row, toggle));
            continue;
        }
        const SettingRowPresentation shown = presentSettingRow(table_.settingAt(row), issue, isVoiceOverEnabled_);
        QStringList said{shown.title};
        if (shown.statusText)
            said << *shown.statusText;
        if (shown.issueIconShown)
            said << shown.issueIconAccessibilityLabel;
        // Empty parts would be heard as stray commas. A title "Wi-Fi" with status "On" and no
        // issue icon gives "Wi-Fi, On"; with an empty status it gives just "Wi-Fi".
        said.removeAll(QString());
        heard->setData(Qt::AccessibleTextRole, said.join(QStringLiteral(", ")));
        table->setCellWidget(row, 0, settingRow(shown, row, int(settingsStatusLabelMaxWidth_), article));
        // A redraw only ever shows the legend. Hiding it is left to highlightIssueAndVisualizer,
        // so it stays visible when the category with the marked setting is closed.
        if (shown.issueIconShown)
            setLegendHidden(false);
    }
    // Each row as high as its cell needs, descenders and all.
    table->resizeRowsToContents();
}

void SharedSettingsResultViewController::setLegendHidden(bool hidden) {
    mainQueue_.check("the shared-settings result");
    element("lblLegendString")->setHidden(hidden);
    element("orangeBulletIcon")->setHidden(hidden);
}

void SharedSettingsResultViewController::setVoiceOverEnabled(bool enabled) {
    mainQueue_.check("the shared-settings result");
    isVoiceOverEnabled_ = enabled;
    // Rows depend on this flag when they are presented, so they are drawn again at once.
    reloadTable();
}

// --- categories and the keyboard ----------------------------------------------------------------------

void SharedSettingsResultViewController::buttonClicked(int row) {
    mainQueue_.check("the shared-settings result");
    // The selection moves before the toggle because categoryToggled announces and reselects the
    // selected row.
    table_.setSelectedRow(row);
    toggleCategory(table_.rowPosition(row).categoryIndex);
}

void SharedSettingsResultViewController::toggleCategory(qsizetype index) {
    // An empty answer means that nothing was toggled, so there is nothing to redraw or announce;
    // otherwise it holds the new state.
    if (const auto expanded = table_.toggleCategory(index))
        categoryToggled(*expanded);
}

void SharedSettingsResultViewController::categoryToggled(bool expanded) {
    const QString state = expanded ? SharedSettingsLocalizations::SharedSettingsExpanded() : SharedSettingsLocalizations::SharedSettingsCollapsed();
    onMain(
        [this, state] {
            // Rows are spoken counting from one: with selectedRow at 3 the announcement says 4,
            // followed by the state.
            platform::Accessibility::announce(SharedSettingsLocalizations::SSTRowTitle() + QLatin1Char(' ') +
                                                  QString::number(table_.selectedRow() + 1) + QLatin1Char(' ') + state,
                                              platform::Accessibility::Priority::High);
        },
        AnnouncementDelay);
    reloadTable();
    // The rebuild has just cleared the table's selection, so it is put back from table_.
    tblViewSettings()->selectRow(int(table_.selectedRow()));
}

// The table logic decides and this method carries out its outcome, whose parts are checked
// independently. The result tells the key filter whether to swallow the key.
bool SharedSettingsResultViewController::handleKeyDown(int keyCode, bool optionDown) {
    mainQueue_.check("the shared-settings result");
    const auto outcome = table_.handleKey(keyCode, optionDown, true);
    if (outcome.selectionMoved)
        selectHighlightedRow();
    // A category with no visible settings counts as closed: a count of 0 is announced as
    // collapsed, a count of 5 as expanded.
    if (outcome.toggledCategory)
        categoryToggled(table_.visibleCounts().value(*outcome.toggledCategory) != 0);
    if (outcome.articleRow)
        keyDownSpaceEventForArticleLink(int(*outcome.articleRow));
    return outcome.consumed;
}

void SharedSettingsResultViewController::selectHighlightedRow() {
    reloadTable();
    QTableWidget* table = tblViewSettings();
    const int row = int(table_.selectedRow());
    // The selection may lie outside the rows, for example when the table is empty, and then
    // nothing is scrolled to or selected.
    if (row < 0 || row >= table->rowCount())
        return;
    table->scrollTo(table->model()->index(row, 0));
    table->selectRow(row);
}

// --- known issues and links ---------------------------------------------------------------------------------

void SharedSettingsResultViewController::highlightIssueAndVisualizer() {
    mainQueue_.check("the shared-settings result");
    setLegendHidden(true);
    const auto session = viewModel_->getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN(Result, "highlightIssueAndVisualizer()Active session not found.");
        return;
    }
    const QVariantMap userSettings = session->progressViewDetailsModel()->userSettings();
    TS_LOG_INFO_IN(Result, "Device Info Dictionary: %@", userSettings.keys().join(QStringLiteral(", ")));
    SharedSettingsEventManager::shared()->logSessionEvent(
        viewModel_->getEventPayload(ProductVisualizerEvent, QStringLiteral("Shared Settings Product Visualizer"), EventType::session),
        [](const QVariant&, const platform::OptionalError& error) {
            if (error)
                TS_LOG_INFO_IN(Result, "Error in 7041 Log Event = %@", platform::description(*error));
        });
    if (!session->isSSTConsultTransfer()) {
        issueManager_->fetchIssues(session, userSettings,
                                   [weak = weak_from_this()](const std::optional<IssuesServerObject>& reply, const platform::OptionalError&) {
                                       // The reply is copied and handed to the queue, because
                                       // handleIssuesReply must run on the main queue and the
                                       // referenced reply need not outlive the callback. The
                                       // screen is held weakly, so a late reply is dropped.
                                       SharedSettingsLeftPannelViewModel::workQueue()->async([weak, reply] {
                                           if (const auto self = weak.lock())
                                               self->handleIssuesReply(reply);
                                       });
                                   });
        return;
    }
    TS_LOG_INFO_IN(Result, "highlightIssueAndVisualizer()Consult/Transfer");
    applyIssueHighlight();
    if (updatedVisualizerLink_) {
        // A link set from outside has not been through openableLink, so its scheme is fitted to
        // the host application here.
        updatedVisualizerLink_ = rewriteLinkScheme(*updatedVisualizerLink_, hostApplicationBundleIdentifier_);
        applyVisualizerLink();
    }
}

void SharedSettingsResultViewController::handleIssuesReply(const std::optional<IssuesServerObject>& reply) {
    mainQueue_.check("the shared-settings result");
    if (!reply)
        return;
    // The configuration is stored first because applyIssueHighlight and the row drawing read it
    // from the manager. The highlight is applied even if the reply has no usable link.
    issueManager_->setIssuesConfig(reply->returnParams.caseSettings.caseDetails);
    applyIssueHighlight();
    const auto& link = reply->returnParams.visualizerLink;
    if (!link) {
        TS_LOG_DEBUG_IN(Result, "Visualizer link not found for the selected settings");
        return;
    }
    const OpenableLink openable = openableLink(*link, hostApplicationBundleIdentifier_);
    if (!openable.url) {
        TS_LOG_ERROR_IN(Result, "Opening visualizer link failed. Unable to create URL from the selected link (%@)", openable.refusal);
        return;
    }
    // Stored only after the link has become a URL; a refused link leaves the earlier value in
    // place.
    updatedVisualizerLink_ = openable.url;
    applyVisualizerLink();
}

// Shows the issue's name in the left panel and redraws the rows. The checks run inside the queued
// work, so they see the issue and panel as they are then; with no settings key to highlight, or no
// panel, nothing changes.
void SharedSettingsResultViewController::applyIssueHighlight() {
    mainQueue_.check("the shared-settings result");
    onMain([this] {
        const auto issue = issueManager_->issuesConfig();
        if (!issue || !issue->highlightSettingsKey || issue->highlightSettingsKey->isEmpty())
            return;
        const auto window = windowController.lock();
        SharedSettingsLeftPannelViewController* panel = window ? window->leftPanel() : nullptr;
        if (!panel)
            return;
        panel->element("lblIssueKey")->show();
        panel->setIssueName(issue->issueName.value_or(QString()));
        label("lblLegendString")->setText(SharedSettingsLocalizations::SharedSettingsLegendText());
        reloadTable();
    });
}

void SharedSettingsResultViewController::applyVisualizerLink() {
    mainQueue_.check("the shared-settings result");
    TS_LOG_DEBUG_IN(Result, "Updated visualizer link for the selected settings: %@",
                    updatedVisualizerLink_ ? updatedVisualizerLink_->toString() : QStringLiteral("nil"));
    onMain([this] {
        const auto window = windowController.lock();
        SharedSettingsLeftPannelViewController* panel = window ? window->leftPanel() : nullptr;
        if (!updatedVisualizerLink_ || updatedVisualizerLink_->toString().isEmpty() || !panel)
            return;
        // The panel's button reports back through this delegate, which leads to openVisualizer. It
        // is weak, so the panel does not keep the screen alive.
        panel->openVisualizerDelegate = weak_from_this();
        for (const char* name : {"btnOpenVisualizer", "lblOpenVisualizer", "imgViewArrow"})
            panel->element(name)->show();
        panel->element("btnOpenVisualizer")->setAccessibleName(SharedSettingsLocalizations::SSTVisualizer());
        panel->element("btnOpenVisualizer")->setFocus();
        reloadTable();
    });
}

void SharedSettingsResultViewController::openVisualizer() {
    mainQueue_.check("the shared-settings result");
    if (!updatedVisualizerLink_)
        return;
    // The click is reported only once the system has accepted the URL; a failed opening ends here
    // without an event.
    if (!platform::ui::UrlOpener::open(*updatedVisualizerLink_))
        return;
    TracewellReporterHelper::reportEventWithUniqueID(QStringLiteral("SSTResultViewController.OpenVisualizerClicked"), QLatin1String(Result),
                                                     QStringLiteral("OpenVisualizer Clicked"));
    TS_LOG_DEBUG_IN(Result, "Visulaiser link was successfully sent to the system for opening");
}

// Reached from the article button and from the keyboard alike. The row is selected first, even if
// it then turns out to be a header or to have no article.
void SharedSettingsResultViewController::keyDownSpaceEventForArticleLink(int cellTag) {
    mainQueue_.check("the shared-settings result");
    TS_LOG_INFO_IN(Result, "keyDownSpaceEventForArticleLink(cellTag:)");
    table_.setSelectedRow(cellTag);
    if (cellTag <= 0 || table_.rowPosition(cellTag).isHeader)
        return;
    const auto item = table_.settingAt(cellTag);
    const QVariant link = item ? item->articleUrlDictionary.value(QStringLiteral("articleLink")) : QVariant();
    // The dictionary holds variants, so a missing entry or one that is not a string both count as
    // having no link.
    if (!item || link.typeId() != QMetaType::QString) {
        TS_LOG_INFO_IN(Result, "Article link not found for the selected settings");
        return;
    }
    TS_LOG_DEBUG_IN(Result, "Article link for the selected settings: %@", link.toString());
    // A link alone is not enough: the setting must also be one to which its article applies.
    if (!articleApplies(*item)) {
        TS_LOG_DEBUG_IN(Result, "Article URL icon not required");
        return;
    }
    const OpenableLink openable = openableLink(link.toString(), hostApplicationBundleIdentifier_);
    if (!openable.url) {
        TS_LOG_ERROR_IN(Result, "Opening Article link failed. Unable to create URL from the selected link (%@)", openable.refusal);
        return;
    }
    TS_LOG_DEBUG_IN(Result, "Updated article link for the selected settings: %@", openable.url->toString());
    if (!platform::ui::UrlOpener::open(*openable.url))
        return;
    TracewellReporterHelper::reportEventWithUniqueID(QStringLiteral("SSTResultViewController.ArticleLinkClicked"), QLatin1String(Result),
                                                     QStringLiteral("ArticleLink Clicked"));
    TS_LOG_DEBUG_IN(Result, "Article link was successfully sent to the system for opening");
}

void SharedSettingsResultViewController::btnResendRequestClicked() {
    mainQueue_.check("the shared-settings result");
    TS_LOG_DEBUG_IN(Result, "btnResendRequestClicked(_:)");
    if (const auto window = windowController.lock())
        window->windowValues().isResendRequested = true;
    if (const auto resultDelegate = delegate.lock())
        resultDelegate->resendRequestClicked();
}

} // namespace tessera
