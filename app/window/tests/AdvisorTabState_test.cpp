// The active session's change told once, the switcher's press, the room for
// another tab, and the observations ended by their object, once out of the list.

#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/window/AdvisorTabState.h"
#include "testing/UnattachedSessionNeighbours.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tessera::AdvisorTabState;
using tessera::TSScreenSharingSession;
using tessera::SessionInfoKey;

TEST(AdvisorTabState, TheActiveSessionsChangeIsToldOnceAndTheSameSessionAgainTellsNothing) {
    AdvisorTabState state;
    int told = 0;
    state.addActiveSessionObserver([&] { ++told; });
    // Both sessions are made from the same request and info, session id "1" included. The second
    // one still counts as a change, so sessions are compared as objects and not by their id.
    const QVariantMap info{{SessionInfoKey::ssType, QStringLiteral("TS")}, {SessionInfoKey::sessionId, QStringLiteral("1")}};
    const auto request = tessera::TSScreenSharingRequest::requestWithInfo(info);
    const testing_support::UnattachedSessionNeighbours neighbours{};
    const auto first = std::make_shared<TSScreenSharingSession>(request, info, neighbours());
    const auto second = std::make_shared<TSScreenSharingSession>(request, info, neighbours());
    // A new state has no active session, so adopting none is no change.
    EXPECT_FALSE(state.changesActiveSession(nullptr));
    EXPECT_TRUE(state.changesActiveSession(first));
    state.adoptActiveSession(first);
    state.adoptActiveSession(first);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(state.activeSession(), first);
    state.adoptActiveSession(second);
    state.adoptActiveSession(nullptr);
    // One call for the first session, one for the second and one for the change to none: 1 + 1 + 1
    // = 3. Leaving the last session is told like any other change.
    EXPECT_EQ(told, 3);
    EXPECT_EQ(state.activeSession(), nullptr);
}

TEST(AdvisorTabState, APressThatDoesNotCommitSelectsAtOnceOnlyWhileTheSwitcherIsHiddenAndHasItems) {
    // The rows cover all four combinations, and only hidden together with items selects at once.
    const struct {
        bool hidden, hasItems, selects;
    } rows[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const auto& row : rows)
        EXPECT_EQ(AdvisorTabState::selectsAtOnce(row.hidden, row.hasItems), row.selects) << row.hidden << row.hasItems;
    AdvisorTabState state;
    // The member takes only whether there are items and reads the hidden flag from the state,
    // while the static form above is given both.
    EXPECT_TRUE(state.selectsAtOnce(true)) << "hidden until shown";
    state.setOverlayHidden(false);
    EXPECT_FALSE(state.selectsAtOnce(true));
}

// The limit comes from the bundle or the server: one below one leaves no room.
TEST(AdvisorTabState, AnotherTabFitsOnlyBelowTheLimit) {
    // A tab fits while tabs < limit: 2 of 3 leaves room, 3 of 3 does not. The count is unsigned
    // and the limit is signed, so the rows with -1 matter: compared carelessly, -1 would turn into
    // a huge number and let every tab in.
    const struct {
        std::size_t tabs;
        int limit;
        bool fits;
    } rows[] = {{2, 3, true}, {3, 3, false}, {4, 3, false}, {0, 0, false}, {0, -1, false}, {5, -1, false}};
    for (const auto& row : rows)
        EXPECT_EQ(AdvisorTabState::hasRoom(row.tabs, row.limit), row.fits) << row.tabs << " tabs, limit " << row.limit;
    AdvisorTabState state;
    EXPECT_FALSE(state.hasRoom(0)) << "no limit before the bundle's";
    state.setMaxSessions(1);
    EXPECT_TRUE(state.hasRoom(0));
}

TEST(AdvisorTabState, AnObjectsObservationsEndInOrderOnceOutOfTheListAndTheOthersStay) {
    AdvisorTabState state;
    // The values are never read. The two variables only lend their addresses, by which the state
    // tells whose observation is whose.
    const int session = 0, view = 0;
    std::vector<std::string> ended;
    std::vector<std::size_t> countsWhenEnded;
    const auto observe = [&](const char* keyPath, const void* object) {
        // keyPath is a parameter of this lambda and is captured by copy, since the observation
        // ends long after the call has returned. The rest refers to locals of the test, which
        // outlive the ending.
        state.observe({QString::fromLatin1(keyPath), object, [&, keyPath] {
                           ended.push_back(keyPath);
                           countsWhenEnded.push_back(state.observationCount());
                       }});
    };
    // The two objects take turns in the list, so the removal has to pick out the session's entries
    // and keep their order.
    observe("sessionView.isConnected", &view);
    observe("userInfo.resumeResultKey", &session);
    observe("sessionView.screens.@count", &view);
    observe("iosDevice", &session);

    state.removeObservationsOf(&session);
    EXPECT_EQ(ended, (std::vector<std::string>{"userInfo.resumeResultKey", "iosDevice"}));
    // Of four observations, two are the session's. Both are out of the list before the first one
    // ends, which gives {2, 2}; removing and ending them one after the other would give {3, 2}.
    EXPECT_EQ(countsWhenEnded, (std::vector<std::size_t>{2, 2})) << "each ends once the list is without them";
    state.removeObservationsOf(&session);
    EXPECT_EQ(ended.size(), 2U) << "an ended observation does not end again";

    // Only the view's two are left, so they are appended to the names already ended, in the order
    // in which they were added.
    state.removeAllObservations();
    EXPECT_EQ(ended, (std::vector<std::string>{"userInfo.resumeResultKey", "iosDevice", "sessionView.isConnected",
                                               "sessionView.screens.@count"}));
    EXPECT_EQ(state.observationCount(), 0U);
}

} // namespace
