/*
 * Checks how the restricted-access flags are read from the signed-in advisor's profiles and how
 * the notice window opens, reopens and closes. The fixture composes the views with a main view
 * controller and replaces the window factory, so that each window made is a numbered recorder
 * writing into one event list. A test calls the access object, runs the main queue, and only then
 * reads the events, because the window work is done there. The access object and the settings
 * session are shared by the whole process, so they are reset before and after each test. A
 * separate test at the end covers the application delegate kept in the global data.
 */
#include "app/views/TSRestrictedAccess.h"
#include "app/foundation/tests/FoundationFakes.h"

#include "app/channels/operations/OperationNeighbours.h"
#include "app/foundation/TSSGlobalData.h"
#include "app/sharedsettings/SharedSettingsUserSession.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/TSLiveMonitoringHandler.h"
#include "app/views/TSBaseAdvisorWindowController.h"
#include "app/views/TSRestrictedAccessWindowController.h"
#include "app/views/ViewNeighbours.h"

#include <gtest/gtest.h>

using namespace tessera;
using foundation_testing::FoundationTest;
using foundation_testing::joined;

namespace {

// Records what happens to each restricted-access window it makes.
class RecordingWindow : public TSRestrictedAccessWindowController {
public:
    // The overrides do not call the base class, so no real window appears. The number in the name
    // tells a window from the one that replaces it.
    RecordingWindow(const QString& nib, QStringList* events, int number)
        : TSRestrictedAccessWindowController(nib), events_(events), name_(QStringLiteral("window%1").arg(number)) {}
    void showWindow() override { events_->append(name_ + QStringLiteral(" shown")); }
    void makeKeyAndOrderFront() override { events_->append(name_ + QStringLiteral(" front")); }
    void close() override { events_->append(name_ + QStringLiteral(" closed")); }

private:
    // Not owned: it points at the fixture's list, so no window may be called once the fixture is
    // gone.
    QStringList* events_;
    QString name_;
};

class RestrictedAccessTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        SharedSettingsUserSession::resetSharedForTesting();
        TSRestrictedAccess::sharedRestrictedAccess().resetForTesting();
        // The open windows are the coordinator's, as the application composes
        // the views; no training or live monitoring runs.
        const auto controller = TSMainViewController::sharedController();
        ViewNeighbours::composeWith(ViewNeighbours(controller, controller->appDelegate(),
                                                   TSMainViewController::makeSessionWindows(controller),
                                                   std::make_shared<TrainingCoordinator>(),
                                                   TSLiveMonitoringHandler::getInstance()));
        // The factory counts as it creates, so the first window is "window1". It also keeps the
        // interface file's name, which lets a test check what was asked for.
        TSRestrictedAccessWindowController::setFactory([this](const QString& nib) {
            nibs.append(nib);
            return std::make_shared<RecordingWindow>(nib, &events, ++made);
        });
    }
    void TearDown() override {
        // The factory captures this fixture, so it has to be removed before the fixture is
        // destroyed.
        TSRestrictedAccessWindowController::setFactory(nullptr);
        ViewNeighbours::composeWith(std::nullopt);
        TSRestrictedAccess::sharedRestrictedAccess().resetForTesting();
        SharedSettingsUserSession::resetSharedForTesting();
        FoundationTest::TearDown();
    }

    // The two flags live in different places: the one for screen sharing comes with the sign-in,
    // the one for shared settings with the profile of its own session. The application flag is
    // left out.
    static void restrict(bool screenSharing, bool sharedSettings) {
        signIn({{"screenSharingProfile", QVariantMap{{"restrictedAccess", screenSharing}}}});
        SharedSettingsUserSession::shared()->setProfile({{"restrictedAccess", sharedSettings}});
    }

    TSRestrictedAccess& access = TSRestrictedAccess::sharedRestrictedAccess();
    QStringList nibs;
    QStringList events;
    int made = 0;
};

// Adds nothing to its base: being registered with the main view controller is enough to count as
// an open advisor window.
class AdvisorWindow : public TSBaseAdvisorWindowController {};

} // namespace

// A flag holds only when its key is there and true; the application flag
// stands apart from the two per-kind ones.
TEST_F(RestrictedAccessTest, FlagsFromTheProfiles) {
    struct Row {
        const char* name;
        QVariantMap info;
        QVariantMap sharedSettingsProfile;
        bool application, screenSharing, sharedSettings;
    } rows[] = {
        {"no profiles", {}, {}, false, false, false},
        {"keys absent", {{"tesseraProfile", QVariantMap()}, {"screenSharingProfile", QVariantMap()}}, {}, false, false, false},
        {"false values",
         {{"tesseraProfile", QVariantMap{{"restrictedAccess", false}}},
          {"screenSharingProfile", QVariantMap{{"restrictedAccess", false}}}},
         {{"restrictedAccess", false}}, false, false, false},
        {"application only", {{"tesseraProfile", QVariantMap{{"restrictedAccess", true}}}}, {}, true, false, false},
        {"screen sharing only", {{"screenSharingProfile", QVariantMap{{"restrictedAccess", true}}}}, {}, false, true, false},
        {"shared settings only", {}, {{"restrictedAccess", true}}, false, false, true},
    };
    // The rows run one after another in the same fixture, so each sets both sources even when they
    // are empty. Otherwise a flag from the row before would still hold.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        signIn(row.info);
        SharedSettingsUserSession::shared()->setProfile(row.sharedSettingsProfile);
        EXPECT_EQ(access.isUserRestricted(), row.application);
        EXPECT_EQ(access.isSharedScreenUserRestricted(), row.screenSharing);
        EXPECT_EQ(access.isSharedSettingsUserRestricted(), row.sharedSettings);
        // A feature name picks its own flag. "RA" names neither feature and gives false in each
        // row, even where the application flag is set.
        EXPECT_EQ(access.isUserRestricted(QStringLiteral("SSR")), row.screenSharing);
        EXPECT_EQ(access.isUserRestricted(QStringLiteral("SST")), row.sharedSettings);
        EXPECT_FALSE(access.isUserRestricted(QStringLiteral("RA")));
        // Only the question without a feature name writes a line, and only when the answer is yes.
        // The rows with just a per-feature flag expect an empty log.
        EXPECT_EQ(joined(loggedMessages()), row.application ? "Restricted access: Yes" : "");
    }
}

TEST_F(RestrictedAccessTest, WindowShownOnlyForARestrictedFeature) {
    restrict(true, false);
    // Only screen sharing is restricted, so asking for the other feature returns false and leaves
    // nothing on the queue that would touch a window.
    EXPECT_FALSE(access.showRestrictedWindow(QStringLiteral("SST")));
    runMainQueue();
    EXPECT_TRUE(events.isEmpty());

    EXPECT_TRUE(access.showRestrictedWindow(QStringLiteral("SSR")));
    runMainQueue();
    EXPECT_EQ(nibs, QStringList({"TSRestrictedAccessWindow"}));
    EXPECT_EQ(joined(events), "window1 shown\nwindow1 front");
    EXPECT_NE(access.tsRestrictedAccessWindow(), nullptr);
}

// The window is reopened fresh while no advisor or request window is open,
// and closed while one is.
TEST_F(RestrictedAccessTest, ShowRestrictedWindowReopensOrCloses) {
    // Without a feature name no flag is consulted: none is set in this test and the window still
    // opens.
    access.showRestrictedWindow();
    runMainQueue();
    // With a window already there, the second call closes it and makes a new one instead of
    // bringing the old one forward.
    access.showRestrictedWindow();
    runMainQueue();
    EXPECT_EQ(joined(events), "window1 shown\nwindow1 front\nwindow1 closed\nwindow2 shown\nwindow2 front");

    events.clear();
    // One registered advisor window is enough to turn the same call from reopening into closing.
    // Nothing is made in its place, and the access object lets go of the window.
    TSMainViewController::sharedController()->addAdvisorWindowController(std::make_shared<AdvisorWindow>());
    access.showRestrictedWindow();
    runMainQueue();
    EXPECT_EQ(joined(events), "window2 closed");
    EXPECT_EQ(access.tsRestrictedAccessWindow(), nullptr);
}

TEST_F(RestrictedAccessTest, ShowWindowAndCloseIdleWindowAreIdempotent) {
    access.showWindow();
    runMainQueue();
    // Unlike showRestrictedWindow(), this leaves an existing window alone: it is neither replaced
    // nor brought to the front again. The second close below finds no window and does nothing.
    access.showWindow();
    runMainQueue();
    access.closeIdleWindow();
    runMainQueue();
    access.closeIdleWindow();
    runMainQueue();
    EXPECT_EQ(joined(events), "window1 shown\nwindow1 front\nwindow1 closed");
}

TEST(GlobalDataTest, KeepsTheApplicationDelegate) {
    EXPECT_EQ(&TSSGlobalData::sharedInstance(), &TSSGlobalData::sharedInstance());
    auto delegate = std::make_shared<TSSAppDelegate>();
    TSSGlobalData::sharedInstance().setAppDelegate(delegate);
    EXPECT_EQ(TSSGlobalData::sharedInstance().appDelegate(), delegate);
    // The global data outlives this test, so the delegate is taken out again and later tests do
    // not find it.
    TSSGlobalData::sharedInstance().setAppDelegate(nullptr);
}
