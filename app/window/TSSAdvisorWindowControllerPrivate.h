#pragma once

// The state an advisor window's parts share, over its widgets
// (AdvisorWindowWidgets.h), and its observation router.

#include "app/window/AdvisorAttention.h"
#include "app/window/AdvisorClose.h"
#include "app/window/AdvisorKeyboardInput.h"
#include "app/window/AdvisorPresentation.h"
#include "app/window/AdvisorRecording.h"
#include "app/window/AdvisorScreenshots.h"
#include "app/window/AdvisorTabModel.h"
#include "app/window/AdvisorTabState.h"
#include "app/window/AdvisorToolbarState.h"
#include "app/window/AdvisorWindowWidgets.h"
#include "app/window/MaskPresenter.h"
#include "app/window/MaskingEngine.h"
#include "app/window/TSSAdvisorWindowController.h"
#include "platform/Mutex.h"
#include "platform/Observable.h"
#include "platform/ResidentMemory.h"
#include "platform/Timer.h"
#include "platform/WeakPtr.h"

#include <QDateTime>
#include <QMap>
#include <QPointer>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <memory>
#include <vector>

namespace tessera {

class TSSAdvisorViewController;
class TSProductsViewControllerDelegate;
class TSSummaryViewController;

// The signed-in advisor's profile grants automatic masking
// ("screenSharingProfile"."ocrAccess").
bool advisorHasOcrAccess();

// The window as the two toolbars' delegate.
class TSSAdvisorWindowController::ToolbarDelegate final : public TSSToolbar::Delegate {
public:
    explicit ToolbarDelegate(TSSAdvisorWindowController& window) : window_(window) {}
    QStringList toolbarDefaultItemIdentifiers(TSSToolbar& toolbar) override { return window_.toolbarDefaultItemIdentifiers(toolbar); }
    QStringList toolbarAllowedItemIdentifiers(TSSToolbar& toolbar) override { return window_.toolbarAllowedItemIdentifiers(toolbar); }
    TSSToolbarItemPtr toolbarItemForItemIdentifier(TSSToolbar&, const QString& identifier, bool) override {
        return window_.toolbarItemForItemIdentifier(identifier);
    }

private:
    TSSAdvisorWindowController& window_;
};

// The window's state, on top of its widgets. Both belong to the main queue;
// the parts say where theirs belongs.
// The window's memory goes back to the system once all of it, widgets
// included, is freed.
struct TSSAdvisorWindowController::Impl : platform::ReleaseFreedMemoryWhenGone, Widgets {
    // The window's entry points check it: the window is looked at, and
    // destroyed, only on the main queue.
    const platform::SequenceChecker mainQueue{platform::Queue::main()};

    // What the window asks of the application, each part answered.
    AdvisorWindowApplication application;

    // The window's registrations and title.
    platform::ObserverToken autoRegistrationObservation = 0;
    std::vector<platform::ObserverToken> notificationObservations;
    // What the side panel reports, forwarded to the window.
    std::unique_ptr<TSProductsViewControllerDelegate> summaryDelegate;
    QString windowTitlePlaceholder;

    // Tabs: the tab model, and the shown tab, the active session, the
    // device's kind, the session limit and the observations beside it.
    AdvisorTabModel tabs;
    AdvisorTabState tabState;

    // Closing: where the window's close stands, the host's close request,
    // and the sheets open on the window.
    std::unique_ptr<AdvisorClose> close;

    // What the toolbars and their controls stand at.
    AdvisorToolbarState toolbarState;
    // Full screen, its menu item's title and the window's style.
    AdvisorPresentation presentation;

    // Keyboard, switcher and attention: the application's events through
    // the window's filter, the modifiers held and the switcher's style.
    AdvisorKeyboardInput keyboard;
    // The minimised window's alert and the bring-to-front timer.
    std::shared_ptr<AdvisorAttention> attention;

    // Recording: the window's movie, and the window's number as the capture
    // services know it.
    std::shared_ptr<AdvisorRecording> recording;
    // Where a recording starts: the start sets up the capture service's
    // connection, which the main queue does not wait for.
    platform::QueuePtr recordingQueue = platform::Queue::global();
    quint32 windowNumber = 0;

    // Screenshots: the one being taken, its clock and the host's copies.
    AdvisorScreenshots screenshots;

    // Masking: the engine's window (its host), the engine and the mask's views.
    std::unique_ptr<MaskingHost> maskingHost;
    std::shared_ptr<MaskingEngine> masking;
    std::unique_ptr<MaskPresenter> maskPresenter;
    // The adapters through which the override's feedback panel and the
    // messages popover reach the window.
    std::shared_ptr<AdvisorFeedbackDelegate> advisorFeedbackDelegate;
    std::shared_ptr<TSMessagesPopoverDelegate> messagesPopoverDelegate;

    // Flags.
    bool isSessionCreatedFromQuillet = false;
    bool isDrawingAnnotationSupported = false;

    // The clean-up has begun: nothing more is shown or asked.
    bool windowClosed() const { return close->isClosed(); }
};



} // namespace tessera
