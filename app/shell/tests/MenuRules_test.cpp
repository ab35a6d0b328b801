// The main menu's rules over plain state: the application state, the
// advisor's profile, the server configuration (loaded with the name, loaded
// without it, not loaded) and the window in front (exact class or a
// specialisation, full screen).

#include "app/shell/MenuRules.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace tessera::menu;
using MenuAction = tessera::menu::Action;
using tessera::AdvisorWindowKind;

// How the configuration lookup of a state answers. LoadedWithoutName and NotLoaded both make the
// lookup in baseState give nullopt, so a rule sees the same answer for the two; the separate
// values keep the situation readable in the cases.
enum class Config { LoadedWithName, LoadedWithoutName, NotLoaded };

// An online, standalone advisor with standalone access and every server
// switch on; each case changes what it tests.
State baseState(Config config = Config::LoadedWithName, QVariantMap values = {}) {
    // The case names below read appState 0 as online, 1 and 2 as offline and 3 as launching.
    State state;
    state.appState = 0;
    state.standalone = true;
    state.advisorInfo = {{QStringLiteral("screenSharingProfile"), QVariantMap{{QStringLiteral("standaloneAccess"), true}}},
                         {QStringLiteral("tesseraProfile"), QVariantMap{{QStringLiteral("messageAccess"), true}}}};
    // The two limits leave room for the default helpers: one listed window is below 5 and two
    // sessions are below 4, so neither limit decides a case unless the case overrides it.
    QVariantMap all{{QStringLiteral("MAX_REQUESTS"), 5},
                    {QStringLiteral("MAX_SESSION_COUNT"), 4},
                    {QStringLiteral("ENABLE_SCREENSHOT_MODE"), true},
                    {QStringLiteral("TS_ENABLE_PAUSE_RESUME"), true},
                    {QStringLiteral("TS_ENABLE_MESSAGES"), true}};
    // Inserting a map replaces the values of names already there and keeps the rest. Passing
    // MAX_REQUESTS 2 therefore turns only that limit from 5 to 2 and leaves the switches on.
    all.insert(values);
    // The lambda holds its own copies of config and the values, so a State can be copied and
    // returned freely. It also means that a case can't alter the configuration afterwards by
    // editing a map; it has to build a whole new state, as the "configuration not loaded" cases
    // do.
    state.configuration = [config, all](const QString& name) -> std::optional<QVariant> {
        // Without the name, or before the list arrived, nothing is there at once.
        if (config != Config::LoadedWithName)
            return std::nullopt;
        // A name that is absent gives nullopt, while a stored false or 0 comes back as a filled
        // optional. Rules can thus tell "no value" from "value is off".
        const auto found = all.constFind(name);
        return found == all.cend() ? std::nullopt : std::optional<QVariant>(*found);
    };
    return state;
}

// Together with baseState this window meets the conditions for new sessions, screenshots and
// pause, so a case turns off one fact and sees its effect. Passing exact = false gives a
// specialisation of the same kind, which some rules accept and others refuse.
FrontWindow classicWindow(int sessions = 2, bool exact = true) {
    FrontWindow front;
    front.kind = AdvisorWindowKind::Classic;
    front.exactClass = exact;
    front.facts.sessionCount = sessions;
    // Both activeSessionInfo and request are optionals. They are filled here because the cases
    // edit them in place through the arrow operator, which needs a value to be present.
    front.facts.activeSessionInfo = QVariantMap{{QStringLiteral("sessionResumeProgress"), true}};
    front.facts.activeViewExists = true;
    front.facts.activeViewConnected = true;
    front.facts.anySessionConnected = true;
    front.facts.activeViewSupportsAskToResume = true;
    front.facts.activeViewSupportsPause = true;
    front.request = QVariantMap{{QStringLiteral("ssType"), QStringLiteral("TS")}};
    return front;
}

// The facts keep their defaults, since the cases decide on the kind, the exact class and ssType.
// "RA" is what the cases call a request of the console, "TS" one of the product.
FrontWindow requestWindow(const char* ssType = "TS", bool exact = true) {
    FrontWindow front;
    front.kind = AdvisorWindowKind::Request;
    front.exactClass = exact;
    front.request = QVariantMap{{QStringLiteral("ssType"), QLatin1String(ssType)}};
    return front;
}

// Takes the state by value and returns the changed copy, so the caller's state stays as it was.
// The same number goes into both window counts, and it is independent of front: a state without a
// front window still counts one listed window unless the caller passes 0.
State withFront(State state, std::optional<FrontWindow> front, int listed = 1) {
    state.front = std::move(front);
    state.listedWindows = listed;
    state.advisorAndRequestWindows = listed;
    return state;
}

TEST(MenuRules, NewScreenSharingWindow) {
    // An empty standaloneAccess means that the rule leaves the stored flag alone, which is
    // different from setting it to false.
    struct Case {
        const char* name;
        State state;
        bool enabled;
        std::optional<bool> standaloneAccess;
    };
    // Builds a fresh state for each row, so no edit carries over to the next. The start is the
    // enabled one: nothing in front and zero windows, well below MAX_REQUESTS.
    const auto change = [](auto edit) {
        State state = withFront(baseState(), std::nullopt, 0);
        edit(state);
        return state;
    };
    // The two expectations are separate on purpose. Being offline, launching, lacking standalone
    // access, live monitoring and training turn off both the item and the flag, while host-driven
    // use, the request constraint and a full-screen classic window turn off the item and still
    // leave the flag true.
    const Case cases[] = {
        {"online and standalone", change([](State&) {}), true, true},
        {"offline", change([](State& s) { s.appState = 2; }), false, false},
        {"launching needs online", change([](State& s) { s.appState = 3; }), false, false},
        {"host-driven", change([](State& s) { s.standalone = false; }), false, true},
        {"restricted leaves the flag", change([](State& s) { s.screenSharingRestricted = true; }), false, std::nullopt},
        {"no standalone access", change([](State& s) { s.advisorInfo.remove(QStringLiteral("screenSharingProfile")); }), false, false},
        {"live monitoring", change([](State& s) { s.liveMonitoring = true; }), false, false},
        {"training runs", change([](State& s) { s.trainingRunning = true; }), false, false},
        {"max request constraint", change([](State& s) { s.maxRequestConstraint = true; }), false, true},
        {"full-screen classic in front", change([](State& s) {
             s.front = classicWindow();
             s.front->facts.fullScreen = true;
         }),
         false, true},
        {"full-screen specialisation in front", change([](State& s) {
             // Same full-screen fact as in the case before, but on a specialisation: only the
             // exact classic class blocks a new window.
             s.front = classicWindow(2, false);
             s.front->facts.fullScreen = true;
         }),
         true, true},
        {"configuration not loaded", change([](State& s) { s = withFront(baseState(Config::NotLoaded), std::nullopt, 0); }), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One call yields both results, so the flag is checked against the same evaluation that
        // decided the item.
        const StandaloneRule rule = validate(MenuAction::NewWindow, c.state);
        EXPECT_EQ(rule.enabled, c.enabled);
        // The flag the rule leaves is the rule's own outcome whatever the
        // later conditions say.
        EXPECT_EQ(rule.standaloneAccess, c.standaloneAccess);
    }
}

// With a limit of 2, one window leaves room for another, the second reaches the limit and a third
// is beyond it. The comparison has to be "at or above", because a count can already exceed the
// limit.
TEST(MenuRules, MaxRequestsHoldsAtOrAboveItsValue) {
    for (const auto& [windows, enabled] : {std::pair{1, true}, {2, false}, {3, false}}) {
        SCOPED_TRACE(windows);
        State state = withFront(baseState(Config::LoadedWithName, {{QStringLiteral("MAX_REQUESTS"), 2}}), std::nullopt, windows);
        EXPECT_EQ(validate(MenuAction::NewWindow, state).enabled, enabled);
    }
    // Nine windows would pass the default limit of 5, so the item can be enabled only because no
    // limit was found.
    State noLimit = withFront(baseState(Config::LoadedWithoutName), std::nullopt, 9);
    EXPECT_TRUE(validate(MenuAction::NewWindow, noLimit).enabled);
    // A stored 0 is found, yet it counts as no limit. Read as a plain number it would disable the
    // item at any count.
    State zero = withFront(baseState(Config::LoadedWithName, {{QStringLiteral("MAX_REQUESTS"), 0}}), std::nullopt, 9);
    EXPECT_TRUE(validate(MenuAction::NewWindow, zero).enabled);
}

TEST(MenuRules, NewSessionEntries) {
    // "MAX_SESSION_COUNT" 4: 0 sessions disable, 1 to 3 enable, 4 and above disable.
    for (const auto& [sessions, enabled] : {std::pair{0, false}, {1, true}, {3, true}, {4, false}, {5, false}}) {
        SCOPED_TRACE(sessions);
        // The count goes into the front window's sessionCount, while the number of listed windows
        // stays 1. The limit here is one of sessions inside the window in front, not one of
        // windows.
        const State state = withFront(baseState(), classicWindow(sessions));
        for (const MenuAction action : {MenuAction::NewMacSession, MenuAction::NewiOSSession, MenuAction::NewVisionOSSession})
            EXPECT_EQ(validate(action, state).enabled, enabled);
    }
    struct Case {
        const char* name;
        State state;
        bool enabled;
    };
    const auto change = [](auto edit) {
        State state = withFront(baseState(), classicWindow());
        edit(state);
        return state;
    };
    // Several rows differ from the new-window rule. Launching doesn't disable these items, and a
    // configuration without the limit disables them, where a missing MAX_REQUESTS lets a new
    // window through. Monitoring alone is accepted; monitoring and training must both be on to
    // refuse.
    const Case cases[] = {
        {"offline (2)", change([](State& s) { s.appState = 2; }), false},
        {"offline (1)", change([](State& s) { s.appState = 1; }), false},
        {"launching follows the window", change([](State& s) { s.appState = 3; }), true},
        {"specialisation of the classic window", change([](State& s) { s.front->exactClass = false; }), true},
        {"request window in front", change([](State& s) { s.front = requestWindow(); }), false},
        {"no window in front", change([](State& s) { s.front.reset(); }), false},
        {"screenshot under way", change([](State& s) { s.front->facts.screenShotButtonSelected = true; }), false},
        {"configuration not loaded", change([](State& s) { s = withFront(baseState(Config::NotLoaded), classicWindow()); }), false},
        {"configuration without the name", change([](State& s) { s = withFront(baseState(Config::LoadedWithoutName), classicWindow()); }),
         false},
        {"continued past the timer alert",
         change([](State& s) { s.front->request->insert(QStringLiteral("isClickedOnContinueSessionForTimerAlert"), true); }), false},
        {"training request", change([](State& s) { s.front->request->insert(QStringLiteral("isTrainingSession"), true); }), false},
        {"monitoring and training together", change([](State& s) { s.liveMonitoring = s.trainingRunning = true; }), false},
        {"monitoring alone", change([](State& s) { s.liveMonitoring = true; }), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One action is enough here, as the loop over session counts already holds the three
        // new-session actions to the same results.
        EXPECT_EQ(validate(MenuAction::NewMacSession, c.state).enabled, c.enabled);
    }
}

// Both actions are judged on the same state, because they share some conditions and differ in
// others: the view must be connected for both, while resume progress matters for pause alone and
// headset recording for screenshots alone.
TEST(MenuRules, ScreenshotAndPauseResume) {
    struct Case {
        const char* name;
        State state;
        bool screenshot;
        bool pauseResume;
    };
    const auto change = [](auto edit) {
        State state = withFront(baseState(), classicWindow());
        edit(state);
        return state;
    };
    // Edits the session info of the window in front and overwrites an existing key. It needs a
    // front window with session info, which the state made by change has.
    const auto sessionInfo = [](State& s, const char* key, const QVariant& value) {
        s.front->facts.activeSessionInfo->insert(QLatin1String(key), value);
    };
    const Case cases[] = {
        {"connected session", change([](State&) {}), true, true},
        {"configuration not loaded", change([](State& s) { s = withFront(baseState(Config::NotLoaded), classicWindow()); }), false, false},
        {"screenshots off", change([](State& s) {
             // Both switches are found and false, so this row covers a loaded "off", unlike the
             // row before, where no value is there at all.
             s = withFront(baseState(Config::LoadedWithName, {{QStringLiteral("ENABLE_SCREENSHOT_MODE"), false},
                                                              {QStringLiteral("TS_ENABLE_PAUSE_RESUME"), false}}),
                           classicWindow());
         }),
         false, false},
        {"headset without recording", change([&](State& s) { sessionInfo(s, "visionOSDevice", true); }), false, true},
        {"headset with recording", change([&](State& s) {
             // A headset session loses screenshots until the advisor's own information allows
             // recording. That key sits at the top level of advisorInfo, not inside one of the
             // profile maps.
             sessionInfo(s, "visionOSDevice", true);
             s.advisorInfo.insert(QStringLiteral("visionOSRecordingEnabled"), true);
         }),
         true, true},
        {"paused session", change([&](State& s) {
             // Two keys change together: the session is paused and its resume progress, true in
             // classicWindow, becomes false.
             sessionInfo(s, "sessionPaused", true);
             sessionInfo(s, "sessionResumeProgress", false);
         }),
         false, false},
        {"view not connected", change([](State& s) { s.front->facts.activeViewConnected = false; }), false, false},
        {"no resume progress", change([](State& s) { s.front->facts.activeSessionInfo->remove(QStringLiteral("sessionResumeProgress")); }),
         true, false},
        {"view cannot ask to resume", change([](State& s) { s.front->facts.activeViewSupportsAskToResume = false; }), true, false},
        {"no active session", change([](State& s) { s.front->facts.activeSessionInfo.reset(); }), true, false},
        {"request window in front", change([](State& s) { s.front = requestWindow(); }), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validate(MenuAction::CaptureScreenShot, c.state).enabled, c.screenshot);
        EXPECT_EQ(validate(MenuAction::PauseResume, c.state).enabled, c.pauseResume);
    }
}

// Ending a session asks for the exact class, in contrast to the new-session items, which accept a
// specialisation of the classic window as well.
TEST(MenuRules, EndSessionByExactKind) {
    struct Case {
        const char* name;
        std::optional<FrontWindow> front;
        bool enabled;
    };
    // Only the kind is set; the request and the facts keep their defaults, as the expected refusal
    // rests on the kind.
    FrontWindow console;
    console.kind = AdvisorWindowKind::Console;
    // A request window has to pass two conditions, exact class and "RA". The rows fail one at a
    // time: "TS" with the exact class, then "RA" with a specialisation.
    const Case cases[] = {
        {"classic", classicWindow(), true},
        {"classic specialisation", classicWindow(2, false), false},
        {"request of the console", requestWindow("RA"), true},
        {"request of the product", requestWindow("TS"), false},
        {"request specialisation of the console", requestWindow("RA", false), false},
        {"console window", console, false},
        {"none", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const State state = withFront(baseState(), c.front);
        // The two closing actions must agree in each row, so a change to the rule of one has to be
        // made for the other too.
        EXPECT_EQ(validate(MenuAction::CloseRequestWindow, state).enabled, c.enabled);
        EXPECT_EQ(validate(MenuAction::CloseAllActiveSessionsAndWindow, state).enabled, c.enabled);
    }
}

TEST(MenuRules, SharedSettingsTrainingJoinsAndMessages) {
    // One state is edited step by step. The restriction is taken back before full screen is set,
    // so each refusal has a single cause.
    State state = withFront(baseState(), classicWindow());
    state.sharedSettingsStandaloneAccess = state.sharedSettingsAccess = true;
    EXPECT_TRUE(validate(MenuAction::NewSharedSettingsWindow, state).enabled);
    state.sharedSettingsRestrictedFlag = true;
    EXPECT_FALSE(validate(MenuAction::NewSharedSettingsWindow, state).enabled);
    state.sharedSettingsRestrictedFlag = false;
    state.front->facts.fullScreen = true;
    EXPECT_FALSE(validate(MenuAction::NewSharedSettingsWindow, state).enabled);

    // No window is in front here: training depends on access, restriction and standalone use. Each
    // condition is broken alone, with the previous one restored first.
    State training = baseState();
    training.trainingAccess = true;
    EXPECT_TRUE(validate(MenuAction::ShowTraining, training).enabled);
    training.userRestricted = true;
    EXPECT_FALSE(validate(MenuAction::ShowTraining, training).enabled);
    training.userRestricted = false;
    training.standalone = false;
    EXPECT_FALSE(validate(MenuAction::ShowTraining, training).enabled);

    State joins = baseState();
    joins.joinOutpost = true;
    // Both join items validate by the one action: a stored product join.
    EXPECT_FALSE(validate(MenuAction::JoinSession, joins).enabled);
    // The outpost item has a function of its own because the shared action looks at joinTessera.
    // With only an outpost join stored, the action says no and this function says yes.
    EXPECT_TRUE(enableDisableJoinOutpostSessionMenuItem(joins));
    joins.joinTessera = true;
    EXPECT_TRUE(validate(MenuAction::JoinSession, joins).enabled);

    // The messages item needs message access from the profile, and then either a connected session
    // or a messages window already open. The steps follow that order: losing the connection
    // disables it, the open window enables it again, and without the profile even the open window
    // doesn't help.
    State messages = withFront(baseState(), classicWindow());
    EXPECT_TRUE(enableDisableMessagesMenuItemBasedOnTWSResponse(messages));
    messages.front->facts.anySessionConnected = false;
    EXPECT_FALSE(enableDisableMessagesMenuItemBasedOnTWSResponse(messages));
    messages.messagesWindowOpen = true;
    EXPECT_TRUE(enableDisableMessagesMenuItemBasedOnTWSResponse(messages));
    messages.advisorInfo.remove(QStringLiteral("tesseraProfile"));
    EXPECT_FALSE(enableDisableMessagesMenuItemBasedOnTWSResponse(messages));
}

TEST(MenuRules, MenuWillOpen) {
    // An unrestricted advisor: only 201, 901 and the check mark change.
    State open = withFront(baseState(), classicWindow());
    open.sharedSettingsDisplayMenu = true;
    open.debugProfileInstalled = true;
    open.shareType = QStringLiteral("SSR");
    // The result is a description of changes to apply to the menu. Nothing is applied here, so the
    // cases need no menu at all.
    MenuWillOpen effects = menuWillOpen(open);
    EXPECT_TRUE(effects.show201);
    // The base profile has no visionOSEnabled key, and a missing key counts as off; the insert
    // below turns this one effect on.
    EXPECT_FALSE(effects.show901);
    EXPECT_TRUE(effects.check613);
    EXPECT_FALSE(effects.restricted);
    open.advisorInfo.insert(QStringLiteral("visionOSEnabled"), true);
    EXPECT_TRUE(menuWillOpen(open).show901);

    // Restricted for screen sharing, and the share type is screen sharing.
    using DevicesItem = MenuWillOpen::Restricted::DevicesItem;
    // An empty enable300 means that the item keeps whatever state it has.
    struct Case {
        const char* name;
        std::optional<FrontWindow> front;
        int listed;
        std::optional<bool> enable300;
        DevicesItem devices;
    };
    FrontWindow console;
    console.kind = AdvisorWindowKind::Console;
    // The devices item goes by kind, so the classic window and its specialisation both validate
    // it, whereas item 300 asks for the exact class or a console request. With nothing listed
    // there is no window to ask: the devices item is retitled and item 300 is left alone.
    const Case cases[] = {
        {"classic", classicWindow(), 1, true, DevicesItem::ValidateByWindow},
        {"classic specialisation", classicWindow(2, false), 1, false, DevicesItem::ValidateByWindow},
        {"console request window", requestWindow("RA"), 1, true, DevicesItem::Leave},
        {"console window", console, 1, false, DevicesItem::Leave},
        {"nothing listed", std::nullopt, 0, std::nullopt, DevicesItem::Retitle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State state = withFront(baseState(), c.front, c.listed);
        state.screenSharingRestricted = true;
        state.shareType = QStringLiteral("SSR");
        state.samlUser = true;
        effects = menuWillOpen(state);
        // An assertion that ends the test, since the lines after it dereference the optional.
        ASSERT_TRUE(effects.restricted);
        EXPECT_TRUE(effects.restricted->hide904);
        EXPECT_EQ(effects.restricted->enable300, c.enable300);
        EXPECT_EQ(effects.restricted->devicesItem, c.devices);
    }
    // Restricted for screen sharing while the share type is shared settings.
    State other = baseState();
    other.screenSharingRestricted = true;
    other.shareType = QStringLiteral("SST");
    EXPECT_FALSE(menuWillOpen(other).restricted);
}

TEST(MenuRules, HandheldItemNeedsSupportAndTheSystemVersion) {
    struct Case {
        int support;
        int osVersion;
        bool shown;
    };
    // Both conditions must hold. The step lies above 101106 and no higher than 101200, and support
    // 0 stays hidden on a much later system. Support 1 and 2 both count, so the value isn't a
    // plain yes or no.
    for (const Case& c : {Case{1, 101106, false}, Case{1, 101200, true}, Case{0, 140000, false}, Case{2, 140000, true}}) {
        SCOPED_TRACE(c.osVersion);
        State state = baseState();
        // Replaces the whole tesseraProfile map, so messageAccess from baseState is gone in these
        // states.
        state.advisorInfo.insert(QStringLiteral("tesseraProfile"), QVariantMap{{QStringLiteral("iOSSupport"), c.support}});
        state.osVersion = c.osVersion;
        EXPECT_EQ(isAddiOSDeviceSupported(state), c.shown);
    }
}

} // namespace
