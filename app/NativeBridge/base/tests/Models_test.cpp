#include "app/NativeBridge/base/Models.h"

#include "platform/Json.h"
#include "platform/Value.h"

#include <gtest/gtest.h>

using namespace tessera;

namespace {

const QByteArray Configurations = R"({"supportedTestSuiteIds":["12","13","12"],"supportedCommunicationTypes":["CHAT"],
    "supportedOSTypes":["iOS"],"sessionStatusTimeout":60,"maxSessionCount":2,"articleLink":"bastion://a","maxRetryCountPerSession":3})";

QByteArray configReply(const QByteArray& data) {
    return R"({"responseCode":0,"responseMessage":"ok")" + (data.isNull() ? QByteArray() : ",\"data\":" + data) + "}";
}

QString codingPath(const platform::Error& error) {
    return error.userInfo().value(platform::JsonCodingPathKey).toString();
}

} // namespace

TEST(BackEndRecords, ConfigurationRepliesDecodeWholeOrNotAtAll) {
    struct Case {
        const char* name;
        QByteArray json;
        bool decodes;
        bool configured = false;
        const char* path = "";
    };
    QByteArray textCount = QByteArray(Configurations).replace("\"maxSessionCount\":2", "\"maxSessionCount\":\"2\"");
    QByteArray extraKeys = QByteArray(Configurations).replace("{\"supportedTestSuiteIds\"", "{\"later\":{\"x\":1},\"supportedTestSuiteIds\"");
    const Case cases[] = {
        {"configured", configReply("{\"diagnosticsConfigurations\":" + Configurations + "}"), true, true},
        {"without data", configReply(QByteArray()), true},
        {"data null", configReply("null"), true},
        {"data without configurations", configReply("{}"), false, false, "data.diagnosticsConfigurations"},
        {"a count as text", configReply("{\"diagnosticsConfigurations\":" + textCount + "}"), false, false,
         "data.diagnosticsConfigurations.maxSessionCount"},
        {"extra keys at every level", configReply("{\"more\":true,\"diagnosticsConfigurations\":" + extraKeys + "}").replace("{\"responseCode\"", "{\"x\":[],\"responseCode\""),
         true, true},
        {"no message", R"({"responseCode":0})", false, false, "responseMessage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = platform::decodeJson<NBConfigResponse>(c.json);
        ASSERT_EQ(reply.ok(), c.decodes) << c.json.constData();
        if (!reply) {
            EXPECT_EQ(codingPath(reply.error()), QLatin1String(c.path));
            continue;
        }
        EXPECT_EQ(reply->data.has_value(), c.configured);
    }
    const auto reply = platform::decodeJson<NBConfigResponse>(cases[0].json);
    EXPECT_EQ(reply->data->diagnosticsConfigurations.supportedTestSuiteIdSet(), (QSet<QString>{"12", "13"}));
}

TEST(BackEndRecords, PollRepliesTakeEventsWithTheirOptionalKeysLeftOut) {
    struct Case {
        const char* name;
        QByteArray json;
        bool decodes;
        int events = -1;  // -1: no list
        const char* path = "";
    };
    const Case cases[] = {
        {"no list", R"({"responseCode":0,"responseMessage":"m"})", true},
        {"list null", R"({"responseCode":0,"responseMessage":"m","response":null})", true},
        {"empty list", R"({"responseCode":0,"responseMessage":"m","response":[]})", true, 0},
        {"an event with only its required keys", R"({"responseCode":0,"responseMessage":"m","response":[{"eventId":8001,"sessionId":"D","ssType":"NBR"}]})",
         true, 1},
        {"an event without ssType", R"({"responseCode":0,"responseMessage":"m","response":[{"eventId":8001,"sessionId":"D","ssType":"NBR"},{"eventId":8001,"sessionId":"D"}]})",
         false, -1, "response[1].ssType"},
        {"an event id 8001.0", R"({"responseCode":0,"responseMessage":"m","response":[{"eventId":8001.0,"sessionId":"D","ssType":"NBR"}]})",
         false, -1, "response[0].eventId"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = platform::decodeJson<NBDiagStatusResponse>(c.json);
        ASSERT_EQ(reply.ok(), c.decodes);
        if (!reply) {
            EXPECT_EQ(codingPath(reply.error()), QLatin1String(c.path));
            continue;
        }
        EXPECT_EQ(reply->response ? reply->response->size() : -1, c.events);
    }
}

TEST(BackEndRecords, SessionRepliesNeedTheirSession) {
    const QByteArray reply = R"({"responseCode":0,"responseMessage":"m","data":{"diagInfo":{"diagSessionId":"D","notificationSent":null},"deviceInfo":{"pushEligible":true}}})";
    const auto decoded = platform::decodeJson<NBSessionResponse>(reply);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->data.diagInfo.diagSessionId, QStringLiteral("D"));
    EXPECT_FALSE(decoded->data.diagInfo.notificationSent);
    EXPECT_FALSE(platform::decodeJson<NBSessionResponse>(QByteArray(R"({"responseCode":0,"responseMessage":"m"})")));
    EXPECT_FALSE(platform::decodeJson<NBSessionResponse>(QByteArray(reply).replace("true", "1")));
}

TEST(BackEndRecords, RequestsAreWrittenWithTheirKeysAndWithoutEmptyOptionalOnes) {
    const NBSessionPayload payload{NBDiagnosticsInfo{"12", "Q-1", "900", QStringLiteral("iPad")}, NBDeviceInfo{true, QStringLiteral("SERIAL")}, "12345"};
    EXPECT_EQ(platform::writeJson(payload.toJson()).value(),
              QByteArray(R"({"deviceInfo":{"pushEligible":true,"serialNo":"SERIAL"},"diagInfo":{"caseId":"900","deviceType":"iPad","qrt2SessionId":"Q-1","testSuitId":"12"},"tesseraId":"12345"})"));
    const NBSessionPayload untyped{NBDiagnosticsInfo{"12", "Q-1", "900", std::nullopt}, NBDeviceInfo{true, std::nullopt}, "12345"};
    EXPECT_EQ(platform::writeJson(untyped.toJson()).value(),
              QByteArray(R"({"deviceInfo":{"pushEligible":true},"diagInfo":{"caseId":"900","qrt2SessionId":"Q-1","testSuitId":"12"},"tesseraId":"12345"})"));
    const NBDiagData poll{NBDiagInfo{"D", std::nullopt}, 1700000000123};
    EXPECT_EQ(platform::writeJson(poll.toJson()).value(), QByteArray(R"({"diagInfo":{"diagSessionId":"D"},"timestamp":1700000000123})"));
}

TEST(BackEndRecords, EveryRecordReadsBackWhatItWrites) {
    const auto config = platform::decodeJson<NBConfigResponse>(configReply("{\"diagnosticsConfigurations\":" + Configurations + "}"));
    ASSERT_TRUE(config);
    const auto configAgain = platform::decodeJson<NBConfigResponse>(QVariant(config->toJson()));
    ASSERT_TRUE(configAgain);
    EXPECT_EQ(configAgain->toJson(), config->toJson());

    NBDiagStatusResponse status;
    status.responseCode = 0;
    status.responseMessage = QStringLiteral("m");
    status.response = QList<NBEventData>{NBEventData{3, 8004, QStringLiteral("DIAGNOSTICS_SESSION_PASSED"), "D", "NBR", 1700000000000}};
    const auto statusAgain = platform::decodeJson<NBDiagStatusResponse>(QVariant(status.toJson()));
    ASSERT_TRUE(statusAgain);
    EXPECT_EQ(statusAgain->toJson(), status.toJson());
    EXPECT_EQ(statusAgain->response->at(0).timeStamp, 1700000000000);
}
