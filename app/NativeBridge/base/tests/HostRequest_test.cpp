#include "app/NativeBridge/base/NBRequest.h"

#include "platform/Json.h"
#include "platform/Value.h"
#include "testing/TemporaryHome.h"

#include <gtest/gtest.h>

using namespace tessera;
using platform::number;

namespace {

QVariantMap requestMessage() {
    return {{"MESSAGE_ID", number(qint64(4000))},
            {"SHARE_TYPE", "NBR"},
            {"TAB_ID", number(qint64(17))},
            {"SUITE_ID", number(qint64(12))},
            {"SUITE_NAME", "mobile resource inspector"},
            {"COMMUNICATION_TYPE", "CHAT"},
            {"SERIAL_NO", "F2LXK0AAHG7F"},
            {"MASKED_SERIAL_NO", "********HG7F"},
            {"DEVICE_MODEL", "iPad Pro (12.9-inch)"},
            {"DIAGNOSTICS_SESSION_ID", "Q-77"},
            {"TXN_GUID", "guid-1"},
            {"CASEID", number(qint64(900123))},
            {"CUSTOMER_NAME", "Ada"},
            {"DIAGNOSTICS_SUITE_MIN_DURATION", number(qint64(2))},
            {"DIAGNOSTICS_SUITE_MAX_DURATION", number(qint64(4))}};
}

QVariantMap with(QVariantMap message, const QString& key, const QVariant& value) {
    if (value.isValid())
        message.insert(key, value);
    else
        message.remove(key);
    return message;
}

class RecordingHost : public NativeBridgeHost {
public:
    void startDiagnostics(const NBRequestPtr& request) override { started.append(request); }
    void closeDiagnosticsRow(const QString& tabId, const QString& suiteId) override { closed.append({tabId, suiteId}); }

    QList<NBRequestPtr> started;
    QList<QPair<QString, QString>> closed;
};

} // namespace

TEST(HostRequest, AHostMessageBecomesARequest) {
    const NBRequestPtr request = NBHostMessages::diagnosticsRequest(requestMessage());
    ASSERT_TRUE(request);
    EXPECT_EQ(request->tabId(), QStringLiteral("17"));
    EXPECT_EQ(request->suiteId(), QStringLiteral("12"));
    EXPECT_EQ(request->suiteName(), QStringLiteral("mobile resource inspector"));
    EXPECT_EQ(request->communicationType(), QStringLiteral("CHAT"));
    EXPECT_EQ(request->serialNumber(), QStringLiteral("F2LXK0AAHG7F"));
    EXPECT_EQ(request->maskedSerialNumber(), QStringLiteral("********HG7F"));
    EXPECT_EQ(request->qrt2SessionId(), QStringLiteral("Q-77"));
    EXPECT_EQ(request->txnGuid(), QStringLiteral("guid-1"));
    EXPECT_EQ(request->caseId(), QStringLiteral("900123"));
    EXPECT_EQ(request->customerName(), QStringLiteral("Ada"));
    EXPECT_EQ(request->deviceType(), QStringLiteral("iPad"));
    EXPECT_EQ(request->minTestDuration(), 2);
    EXPECT_EQ(request->maxTestDuration(), 4);
}

TEST(HostRequest, MissingKeysAndOddValuesFallBack) {
    struct Case {
        const char* name;
        QVariantMap message;
        bool isRequest;
        const char* masked = "";
        qint64 minimum = 1;
        qint64 maximum = 5;
        const char* tabId = "17";
    };
    const QVariant removed;
    const Case cases[] = {
        {"no masked serial number", with(requestMessage(), "MASKED_SERIAL_NO", removed), true, "F2LXK0AAHG7F", 2, 4},
        {"durations missing", with(with(requestMessage(), "DIAGNOSTICS_SUITE_MIN_DURATION", removed), "DIAGNOSTICS_SUITE_MAX_DURATION", removed),
         true, "********HG7F"},
        {"durations 0", with(with(requestMessage(), "DIAGNOSTICS_SUITE_MIN_DURATION", number(qint64(0))), "DIAGNOSTICS_SUITE_MAX_DURATION", number(qint64(0))),
         true, "********HG7F"},
        {"negative durations are kept", with(with(requestMessage(), "DIAGNOSTICS_SUITE_MIN_DURATION", number(qint64(-1))), "DIAGNOSTICS_SUITE_MAX_DURATION", number(qint64(-2))),
         true, "********HG7F", -1, -2},
        {"tab id missing", with(requestMessage(), "TAB_ID", removed), true, "********HG7F", 2, 4, ""},
        {"tab id as text", with(requestMessage(), "TAB_ID", "17"), true, "********HG7F", 2, 4, "17"},
        {"tab id as a boolean, no number", with(requestMessage(), "TAB_ID", true), true, "********HG7F", 2, 4, ""},
        {"masked serial number without a value", [] {
             QVariantMap message = requestMessage();
             message.insert("MASKED_SERIAL_NO", QVariant());
             return message;
         }(), true, "F2LXK0AAHG7F", 2, 4},
        {"message id as text", with(requestMessage(), "MESSAGE_ID", "4000"), true, "********HG7F", 2, 4},
        {"share type in lower case", with(requestMessage(), "SHARE_TYPE", "nbr"), false},
        {"no share type", with(requestMessage(), "SHARE_TYPE", removed), false},
        {"share type as data, no text", with(requestMessage(), "SHARE_TYPE", QByteArray("NBR")), false},
        {"another message", with(requestMessage(), "MESSAGE_ID", number(qint64(1000))), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NBRequestPtr request = NBHostMessages::diagnosticsRequest(c.message);
        ASSERT_EQ(request != nullptr, c.isRequest);
        if (!request)
            continue;
        EXPECT_EQ(request->maskedSerialNumber(), QLatin1String(c.masked));
        EXPECT_EQ(request->minTestDuration(), c.minimum);
        EXPECT_EQ(request->maxTestDuration(), c.maximum);
        EXPECT_EQ(request->tabId(), QLatin1String(c.tabId));
    }
}

TEST(HostRequest, TheDeviceTypeComesFromTheModelIgnoringCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"iPad Pro (12.9-inch)", "iPad"}, {"IPHONE 15", "iPhone"}, {"MacBook Air", "Mac"},
        {"", "Mac"},                      {"an iphone beside an IPAD", "iPad"},
    };
    for (const auto& [model, type] : cases) {
        const NBRequest request({}, {}, {}, {}, {}, {}, QString::fromUtf8(model), {}, {}, {}, {}, 1, 5);
        EXPECT_EQ(request.deviceType(), QLatin1String(type)) << model;
    }
}

TEST(HostRequest, TheEntryHandsRequestsAndClosesToTheHostAndAcknowledgesThem) {
    const auto host = std::make_shared<RecordingHost>();
    QList<QVariantMap> sent;
    const NBHostMessages::Send send = [&sent](const QVariantMap& reply, const std::function<void()>&) { sent.append(reply); };

    EXPECT_TRUE(NBHostMessages::handle(with(requestMessage(), "MASKED_SERIAL_NO", QVariant()), host, send));
    ASSERT_EQ(host->started.size(), 1);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0], (QVariantMap{{"MESSAGE_ID", number(qint64(4000))},
                                    {"DIAGNOSTICS_SESSION_ID", "Q-77"},
                                    {"TXN_GUID", "guid-1"},
                                    {"TAB_ID", "17"},
                                    {"RESPONSE_CODE", number(qint64(0))}}));
    EXPECT_TRUE(platform::isString(sent[0].value("TAB_ID")));

    const QVariantMap close{{"MESSAGE_ID", number(qint64(4003))}, {"TAB_ID", number(qint64(17))}, {"SUITE_ID", number(qint64(12))}};
    EXPECT_TRUE(NBHostMessages::handle(close, host, send));
    ASSERT_EQ(host->closed.size(), 1);
    EXPECT_EQ(host->closed[0], (QPair<QString, QString>("17", "12")));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1], (QVariantMap{{"MESSAGE_ID", number(qint64(4003))}, {"TAB_ID", "17"}, {"RESPONSE_CODE", number(qint64(0))}}));

    // Without an application delegate nothing is handed over or acknowledged.
    EXPECT_TRUE(NBHostMessages::handle(requestMessage(), nullptr, send));
    EXPECT_TRUE(NBHostMessages::handle(close, nullptr, send));
    EXPECT_EQ(sent.size(), 2);
    EXPECT_FALSE(NBHostMessages::handle(with(requestMessage(), "SHARE_TYPE", "SST"), host, send));
    EXPECT_EQ(host->started.size(), 1);
}

TEST(HostRequest, TheResultReplyCarriesNineEntries) {
    const NBRequestPtr request = NBHostMessages::diagnosticsRequest(with(requestMessage(), "MASKED_SERIAL_NO", QVariant()));
    ASSERT_TRUE(request);
    EXPECT_EQ(NBHostMessages::resultReply(*request), (QVariantMap{{"MESSAGE_ID", number(qint64(4004))},
                                                                  {"DIAGNOSTICS_SESSION_ID", "Q-77"},
                                                                  {"TXN_GUID", "guid-1"},
                                                                  {"TAB_ID", "17"},
                                                                  {"DEVICE_MODEL", "iPad Pro (12.9-inch)"},
                                                                  {"SERIAL_NO", "F2LXK0AAHG7F"},
                                                                  {"MASKED_SERIAL_NO", "F2LXK0AAHG7F"},
                                                                  {"SUITE_ID", "12"},
                                                                  {"RESPONSE_CODE", number(qint64(0))}}));
}

TEST(HostRequest, TheJsonFormNamesTheFieldsAndReadsBackWhole) {
    testing_support::TemporaryHome home;
    const NBRequestPtr request = NBHostMessages::diagnosticsRequest(requestMessage());
    const QString text = request->toJSONString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n  \"caseId\" : \"900123\",\n"))) << text.toStdString();
    const QVariantMap json = platform::parseJson(text.toUtf8()).value().toMap();
    EXPECT_EQ(json.size(), 14);
    EXPECT_EQ(json.value("maxTestDuration"), QVariant(number(qint64(4))));

    const auto readBack = platform::decodeJson<NBRequest>(text.toUtf8());
    ASSERT_TRUE(readBack);
    EXPECT_EQ(readBack->toJson(), request->toJson());

    // Read back without a device type, it stays without one and is written without the key.
    QVariantMap withoutType = json;
    withoutType.insert("deviceType", platform::null());
    const auto untyped = platform::decodeJson<NBRequest>(platform::writeJson(withoutType).value());
    ASSERT_TRUE(untyped);
    EXPECT_FALSE(untyped->deviceType());
    EXPECT_FALSE(untyped->toJson().contains("deviceType"));
    withoutType.remove("caseId");
    EXPECT_FALSE(platform::decodeJson<NBRequest>(platform::writeJson(withoutType).value()));
}
