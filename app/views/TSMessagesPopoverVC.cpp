/*
 * Hosts a composer and a button in one view that moves between two containers: a popover beside a
 * widget, or a window-modal sheet over the session's screen. The type of the sender decides which
 * in showPopoverWithSender. The composer reports sending and cancelling through its delegate,
 * which dismisses whatever is up. Containers are made on first need and reused while they exist.
 */
#include "app/views/TSMessagesPopoverVC.h"

#include "app/foundation/LocalizedText.h"
#include "app/logging/TSLogger.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionView.h"
#include "app/views/AppKitExtensions.h"
#include "app/views/TSMessageHandler.h"
#include "platform/screensharing/ScreenSharingView.h"
#include "platform/ui/Popover.h"

#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessera {

// The composer's delegate: the popover goes once a message is handed over
// or the advisor cancels.
class TSMessagesPopoverVC::Closer : public TSMessageDelegate {
public:
    explicit Closer(TSMessagesPopoverVC* owner) : owner_(owner) {}
    void handleSendMessageEvent() override { owner_->dismiss(); }
    void handleCancelMessageEvent() override { owner_->dismiss(); }

private:
    TSMessagesPopoverVC* owner_;
};

// The "TSMessagesPopoverVC" builder and viewDidLoad.
TSMessagesPopoverVC::TSMessagesPopoverVC()
    : view_(new QWidget()), messageHandler_(std::make_unique<TSMessageHandler>()), closer_(std::make_shared<Closer>(this)) {
    view_->setObjectName(QStringLiteral("TSMessagesPopoverVC"));
    auto* layout = new QVBoxLayout(view_);
    messageHandler_->setSession(session_);
    messageHandler_->setMessageDelegate(closer_);
    layout->addWidget(messageHandler_->view());
    seeAllMessagesBtn_ = new QPushButton(localizedText(QStringLiteral("LOC_SeeAllMessages")), view_);
    // The view is the connection's context, so the connection ends when the view is deleted.
    QObject::connect(seeAllMessagesBtn_, &QPushButton::clicked, view_, [this] { seeAllMessagesClicked(); });
    layout->addWidget(seeAllMessagesBtn_);
    swallowModifierKeys(view_, QStringLiteral("to avoid AdvisorWindowControl FlagChanges to get called"));
}

TSMessagesPopoverVC::~TSMessagesPopoverVC() {
    messageHandler_.reset();
    // Whichever container last showed the view may be its parent and delete it too. The guarded
    // pointer is then null, and the last delete does nothing; with a plain pointer it would free
    // the view twice.
    delete sheet_.data();
    delete popover_.data();
    delete view_.data();
}

void TSMessagesPopoverVC::setSession(std::shared_ptr<TSScreenSharingSession> session) {
    // The previous session stays alive until the composer has moved off it.
    const std::shared_ptr<TSScreenSharingSession> previous = std::exchange(session_, std::move(session));
    messageHandler_->setSession(session_);
}

bool TSMessagesPopoverVC::isPresented() const {
    return (popover_ && popover_->isShown()) || (sheet_ && sheet_->isVisible());
}

void TSMessagesPopoverVC::dismiss() {
    // Both containers are asked to close, so the caller need not know which one is showing.
    if (popover_)
        popover_->closePopover();
    if (sheet_)
        sheet_->close();
}

void TSMessagesPopoverVC::showPopoverWithSender(QObject* sender) {
    if (isPresented())
        return;
    // An action is not a widget and gives nothing to anchor a popover to, so it gets the sheet.
    if (qobject_cast<QAction*>(sender)) {
        const auto view = session_ ? session_->sessionView() : nullptr;
        // The cast of a null view is null as well, so a missing session, a missing view and one of
        // another kind all end at the same return.
        auto* platformView = dynamic_cast<PlatformSessionView*>(view.get());
        QWidget* screen = platformView ? static_cast<QWidget*>(platformView->view()) : nullptr;
        if (!screen)
            return;
        if (!sheet_) {
            sheet_ = new QDialog(screen->window(), Qt::Sheet);
            auto* layout = new QVBoxLayout(sheet_);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        // Adding the view to the layout takes it away from the popover if that showed it last; the
        // test avoids adding it again when it is already here.
        if (view_->parentWidget() != sheet_)
            sheet_->layout()->addWidget(view_);
        sheet_->setWindowModality(Qt::WindowModal);
        // The composer is no window of its own, so it is told by hand, before the container shows
        // it.
        messageHandler_->viewWillAppear();
        sheet_->show();
        return;
    }
    auto* anchor = qobject_cast<QWidget*>(sender);
    if (!anchor)
        return;
    if (!popover_)
        popover_ = new platform::ui::Popover();
    if (view_->parentWidget() != popover_)
        popover_->setContentWidget(view_);
    messageHandler_->viewWillAppear();
    popover_->showRelativeTo(anchor, platform::ui::Popover::Edge::Bottom);
}

void TSMessagesPopoverVC::seeAllMessagesClicked() {
    // The lock keeps the delegate alive during the call; if it is already gone, the click does
    // nothing.
    if (const auto delegate = delegate_.lock())
        delegate->showAllMessages();
}

} // namespace tessera
