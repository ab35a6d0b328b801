#include "app/diagnostics/window/PXLandingPage.h"

#include "platform/ui/Legibility.h"

#include "app/diagnostics/TSPXCommunicationHandler.h"
#include "app/diagnostics/window/ArticlesViewControllers.h"
#include "app/diagnostics/window/LogsViewController.h"
#include "app/diagnostics/window/TestingViewController.h"
#include "app/foundation/LocalizedText.h"
#include "app/logging/Loggable.h"
#include "app/logging/TSApplicationLine.h"
#include "app/signin/TSUserSession.h"

#include "platform/Value.h"
#include "platform/ui/NamedWidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QVBoxLayout>

namespace tessera {

namespace {

QFont listFont(bool selected) {
    QFont font = QApplication::font();
    font.setPointSize(14);
    font.setWeight(selected ? QFont::Medium : QFont::Normal);
    return font;
}

} // namespace

PXLandingPage::PXLandingPage(std::function<void(PXLandingPage*)> didClose) : didClose_(std::move(didClose)) {
    mainQueue_.check("the diagnostics window");
    setObjectName(QStringLiteral("PXLandingPage"));
    resize(860, 560);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    splitView_ = platform::ui::namedWidget<QSplitter>(this, "splitView", root);
    auto* listPane = new QWidget(splitView_);
    auto* list = new QVBoxLayout(listPane);
    outLineView_ = platform::ui::namedWidget<QListWidget>(listPane, "outLineView", list);
    // Rows keep the unemphasised selection look while the list has focus.
    QPalette palette = outLineView_->palette();
    palette.setColor(QPalette::Active, QPalette::Highlight, palette.color(QPalette::Inactive, QPalette::Highlight));
    palette.setColor(QPalette::Active, QPalette::HighlightedText, palette.color(QPalette::Inactive, QPalette::HighlightedText));
    outLineView_->setPalette(palette);
    loginNameView_ = platform::ui::namedWidget<QLabel>(listPane, "loginNameView", list);
    listPane->setFixedWidth(200);
    splitView_->addWidget(listPane);

    // The window has loaded.
    for (const char* key : {"LOC_Testing", "LOC_Logs", "LOC_Feedback", "LOC_Resources"})
        outLineView_->addItem(localizedText(QLatin1String(key)));
    outLineView_->item(0)->setFont(listFont(true));
    testingController_ = new TestingViewController;
    logsViewController_ = new LogsViewController;
    feedbackViewController_ = new FeedbackViewController;
    resourcesViewController_ = new ResourcesViewController;
    // The pages share the pane beside the list, one shown at a time.
    for (QWidget* page : {static_cast<QWidget*>(testingController_), static_cast<QWidget*>(logsViewController_),
                          static_cast<QWidget*>(feedbackViewController_), static_cast<QWidget*>(resourcesViewController_)}) {
        splitView_->addWidget(page);
        page->hide();
    }
    splitView_->setStretchFactor(1, 1);
    // The divider stays where it is.
    for (int i = 1; i < splitView_->count(); ++i)
        splitView_->handle(i)->setEnabled(false);
    connect(outLineView_, &QListWidget::itemSelectionChanged, this, [this] { outlineViewSelectionDidChange(); });
    selectPage(0);

    const QVariantMap info = TSUserSession::currentSession()->info();
    const QVariant first = info.value(QStringLiteral("advisorFirstName"));
    const QVariant last = info.value(QStringLiteral("advisorLastName"));
    if (platform::isString(first) && platform::isString(last))
        loginNameView_->setText(QStringLiteral("%1 %2").arg(first.toString(), last.toString()));
}

PXLandingPage::~PXLandingPage() = default;

void PXLandingPage::selectPage(int row) {
    mainQueue_.check("the diagnostics window");
    outLineView_->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

QWidget* PXLandingPage::currentPage() const {
    mainQueue_.check("the diagnostics window");
    for (QWidget* page : {static_cast<QWidget*>(testingController_), static_cast<QWidget*>(logsViewController_),
                          static_cast<QWidget*>(feedbackViewController_), static_cast<QWidget*>(resourcesViewController_)})
        if (!page->isHidden())
            return page;
    return nullptr;
}

void PXLandingPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && outLineView_)
        outlineViewSelectionDidChange();
}

void PXLandingPage::outlineViewSelectionDidChange() {
    const int row = outLineView_->currentRow();
    if (row < 0 || outLineView_->selectedItems().isEmpty())
        return;
    // The other pages' grey; on a dark list its mirror, which stays legible.
    const bool darkList = outLineView_->palette().color(QPalette::Base).lightness() < 128;
    const QColor unselected = darkList ? QColor::fromRgbF(2.0 / 3, 2.0 / 3, 2.0 / 3, 1.0) : QColor::fromRgbF(1.0 / 3, 1.0 / 3, 1.0 / 3, 1.0);
    for (int i = 0; i < outLineView_->count(); ++i) {
        outLineView_->item(i)->setFont(listFont(i == row));
        if (i != row)
            outLineView_->item(i)->setForeground(unselected);
        else
            outLineView_->item(i)->setForeground(
                platform::ui::legibleOn(outLineView_->palette().color(QPalette::Highlight), outLineView_->palette().color(QPalette::HighlightedText)));
    }
    QWidget* pages[] = {testingController_, logsViewController_, feedbackViewController_, resourcesViewController_};
    for (int i = 0; i < 4; ++i)
        if (i != row)
            pages[i]->hide();
    pages[row]->show();
    // The title names the page shown, then the window.
    setWindowTitle(QStringLiteral("%1 - %2").arg(outLineView_->item(row)->text(), localizedText(QStringLiteral("LOC_DiagnosticsWindowTitle"))));
}

void PXLandingPage::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (closed_)
        return;
    closed_ = true;
    const auto onlyLog = [](const QVariant& data, const platform::OptionalError& error) {
        if (!error)
            TS_LOG_INFO_IN("-[PXLandingPage windowWillClose:]_block_invoke", "Plexa--->%@", loggable(data));
    };
    // Nothing runs at an agent the advisor is not signed in to: a stop would
    // sign in anew, and an agent out of reach would be alerted again after
    // the window has gone.
    const auto agent = TSPXCommunicationHandler::getInstance();
    if (agent->authenticationStatus() == TSPXCommunicationHandler::AuthenticationStatus::Authenticated) {
        agent->stopTestingWithHandler(onlyLog);
        agent->stopLogCollectionWithHandler(onlyLog);
    }
    if (didClose_)
        didClose_(this);
}

} // namespace tessera
