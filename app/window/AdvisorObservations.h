#pragma once

// What the advisor window observes of each session, its screen view and its
// tab, as one change, and the table that routes a change by its key path to
// the reaction of the part that owns it. The reactions live beside the parts
// they change (the tabs, the screen controls, the toolbar, the messages, the
// recording, the events, the close); the dispatcher only logs the change and
// runs the reactions the table names for it, in the table's order.
//
// A reaction runs on the thread that changed the observed value: what
// changes the window is queued on the main queue, the rest runs before the
// reaction returns.

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <span>

namespace tessera {

class TSSAdvisorWindowController;
class TSSAdvisorViewController;
class TSScreenSharingSession;

// One change as the dispatcher sees it.
struct ObservedChange {
    QString keyPath;
    std::weak_ptr<TSScreenSharingSession> session;
    std::weak_ptr<TSSAdvisorViewController> tab;
    QVariant newValue;
    QVariant oldValue;  // invalid when not observed or absent
    bool withOld = false;
    const char* objectType = nullptr;
};

// Whether the dispatcher closes its log with the exit line after a reaction.
enum class ObservationEnd { Logged, Silent };

using ObservationReaction = ObservationEnd (*)(TSSAdvisorWindowController& window, const ObservedChange& change);

struct ObservationRoute {
    const char* keyPath;
    ObservationReaction reaction;
    const char* owner;  // the part whose reaction it is, for the reader and the tests
};

// The routes, in the order the dispatcher tries them; a key path may have a
// reaction in more than one part.
std::span<const ObservationRoute> observationRoutes();

// Logs the change and runs every reaction routed for its key path; a key
// path without a route is only logged.
void observeValueForKeyPath(TSSAdvisorWindowController& window, const ObservedChange& change);

// The reactions, by the part that owns them.
namespace observed {
// Runs a reaction on the main queue's next turn, for as long as the window lives.
void onMainQueue(TSSAdvisorWindowController& window, std::function<void(TSSAdvisorWindowController&)> reaction);

// Tabs: the session's item in the switcher, the title and the side panel.
ObservationEnd deviceModelChanged(TSSAdvisorWindowController& window, const ObservedChange& change);
ObservationEnd computerNameChanged(TSSAdvisorWindowController& window, const ObservedChange& change);
ObservationEnd productNameChanged(TSSAdvisorWindowController& window, const ObservedChange& change);
// Screen controls: the customer's displays and the resume's result.
ObservationEnd screenCountChanged(TSSAdvisorWindowController& window, const ObservedChange& change);
ObservationEnd resumeResultChanged(TSSAdvisorWindowController& window, const ObservedChange& change);
// Toolbar: what the sharing, the connection, a pause and the device allow.
ObservationEnd entireScreenChanged(TSSAdvisorWindowController& window, const ObservedChange& change);
ObservationEnd connectionChanged(TSSAdvisorWindowController& window, const ObservedChange& change);
ObservationEnd pauseChanged(TSSAdvisorWindowController& window, const ObservedChange& change);
ObservationEnd deviceKindChanged(TSSAdvisorWindowController& window, const ObservedChange& change);
// Messages: the message item's tooltip.
ObservationEnd messageSupportChanged(TSSAdvisorWindowController& window, const ObservedChange& change);
// Recording: a connected session's recording starts.
ObservationEnd recordingConnectionChanged(TSSAdvisorWindowController& window, const ObservedChange& change);
// Events: the host's session answered.
ObservationEnd screenSharingResponseChanged(TSSAdvisorWindowController& window, const ObservedChange& change);
// Close: a tab asks to close.
ObservationEnd sessionRemovedChanged(TSSAdvisorWindowController& window, const ObservedChange& change);
} // namespace observed

} // namespace tessera
