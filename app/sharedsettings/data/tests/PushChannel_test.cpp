// The shared-settings push channel against a stand-in long-poll server: the
// environment's address, the advisor's id as the poll's client id, a fresh
// transport per start (the old one stopped), and the events it posts.

#include "SharedSettingsTestSupport.h"

#include "app/Tessera/composition/SharedSettingsComposition.h"
#include "app/sharedsettings/data/AdvisorInfo.h"
#include "app/sharedsettings/data/SSTLintelChannel.h"
#include "app/sharedsettings/data/SharedSettingsModels.h"
#include "app/shell/TSSAppDelegate.h"
#include "LintelLog.h"
#include "platform/Json.h"
#include "platform/Queue.h"
#include "platform/http/Session.h"
#include "testing/WebServiceStandIn.h"
#include "testing/http/HttpServer.h"

namespace tessera {
namespace {

using testing_support::HttpServer;
using testing_support::waitUntil;

const QStringList EnvironmentKeys{"IT", "UAT", "Dev", "KLX", "PROD", "BRISANE"};

class PushChannelTest : public sharedsettings_testing::SharedSettingsTest {
protected:
    void SetUp() override {
        SharedSettingsTest::SetUp();
        ASSERT_TRUE(server.listen());
        QVariantMap table;
        for (const QString& key : EnvironmentKeys) {
            table.insert(key, QVariantMap{{"longPollingURL", server.url("/" + key)}});
            // Polls are held: each start leaves one standing.
            HttpServer::Reply held = HttpServer::Reply::text(200, "{}");
            held.neverAnswer = true;
            server.route("POST", ("/" + key).toUtf8(), held);
        }
        table.insert("KLX", QVariantMap{{"note", "no address"}});
        writeTable(QStringLiteral("TSLongPolingURL"), table);

        request = SharedSettingsModel::createShareModel();
        advisor = std::make_shared<AdvisorInfo>();
        advisor->applySignInReply({{"sstId", "4242"}});
        request->setAdvisorInfo(advisor);
        channel->configureSessionRequest(request);
    }
    void TearDown() override {
        channel->stopWithBlock(nullptr);
        server.stop();
        SharedSettingsTest::TearDown();
    }

    void setEnvironment(int environment) {
        TSMainViewController::sharedController()->appDelegate()->setAppEnvironment(environment);
    }
    // The paths polled so far.
    QStringList polledPaths() const {
        QStringList paths;
        for (const auto& polled : server.requests())
            paths << QString::fromUtf8(polled.path);
        return paths;
    }
    // The events posted from now on, on whichever thread posts them.
    class PostedEvents {
    public:
        void add(const QVariantMap& event) {
            std::lock_guard lock(mutex_);
            events_.append(event);
        }
        QList<QVariantMap> events() const {
            std::lock_guard lock(mutex_);
            return events_;
        }

    private:
        mutable std::mutex mutex_;
        QList<QVariantMap> events_;
    };
    std::shared_ptr<PostedEvents> observePosts() {
        auto posted = std::make_shared<PostedEvents>();
        platform::NotificationCenter::defaultCenter().addObserver(
            SSTLintelChannel::sharedSettingsNotificationFromTWS, nullptr, [posted](const platform::Notification& n) {
                if (n.sender == nullptr)
                    posted->add(n.userInfo);
            });
        return posted;
    }

    HttpServer server;
    std::shared_ptr<SharedSettingsModel> request;
    std::shared_ptr<AdvisorInfo> advisor;
    // The channel's neighbours are the test's own: a poll left standing at
    // the test's end holds the channel, and with it what it was handed, past
    // the coordinator of the test, which must not end on the poll's thread.
    const std::shared_ptr<SSTLintelChannel> channel = std::make_shared<SSTLintelChannel>(
        testing_support::standInChannelNeighbours(),
        [] {
            // The coordinator of the test at each read.
            return tessera::composition::sharedSettingsApplication(tessera::TSMainViewController::sharedController())->appEnvironment();
        });
};

TEST_F(PushChannelTest, EachEnvironmentPollsItsAddressAndAStartStopsTheEarlierPoll) {
    std::shared_ptr<TransportProtocolController> earlier;
    for (const int environment : {0, 1, 2, 4, 5}) {
        SCOPED_TRACE(EnvironmentKeys.at(environment).toStdString());
        setEnvironment(environment);
        channel->startWithBlock(nullptr);
        ASSERT_TRUE(waitUntil([&] { return polledPaths().contains("/" + EnvironmentKeys.at(environment)); }));
        const auto controller = channel->transportProtocolController();
        ASSERT_TRUE(controller);
        EXPECT_FALSE(controller->stopped());
        if (earlier) {
            EXPECT_NE(controller, earlier);
            EXPECT_TRUE(earlier->stopped());
        }
        earlier = controller;
    }
    EXPECT_EQ(polledPaths(), (QStringList{"/IT", "/UAT", "/Dev", "/PROD", "/BRISANE"}));
    // The advisor's shared-settings id is the poll's client id.
    const QVariantMap poll = platform::parseJson(server.requests().front().body).value().toMap();
    EXPECT_EQ(poll.value("inputParams").toMap().value("clientId"), 4242);
    EXPECT_TRUE(loggedMessages().contains("loadPlist(name:)"));

    channel->stopWithBlock(nullptr);
    EXPECT_TRUE(earlier->stopped());
    EXPECT_EQ(channel->transportProtocolController(), earlier);
    EXPECT_TRUE(loggedMessages().contains("stop(_:)"));
}

// An entry without an address (here the KLX one) still makes a transport,
// which is asked to poll the empty address.
TEST_F(PushChannelTest, AnEntryWithoutAnAddress) {
    auto lines = std::make_shared<testing_support::Slot<QString>>();
    auto ended = std::make_shared<testing_support::Event>();
    lintel::setLogWriter([lines, ended](const QString& line) {
        if (line.contains("[LongPolling][Connection Request]"))
            lines->put(line);
        if (line.contains("response status code: "))
            ended->set();
    });
    setEnvironment(TSSAppDelegate::KLX);
    channel->startWithBlock(nullptr);
    // That poll fails at once. Its handler has returned before the test ends,
    // so that it does not log while the process exits.
    EXPECT_TRUE(ended->wait());
    lintel::setLogWriter(nullptr);
    platform::http::Session::shared()->delegateQueue()->sync([] {});
    const auto controller = channel->transportProtocolController();
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->receiverDelegate(), channel);
    const std::optional<QString> request = lines->wait();
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->contains("[sessionId: 4242][serverUrl: ]")) << request->toStdString();
}

TEST_F(PushChannelTest, NoPollWithoutRequestAdvisorOrTable) {
    setEnvironment(TSSAppDelegate::DEV);
    channel->configureSessionRequest(SharedSettingsModel::createShareModel());
    channel->startWithBlock(nullptr);
    EXPECT_FALSE(channel->transportProtocolController());

    channel->configureSessionRequest(request);
    advisor->updateFields([](AdvisorInfoFields& fields) { fields.sstID.reset(); });
    channel->startWithBlock(nullptr);
    EXPECT_FALSE(channel->transportProtocolController());

    advisor->updateFields([](AdvisorInfoFields& fields) { fields.sstID = QStringLiteral("4242"); });
    ASSERT_TRUE(QFile::remove(bundlePath() + QStringLiteral("/TSLongPolingURL.plist")));
    channel->startWithBlock(nullptr);
    EXPECT_FALSE(channel->transportProtocolController());
    EXPECT_EQ(channels_testing::joined(loggedMessages()), "loadPlist(name:)");
}

TEST_F(PushChannelTest, EventsOfAReplyArePostedOneByOne) {
    const auto posted = observePosts();
    const QVariantMap found{{"eventId", 2000}, {"ssType", "SST"}, {"sessionId", "S-1"}};
    const QVariantMap other{{"eventId", 2001}};
    const QVariantList mixed{found, 3, other};
    channel->eventHandler(QVariantMap{{"response", mixed}});
    EXPECT_EQ(posted->events(), (QList<QVariantMap>{found, other}));
    const QString received = "Shared Setting notification received from TWS=";
    const QStringList logged = loggedMessages();
    // The reply once and its list once, not the list again for every event.
    EXPECT_EQ(logged.filter(received).size(), 2);
    EXPECT_EQ(logged.filter(received + platform::description(mixed).replace('\n', ' ')).size(), 1);

    // A single event instead of a list posts nothing.
    channel->eventHandler(QVariantMap{{"response", found}});
    channel->eventHandler(QVariantList{found});
    EXPECT_EQ(posted->events().size(), 2);
    const QStringList refused = loggedMessages();
    EXPECT_EQ(refused.filter("Shared Setting notification not received from TWS").size(), 1);
    EXPECT_EQ(refused.filter("eventHandler(_:)").size(), 2);
}

TEST_F(PushChannelTest, AnEventPushedByTheServerIsPosted) {
    const auto posted = observePosts();
    const QVariantMap found{{"eventId", 2000}, {"ssType", "sst"}, {"sessionId", "S-1"}};
    auto answered = std::make_shared<std::atomic<bool>>(false);
    const QByteArray body = platform::writeJson(QVariantMap{{"response", QVariantList{found}}}).value();
    server.route("POST", "/Dev", [answered, body](const HttpServer::CapturedRequest&) {
        HttpServer::Reply reply = HttpServer::Reply::text(200, body);
        reply.neverAnswer = answered->exchange(true);
        return reply;
    });
    setEnvironment(TSSAppDelegate::DEV);
    channel->startWithBlock(nullptr);
    ASSERT_TRUE(waitUntil([&] { return !posted->events().isEmpty(); }));
    EXPECT_EQ(posted->events().front(), found);
}

} // namespace
} // namespace tessera
