/*
 * Fetches a page's links and help link from the diagnostics agent, fills the list and opens what
 * the user picks. The base class sends the request and unpacks the reply, then hops to the main
 * queue, stores the entries and calls the subclass's reloadData(). Rows are drawn in the order of
 * resources_, so a row number is also the index of its entry. Resources fetches when shown and
 * opens on selection; Feedback fetches once on construction and gives each row a button. Every
 * link leaves through openLinkIfAllowed().
 */
#include "app/diagnostics/window/ArticlesViewControllers.h"

#include "app/NativeBridge/LinkPolicy.h"
#include "app/diagnostics/PXStatus.h"
#include "app/diagnostics/TSPXCommunicationHandler.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/NSStringTSString.h"
#include "app/logging/TSApplicationLine.h"

#include "platform/Queue.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "platform/ui/NamedWidget.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessera {

// The two log prefixes are kept as bare pointers and are also captured by the reply handler, so
// they must outlive the page; the subclasses pass string literals.
ArticlesPage::ArticlesPage(const char* name, qint64 request, const char* errorLine, const char* failLine)
    : request_(request), errorLine_(errorLine), failLine_(failLine) {
    mainQueue_.check("a diagnostics page");
    setObjectName(QLatin1String(name));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 24, 24, 24);
    tblView_ = platform::ui::namedWidget<QListWidget>(this, "tblView", root);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    auto* learnMore = platform::ui::namedWidget<QPushButton>(this, "learnMoreButton", bottom);
    learnMore->setText(localizedText(QStringLiteral("LOC_LearnMoreTitle")));
    root->addLayout(bottom);
    // The explicit this-> is needed because the local button has the same name as the method.
    connect(learnMore, &QPushButton::clicked, this, [this] { this->learnMore(); });
}

void ArticlesPage::getMetadata() {
    mainQueue_.check("a diagnostics page");
    // The handler captures a QPointer and copies of the prefixes, never the bare page, since the
    // page may be gone when the reply arrives.
    auto handler = [self = QPointer<ArticlesPage>(this), errorLine = errorLine_, failLine = failLine_](
                       const QVariant& data, const platform::OptionalError& error) {
        const char* const function = "-[ArticlesPage getMetadata]_block_invoke";
        if (error) {
            TS_LOG_ERROR_IN(function, "%s%@", errorLine, error->localizedDescription());
            return;
        }
        const QVariantMap reply = data.toMap();
        // A reply can arrive without a transport error and still report failure in its status;
        // both cases leave the current list and help link as they are.
        if (isFailStatus(reply.value(QStringLiteral("status")))) {
            TS_LOG_ERROR_IN(function, "%s%@", failLine, platform::description(reply.value(QStringLiteral("message"))));
            return;
        }
        std::optional<QString> help;
        // Only a text counts as a help link. Otherwise the optional stays empty and the earlier
        // link is kept, while the entries are replaced in any case, even by an empty list.
        if (platform::isString(reply.value(QStringLiteral("helpLink"))))
            help = reply.value(QStringLiteral("helpLink")).toString();
        const QList<ArticleEntry> entries = articleEntries(reply.value(QStringLiteral("articleConfig")));
        // Parsing is done before the hop; the page's members are touched only on the main queue,
        // after checking that the page still exists.
        platform::Queue::main()->async([self, help, entries] {
            if (!self)
                return;
            self->mainQueue_.check("a diagnostics page");
            if (help)
                self->helpLink_ = help;
            self->resources_ = entries;
            self->reloadData();
        });
    };
    if (request_ == pxrequest::Resources)
        TSPXCommunicationHandler::getInstance()->getResourcesWithHandler(std::move(handler));
    else
        TSPXCommunicationHandler::getInstance()->getFeedbackWithHandler(std::move(handler));
}

void ArticlesPage::learnMore() {
    mainQueue_.check("a diagnostics page");
    if (request_ == pxrequest::Feedback)
        TS_LOG_INFO_IN("-[FeedbackViewController learnMoreAction:]", "PLEXA Feedback HelpLink URL: %@", helpLink_.value_or(QString()));
    // Until a reply has brought a link, the button does nothing.
    if (helpLink_ && !helpLink_->isEmpty())
        openLinkIfAllowed(QUrl(*helpLink_), QStringLiteral("learnMoreAction:"));
}

ResourcesViewController::ResourcesViewController()
    : ArticlesPage("ResourcesViewController", pxrequest::Resources, "Resource:GetMetadata:Error=", "Resources:GetMetadata:Error=") {
    connect(tblView_, &QListWidget::itemSelectionChanged, this, [this] { tableViewSelectionDidChange(); });
}

// The host name is read on each showing, so a changed default takes effect the next time the page
// appears. The request is repeated on each showing until a non-empty help link has come.
void ResourcesViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const QVariant host = platform::UserDefaults::standardUserDefaults()->objectForKey(QStringLiteral("HOST_APPLICATION"));
    const std::optional<QString> name = platform::isString(host) ? std::optional(host.toString()) : std::nullopt;
    TS_LOG_INFO_IN("-[ResourcesViewController viewWillAppear]", "hostApplication:%@", name.value_or(QString()));
    bastionLane_ = laneFromHostApplication(name);
    TS_LOG_INFO_IN("-[ResourcesViewController gethost:]", "hostapp:%@", bastionLane_);
    if (!helpLink_ || helpLink_->isEmpty())
        getMetadata();
}

void ResourcesViewController::reloadData() {
    // Clearing and filling the list could emit itemSelectionChanged, which this page treats as the
    // user opening an article.
    const QSignalBlocker quiet(tblView_);
    tblView_->clear();
    for (const ArticleEntry& entry : resources_)
        tblView_->addItem(resourceTitleText(entry.title));
}

void ResourcesViewController::tableViewSelectionDidChange() {
    mainQueue_.check("a diagnostics page");
    const int row = tblView_->currentRow();
    TS_LOG_INFO_IN("-[ResourcesViewController tableViewSelectionDidChange:]", "bastionLane:%@", bastionLane_);
    // The signal also fires when a selection is removed, and the current row can remain set then,
    // so the selected items are checked as well.
    if (row < 0 || row >= resources_.size() || tblView_->selectedItems().isEmpty())
        return;
    // In lane "T", row 1 gets the host application's scheme and row 0 stays a web link.
    const QUrl url = resourceLinkToOpen(resources_.at(row).link, row, bastionLane_);
    if (url != QUrl(resources_.at(row).link))
        TS_LOG_INFO_IN("-[ResourcesViewController tableViewSelectionDidChange:]", "Article URL:%@", url.toString());
    openLinkIfAllowed(url, QStringLiteral("tableViewSelectionDidChange:"));
}

FeedbackViewController::FeedbackViewController()
    : ArticlesPage("FeedbackViewController", pxrequest::Feedback, "Feedback:GetMetaData:Error=", "Feedback:GetMetaData:Error=") {
    getMetadata();
}

// Each button captures its row by value. That number is valid only for the entries it was built
// from, so the whole list is rebuilt whenever they change.
void FeedbackViewController::reloadData() {
    tblView_->clear();
    for (int row = 0; row < resources_.size(); ++row) {
        auto* item = new QListWidgetItem(tblView_);
        auto* button = new QPushButton(feedbackTitleText(resources_.at(row).title));
        button->setObjectName(QStringLiteral("DataCell"));
        // The item doesn't take its height from the widget placed on it, so the button's size plus
        // 8 pixels is set by hand.
        item->setSizeHint(button->sizeHint() + QSize(0, 8));
        tblView_->setItemWidget(item, button);
        connect(button, &QPushButton::clicked, this, [this, row] { articleAction(row); });
    }
}

void FeedbackViewController::articleAction(int row) {
    mainQueue_.check("a diagnostics page");
    // A press that no longer matches an entry is dropped.
    if (row < 0 || row >= resources_.size())
        return;
    // The user's parameters are filled in at the press, on the raw text, before QUrl parses it.
    const QString link = NSStringTSString::stringByReplacingUserParameters(resources_.at(row).link);
    openLinkIfAllowed(QUrl(link), QStringLiteral("articleAction:"));
}

} // namespace tessera
