#pragma once

// The application's libraries composed for a test through the application's
// own composition (app/shell/ApplicationComposition.h), over the coordinator
// of the moment, its delegate and the advisor's session of the moment, with
// the test's parts in place of those main makes above the shell. A fixture
// composes after it has made its coordinator, delegate and advisor's
// session, and again after it replaces one of them. Each composition stays
// after the test until the next fixture composes again, as the
// application's stays for its life; what it holds of the test is held by
// shared ownership, so nothing dangles once the test's fixture is gone.
//
// The parts a test does not hand act on nothing, as the base classes answer,
// and the coordinator keeps none of the join coordinator, training and
// shared-settings windows that the test did not hand. The sessions' factory
// is the test's to install, with what comes back (sessionNeighbours()): a
// test that makes no screen-sharing session has none.
// Header only: the test links the shell.

#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/TSOperation.h"
#include "app/foundation/ActiveWindowCustomers.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/shell/ApplicationComposition.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/SignInNeighbours.h"
#include "app/signin/TSUserSession.h"
#include "app/views/ViewNeighbours.h"
#include "testing/FoundationComposition.h"
#include "testing/SignInComposition.h"

#include <memory>

namespace testing_support {

using ApplicationParts = tessera::ApplicationParts;

inline tessera::ComposedApplication composeApplication(ApplicationParts parts = {}) {
    return tessera::composeApplication(tessera::TSMainViewController::sharedController(), std::move(parts));
}

} // namespace testing_support
