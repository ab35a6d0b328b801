// The application's user notifications: the general-purpose one with the
// advisor's sound and its withdrawal, and the advisor's answers to join,
// view and open notifications.

#include "app/foundation/LocalizedText.h"
#include "app/sharedsettings/SharedSettingsUserSession.h"
#include "app/shell/TSPreferencesManager.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/shell/tests/MainViewControllerTestSupport.h"
#include "platform/ManualQueue.h"
#include "platform/UserNotificationCenter.h"
#include "platform/ui/UrlOpener.h"
#include "testing/Waiting.h"

namespace {

using namespace shell_testing;
using namespace std::chrono_literals;

class NotificationsTest : public MainViewControllerTest {
protected:
    void SetUp() override {
        MainViewControllerTest::SetUp();
        tessera::TSSAppDelegate::setTimerQueueForTesting(timers);
        platform::ui::UrlOpener::startRecording();
        appDelegate->setPersonID(QStringLiteral("Z-1"));
        preferences({});
    }
    void TearDown() override {
        platform::ui::UrlOpener::stopRecording();
        tessera::TSSAppDelegate::setTimerQueueForTesting(nullptr);
        tessera::SharedSettingsUserSession::resetSharedForTesting();
        MainViewControllerTest::TearDown();
    }
    void preferences(const QVariantList& entries) {
        appDelegate->preferencesManager()->saveTSPreferencesModelWithObject(QVariantMap{{QStringLiteral("preferences"), entries}});
    }
    static QVariantMap entry(const char* name, const char* value) {
        return {{QStringLiteral("name"), QLatin1String(name)}, {QStringLiteral("value"), QLatin1String(value)}};
    }
    static void drainMainQueue() {
        bool drained = false;
        platform::Queue::main()->async([&drained] { drained = true; });
        EXPECT_TRUE(testing_support::waitUntil([&] { return drained; }));
    }
    static platform::NotificationRequest request(const QString& identifier, const QVariantMap& userInfo) {
        platform::NotificationRequest made;
        made.identifier = identifier;
        made.content.userInfo = userInfo;
        return made;
    }

    std::shared_ptr<platform::ManualQueue> timers = platform::ManualQueue::create(QStringLiteral("timers"));
};

TEST_F(NotificationsTest, TheGeneralNotificationCarriesTheAdvisorsSoundAndGoesAfterFiveSeconds) {
    const auto soundOfNext = [&] {
        appDelegate->showOSNotificationWithTitle(QStringLiteral("Customer left"), QStringLiteral("The session ended."));
        const auto added = notifications->addedRequests();
        return added.empty() ? platform::NotificationSound{} : added.back().content.sound;
    };
    EXPECT_EQ(soundOfNext().kind, platform::NotificationSound::Default) << "nothing stored";
    preferences({entry("systemNotificationSound", "Glass.aiff")});
    EXPECT_EQ(soundOfNext(), (platform::NotificationSound{platform::NotificationSound::Named, QStringLiteral("Glass.aiff")}));
    preferences({entry("systemNotificationSound", "Glass.aiff"), entry("systemNotificationMuted", "true")});
    EXPECT_EQ(soundOfNext().kind, platform::NotificationSound::None) << "muted wins over the chosen sound";
    const auto last = notifications->addedRequests().back();
    EXPECT_EQ(last.identifier, "defaultRequestIdentifierNotification");
    EXPECT_EQ(last.content.categoryIdentifier, "dismissCategoryNotification");
    EXPECT_EQ(appDelegate->userNotificationDelegate()->willPresentNotification(last), platform::PresentationBanner)
        << "in front: the banner alone, without its sound";

    mainQueue->advance(1s);
    ASSERT_FALSE(notifications->deliveredNotifications().empty());
    timers->advance(5s);
    EXPECT_TRUE(notifications->deliveredNotifications().empty());

    // A later post keeps its five seconds: the earlier one's removal passes.
    soundOfNext();
    timers->advance(3s);
    soundOfNext();
    mainQueue->advance(1s);
    timers->advance(2s);
    EXPECT_FALSE(notifications->deliveredNotifications().empty());
    timers->advance(3s);
    EXPECT_TRUE(notifications->deliveredNotifications().empty());
}

TEST_F(NotificationsTest, AnswersToJoinViewAndOpenNotifications) {
    signIn();
    const QVariantMap join{{"EVENT_TYPE", "INTERACTION_NOTIFY"}, {"INTERACTION_ID", "INT-4"}, {"SS_TYPE", "TS"}};
    joins->joinableInteractions = {QStringLiteral("INT-4")};

    // A plain click on a join notification only withdraws it.
    appDelegate->didReceiveNotificationResponse(platform::UserNotificationCenter::DefaultActionIdentifier,
                                                request(QStringLiteral("joinRequestIdentifierNotification"), join));
    EXPECT_TRUE(joins->joined.empty());

    appDelegate->didReceiveNotificationResponse(QStringLiteral("joinActionNotification"),
                                                request(QStringLiteral("joinRequestIdentifierNotification"), join));
    ASSERT_EQ(joins->joined.size(), 1u);
    EXPECT_EQ(joins->joined.front(), join);

    // A shared-settings join without the advisor's access: the access alert
    // (closed), no join.
    alerts->answerNextWith(platform::AlertSecondButtonReturn);
    QVariantMap sharedSettings = join;
    sharedSettings.insert(QStringLiteral("SS_TYPE"), QStringLiteral("SST"));
    appDelegate->didReceiveNotificationResponse(QStringLiteral("viewActionNotification"),
                                                request(QStringLiteral("viewRequestIdentifierNotification"), sharedSettings));
    drainMainQueue();
    EXPECT_EQ(joins->joined.size(), 1u);
    ASSERT_EQ(alerts->shown().size(), 1u);
    EXPECT_EQ(alerts->shown().front().alert.buttonTitles,
              (QStringList{tessera::localizedText(QStringLiteral("LOC_SSTFeedbackButton")),
                           tessera::localizedText(QStringLiteral("LOC_TSClose"))}));

    // With access it joins like any other.
    tessera::SharedSettingsUserSession::shared()->setProfile({{QStringLiteral("sharedSettingsAccess"), true}});
    appDelegate->didReceiveNotificationResponse(QStringLiteral("viewActionNotification"),
                                                request(QStringLiteral("viewRequestIdentifierNotification"), sharedSettings));
    EXPECT_EQ(joins->joined.size(), 2u);

    // A click on the report's notification opens the report.
    appDelegate->didReceiveNotificationResponse(
        platform::UserNotificationCenter::DefaultActionIdentifier,
        request(QStringLiteral("openRequestIdentifierNotification"), {{"filePath", "/tmp/reports/"}, {"fileNameString", "mac-7"}}));
    appDelegate->didReceiveNotificationResponse(QStringLiteral("openActionNotification"),
                                                request(QStringLiteral("openRequestIdentifierNotification"), {{"filePath", "/tmp/"}}));
    drainMainQueue();
    EXPECT_EQ(platform::ui::UrlOpener::recorded(), std::vector<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/reports/mac-7.spx"))});
}

TEST_F(NotificationsTest, TheAccessAlertsFeedbackButtonOpensTheCompanionAndTheTicketPage) {
    signIn();
    loadConfiguration({{QStringLiteral("TICKET_SUBMIT_URL"), QStringLiteral("https://tickets.example/new")}});
    tessera::TSSAppDelegate::setWindlassLaunchURL(QStringLiteral("companion://launch?version=%@&role=%@"));
    alerts->answerNextWith(platform::AlertFirstButtonReturn);
    appDelegate->showAccessAlert(QStringLiteral("No access"), QStringLiteral("Ask for it."));
    ASSERT_TRUE(testing_support::waitUntil([] { return platform::ui::UrlOpener::recorded().size() == 2; }));
    const auto opened = platform::ui::UrlOpener::recorded();
    EXPECT_TRUE(opened[0].toString().startsWith(QStringLiteral("companion://launch?version="))) << opened[0].toString().toStdString();
    EXPECT_EQ(opened[1], QUrl(QStringLiteral("https://tickets.example/new")));
    tessera::TSSAppDelegate::setWindlassLaunchURL(QString());
}

TEST_F(NotificationsTest, AnAnswerWithAnUnknownActionOnlyWithdrawsTheNotification) {
    signIn();
    joins->joinableInteractions = {QStringLiteral("INT-4")};
    const QVariantMap join{{"EVENT_TYPE", "INTERACTION_NOTIFY"}, {"INTERACTION_ID", "INT-4"}, {"SS_TYPE", "TS"}};
    appDelegate->didReceiveNotificationResponse(QStringLiteral("somethingElse"),
                                                request(QStringLiteral("joinRequestIdentifierNotification"), join));
    appDelegate->didReceiveNotificationResponse(QStringLiteral("somethingElse"),
                                                request(QStringLiteral("openRequestIdentifierNotification"),
                                                        {{"filePath", "/tmp/"}, {"fileNameString", "mac"}}));
    drainMainQueue();
    EXPECT_TRUE(joins->joined.empty());
    EXPECT_TRUE(platform::ui::UrlOpener::recorded().empty());
    EXPECT_TRUE(alerts->shown().empty());
}

} // namespace
