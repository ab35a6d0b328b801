// The shared-settings event log: the payloads of user and session events, and
// their journey through the web-service channel and back.

#include "SharedSettingsTestSupport.h"

#include "app/sharedsettings/data/AdvisorInfo.h"
#include "app/sharedsettings/data/SharedSettingsConstants.h"
#include "app/sharedsettings/data/SharedSettingsEventManager.h"
#include "app/sharedsettings/data/SharedSettingsModels.h"
#include "app/sharedsettings/data/TSBaseViewModel.h"
#include "platform/Json.h"

namespace tessera {
namespace {

using channels_testing::joined;

// Fixture for both directions of the event log: prepare() fills the view model that builds the
// payloads, and the fake web service stands in as the channel that takes them and answers.
class EventLogTest : public sharedsettings_testing::SharedSettingsTest {
protected:
    void SetUp() override {
        SharedSettingsTest::SetUp();
        // The manager sends through the channel registered under 0. The end of the last test
        // registers the same service under 1 instead and expects no request.
        TSCommunicationChannel::setChannelForTesting(0, webService);
    }

    // A view model whose request has one session, with or without an advisor
    // record and session details.
    void prepare(bool advisorRecord, std::optional<SessionDetails> details) {
        // A fresh request for each call keeps an advisor record or session of an earlier row out
        // of the next one.
        const auto request = SharedSettingsModel::createShareModel();
        if (advisorRecord) {
            auto advisor = std::make_shared<AdvisorInfo>();
            // SST-1 and Z-9 differ from the ids in the session info (Z-0) and in the session
            // details (A-1, S-2), so a payload shows which source an id came from.
            advisor->applySignInReply({{"sstId", "SST-1"}, {"advisorZuid", "Z-9"}});
            request->setAdvisorInfo(advisor);
        }
        // The session is added even when no details follow. A session without details still yields
        // a payload, while a request without a session yields none.
        request->addSession({});
        if (details)
            request->internalSessions().front()->setSessionInitiationDetails(SessionInfo{details});
        viewModel.setSessionRequest(request);
    }

    // Comparing text keeps types visible: the api is the text "5006", eventId a number.
    // QVariantMap sorts its keys, so the expected texts list theirs alphabetically.
    static QString json(const QVariant& value) { return QString::fromUtf8(platform::writeJson(value).value()); }

    TSBaseViewModel viewModel;
};

// The two event types take their ids from different places. With an advisor record a user event
// carries its Z-9 and SST-1, even where the session info says Z-0. A session event carries Z-0
// from the session info and A-1 and S-2 from the session details, and ignores the advisor record.
TEST_F(EventLogTest, Payloads) {
    const SessionDetails details{QStringLiteral("A-1"), QStringLiteral("T"), QStringLiteral("S-2"), std::nullopt, std::nullopt};
    // Details without ids send sstId and sstSessionId as empty texts; a session without details
    // leaves both keys out. The last two rows keep these cases apart.
    const SessionDetails withoutIds{std::nullopt, QStringLiteral("T"), std::nullopt, std::nullopt, std::nullopt};
    const struct {
        const char* name;
        QVariantMap info;
        bool advisorRecord;
        std::optional<SessionDetails> details;
        EventType type;
        int eventId;
        const char* eventText;
        const char* payload;
    } rows[] = {
        {"user event", {{"advisorBusinessUnit", "AC"}, {"advisorSiteName", "Cork"}, {"advisorZuid", "Z-0"}}, true, std::nullopt,
         EventType::user, sstEventLaunchFailed, "Shared Settings Launch Failed",
         R"({"api":"5006","inputParams":{"advisorSiteName":"Cork","advisorZuid":"Z-9","businessUnit":"AC","eventId":3203,)"
         R"("eventText":"Shared Settings Launch Failed","sstId":"SST-1"}})"},
        {"user event without advisor record", {{"advisorBusinessUnit", 7}}, false, std::nullopt, EventType::user,
         sstEventNimbraIdNotLoggedIn, "Shared Settings Nimbra Id Not Logged In",
         R"({"api":"5006","inputParams":{"eventId":3214,"eventText":"Shared Settings Nimbra Id Not Logged In"}})"},
        {"session event", {{"advisorBusinessUnit", "AC"}, {"advisorZuid", "Z-0"}}, true, details, EventType::session,
         sstEventSessionInitiated, "Shared Settings Session Initiated",
         R"({"api":"5006","inputParams":{"advisorZuid":"Z-0","businessUnit":"AC","eventId":7010,)"
         R"("eventText":"Shared Settings Session Initiated","sstId":"A-1","sstSessionId":"S-2"}})"},
        {"session event, details without ids", {}, true, withoutIds, EventType::session, sstEventSessionEnded,
         "Updated Shared Settings Session Ended State to Quillet with LsId:L-5",
         R"({"api":"5006","inputParams":{"advisorZuid":"","eventId":7034,)"
         R"("eventText":"Updated Shared Settings Session Ended State to Quillet with LsId:L-5","sstId":"","sstSessionId":""}})"},
        {"session event without details", {{"advisorZuid", "Z-0"}}, true, std::nullopt, EventType::session,
         sstEventProductVisualizer, "Shared Settings Product Visualizer",
         R"({"api":"5006","inputParams":{"advisorZuid":"Z-0","eventId":7041,"eventText":"Shared Settings Product Visualizer"}})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The info has to be replaced, not merged: the third row sets the business unit AC, and
        // the fourth expects no businessUnit. The number 7 in the second row is not taken as a
        // business unit either.
        TSUserSession::currentSession()->setInfo(row.info);
        prepare(row.advisorRecord, row.details);
        EXPECT_EQ(json(viewModel.getEventPayload(row.eventId, row.eventText, row.type)), QString::fromLatin1(row.payload));
    }

    viewModel.setSessionRequest(SharedSettingsModel::createShareModel());
    // Taking the messages here discards those of the rows above, so the comparison below sees just
    // the line of the next call.
    loggedMessages();
    EXPECT_TRUE(viewModel.getEventPayload(sstEventSessionSuccess, "Shared Settings Session Success from Bastion", EventType::session)
                    .isEmpty());
    EXPECT_EQ(joined(loggedMessages()), "getEventPayload(with:eventMessage:eventType:)Active session not found.");
}

TEST_F(EventLogTest, RepliesReachTheCompletionOnlyAsDictionaries) {
    prepare(true, std::nullopt);
    // The session rows send this user payload too. The manager is expected to pass it on
    // unchanged, whatever event it describes.
    const QVariantMap payload = viewModel.getEventPayload(sstEventLaunchFailed, "Shared Settings Launch Failed", EventType::user);
    const auto manager = SharedSettingsEventManager::shared();
    const platform::Error offline(QStringLiteral("NSURLErrorDomain"), 10000, QStringLiteral("Application is in Offline Mode."));
    // A dictionary or an error completes the call and logs one line. A list, or neither reply nor
    // error, is dropped without a call and without a log line, hence the empty lastLines.
    const struct {
        const char* name;
        bool session;
        QVariant reply;
        platform::OptionalError error;
        bool completes;
        QStringList lastLines;
    } rows[] = {
        {"user reply", false, QVariantMap{{"responseCode", 0}}, std::nullopt, true,
         {"Shared Settings Log User Event response={     responseCode = 0; }"}},
        {"session reply", true, QVariantMap{{"responseCode", 0}}, std::nullopt, true,
         {"Shared Settings Log Session Event response={     responseCode = 0; }"}},
        {"failure", false, QVariant(), offline, true,
         {"Shared Settings Log User Event failure=" + platform::description(offline)}},
        {"a list", true, QVariantList{1}, std::nullopt, false, {}},
        {"nothing", false, QVariant(), std::nullopt, false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The completion writes to these locals by reference, and they are checked right after
        // reply(), so the answer has to arrive before reply() returns.
        int calls = 0;
        QVariant reply;
        platform::OptionalError error;
        auto completion = [&](const QVariant& r, const platform::OptionalError& e) {
            ++calls;
            reply = r;
            error = e;
        };
        if (row.session)
            manager->logSessionEvent(payload, completion);
        else
            manager->logUserEvent(payload, completion);
        EXPECT_EQ(webService->requests().back(), payload);
        // Taken before the reply, so that the request line and the response line are checked
        // separately. The size is asserted because front() needs an element.
        QStringList logged = loggedMessages();
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged.front().startsWith(row.session ? "Shared Settings Log Session Event with Payload={"
                                                          : "Shared Settings Log User Event with Payload={"));
        webService->reply(row.reply, row.error);
        EXPECT_EQ(calls, row.completes ? 1 : 0);
        if (row.completes) {
            // On failure the completion gets a null QVariant beside the error.
            EXPECT_EQ(reply, row.error ? QVariant() : row.reply);
            EXPECT_EQ(error.has_value(), row.error.has_value());
        }
        EXPECT_EQ(loggedMessages(), row.lastLines);
    }

    // Without the channel nothing is sent.
    TSCommunicationChannel::resetForTesting();
    TSCommunicationChannel::setChannelForTesting(1, webService);
    // The rows above have already sent requests, so the count is compared with its earlier value,
    // not with zero.
    const size_t sent = webService->requests().size();
    manager->logUserEvent(payload, [](const QVariant&, const platform::OptionalError&) { FAIL(); });
    EXPECT_EQ(webService->requests().size(), sent);
}

} // namespace
} // namespace tessera
