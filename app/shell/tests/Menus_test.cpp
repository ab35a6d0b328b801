// The main menu over fake windows: validation from the state taken at once,
// what changes when a menu opens, and the commands.

#include "app/foundation/TSUtility.h"
#include "app/sharedsettings/SharedSettingsUserSession.h"
#include "app/shell/MainMenu.h"
#include "app/shell/MenuRules.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/shell/tests/MainViewControllerTestSupport.h"
#include "app/views/TSMessagesListWC.h"
#include "platform/Bundle.h"
#include "platform/SystemRelease.h"
#include "platform/ui/Mnemonics.h"
#include "testing/ApplicationTexts.h"
#include "testing/BuildPaths.h"
#include "testing/Screenshots.h"
#include "testing/Waiting.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

using namespace shell_testing;
using tessera::MainMenu;
using MenuAction = tessera::menu::Action;
namespace Tag = tessera::menu::Tag;

// Runs the delegate, the coordinator behind main() and the built menu together. Tests set up an
// advisor first, then windows, then the configuration if they need one, and read the outcome from
// the menu items or from the calls the fake windows recorded.
class MenusTest : public MainViewControllerTest {
protected:
    // The current main menu, the pretended system release and the shared messages window belong to
    // the whole process, so they would leak into the next test. They are put back before the base
    // class takes down its own part.
    void TearDown() override {
        MainMenu::setCurrent(nullptr);
        platform::setPlatformReleaseForTesting(std::nullopt);
        tessera::TSMessagesListWC::resetSharedForTesting();
        MainViewControllerTest::TearDown();
    }
    // A signed-in standalone advisor with standalone access.
    void standaloneAdvisor(QVariantMap info = {}) {
        // Added to whatever the test passes in, and it replaces a screenSharingProfile given
        // there. A test that needs another one, such as a restricted profile, calls signIn itself.
        info.insert(QStringLiteral("screenSharingProfile"), QVariantMap{{QStringLiteral("standaloneAccess"), true}});
        signIn(info);
        standalone();
    }
    // A classic window in front with a connected session of two tabs.
    std::shared_ptr<FakeWindow> connectedClassicInFront() {
        const auto classic = open(AdvisorWindowKind::Classic, {{"lsid", "LS-1"}, {"ssType", "TS"}});
        classic->facts.sessionCount = 2;
        // The same facts that the rules ask for: two sessions, resume progress and a connected
        // view that supports pause. Without them the session items would stay off even with the
        // configuration loaded.
        classic->facts.activeSessionInfo = QVariantMap{{QStringLiteral("sessionResumeProgress"), true}};
        classic->facts.activeViewExists = classic->facts.activeViewConnected = classic->facts.anySessionConnected = true;
        classic->facts.activeViewSupportsAskToResume = classic->facts.activeViewSupportsPause = true;
        // Opening a window lists it; making it the key window is the step that puts it in front
        // for validation and commands.
        main()->keyWindow(classic->window.get());
        return classic;
    }
    // The event number of the latest report sent as request 1011, or 0 when none was sent or the
    // report has no number. It looks only at the last one, so it should be read right after the
    // command in question.
    qint64 lastEventId() const {
        const auto events = webService->requestsOf(1011);
        return events.empty() ? 0 : events.back().value(QStringLiteral("inputParams")).toMap().value(QStringLiteral("eventId")).toLongLong();
    }
};

TEST_F(MenusTest, ValidationReadsTheWindowInFrontAndTheConfigurationThatIsThere) {
    standaloneAdvisor();
    connectedClassicInFront();
    // Before the configuration: the entries that need a server value are off,
    // and asking leaves no question waiting in another caller's place.
    std::vector<QVariant> answers;
    // Asked before the list has arrived, so the callback has to wait. Validation in the meantime
    // must look up values without registering a question of its own or displacing this one.
    tessera::TSConfigurationManager::configurationForName(QStringLiteral("MAX_SESSION_COUNT"),
                                                         [&](const QVariant& value, const platform::OptionalError&) { answers.push_back(value); });
    for (const MenuAction action : {MenuAction::NewMacSession, MenuAction::CaptureScreenShot, MenuAction::PauseResume})
        EXPECT_FALSE(appDelegate->validateUserInterfaceItem(action));
    // A missing MAX_REQUESTS means no limit, so this item is on although the configuration hasn't
    // arrived. The flag read next is the one this rule decides, which is why the item is validated
    // first.
    EXPECT_TRUE(appDelegate->validateUserInterfaceItem(MenuAction::NewWindow));
    EXPECT_TRUE(main()->isAdvisorHasStandaloneAccess());

    // The limit of 1 is chosen against the single open window: 1 is already at the limit, so New
    // Window must go off just as the session items come on.
    loadConfiguration({{QStringLiteral("MAX_SESSION_COUNT"), 4},
                       {QStringLiteral("ENABLE_SCREENSHOT_MODE"), true},
                       {QStringLiteral("TS_ENABLE_PAUSE_RESUME"), true},
                       {QStringLiteral("MAX_REQUESTS"), 1}});
    // Exactly one answer: 0 would mean that validation lost the waiting question, 2 that it was
    // answered twice.
    EXPECT_EQ(answers.size(), 1u) << "the other caller's question was answered";
    for (const MenuAction action : {MenuAction::NewMacSession, MenuAction::CaptureScreenShot, MenuAction::PauseResume})
        EXPECT_TRUE(appDelegate->validateUserInterfaceItem(action));
    EXPECT_FALSE(appDelegate->validateUserInterfaceItem(MenuAction::NewWindow)) << "one listed window reaches MAX_REQUESTS 1";

    // Offline: the new-session entries go; the flag follows the rule.
    main()->setApplicationState(TSMainViewController::Offline);
    // The window and the configuration still allow a new session, so the refusal comes from the
    // application state alone.
    EXPECT_FALSE(appDelegate->validateUserInterfaceItem(MenuAction::NewMacSession));
    EXPECT_FALSE(appDelegate->enableDisableViewMenuItems());
    // Validated before the flag is read, as the offline rule yields both a disabled item and a
    // false flag.
    EXPECT_FALSE(appDelegate->validateUserInterfaceItem(MenuAction::NewWindow));
    EXPECT_FALSE(main()->isAdvisorHasStandaloneAccess());
}

TEST_F(MenusTest, OpeningMenusOfTheBuiltMainMenu) {
    standaloneAdvisor({{QStringLiteral("tesseraProfile"), QVariantMap{{QStringLiteral("iOSSupport"), 1}}}});
    // The menus below are plain pointers into this bar, so it has to stay in scope for the whole
    // test. The File menu is found by position, the others by their tag.
    const auto bar = MainMenu::build(appDelegate);
    QMenu* file = MainMenu::submenuOfEntryAt(bar.get(), 0);
    QMenu* help = MainMenu::submenuOfEntryTagged(bar.get(), Tag::HelpMenu);
    QMenu* account = MainMenu::submenuOfEntryTagged(bar.get(), Tag::AccountMenu);
    QMenu* view = MainMenu::submenuOfEntryTagged(bar.get(), Tag::ViewMenu);
    // Stops here if a lookup found nothing, because the pointers are used unchecked from now on.
    ASSERT_TRUE(file && help && account && view);

    // An unrestricted advisor: only the shared-settings and headset items
    // and the check mark change.
    appDelegate->setIsTesseraDebugProfileInstalled(true);
    // Each menu brings its own changes when it opens: the shared-settings and headset items are
    // read after File, the check mark after Help.
    appDelegate->menuWillOpen(file);
    appDelegate->menuWillOpen(help);
    EXPECT_FALSE(MainMenu::itemTagged(file, Tag::NewSharedSettingsWindow)->isVisible());
    EXPECT_FALSE(MainMenu::itemTagged(file, Tag::NewVisionOSSession)->isVisible());
    EXPECT_TRUE(MainMenu::itemTagged(help, Tag::DebugLogging)->isChecked());
    // The password item must stay visible, since this advisor isn't restricted and the opening
    // leaves the account menu alone.
    EXPECT_TRUE(MainMenu::itemTagged(account, Tag::ResetOutpostPassword)->isVisible());

    // Restricted for screen sharing after a screen-sharing request, as a
    // SAML advisor, with a classic window in front.
    signIn({{QStringLiteral("screenSharingProfile"), QVariantMap{{QStringLiteral("restrictedAccess"), true}}},
            {QStringLiteral("visionOSEnabled"), true}});
    // The restriction takes effect only when the share type is screen sharing too. With another
    // share type the account and devices items would keep their state.
    appDelegate->setShareType(QStringLiteral("SSR"));
    main()->setIsSAMLUser(true);
    appDelegate->setIsTesseraDebugProfileInstalled(false);
    const auto classic = connectedClassicInFront();
    // The fake answers "disabled" for the devices item. An item that is off afterwards, together
    // with the recorded call, shows that the window decided.
    classic->devicesItemEnabled = false;
    // Opening Help reaches into the Account and View menus as well: it hides the password item,
    // enables End Session and has the window validate the devices item.
    appDelegate->menuWillOpen(help);
    EXPECT_FALSE(MainMenu::itemTagged(help, Tag::DebugLogging)->isChecked());
    QAction* reset = MainMenu::itemTagged(account, Tag::ResetOutpostPassword);
    EXPECT_FALSE(reset->isVisible());
    EXPECT_EQ(reset->text(), tessera::localizedText(QStringLiteral("LOC_ResetOutpostPassword")));
    EXPECT_TRUE(MainMenu::itemTagged(account, Tag::EndSession)->isEnabled());
    EXPECT_FALSE(MainMenu::itemTagged(view, Tag::ShowDevices)->isEnabled()) << "the classic window validated it";
    EXPECT_TRUE(classic->calls.contains(QStringLiteral("validateDevices")));
    // The profile now has visionOSEnabled, so the headset item that was hidden at the first
    // opening appears when File opens again.
    appDelegate->menuWillOpen(file);
    EXPECT_TRUE(MainMenu::itemTagged(file, Tag::NewVisionOSSession)->isVisible());

    // A desktop without a menu bar of its own: a window shows the same menus.
    QWidget window;
    // The menu bar is placed in the window's layout and read back from there, so the window needs
    // a layout before attachTo is called.
    new QVBoxLayout(&window);
    MainMenu::attachTo(&window);
    auto* shown = qobject_cast<QMenuBar*>(window.layout()->menuBar());
    ASSERT_NE(shown, nullptr);
    // Compares the action pointers, not their texts. The window shows the very same entries, so a
    // change to an item is seen in both places.
    EXPECT_EQ(shown->actions(), bar->actions());

    // The View menu's items are no longer validated when it opens.
    QAction* messages = view->actions().at(1);
    // Set by hand to a known state; the pass over the View menu has to leave it as it is. The item
    // is taken by position, so reordering that menu affects this line.
    messages->setEnabled(false);
    MainMenu::validateItems(view, *appDelegate);
    EXPECT_FALSE(messages->isEnabled());
}

// The desktop's menus: File, Edit, View, Session, Window, Help, with the platform's
// application menu spread where this desktop has its items; every title and
// item has a letter of its own in its menu, and F10 opens the first menu.
TEST_F(MenusTest, TheMenusAreTheDesktopsWithALetterForEveryTitleAndItem) {
    standaloneAdvisor();
    const auto bar = MainMenu::build(appDelegate);
    QStringList titles;
    // The texts carry an ampersand before their letter. It is stripped here, so that the titles
    // can be compared without fixing which letter was chosen.
    for (QAction* entry : bar->actions())
        titles << platform::ui::withoutMnemonic(entry->text());
    EXPECT_EQ(titles, (QStringList{"File", "Edit", "View", "Session", "Window", "Help"}));
    // The plain texts of one menu, with separators left out. Checks on the last item therefore
    // mean the last entry a person can choose.
    const auto items = [&](int entry) {
        QStringList texts;
        for (QAction* item : MainMenu::submenuOfEntryAt(bar.get(), entry)->actions())
            if (!item->isSeparator())
                texts << platform::ui::withoutMnemonic(item->text());
        return texts;
    };
    EXPECT_EQ(items(0).last(), QStringLiteral("Quit Tessera"));
    // The standard quit key depends on the desktop, so it is compared with the platform's own
    // sequence and not with fixed keys.
    EXPECT_EQ(MainMenu::submenuOfEntryAt(bar.get(), 0)->actions().last()->shortcut(), QKeySequence(QKeySequence::Quit));
    EXPECT_EQ(items(1), QStringList{QStringLiteral("Preferences\u2026")});
    EXPECT_EQ(items(5).last(), QStringLiteral("About Tessera"));

    // Gives the letters in the order of the actions, for example "Alt+F" for "&File". A missing
    // letter is reported at once and leaves an empty string in the list, so that the remaining
    // actions are still checked.
    const auto letters = [](const QList<QAction*>& actions) {
        QStringList found;
        for (QAction* action : actions) {
            if (action->isSeparator())
                continue;
            const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
            EXPECT_FALSE(mnemonic.isEmpty()) << action->text().toStdString() << " has no letter";
            found << mnemonic.toString();
        }
        return found;
    };
    const QStringList entryLetters = letters(bar->actions());
    EXPECT_EQ(entryLetters, (QStringList{"Alt+F", "Alt+E", "Alt+V", "Alt+S", "Alt+W", "Alt+H"}));
    for (QAction* entry : bar->actions()) {
        SCOPED_TRACE(entry->text().toStdString());
        const QStringList found = letters(entry->menu()->actions());
        // A set drops repeats, so a smaller set means that two items share a letter: six items
        // with Alt+S twice give 5 against 6. Letters need to be unique within a menu only, which
        // is why each menu is compared on its own.
        EXPECT_EQ(QSet<QString>(found.cbegin(), found.cend()).size(), found.size()) << found.join(u' ').toStdString();
    }
    // A title given as the menu opens gets its letter then.
    QMenu* account = MainMenu::submenuOfEntryTagged(bar.get(), Tag::AccountMenu);
    // The new text has no ampersand, so the item loses its letter here. Emitting aboutToShow takes
    // the place of a person opening the menu and must give it one again.
    MainMenu::itemTagged(account, Tag::ResetOutpostPassword)->setText(QStringLiteral("Reset Password"));
    Q_EMIT account->aboutToShow();
    EXPECT_FALSE(QKeySequence::mnemonic(MainMenu::itemTagged(account, Tag::ResetOutpostPassword)->text()).isEmpty());

    // F10 in a window that shows the menus opens the first.
    QWidget window;
    new QVBoxLayout(&window);
    MainMenu::attachTo(&window);
    auto* shown = qobject_cast<QMenuBar*>(window.layout()->menuBar());
    ASSERT_TRUE(shown);
    window.show();
    // Takes the first shortcut found in the window; the check on its key makes sure that it is the
    // F10 one.
    auto* f10 = window.findChild<QShortcut*>();
    ASSERT_TRUE(f10);
    EXPECT_EQ(f10->key(), QKeySequence(Qt::Key_F10));
    // The signal is emitted directly, so the check doesn't depend on the window having the
    // keyboard focus.
    Q_EMIT f10->activated();
    // The menu may appear only after the event loop has run, hence the wait. It is hidden
    // afterwards so that no open popup remains when the window and the bar are destroyed.
    EXPECT_TRUE(testing_support::waitUntil([&] { return bar->actions().first()->menu()->isVisible(); }));
    bar->actions().first()->menu()->hide();
}

TEST_F(MenusTest, HandheldAndConsoleItemsFollowTheProfileAndTheSystem) {
    standaloneAdvisor({{QStringLiteral("tesseraProfile"), QVariantMap{{QStringLiteral("iOSSupport"), 1}}}});
    const auto bar = MainMenu::build(appDelegate);
    QMenu* file = MainMenu::submenuOfEntryAt(bar.get(), 0);
    QMenu* account = MainMenu::submenuOfEntryTagged(bar.get(), Tag::AccountMenu);
    QMenu* help = MainMenu::submenuOfEntryTagged(bar.get(), Tag::HelpMenu);

    // The profile supports handheld devices, so only the pretended system release can hide the
    // item. TearDown removes the override.
    platform::setPlatformReleaseForTesting(QStringLiteral("10.11.6"));
    main()->setIsSAMLUser(false);
    // One call settles two independent matters: the handheld item by profile and system release,
    // and the two outpost account items by whether the advisor is a SAML user.
    main()->hideAddiOSDeviceMenuItemIfNotSupported();
    EXPECT_FALSE(MainMenu::itemTagged(file, Tag::NewiOSSession)->isVisible());
    EXPECT_TRUE(MainMenu::itemTagged(account, Tag::ResetOutpostPassword)->isVisible());
    EXPECT_TRUE(MainMenu::itemTagged(account, Tag::OutpostAccount)->isVisible());

    // Both inputs change at once and move the items in opposite directions: the newer release
    // shows the handheld item, the SAML user hides the account items.
    platform::setPlatformReleaseForTesting(QStringLiteral("14.2"));
    main()->setIsSAMLUser(true);
    main()->hideAddiOSDeviceMenuItemIfNotSupported();
    EXPECT_TRUE(MainMenu::itemTagged(file, Tag::NewiOSSession)->isVisible());
    EXPECT_FALSE(MainMenu::itemTagged(account, Tag::ResetOutpostPassword)->isVisible());
    EXPECT_FALSE(MainMenu::itemTagged(account, Tag::OutpostAccount)->isVisible());

    // The feedback item: hidden for retail advisors, before the diagnostics
    // entry is validated.
    EXPECT_TRUE(appDelegate->validateUserInterfaceItem(MenuAction::LaunchPlexaOrWindlass));
    // Visibility is read after the validation above, since the feedback item is updated as a side
    // effect of validating the diagnostics entry.
    EXPECT_TRUE(MainMenu::itemTagged(help, Tag::Feedback)->isVisible());
    signIn({{QStringLiteral("advisorBusinessUnit"), QStringLiteral("KTRS")}});
    // The diagnostics entry stays enabled for this advisor too; only its neighbour disappears.
    // Without this call the feedback item would keep the visibility from the previous advisor.
    EXPECT_TRUE(appDelegate->validateUserInterfaceItem(MenuAction::LaunchPlexaOrWindlass));
    EXPECT_FALSE(MainMenu::itemTagged(help, Tag::Feedback)->isVisible());
}

TEST_F(MenusTest, CommandsActOnTheWindowOfTheirKind) {
    standaloneAdvisor();
    const auto classic = connectedClassicInFront();
    appDelegate->pauseResumeSession();
    appDelegate->captureScreenShotMenu();
    appDelegate->closeTheRequestWindow();
    appDelegate->createNewSession(QStringLiteral("iOS"));
    // The recorded list checks the order as well as the calls, one entry for each of the four
    // commands.
    EXPECT_EQ(classic->calls, (QStringList{"pauseResume", "screenshot", "endCustomerSession", "sheet:iOS"}));
    EXPECT_EQ(main()->appMenuState(), 1);

    // A classic window of a console request: ending does nothing.
    classic->setRequestSession(tessera::TSScreenSharingRequest::requestWithInfo({{"lsid", "LS-1"}, {"ssType", "RA"}}));
    // Emptied so that the next check sees only what the closing command does; the four earlier
    // calls would hide it.
    classic->calls.clear();
    appDelegate->closeTheRequestWindow();
    EXPECT_TRUE(classic->calls.isEmpty());

    // Request windows: only a console request closes, and pause or
    // screenshot never reach them.
    const auto request = open(AdvisorWindowKind::Request, {{"lsid", "LS-2"}, {"ssType", "TS"}});
    // The classic window is still open, but the commands must now go by the request window, as it
    // is the one in front.
    main()->keyWindow(request->window.get());
    appDelegate->closeTheRequestWindow();
    appDelegate->pauseResumeSession();
    appDelegate->captureScreenShotMenu();
    // Three commands, no call. Closing is refused because the request is "TS"; pause and
    // screenshot are refused because of the window's kind.
    EXPECT_TRUE(request->calls.isEmpty());
    request->setRequestSession(tessera::TSScreenSharingRequest::requestWithInfo({{"lsid", "LS-2"}, {"ssType", "RA"}}));
    appDelegate->closeTheRequestWindow();
    appDelegate->closeAllActiveSeesionsAndWindow();
    // Two entries, as both closing commands end in the same call. The fake only records it, so the
    // window is still in front for the second command.
    EXPECT_EQ(request->calls, (QStringList{"performClose", "performClose"}));
}

TEST_F(MenusTest, JoinsTrainingAndNewWindows) {
    standaloneAdvisor();
    // Both types are on offer, so the tag passed to the command is all that decides which one is
    // joined.
    joins->joinableTypes = {QStringLiteral("TS"), QStringLiteral("RA")};
    appDelegate->joinScreenSharingSession(Tag::JoinOutpost);
    EXPECT_EQ(joins->joinedTypes, QStringList{"RA"});
    EXPECT_EQ(lastEventId(), 3061);
    EXPECT_EQ(webService->requestsOf(1011).back().value(QStringLiteral("inputParams")).toMap().value(QStringLiteral("reasonText")),
              QStringLiteral("Advisor clicked on Join Farsupport menu item."));
    // The product tag adds "TS" to the joins. The 7 that follows is neither of the two join tags,
    // so it must cause no join and no report, which is why the count of reports stays at 2.
    appDelegate->joinScreenSharingSession(Tag::JoinTessera);
    appDelegate->joinScreenSharingSession(7);
    EXPECT_EQ(joins->joinedTypes, (QStringList{"RA", "TS"}));
    EXPECT_EQ(webService->requestsOf(1011).size(), 2u);

    // A running product session refuses training; training sessions alone
    // do not.
    loadConfiguration({{QStringLiteral("MAX_REQUESTS"), 5}});
    const auto running = open(AdvisorWindowKind::Classic, {{"lsid", "LS-1"}, {"ssType", "TS"}});
    // An ordinary product session is open, so the command ends in the "ongoing" alert and goes no
    // further.
    appDelegate->showTrainingWindow();
    EXPECT_EQ(training->alerts, QStringList{"ongoing"});
    // The same window now holds a training session, which doesn't count as ongoing. The list of
    // alerts must still have its one entry after the second try.
    running->setRequestSession(tessera::TSScreenSharingRequest::requestWithInfo({{"lsid", "LS-1"}, {"isTrainingSession", true}}));
    appDelegate->showTrainingWindow();
    EXPECT_EQ(training->alerts, QStringList{"ongoing"});
    // The window is made some time after the command returns, so the test waits for it. The
    // assertion guards the access to made.front() on the next line.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !made.empty(); })) << "the training request opened its window";
    EXPECT_EQ(made.front()->windowKind(), AdvisorWindowKind::Request);

    // A new window of a share type: stored, and opened when not restricted.
    appDelegate->createNewWindowController();
    EXPECT_EQ(appDelegate->shareType(), QStringLiteral("SSR"));
    EXPECT_EQ(main()->appMenuState(), 1);
}

// Composed without its neighbours, the coordinator answers each as none,
// although the fakes would offer a join and a running training: nothing is
// offered, joined or started, and training windows still close.
TEST_F(MenusTest, WithoutItsNeighboursNoJoinOrTrainingIsOfferedOrTaken) {
    standaloneAdvisor();
    // An empty set of neighbours replaces the fakes. They are then set to say yes to everything,
    // so that a "no" in the state can only come from their absence and not from what they would
    // answer.
    main()->composeWith(tessera::ShellNeighbours{});
    joins->joinableTypes = {QStringLiteral("TS"), QStringLiteral("RA")};
    training->access = training->running = true;
    // The snapshot is taken at this moment; it has to be built after composeWith to reflect the
    // missing neighbours.
    const tessera::menu::State state = main()->menuState();
    EXPECT_FALSE(state.joinTessera);
    EXPECT_FALSE(state.joinOutpost);
    EXPECT_FALSE(state.trainingRunning);
    EXPECT_FALSE(state.trainingAccess);

    appDelegate->joinScreenSharingSession(Tag::JoinTessera);
    EXPECT_TRUE(joins->joinedTypes.isEmpty());
    // The report goes out whether or not a join can follow, so the last event is the one of this
    // click although joinedTypes is empty.
    EXPECT_EQ(lastEventId(), 3061) << "the advisor's click is still reported";
    appDelegate->showTrainingWindow();
    EXPECT_TRUE(training->alerts.isEmpty());

    // A training window closes; a training request opens its own request window.
    const auto trainingWindow = open(AdvisorWindowKind::Request);
    trainingWindow->trainingInitiated = true;
    // Finds its windows by their own trainingInitiated mark, which needs no training neighbour. It
    // closes them and takes them off the list, as the two checks below show.
    main()->closeWindowsForTrainingSessions();
    EXPECT_EQ(trainingWindow->calls, QStringList{QStringLiteral("close")});
    EXPECT_TRUE(main()->advisorWindowControllerArray().empty());
    // The call gives back nothing even though a window is made and brought to the front, so a
    // caller can't read an empty result as "no window opened".
    EXPECT_FALSE(main()->createNewAdvisorWindow({{"isTrainingSession", true}}));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made.front()->calls, QStringList{QStringLiteral("front")});
}

TEST_F(MenusTest, TheMessagesToggle) {
    standaloneAdvisor();
    const auto classic = connectedClassicInFront();
    // The masked form is what the messages window must take over as its customer.
    classic->maskedCustomer = QStringLiteral("cu***@example.com");
    const auto messages = tessera::TSMessagesListWC::shared();
    // The window in front is a classic one, so the toggle passes on its customer before the
    // messages window shows.
    appDelegate->toggleMessageWindow();
    EXPECT_TRUE(messages->isWindowOpen());
    EXPECT_EQ(messages->customerCorvanaID(), classic->maskedCustomer);
    EXPECT_TRUE(messages->window()->isVisible());

    // A request window in front with a classic one listed: the window shows
    // with its previous customer.
    const auto request = open(AdvisorWindowKind::Request, {{"lsid", "LS-2"}});
    main()->keyWindow(request->window.get());
    // Hidden directly and not by the toggle, so that the next toggle starts from a hidden window
    // and has to show it again.
    messages->window()->hide();
    appDelegate->toggleMessageWindow();
    // The request window in front supplies no customer. The earlier one must survive, not be
    // replaced by an empty text.
    EXPECT_EQ(messages->customerCorvanaID(), classic->maskedCustomer);
    EXPECT_TRUE(messages->window()->isVisible());
}

TEST_F(MenusTest, TheLiveMonitoringSweep) {
    EXPECT_TRUE(main()->closeAllTSScreenSharingRequestWindowControllerForLiveMonitoring()) << "nothing listed";

    // A product request window closes by its kind and ssType. The classic window after it closes
    // only because its session carries the AUX_CODE of a training.
    const auto request = open(AdvisorWindowKind::Request, {{"lsid", "LS-1"}, {"ssType", "TS"}});
    const auto trainingWindow = open(AdvisorWindowKind::Classic, {{"lsid", "LS-2"}});
    trainingWindow->activeSession = makeSession({{QStringLiteral("AUX_CODE"), QStringLiteral("TRAINING")}});
    // True means that the sweep got through the whole list. The fakes record the call and stay
    // listed, so the same windows serve the next step.
    EXPECT_TRUE(main()->closeAllTSScreenSharingRequestWindowControllerForLiveMonitoring());
    EXPECT_EQ(request->calls, QStringList{"close"});
    EXPECT_EQ(trainingWindow->calls, QStringList{"close"});

    // A classic window without the code stops the sweep; the windows before
    // it were closed, those after it stay.
    trainingWindow->activeSession = makeSession();
    // Opened last, so it stands after the classic window in the list and shows whether the sweep
    // went on past the point where it stopped.
    const auto console = open(AdvisorWindowKind::Console, {{"lsid", "LS-3"}});
    // Only this record is emptied. The request window comes first in the list and must be closed a
    // second time before the sweep reaches the classic window.
    request->calls.clear();
    EXPECT_FALSE(main()->closeAllTSScreenSharingRequestWindowControllerForLiveMonitoring());
    EXPECT_EQ(request->calls, QStringList{"close"});
    EXPECT_TRUE(console->calls.isEmpty());

    // A console window gives NO at once; so does a console request window.
    for (const auto& window : main()->advisorWindowControllerArray())
        main()->removeAdvisorWindowController(window);
    // The list was emptied first, so the refusal comes from this console window and from nothing
    // listed before it.
    open(AdvisorWindowKind::Console, {{"lsid", "LS-3"}});
    EXPECT_FALSE(main()->closeAllTSScreenSharingRequestWindowControllerForLiveMonitoring());
    main()->removeAdvisorWindowController(main()->advisorWindowControllerArray().front());
    // The same kind of window as the one that closed above; "RA" in place of "TS" turns the result
    // into a refusal.
    open(AdvisorWindowKind::Request, {{"lsid", "LS-4"}, {"ssType", "RA"}});
    EXPECT_FALSE(main()->closeAllTSScreenSharingRequestWindowControllerForLiveMonitoring());
}

TEST_F(MenusTest, AuxiliaryWindowsOpenOnceAndTheClipboardTakesNoToken) {
    // The application's bundle: its version, its texts and its shortcut list, as a person sees them.
    platform::Bundle::setMainForTesting(testing_support::besideProgram(QStringLiteral(TESSERA_BUNDLE)));
    // The lookup must be in place before the windows are built, so that the screenshots show the
    // application's real texts and not their keys.
    tessera::setLocalizedTextLookupForTesting(testing_support::applicationTexts(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES))));
    appDelegate->about();
    QWidget* about = appDelegate->aboutWindow();
    // The second call must reuse the window. The pointer is compared because a second window would
    // look the same on the screen.
    appDelegate->about();
    EXPECT_EQ(appDelegate->aboutWindow(), about);
    EXPECT_TRUE(testing_support::saveScreenshot(about, QStringLiteral("about/window")));
    appDelegate->keyboardShortcutList();
    QWidget* shortcuts = appDelegate->keyboardShortcutWindow();
    appDelegate->keyboardShortcutList();
    EXPECT_EQ(appDelegate->keyboardShortcutWindow(), shortcuts);
    EXPECT_TRUE(testing_support::saveScreenshot(shortcuts, QStringLiteral("keyboard-shortcuts/window")));
    // Both overrides last beyond this test and TearDown in this fixture doesn't reset them, so
    // they are put back here, as soon as the windows that need them have been captured.
    tessera::setLocalizedTextLookupForTesting(nullptr);
    platform::Bundle::setMainForTesting(QString());
    appDelegate->showPreferences();
    QWidget* preferences = appDelegate->preferencesWindow();
    appDelegate->showPreferences();
    EXPECT_EQ(appDelegate->preferencesWindow(), preferences);
    EXPECT_TRUE(preferences->isVisible());

    appDelegate->setPersonID(QStringLiteral("Z-77"));
    // A token is set so that copying it by mistake would leave a text on the clipboard and fail
    // the loop below.
    appDelegate->setIXSId(QStringLiteral("secret-token"));
    appDelegate->copyToClipboard(QStringLiteral("ZUID"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Z-77"));
    // The clipboard holds "Z-77" when the loop starts, so an empty text shows that these kinds
    // clear it and don't merely leave it alone. An unknown kind behaves like the tokens.
    for (const char* kind : {"IXS Token", "Mxr Token", "Unknown"}) {
        appDelegate->copyToClipboard(QLatin1String(kind));
        EXPECT_TRUE(QApplication::clipboard()->text().isEmpty()) << kind;
    }
    EXPECT_FALSE(tessera::TSSAppDelegate::applicationShouldTerminateAfterLastWindowClosed());
}

// The Window menu lists the open windows as it opens, the active one
// checked; choosing one brings it back from the taskbar; Minimize makes the
// active window small.
TEST_F(MenusTest, TheWindowMenuListsTheOpenWindowsAndBringsOneToTheFront) {
    standaloneAdvisor();
    const auto bar = MainMenu::build(appDelegate);
    // Position 4 is the Window menu in the order File, Edit, View, Session, Window, Help.
    QMenu* windows = MainMenu::submenuOfEntryAt(bar.get(), 4);
    ASSERT_TRUE(windows);
    QWidget first;
    // The ampersand is part of the title. It must be kept apart from the one that marks an item's
    // letter, or the listed title would lose it.
    first.setWindowTitle(QStringLiteral("Requests & More"));
    QWidget second;
    second.setWindowTitle(QStringLiteral("Second"));
    QWidget untitled;
    for (QWidget* each : {&first, &second, &untitled})
        each->show();
    // Emits aboutToShow so that the menu rebuilds its list, then collects the checkable items.
    // Being checkable is what tells a window's entry from commands such as Minimize.
    const auto listed = [&] {
        Q_EMIT windows->aboutToShow();
        QStringList titles;
        for (QAction* item : windows->actions())
            if (item->isCheckable())
                titles << platform::ui::withoutMnemonic(item->text());
        return titles;
    };
    QStringList titles = listed();
    EXPECT_TRUE(titles.contains(QStringLiteral("Requests & More"))) << titles.join(u',').toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("Second")));
    // Each opening has to replace the former entries; adding to them would make the list longer
    // the second time.
    EXPECT_EQ(listed().size(), titles.size()) << "opened again, each window once";
    second.hide();
    EXPECT_FALSE(listed().contains(QStringLiteral("Second"))) << "a closed window is no longer listed";

    // The window system may take a moment to minimise, so the test waits; choosing the entry
    // earlier would prove nothing about bringing the window back.
    first.showMinimized();
    ASSERT_TRUE(testing_support::waitUntil([&] { return first.isMinimized(); }));
    // Rebuilds the entries for the present windows, so that the loop triggers a current action and
    // not one from an earlier opening.
    listed();
    for (QAction* item : windows->actions())
        if (item->isCheckable() && platform::ui::withoutMnemonic(item->text()) == QStringLiteral("Requests & More"))
            item->trigger();
    // Restoring can take a moment as well, so the state is polled.
    EXPECT_TRUE(testing_support::waitUntil([&] { return !first.isMinimized(); })) << "the chosen window comes back";
    const QList<QAction*> items = windows->actions();
    ASSERT_FALSE(items.isEmpty());
    // Minimize keeps the first place however many windows are listed after it. The list is read
    // again here because the menu was rebuilt several times.
    EXPECT_EQ(platform::ui::withoutMnemonic(items.first()->text()), QStringLiteral("Minimize"));
}

} // namespace
