// Known issues: the reply models of the known-issues and the new-initiation
// replies, and the manager's request, built-in reply and reply handling.

#include "SharedSettingsTestSupport.h"

#include "app/sharedsettings/data/IssuesManager.h"
#include "app/sharedsettings/data/SSTSessionInitiateModel.h"
#include "app/sharedsettings/data/SharedSettingsConstants.h"
#include "app/sharedsettings/data/SharedSettingsModels.h"
#include "platform/Json.h"
#include "testing/BuildPaths.h"

namespace tessera {
namespace {

using channels_testing::joined;

// A complete known-issues reply, with text edits applied (a key removed or a
// value replaced by writing the JSON).
QByteArray issuesReply(const QByteArray& from = {}, const QByteArray& to = {}) {
    // The rows below cut and replace pieces of this exact text, so a change in its spacing or key
    // order has to be repeated in their edits.
    QByteArray text = R"({"api":6052,"responseCode":0,"responseMessage":"OK","returnParams":{"visualizerLink":"https://v.invalid/1",)"
                      R"("caseSettings":{"caseDetails":{"issueCode":"I-1","issueName":"Roaming","issueDescription":"d",)"
                      R"("highlightSettingsKey":[{"keyAttributeName":"kSS_SSiOSCellular_DataRoaming_Key"}]},"legendText":"L"},)"
                      R"("narwhalEnabled":true}})";
    // Without a text to look for, the complete reply is returned. A text that does not occur
    // changes nothing, and the row would then silently decode the complete reply.
    if (!from.isEmpty())
        text.replace(from, to);
    return text;
}

// Shows which parts of the reply may be absent. The message, the link and everything inside
// caseDetails may be; returnParams, legendText and narwhalEnabled may not. An optional part of the
// wrong type, such as issueName 7, still fails the whole reply, and so do near misses such as 1
// for true or 0.0 for a whole number.
TEST(IssueModels, DecodingTable) {
    // Apart from the row written out in full, a row differs from the complete reply by at most one
    // edit, so a wrong outcome points to that edit.
    const struct {
        const char* name;
        QByteArray json;
        bool decodes;
    } rows[] = {
        {"complete", issuesReply(), true},
        {"returnParams missing, an error code", R"({"api":6052,"responseCode":5,"responseMessage":"failed"})", false},
        {"api as text", issuesReply(R"("api":6052)", R"("api":"6052")"), false},
        {"responseCode as a real", issuesReply(R"("responseCode":0)", R"("responseCode":0.0)"), false},
        {"responseMessage null", issuesReply(R"("responseMessage":"OK")", R"("responseMessage":null)"), true},
        {"visualizerLink missing", issuesReply(R"("visualizerLink":"https://v.invalid/1",)", ""), true},
        {"legendText missing", issuesReply(R"(,"legendText":"L")", ""), false},
        {"legendText null", issuesReply(R"("legendText":"L")", R"("legendText":null)"), false},
        {"narwhalEnabled as 1", issuesReply(R"("narwhalEnabled":true)", R"("narwhalEnabled":1)"), false},
        {"narwhalEnabled missing", issuesReply(R"(,"narwhalEnabled":true)", ""), false},
        {"caseDetails empty", issuesReply(R"({"issueCode":"I-1","issueName":"Roaming","issueDescription":"d","highlightSettingsKey":[{"keyAttributeName":"kSS_SSiOSCellular_DataRoaming_Key"}]})", "{}"), true},
        {"issueName a number", issuesReply(R"("issueName":"Roaming")", R"("issueName":7)"), false},
        {"highlight key a number", issuesReply(R"({"keyAttributeName":"kSS_SSiOSCellular_DataRoaming_Key"})", R"({"keyAttributeName":3})"), false},
        {"highlight element without key", issuesReply(R"({"keyAttributeName":"kSS_SSiOSCellular_DataRoaming_Key"})", "{}"), true},
        {"highlights null", issuesReply(R"([{"keyAttributeName":"kSS_SSiOSCellular_DataRoaming_Key"}])", "null"), true},
        {"extra keys", issuesReply(R"("issueCode":"I-1")", R"("issueCode":"I-1","issueSeverity":[1])"), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The JSON is printed on a mismatch, which also shows whether the edit of the row took
        // effect.
        EXPECT_EQ(platform::decodeJson<IssuesServerObject>(row.json).ok(), row.decodes) << row.json.constData();
    }

    const IssuesServerObject complete = platform::decodeJson<IssuesServerObject>(issuesReply()).value();
    EXPECT_EQ(complete.returnParams.visualizerLink, "https://v.invalid/1");
    EXPECT_TRUE(complete.returnParams.narwhalEnabled);
    EXPECT_EQ(complete.returnParams.caseSettings.legendText, "L");
    const IssueHighlightObject issue = complete.returnParams.caseSettings.caseDetails;
    EXPECT_EQ(issue.issueName, "Roaming");
    // Asserted because the next line dereferences the optional; the size is asserted in turn
    // because front() needs an element.
    ASSERT_TRUE(issue.highlightSettingsKey);
    ASSERT_EQ(issue.highlightSettingsKey->size(), 1);
    EXPECT_EQ(issue.highlightSettingsKey->front().keyAttributeName, "kSS_SSiOSCellular_DataRoaming_Key");

    // The table shows that empty case details decode. Here the missing keys must come out as empty
    // optionals, not as empty texts or an empty list.
    const auto empty = platform::decodeJson<IssuesServerObject>(issuesReply(R"({"issueCode":"I-1","issueName":"Roaming","issueDescription":"d","highlightSettingsKey":[{"keyAttributeName":"kSS_SSiOSCellular_DataRoaming_Key"}]})", "{}"));
    const IssueHighlightObject none = empty->returnParams.caseSettings.caseDetails;
    EXPECT_FALSE(none.issueCode || none.issueName || none.issueDescription || none.highlightSettingsKey);
}

// Unlike the known-issues reply, the envelope may be missing altogether, so even {} decodes.
// Nested parts stay strict: case settings need a legend, though "" will do, and customer settings
// must all be texts. One number or null among them, as in "iOS-DND":1, fails the whole reply.
TEST(InitiateReplyModels, DecodingTable) {
    const struct {
        const char* name;
        QByteArray json;
        bool decodes;
    } rows[] = {
        {"empty object", "{}", true},
        {"envelope only", R"({"api":5005,"responseCode":0,"responseMessage":null})", true},
        {"api as text", R"({"api":"5005"})", false},
        {"responseMessage a number", R"({"responseMessage":3})", false},
        {"returnParams a list", R"({"returnParams":[]})", false},
        {"customer settings as texts", R"({"returnParams":{"customerSettings":{"iOS-DND":"3","os":"iOS"}}})", true},
        {"customer setting a number", R"({"returnParams":{"customerSettings":{"iOS-DND":1}}})", false},
        {"customer setting null", R"({"returnParams":{"customerSettings":{"iOS-DND":null}}})", false},
        {"case settings need their legend", R"({"returnParams":{"caseSettings":{"caseDetails":{}}}})", false},
        {"case settings complete", R"({"returnParams":{"caseSettings":{"caseDetails":{},"legendText":""}}})", true},
        {"device with a serial number only", R"({"returnParams":{"deviceInfo":{"serialNo":"C02"}}})", true},
        {"device version a number", R"({"returnParams":{"deviceInfo":{"osVersion":17}}})", false},
        {"extra keys", R"({"x":1,"returnParams":{"y":[],"deviceInfo":{"z":null}}})", true},
        {"not an object", "[]", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(platform::decodeJson<SSTSessionInitiateModel>(row.json).ok(), row.decodes) << row.json.constData();
    }

    const auto empty = platform::decodeJson<SSTSessionInitiateModel>(QByteArray("{}")).value();
    // An absent code stays an empty optional. The envelope below holds 0, so "no code" and "code
    // 0" can be told apart.
    EXPECT_FALSE(empty.api || empty.responseCode || empty.responseMessage || empty.returnParams);
    const auto envelope = platform::decodeJson<SSTSessionInitiateModel>(QByteArray(R"({"api":5005,"responseCode":0,"responseMessage":null})")).value();
    EXPECT_EQ(envelope.api, 5005);
    EXPECT_EQ(envelope.responseCode, 0);
    // A null message reads the same as a missing one.
    EXPECT_FALSE(envelope.responseMessage);

    // The decoded model is a temporary. Declaring details by value copies the parameters out of
    // it, so they remain valid in the lines below.
    const auto details = platform::decodeJson<SSTSessionInitiateModel>(
                             QByteArray(R"({"returnParams":{"customerSettings":{"iOS-DND":"3","os":"iOS"},"deviceInfo":{"serialNo":"C02"}}})"))
                             ->returnParams.value();
    // The "os" entry stays in the map beside the setting groups; it is not split off.
    EXPECT_EQ(details.customerSettings, (QMap<QString, QString>{{"iOS-DND", "3"}, {"os", "iOS"}}));
    EXPECT_FALSE(details.sstId || details.caseSettings || details.visualizerLink);
    ASSERT_TRUE(details.deviceInfo);
    EXPECT_FALSE(details.deviceInfo->osVersion || details.deviceInfo->productName);
    // Writing the device back leaves unset fields out instead of writing them as null, so the one
    // known field gives an object with one key.
    EXPECT_EQ(platform::writeJson(details.deviceInfo->toJson()).value(), QByteArray(R"({"serialNo":"C02"})"));
}

// Fixture around one manager per test, so no reply kept by another test is visible. Tests connect
// the channel themselves, since some steps need it missing.
class IssuesManagerTest : public sharedsettings_testing::SharedSettingsTest {
protected:
    // The count tells "not answered", "answered once" and "answered again" apart, which the reply
    // and error alone could not.
    struct Answer {
        int calls = 0;
        std::optional<IssuesServerObject> reply;
        platform::OptionalError error;
    };
    // The completion shares ownership of the answer, so it may run after the caller has let go.
    // payloadFor() relies on this: it passes a temporary and never looks at it.
    IssuesManager::Completion recordInto(const std::shared_ptr<Answer>& answer) {
        return [answer](const std::optional<IssuesServerObject>& reply, const platform::OptionalError& error) {
            ++answer->calls;
            answer->reply = reply;
            answer->error = error;
        };
    }
    // A session of a new request with the host details and initiation details.
    static std::shared_ptr<TSBaseShareSessionModel> session(const QVariantMap& hostDetails,
                                                             const std::optional<SessionInfo>& initiation) {
        // The request is local and goes out of scope on return; the session lives on through the
        // returned pointer.
        const auto request = SharedSettingsModel::createShareModel();
        request->addSession(hostDetails);
        const auto active = request->internalSessions().front();
        // Three states matter to the payload tests: no initiation at all, initiation info without
        // details, and details that may lack ids.
        active->setSessionInitiationDetails(initiation);
        return active;
    }
    // What the manager sends for the session and settings.
    QVariantMap payloadFor(const std::shared_ptr<TSBaseShareSessionModel>& active, const QVariantMap& settings) {
        // One call must add exactly one request. That makes the last request the one just sent,
        // not a leftover of an earlier call.
        const size_t before = webService->requests().size();
        issues->fetchIssues(active, settings, recordInto(std::make_shared<Answer>()));
        EXPECT_EQ(webService->requests().size(), before + 1);
        const QVariantMap request = webService->requests().back().toMap();
        // The api number is expected as text in the request, while the reply model accepts it only
        // as a number.
        EXPECT_EQ(request.value("api"), "6052");
        return request.value("inputParams").toMap();
    }

    const std::shared_ptr<IssuesManager> issues = std::make_shared<IssuesManager>();
};

TEST_F(IssuesManagerTest, RequestPayloads) {
    // Without this channel fetchIssues would send nothing, and payloadFor() would find no request
    // to read.
    TSCommunicationChannel::setChannelForTesting(0, webService);
    TSUserSession::currentSession()->setInfo({{"advisorBusinessUnit", "AC"}});
    const SessionInfo details{SessionDetails{QStringLiteral("A-1"), std::nullopt, QStringLiteral("S-9"), std::nullopt, std::nullopt}};
    // ISSUE becomes issueCode, COMPONENT becomes componentCode, ComputerModel becomes
    // deviceModelID and OSVersion becomes osVersion. CASEID and os are given too, but must not
    // show up in the payload.
    const QVariantMap full = payloadFor(session({{"ISSUE", "I-7"}, {"COMPONENT", "C-3"}, {"CASEID", "1"}}, details),
                                        {{"ComputerModel", "Mac14,2"}, {"OSVersion", "14.2.1"}, {"os", "macOS"}});
    // The whole map is compared, so an additional key fails the test just like a missing one.
    EXPECT_EQ(full, (QVariantMap{{"sstId", "A-1"},
                                 {"sstSessionId", "S-9"},
                                 {"deviceModelID", "Mac14,2"},
                                 {"osVersion", "14.2.1"},
                                 {"advisorLocale", "en"},
                                 {"issueCode", "I-7"},
                                 {"componentCode", "C-3"},
                                 {"businessUnit", "AC"},
                                 {"deviceDetails", QVariantMap()}}));
    EXPECT_TRUE(loggedMessages().contains("Machine Model: Mac14,2"));

    // Missing inputs leave keys out or send the empty text, never fail.
    TSUserSession::currentSession()->setInfo({{"advisorBusinessUnit", 3}});
    // One id is an empty text and the other is missing; both are sent as "".
    const SessionInfo emptySstId{SessionDetails{QStringLiteral(""), std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
    // The numeric model counts as not found: its key is left out and the log says so. The issue
    // and component codes are handled differently and go out as empty texts when the host details
    // lack them.
    const QVariantMap sparse = payloadFor(session({}, emptySstId), {{"ComputerModel", 3}});
    EXPECT_EQ(sparse, (QVariantMap{{"sstId", ""},
                                   {"sstSessionId", ""},
                                   {"advisorLocale", "en"},
                                   {"issueCode", ""},
                                   {"componentCode", ""},
                                   {"deviceDetails", QVariantMap()}}));
    // Taking the messages empties the log, so they are kept in a variable for the two checks.
    const QStringList logged = loggedMessages();
    EXPECT_TRUE(logged.contains("Machine Model not found"));
    EXPECT_TRUE(logged.contains("Machine os version not found"));

    // Without details both id keys are left out, unlike above, where details with empty ids sent
    // them as "". A session without any initiation info behaves the same way.
    const QVariantMap withoutDetails = payloadFor(session({}, SessionInfo{}), {});
    EXPECT_FALSE(withoutDetails.contains("sstId") || withoutDetails.contains("sstSessionId"));
    const QVariantMap withoutInitiation = payloadFor(session({}, std::nullopt), {});
    EXPECT_FALSE(withoutInitiation.contains("sstId") || withoutInitiation.contains("sstSessionId"));
}

// One manager receives several replies in turn. The order matters: the first leaves a reply with
// code 1 behind, and the next must not disturb it.
TEST_F(IssuesManagerTest, Replies) {
    TSCommunicationChannel::setChannelForTesting(0, webService);
    const auto active = session({}, std::nullopt);

    // An error code is passed on like a success once the reply decodes.
    auto answer = std::make_shared<Answer>();
    issues->fetchIssues(active, {}, recordInto(answer));
    // The service hands over parsed values, not JSON text, so the edited reply is parsed first.
    const QVariant withError = platform::parseJson(issuesReply(R"("responseCode":0)", R"("responseCode":1)")).value();
    webService->reply(withError);
    ASSERT_EQ(answer->calls, 1);
    ASSERT_TRUE(answer->reply);
    EXPECT_EQ(answer->reply->responseCode, 1);
    // Besides passing the reply on, the manager keeps it. Code 1 marks it for the check after the
    // failed reply.
    EXPECT_EQ(issues->issuesConfigResponse()->responseCode, 1);

    // A reply that does not decode keeps the earlier one.
    answer = std::make_shared<Answer>();
    issues->fetchIssues(active, {}, recordInto(answer));
    // Drops what the request logged, so that the two lines counted below belong to the reply.
    loggedMessages();
    webService->reply(platform::parseJson(issuesReply(R"("api":6052)", R"("api":"6052")")).value());
    ASSERT_EQ(answer->calls, 1);
    EXPECT_FALSE(answer->reply);
    ASSERT_TRUE(answer->error);
    // The domain shows that the error comes from decoding; the service itself reported none.
    EXPECT_EQ(answer->error->domain(), platform::JsonErrorDomain);
    EXPECT_EQ(issues->issuesConfigResponse()->responseCode, 1);
    const QStringList logged = loggedMessages();
    // The reply is logged as received before it is decoded, so a success line comes ahead of the
    // error line.
    ASSERT_EQ(logged.size(), 2);
    EXPECT_TRUE(logged.at(0).startsWith("SST Issues List Success = "));
    EXPECT_TRUE(logged.at(1).startsWith("Settings_Issues_Error = "));

    answer = std::make_shared<Answer>();
    issues->fetchIssues(active, {}, recordInto(answer));
    loggedMessages();
    // An empty list with no error is neither a dictionary to decode nor a failure reported by the
    // service.
    webService->reply(QVariantList{}, std::nullopt);
    EXPECT_EQ(answer->calls, 1);
    // A reply of another kind is an error, never neither an answer nor an error.
    EXPECT_FALSE(answer->reply);
    ASSERT_TRUE(answer->error);
    EXPECT_EQ(answer->error->code(), platform::JsonDecodingCorruptError);
    // The log line says nil, although the completion does get a decoding error.
    EXPECT_EQ(joined(loggedMessages()), "SST Issues List Failure = nil");

    // Without the channel nothing is sent and nothing answers.
    TSCommunicationChannel::resetForTesting();
    // The service is there, but under 1, so the manager finds no channel under 0. Unlike a bad
    // reply, this leaves the completion uncalled.
    TSCommunicationChannel::setChannelForTesting(1, webService);
    answer = std::make_shared<Answer>();
    issues->fetchIssues(active, {}, recordInto(answer));
    EXPECT_EQ(answer->calls, 0);
}

// Any value under the switch, also 0, answers from the built-in reply without
// a request; without the resource nothing answers and nothing is logged.
TEST_F(IssuesManagerTest, BuiltInReply) {
    // The channel is connected on purpose: a request sent despite the switch would reach the
    // service and show up in the check further down.
    TSCommunicationChannel::setChannelForTesting(0, webService);
    ASSERT_TRUE(platform::UserDefaults::standardUserDefaults()->setObject(0, sstIssueCacheKey));
    const auto active = session({}, std::nullopt);
    auto answer = std::make_shared<Answer>();
    issues->fetchIssues(active, {}, recordInto(answer));
    EXPECT_EQ(answer->calls, 0);
    EXPECT_TRUE(loggedMessages().isEmpty());

    // Takes the configuration the app itself ships, so the test also proves that this resource
    // decodes. QFile::copy does not overwrite, so the target must not exist yet.
    ASSERT_TRUE(QFile::copy(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES "/IssueJsonConfiguration.json")),
                            bundlePath() + QStringLiteral("/IssueJsonConfiguration.json")));
    // The answer of the unanswered call is used again. Its count therefore goes from 0 to 1 here
    // and has to stay at 1 after the broken file.
    issues->fetchIssues(active, {}, recordInto(answer));
    ASSERT_EQ(answer->calls, 1);
    ASSERT_TRUE(answer->reply);
    EXPECT_EQ(answer->reply->api, 6052);
    // The built-in reply is not kept.
    EXPECT_FALSE(issues->issuesConfigResponse());
    EXPECT_TRUE(webService->requests().empty());

    QFile broken(bundlePath() + QStringLiteral("/IssueJsonConfiguration.json"));
    // Truncating removes the copied configuration, so none of its text remains behind the shorter
    // or longer new content.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // With false for the legend the text is still valid JSON but does not fit the model, so
    // decoding fails rather than parsing.
    broken.write(issuesReply(R"("legendText":"L")", R"("legendText":false)"));
    broken.close();
    issues->fetchIssues(active, {}, recordInto(answer));
    // A built-in reply that does not decode is logged and leaves the completion uncalled, whereas
    // a bad reply from the service reaches it as an error.
    EXPECT_EQ(answer->calls, 1);
    const QStringList logged = loggedMessages();
    // The log was last emptied before the resource was copied. A single line here means that the
    // successful built-in answer logged nothing.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.front().startsWith("Issues_Error = "));
}

} // namespace
} // namespace tessera
