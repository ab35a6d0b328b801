// The session engine's decisions as tables: the device's identifier in a
// sender, the connection and authentication failures, the end reasons and
// close reasons, the device update of an end, the automated retry, the stop's
// terminate decision, the decline count, and the token-check and
// re-initiation requests.

#include "app/foundation/LocalizedText.h"
#include "app/sharedsettings/engine/SharedSettingsEngineRules.h"
#include "platform/Value.h"

#include <gtest/gtest.h>

namespace {

using namespace tessera::sharedsettings;

TEST(EngineRules, TheDeviceInTheSender) {
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"token:ABC123/xyz", QStringLiteral("ABC123")}, {"token:ABC123", QStringLiteral("ABC123")},
        {"TOKEN:abc/1/2", QStringLiteral("abc")},       {"  \ttoken:D-1", QStringLiteral("D-1")},
        {"mailto:pat@example.com", std::nullopt},       {"token:", std::nullopt},
        {"token:/xyz", std::nullopt},                   {"", std::nullopt},
        {"x token:ABC", std::nullopt},
    };
    for (const auto& [sender, device] : cases)
        EXPECT_EQ(deviceIDFromSender(QString::fromLatin1(sender)), device) << sender;
}

TEST(EngineRules, FailureTexts) {
    EXPECT_EQ(connectFailure(8).logLine, "Reason = kSSSSHConnnectionFailedError");
    EXPECT_EQ(connectFailure(8).message, "This session has ended due to SSH connection failed error.");
    EXPECT_EQ(connectFailure(1).message, tessera::localizedText("LOC_TSSessionUnexpectedConnectionFailure"));
    EXPECT_EQ(connectFailure(10).logLine, "Reason = kSSConnectToSelfError");
    for (qint64 unknown : {0, 11, -4})
        EXPECT_EQ(connectFailure(unknown), (FailureText{"Reason = Unknown Error", "This session has ended due to Unknown error."}));
    EXPECT_EQ(authenticationFailure(1), (FailureText{"Status = Success , kSSAuthenticationSucceeded", ""}));
    EXPECT_EQ(authenticationFailure(3).message, "This session has ended due to Invalid Credentials.");
    EXPECT_EQ(authenticationFailure(6).logLine, "Status = Failed , kSSAuthCommunicationError");
    EXPECT_EQ(authenticationFailure(9).logLine, "Status = Failed, Unknown Error");
    EXPECT_EQ(ixsEndReasonName(7), "IXSSessionEndedReasonRemoteEnded");
    EXPECT_EQ(ixsEndReasonName(0), "IXSSessionEndedReasonNoReason");
    EXPECT_FALSE(ixsEndReasonName(8));
    EXPECT_FALSE(ixsEndReasonName(-1));
}

TEST(EngineRules, CloseReasons) {
    // The texts are read once and kept: the table of the test is there from the first read.
    tessera::setLocalizedTextLookupForTesting([](const QString& key) {
        if (key == QLatin1String("LOC_RemoteDeniedRequest"))
            return QStringLiteral("%@ declined");
        return key == QLatin1String("LOC_RemoteUnanswered") ? QStringLiteral("%@ did not answer") : key;
    });
    struct Case {
        std::optional<QString> end;
        const char* code;
        const char* reason;
    };
    const Case cases[] = {
        {QStringLiteral("UserDeclined"), "UserDeclined", "The customer declined the request."},
        {QStringLiteral("RemoteDeclined"), "UserDeclined", "The customer declined the request."},
        {QStringLiteral("UserCanceled"), "UserDeclined", "The customer declined the request."},
        {QStringLiteral("UserDidNotAnswer"), "UserDidNotAnswer", "The customer is not responding."},
        {QStringLiteral("PendingSessionActive"), "PendingSessionActive", "Pending Session Active"},
        {QStringLiteral("BlockedUser"), "BlockedUser", "The customer is not responding."},
        {QStringLiteral("RemoteCanceled"), "RemoteUserDisconnected", "Customer ended screen sharing"},
        {QStringLiteral("UnexpectedDisconnect"), "RemoteUserDisconnected", "Customer ended screen sharing"},
        {QStringLiteral("TokenAuthenticationFailed"), "TokenAuthenticationFailed", "Authentication Fail"},
        {QStringLiteral("userdeclined"), "IXSSessionEndedReasonNoReason", "Session closed; unknown reason"},
        {QStringLiteral("XPCInvalidated"), "IXSSessionEndedReasonNoReason", "Session closed; unknown reason"},
        {std::nullopt, "IXSSessionEndedReasonNoReason", "Session closed; unknown reason"},
    };
    for (const Case& test : cases) {
        const CloseReason close = sessionCloseReason(test.end, QStringLiteral("p***@example.com"));
        EXPECT_EQ(close.reasonCode, test.code) << test.end.value_or("none").toStdString();
        EXPECT_EQ(close.reason, test.reason);
    }
    EXPECT_EQ(sessionCloseReason(QStringLiteral("RemoteCanceled"), {}).reasonLocalized,
              tessera::localizedText("LOC_TSEndedSSessionByCustomer"));
    EXPECT_EQ(sessionCloseReason(QStringLiteral("UserDeclined"), {}).record().value("reasonCode"), "UserDeclined");
    // The ends without a code of their own are reported without a reason, and
    // each is told to the advisor by its name; only an end nobody named is unknown.
    for (const auto& [end, key] : {std::pair{"Session Timeout", "LOC_SharedSettingsInvitationTimedOut"},
                                   std::pair{"XPCInvalidated", "LOC_SharedSettingsServiceLost"},
                                   std::pair{"InitiatorEnded", "LOC_SharedSettingsEndedByAdvisor"},
                                   std::pair{"SessionAlreadyActive", "LOC_SharedSettingsCustomerInAnotherSession"},
                                   std::pair{"SomethingElse", "LOC_UnknownReason"}}) {
        const CloseReason close = sessionCloseReason(QString::fromLatin1(end), {});
        EXPECT_EQ(close.reasonCode, QStringLiteral("IXSSessionEndedReasonNoReason")) << end;
        EXPECT_EQ(close.reasonLocalized, tessera::localizedText(QString::fromLatin1(key))) << end;
    }

    // A decline says so, and each text names the customer.
    for (const auto& [end, text] : {std::pair{"RemoteDeclined", "p***@example.com declined"},
                                    std::pair{"UserDidNotAnswer", "p***@example.com did not answer"},
                                    std::pair{"BlockedUser", "p***@example.com did not answer"}})
        EXPECT_EQ(sessionCloseReason(QString::fromLatin1(end), QStringLiteral("p***@example.com")).reasonLocalized, text) << end;
    tessera::setLocalizedTextLookupForTesting(nullptr);
}

TEST(EngineRules, TheDeviceUpdateOfAnEnd) {
    const QVariantMap mac{{"sessionId", 41}, {"iOSSession", "NO"}};
    EndSummary declined = endSummary({{"REASON", "RemoteDeclined"}, {"sessionEndedReason", 2}}, mac);
    ASSERT_TRUE(declined.update);
    EXPECT_EQ(*declined.update, (EndSummary::Update{"IXSCode=2, IXSReason=RemoteDeclined", 4}));
    EXPECT_EQ(declined.summary, "IXSCode=2, IXSReason=RemoteDeclined, SessionID=41, OSType=macOS");

    const EndSummary ended = endSummary({{"REASON", " Remote Ended\n"}, {"sessionEndedReason", "7"}}, {{"iOSSession", 1}});
    EXPECT_EQ(*ended.update, (EndSummary::Update{"IXSCode=0, IXSReason=RemoteEnded", 2}));
    EXPECT_TRUE(ended.summary.endsWith("SessionID=0, OSType=iOS"));

    EXPECT_EQ(endSummary({{"REASON", "RemoteDeclined"}}, {}).update->message, "IXSCode=0, IXSReason=RemoteDeclined");
    const EndSummary none = endSummary({{"REASON", 3}}, mac);
    EXPECT_FALSE(none.update);
    EXPECT_EQ(none.summary, "No Session End Info Available");
}

TEST(EngineRules, TheAutomatedRetry) {
    struct Case {
        const char* name;
        std::optional<QVariant> setting;
        bool ignore;
        bool retried;
        RetryDecision decision;
    };
    const Case cases[] = {
        {"not loaded", std::nullopt, false, false, RetryDecision::None},
        {"missing", QVariant(), false, false, RetryDecision::None},
        {"false", QVariant(QStringLiteral("NO")), false, false, RetryDecision::None},
        {"not text", QVariant(true), false, false, RetryDecision::None},
        {"true, first end", QVariant(QStringLiteral("YES")), false, false, RetryDecision::TokenCheck},
        {"true, ignored", QVariant(QStringLiteral("true")), true, false, RetryDecision::EndHandling},
        {"true, second end", QVariant(QStringLiteral("1")), false, true, RetryDecision::EndHandling},
    };
    for (const Case& test : cases)
        EXPECT_EQ(automatedRetry(test.setting, test.ignore, test.retried), test.decision) << test.name;
}

TEST(EngineRules, StopsDeclinesAndRequests) {
    EXPECT_TRUE(stopTerminates(QVariant()));
    EXPECT_TRUE(stopTerminates(QStringLiteral("NO")));
    EXPECT_FALSE(stopTerminates(QStringLiteral("YES")));

    EXPECT_EQ(nextDeclineCount(platform::number(qint64(2)), QStringLiteral("UserDeclined")), 3);
    EXPECT_EQ(nextDeclineCount(QVariant(), QStringLiteral("UserDeclined")), 1);
    EXPECT_EQ(nextDeclineCount(QStringLiteral("2"), QStringLiteral("UserDeclined")), 1);
    EXPECT_EQ(nextDeclineCount(platform::number(qint64(5)), QStringLiteral("UserDidNotAnswer")), 0);
    EXPECT_EQ(nextDeclineCount(platform::number(qint64(5)), std::nullopt), 0);

    const QVariantMap check = tokenCheckRequest("S-1", "SS-2", "tok");
    EXPECT_EQ(check.value("api"), platform::number(qint64(1055)));
    EXPECT_EQ(check.value("inputParams").toMap(), (QVariantMap{{"tesseraId", "S-1"}, {"sessionId", "SS-2"}, {"ssToken", "tok"}}));

    ReinitiationInputs inputs;
    inputs.userInfo = {{"advisorZuid", "Z"}, {"fromId", "f@x"}, {"advisorBusinessUnit", "BU"}};
    EXPECT_EQ(reinitiationRequest(inputs)->value("inputParams").toMap(),
              (QVariantMap{{"fromId", "f@x"}, {"advisorZuid", "Z"}, {"businessUnit", "BU"}}));
    inputs.hasAdvisorRecord = true;
    inputs.hasSessionDetails = true;
    inputs.sstSessionId = QStringLiteral("SS-2");
    inputs.sstID = QStringLiteral("S-1");
    inputs.customerSessionInfo = {{"CUSTOMER_CORVANA_ID", "pat@example.com"}};
    const QVariantMap request = *reinitiationRequest(inputs);
    EXPECT_EQ(request.value("api"), "5009");
    const QVariantMap input = request.value("inputParams").toMap();
    EXPECT_EQ(input.value("lsid"), "");
    EXPECT_EQ(input.value("sstSessionId"), "SS-2");
    EXPECT_EQ(input.value("toId"), "pat@example.com");
    EXPECT_FALSE(input.contains("advisorSiteName"));
    inputs.userInfo.insert("fromId", 3);
    EXPECT_FALSE(reinitiationRequest(inputs));
}

TEST(EngineRules, TheHostsMessagesOfBothProtocols) {
    const QVariantMap session{{"INTERACTION_ID", "I-1"}, {"CUSTOMER_CORVANA_ID", "pat@example.com"}, {"lsid", "L-1"}};
    const HostSessionDetails details{QStringLiteral("L-1"), QStringLiteral("S-1")};
    const QVariantMap newer = sessionStatusUpdate(true, QStringLiteral("3.1"), session, details, QStringLiteral("G-1"));
    EXPECT_EQ(newer.value("MESSAGE_ID"), "2002");
    EXPECT_EQ(newer.value("EVENT_TYPE"), "SESSION_STATUS");
    EXPECT_EQ(newer.value("TXN_GUID"), "G-1");
    EXPECT_EQ(newer.value("STATUS_CODE"), platform::number(qint64(0)));
    EXPECT_EQ(newer.value("EVENT_PARAM").toMap(),
              (QVariantMap{{"LSID", "L-1"}, {"SS_TYPE", "SST"}, {"SESSION_KEY", "S-1"}, {"CUSTOMER_CORVANA_ID", "pat@example.com"}}));
    EXPECT_EQ(sessionStatusUpdate(true, std::nullopt, session, std::nullopt, std::nullopt).value("API_VERSION"), "");
    EXPECT_FALSE(sessionStatusUpdate(true, std::nullopt, session, std::nullopt, std::nullopt).contains("TXN_GUID"));

    const QVariantMap older = sessionStatusUpdate(false, std::nullopt, session, details, QStringLiteral("G-1"));
    EXPECT_EQ(older.value("MESSAGE_ID"), "1002");
    EXPECT_EQ(older.value("TXN_ID"), "I-1");
    EXPECT_EQ(older.value("EVENT_TYPE"), "UPDATE_SESSION_SUCCESS_STATE");
    EXPECT_EQ(older.value("EVENT_PARAM").toMap(), (QVariantMap{{"lsid", "L-1"}}));
    for (const char* key : {"TXN_GUID", "STATUS_CODE", "API_VERSION"})
        EXPECT_FALSE(older.contains(key)) << key;

    const QVariantMap ended = sessionEndedMessage(QStringLiteral("3.1"), session, details, 150);
    EXPECT_EQ(ended.value("EVENT_TYPE"), "SS_ENDED");
    const QVariantList parameters = ended.value("EVENT_PARAM").toList();
    ASSERT_EQ(parameters.size(), 1);
    EXPECT_EQ(parameters.front().toMap().value("SESSION_DURATION").toDouble(), 150.0);
    EXPECT_EQ(parameters.front().toMap().value("REASON_TEXT"), "normal end");
    EXPECT_EQ(standaloneEndedMessage(session), (QVariantMap{{"TXN_ID", "I-1"}, {"EVENT_TYPE", "SS_ENDED"}}));
}

TEST(EngineRules, PushedEvents) {
    const auto event = [](QVariantMap extra) {
        QVariantMap base{{"ssType", "sst"}, {"eventId", 2000}, {"sessionId", "SS-1"}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            base.insert(it.key(), it.value());
        return base;
    };
    EXPECT_TRUE(pushedEvent(event({}), QStringLiteral("SS-1")).deviceFound);
    const PushedEvent other = pushedEvent(event({{"sessionId", "SS-2"}}), QStringLiteral("SS-1"));
    EXPECT_FALSE(other.deviceFound);
    EXPECT_EQ(other.logLine, "Shared Settings Session Id not matched sessionId=SS-2, Shared Settings session Id=SS-1");
    EXPECT_EQ(pushedEvent(event({{"sessionId", ""}}), QStringLiteral("SS-1")).logLine,
              "Shared Settings Session Id is not available in Event notification dictionary");
    EXPECT_EQ(pushedEvent(event({}), std::nullopt).logLine, "No Shared Settings SessionId");
    const PushedEvent otherType = pushedEvent(event({{"ssType", "SSR"}}), QStringLiteral("SS-1"));
    EXPECT_FALSE(otherType.deviceFound);
    EXPECT_FALSE(otherType.logLine);
    EXPECT_FALSE(pushedEvent(event({{"eventId", "2000"}}), QStringLiteral("SS-1")).deviceFound);
    EXPECT_FALSE(pushedEvent(event({{"eventId", 2001}}), QStringLiteral("SS-1")).deviceFound);
}

TEST(EngineRules, TheDevicesStatesCountsAndUpdate) {
    const auto message = [](const char* status, const char* reason = nullptr) {
        QVariantMap state{{"status", QString::fromLatin1(status)}};
        if (reason)
            state.insert("REASON", QString::fromLatin1(reason));
        return QVariant(QVariantMap{{"DeviceID", "D-1"}, {"DeviceState", state}});
    };
    DeviceStateCounts counts = deviceStateCounts({message("InviteDisplayed"), message("InviteDisplayed"), message("InviteAccepted"),
                                                  message("InviteIgnored", "Ignore_NoWiFi"), message("InviteIgnored", "Ignore_Other"),
                                                  message("Settings")});
    EXPECT_TRUE(counts.complete);
    EXPECT_EQ(counts.counts, (QVariantMap{{"InviteDisplayed", platform::number(qint64(2))},
                                          {"InviteAccepted", platform::number(qint64(1))},
                                          {"Ignore_NoWiFi", platform::number(qint64(1))}}));
    // A malformed event in the middle ends the counting.
    counts = deviceStateCounts({message("TCAccepted"), QVariantMap{{"DeviceState", QVariantMap{{"status", 3}}}}, message("TCAccepted")});
    EXPECT_FALSE(counts.complete);
    EXPECT_EQ(counts.counts, (QVariantMap{{"TCAccepted", platform::number(qint64(1))}}));

    EXPECT_EQ(validatedDeviceCount("3", 2), "3");
    EXPECT_EQ(validatedDeviceCount("3", 5), "5");
    EXPECT_EQ(validatedDeviceCount("", 1), "1");
    EXPECT_EQ(validatedDeviceCount("many", 1), "1");
    EXPECT_EQ(customerStatusUpdate(4), CustomerStatusUpdate::Declined);
    EXPECT_FALSE(customerStatusUpdate(3));

    QStringList missing;
    const QVariantMap info = deviceInfoOf({{"ShortUserName", "pat"}, {"SerialNumber", "SN"}, {"ComputerModel", 7}}, &missing);
    EXPECT_EQ(info.value("machineName"), "");
    EXPECT_EQ(info.value("machineModelId"), "");
    EXPECT_EQ(missing, (QStringList{"Machine not found", "Machine Model number not found", "OS Version not found"}));

    DeviceUpdate update;
    update.status = CustomerStatusUpdate::Accepted;
    update.message = QStringLiteral("Customer Session Accepted");
    update.customerSessionInfo = {{"SS_ORIGIN", "QUILLET"}, {"CASEID", "C-1"}};
    update.userSettings = QVariantMap{{"Wifi", true}};
    QVariantMap input = deviceUpdateRequest(update).value("inputParams").toMap();
    EXPECT_EQ(input, (QVariantMap{{"sessionStatus", "5"}, {"statusReason", "Customer Session Accepted"}, {"source", "Bastion"},
                                  {"caseId", "C-1"}, {"customerSettings", QVariantMap{{"Wifi", true}}}}));
    update.advisor = DeviceUpdate::Advisor{QStringLiteral("S-1"), std::nullopt, QStringLiteral("SS-1"), std::nullopt, QStringLiteral("BU")};
    update.deviceInfo = info;
    update.customerSessionInfo = {{"SS_ORIGIN", "quillet"}};
    input = deviceUpdateRequest(update).value("inputParams").toMap();
    EXPECT_EQ(input.value("source"), "STANDALONE");
    EXPECT_EQ(input.value("advisorZuid"), "");
    EXPECT_FALSE(input.contains("advisorSiteName"));
    EXPECT_EQ(input.value("businessUnit"), "BU");
    EXPECT_EQ(input.value("deviceInfo").toMap().value("userName"), "pat");
}

TEST(EngineRules, ConfigurationValuesAndTheTokenCheckReply) {
    EXPECT_EQ(sessionTimeoutSeconds(QStringLiteral("600")), 600);
    EXPECT_EQ(sessionTimeoutSeconds(QStringLiteral("+30")), 30);
    for (const QVariant& unusable : {QVariant(QStringLiteral("ten")), QVariant(QStringLiteral("")), QVariant(), QVariant(600),
                                     QVariant(QStringLiteral("+")), QVariant(QStringLiteral("10s"))})
        EXPECT_EQ(sessionTimeoutSeconds(unusable), 900) << platform::description(unusable).toStdString();
    EXPECT_EQ(decimalInteger(QStringLiteral("10")), 10);
    EXPECT_EQ(decimalInteger(QStringLiteral("-3")), -3);
    EXPECT_FALSE(decimalInteger(QStringLiteral("10s")));
    EXPECT_FALSE(decimalInteger(QStringLiteral(" 10")));

    const auto reply = [](QVariant code, QVariant params = QVariant()) {
        QVariantMap map{{"responseCode", code}};
        if (params.isValid())
            map.insert("returnParams", params);
        return QVariant(map);
    };
    const QVariant zero = platform::number(qint64(0));
    EXPECT_TRUE(tokenCheckReply(reply(zero, QVariantMap{{"isSSTokenValidated", true}}), std::nullopt).valid);
    const TokenCheckOutcome expired = tokenCheckReply(reply(zero, QVariantMap{{"isSSTokenValidated", false}}), std::nullopt);
    EXPECT_FALSE(expired.valid);
    EXPECT_TRUE(expired.reinitiate);
    const TokenCheckOutcome refused = tokenCheckReply(reply(platform::number(qint64(1)), QVariantMap{{"isSSTokenValidated", false}}), std::nullopt);
    EXPECT_FALSE(refused.valid || refused.reinitiate);
    EXPECT_EQ(tokenCheckReply(reply(QStringLiteral("0")), std::nullopt).logLines,
              QStringList{"isSSValidate token is failure while fetching the token"});
    EXPECT_EQ(tokenCheckReply(QVariant(), QStringLiteral("offline")).logLines, QStringList{"isSSValidate response not received from the server."});
    const TokenCheckOutcome failed = tokenCheckReply(reply(zero, QVariantMap{{"isSSTokenValidated", true}}), QStringLiteral("timed out"));
    EXPECT_FALSE(failed.valid);
    EXPECT_EQ(failed.logLines.value(1), "Tessera Token Validation Failed with :timed out");
    EXPECT_FALSE(tokenCheckReply(reply(zero, QVariantMap{{"isSSTokenValidated", "YES"}}), std::nullopt).valid);
}

} // namespace
