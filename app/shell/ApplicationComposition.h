#pragma once

// The composition of the application's libraries, in one place: the
// sign-in and live monitoring, the foundation's helpers, the views, the
// operations' factory and the coordinator's own neighbours, over one
// coordinator, its delegate and the advisor's session. Main composes through
// it (with the request flow's and the windows' parts it makes above the
// shell), and so does every test that needs the libraries composed (with its
// own fakes), so the two cannot drift apart. Each step takes what the steps
// before it made; what was composed comes back to the caller, which hands it
// on. Main thread, before the libraries are used; a test composes again
// after it replaces its coordinator, delegate or advisor's session.

#include "app/session/TSScreenSharingSession.h"

#include <memory>

namespace tessera {

class ActiveWindowCustomers;
class ApplicationActions;
class JoinBookkeeping;
class LiveMonitoringSignIn;
class SessionWindows;
class SharedSettingsWindows;
class TrainingCoordinator;
class TSMainViewController;
class TSSAppDelegate;
class TSUserSession;

// What the caller makes above the shell and hands in. A part left empty:
// the libraries get the base class, which acts on nothing (no actions, no
// join or training, no shared-settings windows, no customer of a window),
// and the coordinator has none of the three it keeps; the session windows
// default to the coordinator's own, and live monitoring to the
// application's handler.
struct ApplicationParts {
    std::shared_ptr<SessionWindows> windows{};
    std::shared_ptr<ApplicationActions> actions{};
    std::shared_ptr<JoinBookkeeping> joins{};
    std::shared_ptr<TrainingCoordinator> training{};
    std::shared_ptr<SharedSettingsWindows> sharedSettings{};
    std::shared_ptr<LiveMonitoringSignIn> liveMonitoring{};
    std::shared_ptr<ActiveWindowCustomers> customers{};
};

// What was composed: the coordinator, its delegate and the advisor's session
// of the moment, and every part, none empty.
struct ComposedApplication {
    std::shared_ptr<TSMainViewController> controller;
    std::shared_ptr<TSSAppDelegate> delegate;
    std::shared_ptr<TSUserSession> advisor;
    ApplicationParts parts;

    // What the sessions' factory hands each session it makes.
    TSScreenSharingSession::Neighbours sessionNeighbours() const;
};

// Composes the libraries over the coordinator with the parts, in this
// order: the sign-in and live monitoring, the foundation, the views, the
// coordinator's neighbours, the operations. The sessions' factory is the
// caller's to install, with sessionNeighbours(): a test that makes no
// screen-sharing session has none.
ComposedApplication composeApplication(const std::shared_ptr<TSMainViewController>& controller, ApplicationParts parts = {});

// Its first step alone, for tests of the sign-in's neighbours that compose
// nothing else: the sign-in over the coordinator, its delegate and its side
// of the sign-in, asking live monitoring whether a supervisor signs in; live
// monitoring over the coordinator and the windows.
void composeSignIn(const std::shared_ptr<TSMainViewController>& controller, std::shared_ptr<SessionWindows> windows,
                   std::shared_ptr<LiveMonitoringSignIn> liveMonitoring);

} // namespace tessera
