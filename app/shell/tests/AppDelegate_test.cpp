// The application delegate's checks and set-up after sign-in: the host's
// version against the server's list, the logger's level, log retention over
// a dated tree, what the diagnostics tool prints about the debug profile,
// the profile's reminder and the server's launch status.

#include "app/foundation/ApplicationEnvironment.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSFileManager.h"
#include "app/session/tests/SessionTestSupport.h"
#include "app/foundation/TSEnvironmentTable.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/TSUserSession.h"
#include "libs/logging/LogFileAttributes.h"
#include "libs/logging/TAVLoggerFileUploadDelegate.h"
#include "platform/AlertPresenter.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/ManualQueue.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/Queue.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "platform/http/Request.h"
#include "platform/screensharing/ScreenSharingView.h"
#include "platform/ui/UrlOpener.h"
#include "testing/Waiting.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

using namespace session_testing;

// These tests take a composed application delegate through a session: most sign in, load a server
// configuration, call one delegate method and then read what it left in the user defaults, the
// file tree, the recorded alerts or the web service's requests. Alerts and quits pass through the
// main queue, so tests about them drain it before they look. The alert presenter, the terminate
// handler, the clock and the clean-up queue are replaced process-wide, so whoever installs one
// also takes it out. Derived fixtures run this SetUp first and the inherited TearDown last.
class AppDelegateTest : public SessionTest {
protected:
    void SetUp() override {
        // The base goes first: composing before it would leave the test's delegate with the
        // coordinator.
        SessionTest::SetUp();
        // Again: the set-up above gave the coordinator the test's delegate.
        composeApplication();
    }
};

// Runs what the main queue holds now (alerts and quits queued there).
void drainMainQueue() {
    // A marker is queued behind the work already waiting, so once it has run the earlier work has
    // run too. Work which those blocks queue in turn lands behind the marker and is not waited
    // for.
    bool drained = false;
    platform::Queue::main()->async([&drained] { drained = true; });
    EXPECT_TRUE(testing_support::waitUntil([&] { return drained; }));
}

// The host's version against the server's list: the outcome comes once the
// configuration is there.
TEST_F(AppDelegateTest, TheHostsVersionAgainstTheServersList) {
    signIn();
    std::vector<qint64> outcomes;
    const auto record = [&](const platform::Error& outcome) {
        // A match is reported through the same callback as a mismatch, as an error of this domain
        // with code 0, so callers must look at the code and not at whether an error came.
        EXPECT_EQ(outcome.domain(), QStringLiteral("INCOMPATIBLE_QUILLET_VERSION"));
        outcomes.push_back(outcome.code());
    };
    // Called before the configuration on purpose: the check has to hold its callback back instead
    // of reporting a mismatch against a list that is not there yet.
    tessera::TSSAppDelegate::validateQuilletVersion({{"QUILLET_VERSION", "3.2"}}, record);
    EXPECT_TRUE(outcomes.empty()) << "no configuration yet";
    // Loading the list lets the held check finish: 3.2 is in it, so the first outcome is 0.
    loadConfiguration({{QStringLiteral("SUPPORTED_QUILLET_VERSIONS"), QVariantList{QStringLiteral("3.1"), QStringLiteral("3.2")}}});
    tessera::TSSAppDelegate::validateQuilletVersion({{"QUILLET_VERSION", "4.0"}}, record);
    // A host that gives no version at all gets code 1, just like 4.0, which is not in the list.
    tessera::TSSAppDelegate::validateQuilletVersion({}, record);
    EXPECT_EQ(outcomes, (std::vector<qint64>{0, 1, 1}));
}

// No fixture is needed, because the mapping is a static function of its two arguments.
TEST(LoggingLevel, ServerLevelsMapToTheLoggersAndAnythingElseIsInformation) {
    using tessera::TSSAppDelegate;
    // The server's level may come as text or as a number, so 2 appears in both forms and gives 6
    // each time. Values on either side of 0 to 2, a word and an invalid variant all fall back to
    // 4, the level that "1" gives.
    const std::pair<QVariant, unsigned> rows[] = {
        {QStringLiteral("0"), 3}, {QStringLiteral("1"), 4}, {QStringLiteral("2"), 6}, {platform::number(qint64(2)), 6},
        {QStringLiteral("5"), 4}, {QStringLiteral("-1"), 4}, {QStringLiteral("debug"), 4}, {QVariant(), 4},
    };
    for (const auto& [value, level] : rows)
        EXPECT_EQ(TSSAppDelegate::loggerLevelForServerLevel(value, false), level) << value.toString().toStdString();
    // The second argument overrides the first: "2" gives 6 in the table above, but 4 once the
    // fetch is marked as failed.
    EXPECT_EQ(TSSAppDelegate::loggerLevelForServerLevel(QStringLiteral("2"), true), 4u) << "a failed fetch";
}

// Log retention over a dated tree in the test's home: the services' folders
// go whatever their age, the suite's logs by the server's period, the
// metadata by its own or 30 days.
TEST_F(AppDelegateTest, OldLogsServiceFoldersAndMetadataGoByTheirRetention) {
    // A fixed time makes the ages exact: the files are dated by counting back from it and the file
    // manager's clock is set to it, so the day of the run plays no part.
    const QDateTime now(QDate(2026, 12, 15), QTime(12, 0), Qt::LocalTime);
    tessera::TSFileManager::setClockForTesting(std::make_shared<platform::ManualClock>(now));
    // This queue runs only when told to, which lets the test look at the tree between the request
    // to delete and the deletion.
    const auto cleanUp = platform::ManualQueue::create(QStringLiteral("clean-up"));
    tessera::TSSAppDelegate::setCleanUpQueueForTesting(cleanUp);
    // Makes an empty file, and its folder if need be, that counts as the given number of days old.
    // The creation date is written explicitly, since a file made here would otherwise date from
    // the run. Zero days gives the fixed time itself.
    const auto entry = [&](const QString& folder, const QString& name, int days) {
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        EXPECT_TRUE(tav::LogFileAttributes::setCreationDate(path, now.addDays(-days)));
        return path;
    };
    const QString logs = platform::Paths::logs();
    // The ages lie one day either side of each limit: 8 and 6 around the 7 days for logs, 31 and
    // 29 around the 30 days for metadata. The exact boundary is not covered.
    const QString oldLog = entry(logs + QStringLiteral("/Tessera"), QStringLiteral("old.log"), 8);
    const QString newLog = entry(logs + QStringLiteral("/TesseraAgent"), QStringLiteral("new.log"), 6);
    const QString service = entry(logs + QStringLiteral("/LTOstromUploader"), QStringLiteral("today.log"), 0);
    const QString metadata = tessera::TSUtility::getMetaDataFolder();
    const QString oldMetadata = entry(metadata, QStringLiteral("old.json"), 31);
    const QString newMetadata = entry(metadata, QStringLiteral("new.json"), 29);

    signIn();
    // Both log periods are 7, so this test does not show which of the two keys decided. The
    // metadata period of 0 must not be taken literally, or the file of 29 days would go as well.
    loadConfiguration({{QStringLiteral("TESSERA_LOG_RETENTION_PERIOD"), QStringLiteral("7")},
                       {QStringLiteral("TESSERA_METADATA_RETENTION_PERIOD"), QStringLiteral("0")},
                       {QStringLiteral("LOG_RETENTION_PERIOD"), QStringLiteral("7")}});
    appDelegate->deleteOldLogs();
    EXPECT_TRUE(QFile::exists(oldLog)) << "the deletions wait for the clean-up queue";
    cleanUp->runUntilIdle();
    EXPECT_FALSE(QFile::exists(oldLog));
    EXPECT_TRUE(QFile::exists(newLog));
    // The check is on the folder, not just the file in it: a service's folder has to disappear as
    // a whole, even with a log dated today.
    EXPECT_FALSE(QFileInfo::exists(logs + QStringLiteral("/LTOstromUploader")));
    EXPECT_FALSE(QFile::exists(oldMetadata)) << "a period of 0 keeps 30 days";
    EXPECT_TRUE(QFile::exists(newMetadata));

    // Both replacements are static and would outlive this test, so they are cleared before the
    // next one runs.
    tessera::TSSAppDelegate::setCleanUpQueueForTesting(nullptr);
    tessera::TSFileManager::setClockForTesting(nullptr);
}

// Each row starts from its own installed flag and the same stored time, so rows do not depend on
// their order. Where an outcome changes the flag, the row starts from the opposite value to make
// the change visible.
TEST_F(AppDelegateTest, WhatTheDiagnosticsToolPrintsAboutTheDebugProfile) {
    signIn();
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    const QString expire = QStringLiteral("TSProfileExpireTime");
    const QVariant earlier = platform::number(qint64(100));
    struct Row {
        QVariant printed;
        bool installedBefore;
        bool installedAfter;
        // Kept means the seeded time is still there, Set that a current time replaced it, Removed
        // that the key is gone.
        enum { Kept, Set, Removed } expireTime;
        qint64 event;  // 0: none
    };
    // The printed text is searched, not compared whole, and success wins when both messages
    // appear, as in the second row. The failure text and an error value both send event 3098, but
    // only the text clears the flag. "Profiles installed successfully" sets the flag without
    // touching the time, so finding a profile already there does not restart its period.
    const Row rows[] = {
        {QStringLiteral("... Profile installation successful ..."), false, true, Row::Set, 3097},
        {QStringLiteral("Profile installation successful, Profile installation Failed"), false, true, Row::Set, 3097},
        {QStringLiteral("Profile uninstall successful"), true, false, Row::Removed, 0},
        {QStringLiteral("No profiles installed"), true, false, Row::Kept, 0},
        {QStringLiteral("Profiles installed successfully"), false, true, Row::Kept, 0},
        {QStringLiteral("Profile installation Failed"), true, false, Row::Kept, 3098},
        {QStringLiteral("something else"), true, true, Row::Kept, 0},
        {QString(""), true, true, Row::Kept, 0},
        {QVariant(), true, true, Row::Kept, 0},
        {QVariant::fromValue(platform::Error(QStringLiteral("NSGenericException"), 0)), true, true, Row::Kept, 3098},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(platform::description(row.printed).toStdString());
        // Seeded again for each row, because the row before may have replaced or removed it.
        defaults->setObject(earlier, expire);
        appDelegate->setIsTesseraDebugProfileInstalled(row.installedBefore);
        // The web service keeps earlier requests, so events are counted as a difference.
        const std::size_t eventsBefore = webService->requestsOf(1011).size();
        appDelegate->handleDebugProfileResult(row.printed);
        EXPECT_EQ(appDelegate->isTesseraDebugProfileInstalled(), row.installedAfter);
        const QVariant stored = defaults->objectForKey(expire);
        switch (row.expireTime) {
        case Row::Kept: EXPECT_EQ(stored, earlier); break;
        case Row::Removed: EXPECT_FALSE(stored.isValid()); break;
        // The bound lies far above the seeded 100, so a kept value cannot pass. 8.0e8 seconds is
        // about 9,259 days, a little over 25 years from the start of 2001, and the machine's clock
        // must be past that.
        case Row::Set: EXPECT_GT(stored.toDouble(), 8.0e8) << "seconds since 2001, now"; break;
        }
        const auto events = webService->requestsOf(1011);
        // This assertion ends the test on a mismatch, so back() below is not reached with an empty
        // list when an event was due.
        ASSERT_EQ(events.size(), eventsBefore + (row.event ? 1 : 0));
        if (row.event) {
            EXPECT_EQ(events.back().value(QStringLiteral("inputParams")).toMap().value(QStringLiteral("eventId")),
                      platform::number(row.event));
        }
    }
    // The environment's name goes in front as a -env pair, and the caller's own argument stays
    // last.
    EXPECT_EQ(appDelegate->setUpEnvironmentWithSysdiagnoseCommand(QStringLiteral("-us")),
              (QStringList{QStringLiteral("-env"), appDelegate->getEnvironmentName(), QStringLiteral("-us")}));
}

// The debug profile's reminder after sign-in, by the server's limit.
class ProfileExpiryTest : public AppDelegateTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The recording presenter is in place before the sign-in, so an alert raised there would be
    // recorded too.
    void SetUp() override {
        AppDelegateTest::SetUp();
        platform::AlertPresenter::setShared(alerts);
        signIn();
    }
    void TearDown() override {
        platform::AlertPresenter::setShared(nullptr);
        AppDelegateTest::TearDown();
    }
    // Whether the reminder shows for a profile installed that long ago.
    bool remindsAfter(std::chrono::seconds age) {
        // The recorder keeps earlier alerts and a test may ask more than once, so only a growing
        // count means that a reminder came.
        const std::size_t before = alerts->shown().size();
        // The install time is stored, not the age: for nine days it is now minus 777600 seconds.
        platform::UserDefaults::standardUserDefaults()->setObject(now() - double(age.count()), Expire);
        appDelegate->handleTSProfileExpire();
        drainMainQueue();
        return alerts->shown().size() > before;
    }
    // Seconds since 1970 less the offset give seconds since 2001, the scale of the stored time.
    static double now() { return double(QDateTime::currentSecsSinceEpoch() - platform::ReferenceDateOffset); }

    const QString Expire = QStringLiteral("TSProfileExpireTime");
    std::shared_ptr<platform::RecordingAlertPresenter> alerts = std::make_shared<platform::RecordingAlertPresenter>();
};

// 691200 seconds is 8 times 86400, so the first parameter states the default outright, while "0"
// and "-5" have to fall back to it. Nine days (777600) is past the limit and seven (604800) is
// not. A 0 taken literally would bring the reminder at seven days too.
TEST_P(ProfileExpiryTest, EightDaysUnlessTheServerSetsAPositiveLimit) {
    loadConfiguration({{QStringLiteral("TESSERA_DEBUGLOG_EXPIRE_TIME"), QString::fromLatin1(GetParam())}});
    EXPECT_TRUE(remindsAfter(std::chrono::hours(24 * 9)));
    EXPECT_FALSE(remindsAfter(std::chrono::hours(24 * 7)));
}

INSTANTIATE_TEST_SUITE_P(Limits, ProfileExpiryTest, ::testing::Values("691200", "0", "-5"));

// This test shares the parameterised fixture but must not call GetParam(), which is valid only in
// a TEST_P.
TEST_F(ProfileExpiryTest, AnHourLimitAndExtendingIt) {
    loadConfiguration({{QStringLiteral("TESSERA_DEBUGLOG_EXPIRE_TIME"), QStringLiteral("3600")}});
    // The delegate is called directly here, since remindsAfter would first store a time.
    platform::UserDefaults::standardUserDefaults()->removeObjectForKey(Expire);
    appDelegate->handleTSProfileExpire();
    drainMainQueue();
    EXPECT_TRUE(alerts->shown().empty()) << "no profile installed here";
    EXPECT_FALSE(remindsAfter(std::chrono::minutes(30)));

    // The answer has to be ready before the alert appears. Two hours is 7200 seconds, past the
    // limit of 3600, whereas the 30 minutes above are 1800.
    alerts->answerNextWith(platform::AlertFirstButtonReturn);
    ASSERT_TRUE(remindsAfter(std::chrono::hours(2)));
    EXPECT_EQ(alerts->shown().back().alert.messageText, tessera::localizedText(QStringLiteral("LOC_DebugLogExpireTitle")));
    // The first button writes the current time over the old one, which starts the period again.
    // The 5 seconds allow for the time the test itself takes.
    EXPECT_NEAR(platform::UserDefaults::standardUserDefaults()->objectForKey(Expire).toDouble(), now(), 5.0) << "extended";
    const std::size_t shown = alerts->shown().size();
    // Called directly again, because remindsAfter would overwrite the extended time under test.
    appDelegate->handleTSProfileExpire();
    drainMainQueue();
    EXPECT_EQ(alerts->shown().size(), shown) << "not again after the extension";
}

// An error that ends the launch: its alert, the application offline, the
// quit; the unsupported version is left to the update flow.
class LaunchErrorQuitTest : public AppDelegateTest {
protected:
    // Quitting and opening a page are replaced by a counter and a recorder, so the test process
    // survives and no browser opens. The environment is set up because the download check reads
    // its address from the table.
    void SetUp() override {
        AppDelegateTest::SetUp();
        platform::AlertPresenter::setShared(alerts);
        platform::Application::setTerminateHandlerForTesting([this] { ++terminations; });
        platform::ui::UrlOpener::startRecording();
        appDelegate->setUpEnvironment();
    }
    // The terminate handler captures this fixture, so it must go before the fixture does.
    void TearDown() override {
        platform::ui::UrlOpener::stopRecording();
        platform::Application::setTerminateHandlerForTesting(nullptr);
        platform::AlertPresenter::setShared(nullptr);
        AppDelegateTest::TearDown();
    }
    // Whether the error quits, once the main queue has run what it queued.
    bool quitAfter(const platform::Error& error) {
        // The counter runs on through a test, so each call compares with its own starting value.
        const int before = terminations;
        appDelegate->displayErrorAndQuitTheApp(error);
        drainMainQueue();
        return terminations > before;
    }
    std::shared_ptr<platform::RecordingAlertPresenter> alerts = std::make_shared<platform::RecordingAlertPresenter>();
    int terminations = 0;
};

TEST_F(LaunchErrorQuitTest, TheAlertThenOfflineAndTheQuit) {
    // Within the same domain the code decides: 1012 neither alerts nor quits here, while 1013
    // below quits without an alert.
    EXPECT_FALSE(quitAfter(platform::Error(QStringLiteral("serverResponseErrorDomain"), 1012)));
    EXPECT_TRUE(alerts->shown().empty()) << "the update flow handles the version";

    // The agent's alert: Download opens the environment's download page.
    alerts->answerNextWith(platform::AlertSecondButtonReturn);
    EXPECT_TRUE(quitAfter(platform::Error(QStringLiteral("com.corvana.Halyard"), 2)));
    ASSERT_EQ(alerts->shown().size(), 1u);
    EXPECT_EQ(tessera::TSMainViewController::sharedController()->applicationState(), tessera::TSMainViewController::Offline);
    const auto opened = platform::ui::UrlOpener::recorded();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(tessera::TSEnvironmentTable::current().downloadURL));

    // A host-started application refused standalone access: no alert, the quit all the same.
    EXPECT_TRUE(quitAfter(platform::Error(QStringLiteral("serverResponseErrorDomain"), 1013)));
    // Still the single alert from the agent's error, so the refusal added none.
    EXPECT_EQ(alerts->shown().size(), 1u);
}

// The comparison is case-sensitive. The key must be absent, not merely zero, so an invalid variant
// is expected.
TEST_F(AppDelegateTest, ALowerCaseLaunchStatusWritesNothing) {
    signIn();
    loadConfiguration({{QStringLiteral("CHECK_TSLAUNCH_STATUS"), QStringLiteral("yes")}});
    appDelegate->initiateReloadAVConference();
    EXPECT_FALSE(platform::UserDefaults::standardUserDefaults()->objectForKey(QStringLiteral("TSLaunch")).isValid());
}

// The same steps as the test before, with only the case of the answer changed, now store 1.
TEST_F(AppDelegateTest, TheLaunchStatusYesWritesTSLaunch) {
    signIn();
    loadConfiguration({{QStringLiteral("CHECK_TSLAUNCH_STATUS"), QStringLiteral("YES")}});
    appDelegate->initiateReloadAVConference();
    EXPECT_EQ(platform::integerValue(platform::UserDefaults::standardUserDefaults()->objectForKey(QStringLiteral("TSLaunch"))), 1);
}

// Log uploads carry the advisor's single-sign-on headers, as the sign-in
// stored them, while online; offline the service's address goes until
// uploads are switched on again.
TEST_F(AppDelegateTest, LogUploadsCarryTheAdvisorsHeadersOnlyWhileOnline) {
    signIn();
    const auto session = tessera::TSUserSession::currentSession();
    // The sign-in stores the user's name and ticket that the upload headers are built from; the
    // ticket is sent in base64, the name as it stands.
    session->validateNimbraIdAndCreateUserSessionWithID(QStringLiteral("dana"), QByteArray("ticket-9"), nullptr);
    const auto delegate = tessera::TSSAppDelegate::logUploadDelegate();
    platform::http::Request request(QStringLiteral("https://logs.example/upload"));
    EXPECT_TRUE(delegate->attachAuthTokenToRequest(request));
    EXPECT_EQ(request.valueForHTTPHeaderField(QStringLiteral("X-Corvana-OSX-SSO-Token")), QByteArray("ticket-9").toBase64());
    EXPECT_EQ(request.valueForHTTPHeaderField(QStringLiteral("X-Corvana-ZU-Username")), "dana");

    // The new info has an id but no ticket, so the request is refused although the application is
    // still online. A fresh request is used so that headers from the first cannot carry over.
    session->setInfo({{QStringLiteral("tesseraId"), QStringLiteral("4242")}});
    platform::http::Request without(QStringLiteral("https://logs.example/upload"));
    EXPECT_FALSE(delegate->attachAuthTokenToRequest(without)) << "no ticket";

    tessera::TSMainViewController::sharedController()->setApplicationState(tessera::TSMainViewController::Offline);
    platform::http::Request offline(QStringLiteral("https://logs.example/upload"));
    EXPECT_FALSE(delegate->attachAuthTokenToRequest(offline));
    EXPECT_TRUE(offline.valueForHTTPHeaderField(QStringLiteral("X-Corvana-OSX-SSO-Token")).isEmpty());
}

// The screen-sharing framework keeps its own log only when logs are asked for.
TEST_F(AppDelegateTest, TheFrameworksLogFollowsTheCollectLogsSwitches) {
    const QString name = QStringLiteral("ScreenSharing_Halyard_%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    // Searches the log tree anew on each call, subfolders included, so the test does not depend on
    // which folder the framework's log lands in.
    const auto frameworkLogs = [&] {
        QStringList found;
        QDirIterator it(platform::Paths::logs(), {name}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(it.next());
        return found;
    };
    appDelegate->setupSSFrameworkLogging();
    EXPECT_TRUE(frameworkLogs().isEmpty());
    // The first call found the switch unset and made no file, so the one file counted below comes
    // from the second call.
    ASSERT_TRUE(platform::UserDefaults::standardUserDefaults()->setObject(true, QStringLiteral("CollectLogs")));
    appDelegate->setupSSFrameworkLogging();
    EXPECT_EQ(frameworkLogs().size(), 1);
    platform::screensharing::ScreenSharingView::openLogFile(QString());
}

} // namespace
