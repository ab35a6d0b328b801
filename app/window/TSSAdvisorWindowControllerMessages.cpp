// The advisor window's messages: the popover with a composer for the active
// session, and the messages window that follows the active tab.

#include "app/window/TSSAdvisorWindowController.h"
#include "app/window/AdvisorObservations.h"
#include "app/window/TSSAdvisorWindowControllerPrivate.h"

#include "app/foundation/LocalizedText.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/views/TSMessagesListWC.h"
#include "app/views/TSMessagesPopoverVC.h"
#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/ui/SegmentedControl.h"

namespace tessera {

namespace {

// The popover's delegate: the window, held weakly.
class PopoverToWindow : public TSMessagesPopoverDelegate {
public:
    // Held weakly because the window's Impl owns this delegate; a strong pointer would keep the
    // window alive through its own member.
    explicit PopoverToWindow(std::weak_ptr<TSSAdvisorWindowController> window) : window_(std::move(window)) {}
    void showAllMessages() override {
        if (const auto window = window_.lock())
            window->showAllMessages();
    }

private:
    std::weak_ptr<TSSAdvisorWindowController> window_;
};

} // namespace

// Null until messageAction has run once.
TSMessagesPopoverVC* TSSAdvisorWindowController::messagesPopover() const {
    return d_->messagesPopover.get();
}

void TSSAdvisorWindowController::messageAction(QObject* sender) {
    // Null when there is no active session or it is of another class. That null is handed on to
    // the popover as well, so it does not keep the session of an earlier click.
    const auto session = std::dynamic_pointer_cast<TSScreenSharingSession>(getActiveSession());
    if (!d_->messagesPopover) {
        d_->messagesPopover = std::make_unique<TSMessagesPopoverVC>();
        d_->messagesPopoverDelegate = std::make_shared<PopoverToWindow>(weak_from_this());
        d_->messagesPopover->setDelegate(d_->messagesPopoverDelegate);
    }
    // Set on each click, before showing, because the popover is reused while the active tab may
    // have changed.
    d_->messagesPopover->setSession(session);
    d_->messagesPopover->showPopoverWithSender(sender);
    // When the sender is a segmented control, its first segment is flipped after the popover is
    // shown: selected becomes unselected and the reverse. For other senders the cast gives null
    // and nothing is flipped.
    if (auto* segments = dynamic_cast<platform::ui::SegmentedControl*>(sender))
        segments->setSelected(!segments->isSelected(0), 0);
}

void TSSAdvisorWindowController::showAllMessages() {
    // Runs later on the main queue. The window is held weakly meanwhile, and the request is
    // dropped if it has closed by then.
    platform::Queue::main()->async([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self)
            return;
        const auto messages = TSMessagesListWC::shared();
        // The messages window is shared, so it is pointed at this window's session before it is
        // shown. The session is the one active when this block runs, not when showAllMessages was
        // called.
        messages->setSession(std::dynamic_pointer_cast<TSScreenSharingSession>(self->getActiveSession()));
        messages->setIsWindowOpen(true);
        messages->window()->show();
    });
}

// The customer's device takes messages or not: the message item says so,
// while the server allows messages.
ObservationEnd observed::messageSupportChanged(TSSAdvisorWindowController& window, const ObservedChange&) {
    onMainQueue(window, [](TSSAdvisorWindowController& self) {
        if (!self.isEnableMessageBasedOnTWSResponse())
            return;
        const auto active = self.getActiveSession();
        // Three cases: a missing value and a true one both give the usual tooltip, and a value
        // that is present and false gives the unsupported text. Testing the truth alone would show
        // a device that has not reported yet as unsupported.
        const QVariant support = active ? active->userInfo().value(QStringLiteral("MessageSupport")) : QVariant();
        self.setMessageToolTip(localizedText(support.isValid() && !platform::boolValue(support)
                                                 ? QStringLiteral("LOC_CustomerOSVersionNotSupportedMessage")
                                                 : QStringLiteral("LOC_MessgaeSessionTooltip")));
    });
    // Returned at once, before the queued reaction has run, so it says nothing about the outcome.
    return ObservationEnd::Logged;
}

} // namespace tessera
