#include "app/foundation/NotificationManager.h"
#include "testing/notifications/NotificationService.h"
#include "FoundationFakes.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/SSRConstants.h"
#include "platform/ManualQueue.h"
#include "platform/ui/DesktopNotificationCenter.h"
#include "testing/Waiting.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>

using namespace tessera;
using namespace std::chrono_literals;
using foundation_testing::FoundationTest;
using foundation_testing::joined;
using platform::NotificationSound;

namespace {

class RecordingDelegate : public platform::UserNotificationCenterDelegate {
public:
    void didReceiveNotificationResponse(const QString& actionIdentifier, const platform::NotificationRequest& request) override {
        answers.append(actionIdentifier + QLatin1Char('@') + request.identifier);
    }
    int willPresentNotification(const platform::NotificationRequest&) override { return presentation; }
    QStringList answers;
    int presentation = platform::PresentationAll;
};

class NotificationsTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        platform::UserNotificationCenter::setCurrent(center);
        setLocalizedTextLookupForTesting([](const QString& key) { return QStringLiteral("[") + key + QStringLiteral("]"); });
    }
    void TearDown() override {
        setLocalizedTextLookupForTesting(nullptr);
        platform::UserNotificationCenter::setCurrent(nullptr);
        FoundationTest::TearDown();
    }

    std::shared_ptr<platform::ManualQueue> queue = platform::ManualQueue::create();
    std::shared_ptr<platform::RecordingUserNotificationCenter> center =
        std::make_shared<platform::RecordingUserNotificationCenter>(queue);
};

QString describe(const platform::NotificationCategory& category) {
    QStringList actions;
    for (const auto& action : category.actions)
        actions.append(action.identifier + QLatin1Char('=') + action.title + QLatin1Char('/') + QString::number(action.options));
    return category.identifier + QStringLiteral(" [") + actions.join(QStringLiteral(", ")) + QStringLiteral("] ") +
           QString::number(category.options);
}

} // namespace

TEST_F(NotificationsTest, SetUpAsksPermissionAndRegistersTheCategories) {
    auto delegate = std::make_shared<RecordingDelegate>();
    NotificationManager::setupUserNotificationWithDelegate(delegate);
    EXPECT_EQ(center->requestedAuthorizationOptions(), 7);
    EXPECT_EQ(center->delegate(), delegate);
    QStringList categories;
    for (const auto& category : center->categories())
        categories.append(describe(category));
    EXPECT_EQ(joined(categories),
              "openCategoryNotification [openActionNotification=[LOC_Open]/2, dismissActionNotification=[LOC_Dismiss]/2] 1\n"
              "joinCategoryNotification [joinActionNotification=[LOC_JoinButtonTitle]/2, "
              "cancelActionNotification=[LOC_TSSCancelLabelTitle]/2] 1\n"
              "viewCategoryNotification [viewActionNotification=[LOC_ViewButtonTitle]/2, "
              "cancelActionNotification=[LOC_TSSCancelLabelTitle]/2] 1\n"
              "dismissCategoryNotification [dismissActionNotification=[LOC_Dismiss]/2] 1");

    queue->runUntilIdle();
    EXPECT_EQ(joined(loggedMessages()), "User Notifications Access Granted");

    // A refusal is not logged.
    center->setAuthorizationAnswer(false);
    NotificationManager::setupUserNotificationWithDelegate(delegate);
    queue->runUntilIdle();
    EXPECT_EQ(joined(loggedMessages()), "");
}

// A notification appears 1.0 s after it is posted, with its body and sound
// as given, and stays until it is removed.
TEST_F(NotificationsTest, PostingAndRemoving) {
    const auto join = NotificationManager::showNotificationWithTitle(
        QStringLiteral("Screen Sharing"), QStringLiteral("Join the session?"), SSRConstants::joinCategoryIdentifier,
        SSRConstants::joinRequestIdentifier, QVariantMap{{"INTERACTION_ID", QStringLiteral("I-1")}});
    const auto plain = NotificationManager::showNotificationWithTitle(
        QStringLiteral("Tessera"), std::nullopt, SSRConstants::dismissCategoryIdentifier,
        SSRConstants::defaultRequestIdentifier, std::nullopt, NotificationManager::mutedNotification());
    const auto named = NotificationManager::showNotificationWithTitle(
        QStringLiteral("Report"), QStringLiteral("Arrived"), SSRConstants::openCategoryIdentifier,
        SSRConstants::openRequestIdentifier, std::nullopt, NotificationSound{NotificationSound::Named, QStringLiteral("Ping")});

    EXPECT_EQ(join.content.body, QStringLiteral("Join the session?"));
    EXPECT_EQ(join.content.sound.kind, NotificationSound::Default);
    EXPECT_EQ(join.content.userInfo.value("INTERACTION_ID"), QVariant(QStringLiteral("I-1")));
    EXPECT_EQ(join.timeInterval, 1.0);
    EXPECT_FALSE(join.repeats);
    EXPECT_EQ(plain.content.body, std::nullopt);
    EXPECT_EQ(plain.content.sound.kind, NotificationSound::None);
    EXPECT_EQ(named.content.sound, (NotificationSound{NotificationSound::Named, QStringLiteral("Ping")}));

    queue->advance(999ms);
    EXPECT_TRUE(center->deliveredNotifications().empty());
    queue->advance(1ms);
    EXPECT_EQ(center->deliveredNotifications().size(), 3u);

    NotificationManager::removeNotificationsWith({SSRConstants::joinRequestIdentifier});
    EXPECT_EQ(center->deliveredNotifications().size(), 2u);
    NotificationManager::removeAllDeliveredNotifications();
    EXPECT_TRUE(center->deliveredNotifications().empty());
}

TEST_F(NotificationsTest, FailedAddIsLoggedAndTheRequestStillReturned) {
    center->setAddError(platform::Error(QStringLiteral("UNErrorDomain"), 1, QStringLiteral("not allowed")));
    const auto request = NotificationManager::showNotificationWithTitle(
        QStringLiteral("Tessera"), QStringLiteral("x"), SSRConstants::dismissCategoryIdentifier,
        SSRConstants::defaultRequestIdentifier);
    EXPECT_EQ(request.identifier, SSRConstants::defaultRequestIdentifier);
    queue->advance(2s);
    EXPECT_TRUE(center->deliveredNotifications().empty());
    EXPECT_EQ(joined(loggedMessages()), "Error while adding notification to Queue");
}

// The desktop centre against a notification service on a private session bus.
class DesktopNotificationCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        daemon.setProgram(QStringLiteral("dbus-daemon"));
        daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        daemon.start();
        if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000))
            GTEST_SKIP() << "no dbus-daemon on this machine";
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    void TearDown() override {
        center.reset();
        service.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("center"));
        daemon.terminate();
        daemon.waitForFinished(5000);
    }

    // The service published on the private bus, and a centre over the same
    // bus with the recording delegate; false when either is missing.
    bool publishAndConnect() {
        serviceBus = QDBusConnection::connectToBus(address, QStringLiteral("service"));
        service = std::make_unique<testing_support::NotificationService>(serviceBus);
        if (!service->publish())
            return false;
        center = platform::ui::DesktopNotificationCenter::create(QDBusConnection::connectToBus(address, QStringLiteral("center")), queue);
        center->setDelegate(delegate);
        return center->isServiceReachable();
    }

    QProcess daemon;
    QString address;
    QDBusConnection serviceBus{QString()};
    std::unique_ptr<testing_support::NotificationService> service;
    std::shared_ptr<platform::ManualQueue> queue = platform::ManualQueue::create();
    std::shared_ptr<platform::ui::DesktopNotificationCenter> center;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(DesktopNotificationCenterTest, ShowsNotificationsAndPassesOnTheAnswers) {
    ASSERT_TRUE(publishAndConnect());
    testing_support::NotificationService& service = *this->service;
    center->setNotificationCategories({{SSRConstants::joinCategoryIdentifier,
                                        {{SSRConstants::joinActionIdentifier, QStringLiteral("Join"), 2},
                                         {SSRConstants::cancelActionIdentifier, QStringLiteral("Cancel"), 2}},
                                        {},
                                        1}});

    platform::NotificationContent content{QStringLiteral("Screen Sharing"), QStringLiteral("Join?"),
                                          {NotificationSound::None, {}}, SSRConstants::joinCategoryIdentifier, {}};
    center->addNotificationRequest({SSRConstants::joinRequestIdentifier, content, 1.0, false}, nullptr);
    queue->advance(1s);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !service.notified.empty(); }));
    const auto& shown = service.notified.front();
    EXPECT_EQ(shown.applicationName, QStringLiteral("Tessera"));
    EXPECT_EQ(shown.summary, QStringLiteral("Screen Sharing"));
    EXPECT_EQ(shown.body, QStringLiteral("Join?"));
    EXPECT_EQ(shown.actions, QStringList({"default", "", "joinActionNotification", "Join", "cancelActionNotification", "Cancel"}));
    EXPECT_EQ(shown.hints.value("suppress-sound"), QVariant(true));

    // The service's id is known once Notify has answered; the answer comes back
    // as the action's identifier.
    service.invokeAction(9, QStringLiteral("joinActionNotification"));  // not ours: ignored
    ASSERT_TRUE(testing_support::waitUntil([&] {
        service.invokeAction(1, QStringLiteral("joinActionNotification"));
        return !delegate->answers.isEmpty();
    }));
    EXPECT_EQ(delegate->answers.front(), QStringLiteral("joinActionNotification@joinRequestIdentifierNotification"));

    center->removeDeliveredNotificationsWithIdentifiers({SSRConstants::joinRequestIdentifier});
    ASSERT_TRUE(testing_support::waitUntil([&] { return !service.closed.empty(); }));
    EXPECT_EQ(service.closed, std::vector<uint>({1}));
}

// In front, the delegate's options shape the notification: a banner only
// loses its sound and is not kept in the list, none shows nothing; in the
// background it shows in full.
TEST_F(DesktopNotificationCenterTest, InFrontTheDelegatesPresentationApplies) {
    ASSERT_TRUE(publishAndConnect());
    testing_support::NotificationService& service = *this->service;
    const auto post = [&](const QString& title) {
        const platform::NotificationContent content{title, std::nullopt, {NotificationSound::Named, QStringLiteral("Glass")}, {}, {}};
        center->addNotificationRequest({title, content, 1.0, false}, nullptr);
        queue->advance(1s);
    };

    auto window = std::make_unique<QWidget>();
    window->show();
    ASSERT_TRUE(testing_support::waitUntil([] { return QGuiApplication::focusWindow() != nullptr; }));
    delegate->presentation = platform::PresentationNone;
    post(QStringLiteral("hidden"));
    delegate->presentation = platform::PresentationBanner;
    post(QStringLiteral("banner"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !service.notified.empty(); }));
    EXPECT_EQ(service.notified.front().summary, QStringLiteral("banner")) << "the one without a banner never went out";
    EXPECT_EQ(service.notified.front().hints.value("suppress-sound"), QVariant(true));
    EXPECT_EQ(service.notified.front().hints.value("transient"), QVariant(true));
    EXPECT_FALSE(service.notified.front().hints.contains("sound-name"));

    window.reset();
    ASSERT_TRUE(testing_support::waitUntil([] { return QGuiApplication::focusWindow() == nullptr; }));
    post(QStringLiteral("behind"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return service.notified.size() == 2; }));
    EXPECT_EQ(service.notified.back().hints, (QVariantMap{{"sound-name", "Glass"}})) << "in the background, in full";
    EXPECT_EQ(center->deliveredNotifications().size(), 3u) << "each is delivered all the same";
}

TEST_F(DesktopNotificationCenterTest, WithoutTheServiceItOnlyRecords) {
    auto queue = platform::ManualQueue::create();
    auto center = platform::ui::DesktopNotificationCenter::create(
        QDBusConnection::connectToBus(address, QStringLiteral("center")), queue);
    EXPECT_FALSE(center->isServiceReachable());
    center->addNotificationRequest({QStringLiteral("r"), {QStringLiteral("t"), std::nullopt, {}, QString(), {}}, 1.0, false},
                                   nullptr);
    queue->advance(1s);
    EXPECT_EQ(center->deliveredNotifications().size(), 1u);
}
