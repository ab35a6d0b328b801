// The console request's session record and its place in the window list:
// the record's step keys and options, the end message to the host (once,
// whoever reports it, and only when the host must hear it), and the answers
// to the call/chat timer alert.

#include "app/channels/operations/tests/OperationTestSupport.h"

#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/console/BGScreenSharingSession.h"
#include "app/Tessera/composition/ConsoleComposition.h"
#include "app/console/TSOutpostAdvisorWindowController.h"
#include "platform/DateStyle.h"
#include "testing/FoundationComposition.h"

#include <QDateTime>

#include <thread>

namespace {

using namespace operations_testing;
using tessera::BGScreenSharingSession;
using tessera::TSOutpostAdvisorWindowController;

// Follows a console session's record from its creation to the end message. SetUp composes the
// foundation, installs the console's session class in the factory and signs in under a host;
// consoleWindow then builds a request, its session and the window over them. Tests end or update
// the session through the window, and read the results from the messages sent to the host and the
// requests sent to the web service. The session_ended_update entry must be present, and false at
// the start, for the end to be reported.
class ConsoleRecordTest : public OperationTest {
protected:
    void SetUp() override {
        OperationTest::SetUp();
        // The foundation asks the coordinator's delegate and the advisor's
        // session, as main composes it.
        testing_support::composeFoundation(tessera::TSMainViewController::sharedController()->appDelegate(),
                                           tessera::TSUserSession::currentSession());
        // Empties the process-wide factory before the console's class is installed, and keeps the
        // old one for TearDown.
        previousFactory = tessera::ScreenSharingSession::setFactory(nullptr);
        BGScreenSharingSession::installIntoFactory();
        hostOfNewerProtocol();
        signIn({{"tesseraId", "4242"}});
    }
    void TearDown() override {
        tessera::ScreenSharingSession::setFactory(previousFactory);
        OperationTest::TearDown();
    }
    // A console request as its creator makes it, with its window.
    std::shared_ptr<TSOutpostAdvisorWindowController> consoleWindow(QVariantMap info = {}) {
        // Together these describe a session whose end the host must hear, so a test need only name
        // what differs.
        const QVariantMap defaults{{"ssType", "RA"}, {"lsid", "L-1"}, {"INTERACTION_ID", "I-1"}, {"session_ended_update", false},
                                   {"sessionId", "EXT-1"}};
        // The caller's keys win over the defaults, even when their value is invalid. Passing lsid
        // with an empty QVariant therefore keeps "L-1" out, and the loop below removes the key
        // altogether. That is how a test asks for a missing key, which is not the same as false.
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
            if (!info.contains(it.key()))
                info.insert(it.key(), it.value());
        // erase already returns the next entry, so the iterator is advanced only when the entry is
        // kept.
        for (auto it = info.begin(); it != info.end();)
            it = it.value().isValid() ? std::next(it) : info.erase(it);
        request = tessera::TSScreenSharingRequest::requestWithInfo(info);
        // The session is added before the window receives the request, so the window has an active
        // session to work on.
        request->addSessionWithInfo(info);
        auto window = std::make_shared<TSOutpostAdvisorWindowController>(
            tessera::composition::consoleApplication(tessera::TSMainViewController::sharedController(), windows, joins));
        window->setRequestSession(request);
        return window;
    }
    std::vector<QVariantMap> endMessages() const {
        std::vector<QVariantMap> ended;
        for (const QVariantMap& message : agent->hostMessages())
            if (message.value("EVENT_TYPE") == "SS_ENDED")
                ended.push_back(message);
        return ended;
    }

    tessera::ScreenSharingSession::Factory previousFactory;
    std::shared_ptr<tessera::TSScreenSharingRequest> request;
};

TEST_F(ConsoleRecordTest, TheRecordsStepsAndOptions) {
    const BGScreenSharingSession plain;
    for (const QString& key : BGScreenSharingSession::stepStateKeys() + BGScreenSharingSession::stepMessageKeys())
        EXPECT_EQ(plain.userInfo().value(key), QString()) << key.toStdString();

    // The factory chooses by ssType and accepts a null request: RA makes a console session, while
    // the unknown XX below makes none.
    const auto made = tessera::ScreenSharingSession::initWithRequest(nullptr, {{"ssType", "RA"}, {"lsid", "L-1"}});
    ASSERT_TRUE(std::dynamic_pointer_cast<BGScreenSharingSession>(made));
    EXPECT_EQ(made->kind(), tessera::ScreenSharingSession::Kind::OutpostConsole);
    EXPECT_EQ(made->userInfo(), (QVariantMap{{"ssType", "RA"}, {"lsid", "L-1"}})) << "the request's information only";
    EXPECT_FALSE(tessera::ScreenSharingSession::initWithRequest(nullptr, {{"ssType", "XX"}}));

    bool called = false;
    // Empty options leave the record at its two entries.
    made->startWithOptions({}, [&](const QVariant&, const platform::OptionalError&) { called = true; });
    EXPECT_EQ(made->userInfo().size(), 2);
    // Options are merged into the record: a new key is added and an existing one overwritten, so
    // lsid goes from L-1 to L-2.
    made->startWithOptions({{"launchOutpostState", "Success"}, {"lsid", "L-2"}}, nullptr);
    EXPECT_EQ(made->userInfo().value("launchOutpostState"), "Success");
    EXPECT_EQ(made->userInfo().value("lsid"), "L-2");
    EXPECT_FALSE(called);
}

TEST_F(ConsoleRecordTest, TheEndMessageToTheHost) {
    // The record holds the start as text, so the duration has to be worked out from this string;
    // 90 seconds back should give about 90.
    const QString started = platform::shortDateMediumTimeText(QDateTime::currentDateTime().addSecs(-90));
    auto window = consoleWindow({{"TSRequestSessionDuration", started}});
    window->finish();
    const auto ended = endMessages();
    ASSERT_EQ(ended.size(), 1u);
    const QVariantMap message = ended.front();
    EXPECT_EQ(message.value("MESSAGE_ID"), "2002");
    EXPECT_EQ(message.value("INTERACTION_ID"), "I-1");
    EXPECT_FALSE(message.value("TXN_GUID").toString().isEmpty());
    // The details sit in a map inside a list. If the list were empty, value(0) would give an empty
    // map and the checks below would fail without a crash.
    const QVariantMap parameter = message.value("EVENT_PARAM").toList().value(0).toMap();
    EXPECT_EQ(parameter.value("LSID"), "L-1");
    EXPECT_EQ(parameter.value("REASON"), "0");
    EXPECT_EQ(parameter.value("REASON_TEXT"), "normal end");
    EXPECT_EQ(parameter.value("SS_TYPE"), "RA");
    // The wide margin, 30 to 150 seconds, allows for a slow run.
    EXPECT_NEAR(parameter.value("SESSION_DURATION").toDouble(), 90, 60);
    // Reports the end twice more, once from the host's side and once from the window's; neither
    // may add a message.
    window->handleCloseRequestFromQuillet(nullptr);
    window->finish();
    EXPECT_EQ(endMessages().size(), 1u) << "once";

    struct Case {
        const char* what;
        QVariantMap info;
        bool standalone;
        std::size_t sent;
    };
    // Only the first row sends, and it leaves out the duration because there is no start time.
    // Each other row breaks one condition: the flag is absent, the lsid is absent, the session is
    // marked as the advisor's own, or the application runs standalone.
    const std::vector<Case> cases{
        {"no start time: no duration", {}, false, 1},
        {"the flag never set", {{"session_ended_update", QVariant()}}, false, 0},
        {"no lsid", {{"lsid", QVariant()}}, false, 0},
        {"made by the advisor alone", {{"isStandAloneSesionFromQuillet", true}}, false, 0},
        {"a standalone application", {}, true, 0},
    };
    for (const Case& c : cases) {
        // Drops the messages of earlier rows, so the count belongs to this row's session alone.
        agent->clear();
        if (c.standalone)
            standalone();
        else
            hostOfNewerProtocol();
        consoleWindow(c.info)->finish();
        // Stops the test on a wrong count, because front() below needs a message to exist.
        ASSERT_EQ(endMessages().size(), c.sent) << c.what;
        if (c.sent) {
            EXPECT_FALSE(endMessages().front().value("EVENT_PARAM").toList().value(0).toMap().contains("SESSION_DURATION")) << c.what;
        }
    }
}

TEST_F(ConsoleRecordTest, TheEndGoesOnceAcrossTwoThreads) {
    // Repeats the race with a fresh window each time, since one round could easily run the two
    // ends one after the other and prove nothing.
    for (int round = 0; round < 20; ++round) {
        agent->clear();
        auto window = consoleWindow();
        // The thread uses the window by reference, so it is joined before the window goes out of
        // scope, and before counting, when both ends have returned.
        std::thread host([&] { window->handleCloseRequestFromQuillet(nullptr); });
        window->finish();
        host.join();
        ASSERT_EQ(endMessages().size(), 1u) << "round " << round;
    }
}

TEST_F(ConsoleRecordTest, TimerAnswersAndTheSessionsState) {
    auto window = consoleWindow();
    EXPECT_FALSE(window->isScreenSharingSessionConnected());
    // The connected state is read from this entry of the active session, so setting it to Success
    // is enough to change the answer.
    window->getActiveSession()->setUserInfoValue("customerJoinedState", "Success");
    EXPECT_TRUE(window->isScreenSharingSessionConnected());

    // Four answers yield three events: "Maybe" is not a known answer and sends nothing.
    for (const char* answer : {"Continue", "End Session", "Auto Closed", "Maybe"})
        window->updateCallChatTimerEventsWithEvent(answer);
    QStringList messages;
    for (const QVariantMap& event : webService->requestsOf(2005)) {
        const QVariantMap input = event.value("inputParams").toMap();
        EXPECT_EQ(input.value("eventId").toLongLong(), 2099);
        EXPECT_EQ(input.value("lsid"), "L-1");
        messages.append(input.value("reasonText").toString());
    }
    EXPECT_EQ(messages, (QStringList{"Outpost call chat timer alert continue session clicked.",
                                     "Outpost call chat timer alert end session clicked.",
                                     "Outpost call chat timer alert auto session clicked."}));
    // Without an lsid no event is sent, so the total stays at the three from the first window.
    auto without = consoleWindow({{"lsid", QVariant()}});
    without->updateCallChatTimerEventsWithEvent("Continue");
    EXPECT_EQ(webService->requestsOf(2005).size(), 3u);
}

} // namespace
