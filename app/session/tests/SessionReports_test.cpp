// What a session reports: its status and termination to the web service, its
// audit events, close reasons, and its messages to the host application.

#include "SessionTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "app/signin/TSLiveMonitoringHandler.h"
#include "platform/Json.h"
#include "testing/Waiting.h"

#include <QCoreApplication>

using namespace session_testing;
using operations_testing::number;
using tessera::RequestInfoKey;
using tessera::SessionInfoKey;

namespace {

class SessionReportsTest : public SessionTest {
public:
    // A session of a Mac customer with its system information, ready at the
    // clock's present.
    std::shared_ptr<TSScreenSharingSession> describedSession(QVariantMap extra = {}, QVariantMap requestInfo = {}) {
        QVariantMap info{{SessionInfoKey::caseId, QStringLiteral("C-9")},
                         {SessionInfoKey::iOSSession, QStringLiteral("NO")},
                         {SessionInfoKey::systemInfoUsername, QStringLiteral("pat")},
                         {SessionInfoKey::computerName, QStringLiteral("Pat's Mac")},
                         {SessionInfoKey::systemInfoSerialNumber, QStringLiteral("SER1")},
                         {SessionInfoKey::systemInfoOSVersion, QStringLiteral("macOS 14.2")},
                         {SessionInfoKey::quilletInteractionId, QStringLiteral("INT-1")},
                         {SessionInfoKey::interactionId, QStringLiteral("REQ-INT")},
                         {SessionInfoKey::quilletSession, QStringLiteral("Y")}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            info.insert(it.key(), it.value());
        auto session = makeSession(info, requestInfo);
        session->sessionIsReady();
        return session;
    }
    QVariantMap lastStatusParameters() const {
        const auto sent = webService->requestsOf(1002);
        return sent.empty() ? QVariantMap() : sent.back().value(QStringLiteral("inputParams")).toMap();
    }
};

TEST_F(SessionReportsTest, TheSessionStatusCarriesTheSessionAndCustomerDetails) {
    signIn({{QStringLiteral("advisorBusinessUnit"), QStringLiteral("PW")}});
    mainQueue->manualClock().setNow(QDateTime::fromMSecsSinceEpoch(1'700'000'000'500, Qt::UTC));
    auto session = describedSession({{SessionInfoKey::computerModel, QStringLiteral("Mac15,3")}});
    session->updateSessionStatusWithStatusCode(1, std::nullopt);
    EXPECT_EQ(lastStatusParameters(),
              (QVariantMap{{QStringLiteral("sessionCreationStatus"), number(1)},
                           {QStringLiteral("lsid"), QStringLiteral("LS-1")},
                           {QStringLiteral("sessionId"), QStringLiteral("7001")},
                           {QStringLiteral("reason"), QString()},
                           {QStringLiteral("startTime"), 1700000001.0},
                           {QStringLiteral("businessUnit"), QStringLiteral("PW")},
                           {QStringLiteral("tesseraId"), QStringLiteral("4242")},
                           {QStringLiteral("caseId"), QStringLiteral("C-9")},
                           {QStringLiteral("customerCorvanaId"), QStringLiteral("customer@example.com")},
                           {QStringLiteral("userName"), QStringLiteral("pat")},
                           {QStringLiteral("machineName"), QStringLiteral("Pat's Mac")},
                           {QStringLiteral("serialNumber"), QStringLiteral("SER1")},
                           {QStringLiteral("machineModelId"), QStringLiteral("Mac15,3")},
                           {QStringLiteral("osVersion"), QStringLiteral("macOS 14.2")}}));

    // A fraction under a half is dropped; no model is sent as empty.
    mainQueue->manualClock().setNow(QDateTime::fromMSecsSinceEpoch(1'700'000'000'400, Qt::UTC));
    auto other = describedSession();
    other->updateSessionStatusWithStatusCode(1, QStringLiteral("why"));
    EXPECT_EQ(lastStatusParameters().value(QStringLiteral("startTime")), QVariant(1700000000.0));
    EXPECT_EQ(lastStatusParameters().value(QStringLiteral("machineModelId")), QVariant(QString()));
    EXPECT_EQ(lastStatusParameters().value(QStringLiteral("reason")), QVariant(QStringLiteral("why")));
}

TEST_F(SessionReportsTest, TheOperatingSystemTypeIsSentOnlyToCorrectIt) {
    signIn();
    const struct {
        QVariant headset;
        QVariant osType;
        QVariant iOSSession;
        QVariant sent;
    } rows[] = {
        {true, QStringLiteral("macOS"), QStringLiteral("NO"), QStringLiteral("visionOS")},
        {true, QStringLiteral("visionOS"), QStringLiteral("NO"), QVariant()},
        {false, QStringLiteral("visionOS"), QStringLiteral("NO"), QStringLiteral("macOS")},
        {false, QStringLiteral("visionOS"), QStringLiteral("YES"), QStringLiteral("iOS")},
        {QVariant(), QStringLiteral("visionOS"), QVariant(), QVariant()},
        {false, QStringLiteral("iOS"), QStringLiteral("YES"), QVariant()},
        {true, QVariant(), QStringLiteral("NO"), QVariant()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.osType.toString().toStdString() + " " + row.iOSSession.toString().toStdString());
        QVariantMap info;
        for (const auto& [key, value] : {std::pair{SessionInfoKey::visionOSDevice, row.headset},
                                         std::pair{SessionInfoKey::osType, row.osType}})
            if (value.isValid())
                info.insert(key, value);
        auto session = describedSession(info);
        if (row.iOSSession.isValid())
            session->setUserInfoValue(SessionInfoKey::iOSSession, row.iOSSession);
        else
            session->removeUserInfoValue(SessionInfoKey::iOSSession);
        session->updateSessionStatusWithStatusCode(1, std::nullopt);
        EXPECT_EQ(lastStatusParameters().value(QStringLiteral("osType")), row.sent);
        EXPECT_EQ(session->userInfo().value(SessionInfoKey::osType), row.osType) << "the session's own type stays";
    }
}

TEST_F(SessionReportsTest, AnAcceptedStatusStartsRecordingAndMarksTheSessionActive) {
    signIn({{QStringLiteral("advisorBusinessUnit"), QStringLiteral("KTRS")}});
    operations_testing::OperationTest::hostOfNewerProtocol();
    auto active = std::make_shared<ActiveWindow>();
    tessera::TSMainViewController::sharedController()->setActiveWindowController(active);
    auto session = describedSession();
    active->activeSession = session;
    session->updateSessionStatusWithStatusCode(1, std::nullopt);
    webService->answerCode(0, {{QStringLiteral("productMarketName"), QStringLiteral("MacBook Pro")}}, 1002);
    mainQueue->runUntilIdle();
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::productName), QVariant(QStringLiteral("MacBook Pro")));
    EXPECT_EQ(active->calls, (QStringList{QStringLiteral("startScreenSharing"), QStringLiteral("windowList:7001:Active")}));
    ASSERT_EQ(agent->hostMessages().size(), 1u) << "a retail advisor's host hears the status";
    EXPECT_EQ(agent->hostMessages()[0].value(QStringLiteral("EVENT_TYPE")), QVariant(QStringLiteral("SESSION_STATUS")));

    // A headset session records only when the advisor may record headsets.
    active->calls.clear();
    session->setUserInfoValue(SessionInfoKey::visionOSDevice, true);
    session->updateSessionStatusWithStatusCode(1, std::nullopt);
    webService->answerCode(0, {}, 1002);
    mainQueue->runUntilIdle();
    EXPECT_EQ(active->calls, QStringList{QStringLiteral("windowList:7001:Active")});
}

TEST_F(SessionReportsTest, ARefusedStatusChangesNothingAndABlockedSessionIsClosedWithAnAlert) {
    signIn({{QStringLiteral("advisorBusinessUnit"), QStringLiteral("KTRS")}});
    operations_testing::OperationTest::hostOfNewerProtocol();
    auto active = std::make_shared<ActiveWindow>();
    tessera::TSMainViewController::sharedController()->setActiveWindowController(active);
    auto session = describedSession();
    const struct {
        QVariant reply;
        QStringList windowCalls;
    } rows[] = {
        {QVariantMap{{QStringLiteral("responseCode"), number(0)}}, {}},
        {QVariantMap{{QStringLiteral("responseCode"), number(0)}, {QStringLiteral("returnParams"), QStringLiteral("text")}}, {}},
        {QStringLiteral("not a dictionary"), {}},
        {QVariantMap{{QStringLiteral("responseCode"), number(1112)},
                     {QStringLiteral("returnParams"), QVariantMap{{QStringLiteral("productMarketName"), QStringLiteral("iMac")}}}},
         {QStringLiteral("handleCloseActiveSessionView")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(platform::description(row.reply).toStdString());
        active->calls.clear();
        session->updateSessionStatusWithStatusCode(1, std::nullopt);
        webService->answer(row.reply, std::nullopt, 1002);
        mainQueue->runUntilIdle();
        EXPECT_EQ(active->calls, row.windowCalls);
    }
    EXPECT_TRUE(agent->hostMessages().empty());
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::productName), QVariant(QStringLiteral("iMac")))
        << "the product name is kept from a refused reply too";
    EXPECT_TRUE(testing_support::waitUntil([&] {
        QCoreApplication::processEvents();
        return alerts->shown().size() == 1;
    }));
}

TEST_F(SessionReportsTest, TheTerminationStatusNamesTheKindOfSession) {
    signIn();
    auto session = describedSession();
    EXPECT_EQ(session->sessionTerminateStatusMessageForTWSWithStatusCode(0, QStringLiteral("Normal Termination")),
              (QVariantMap{{QStringLiteral("api"), number(1111)},
                           {QStringLiteral("inputParams"),
                            QVariantMap{{QStringLiteral("sessionId"), QStringLiteral("7001")},
                                        {QStringLiteral("tesseraId"), QStringLiteral("4242")},
                                        {QStringLiteral("lsid"), QStringLiteral("LS-1")},
                                        {QStringLiteral("reasonCode"), number(0)},
                                        {QStringLiteral("reason"), QStringLiteral("Normal Termination")},
                                        {QStringLiteral("sessionType"), QStringLiteral("PW")}}}}));
    const auto sessionType = [&] {
        return session->sessionTerminateStatusMessageForTWSWithStatusCode(0, QString())
            .value(QStringLiteral("inputParams")).toMap().value(QStringLiteral("sessionType")).toString();
    };
    tessera::TSLiveMonitoringHandler::getInstance()->setIsLiveMonitoringInProgress(true);
    EXPECT_EQ(sessionType(), QStringLiteral("LM"));
    training->trainingSession = true;
    EXPECT_EQ(sessionType(), QStringLiteral("TR"));
    training->trainingSession = false;
    tessera::TSLiveMonitoringHandler::getInstance()->setIsLiveMonitoringInProgress(false);

    // Without the request's id nothing is sent.
    session->removeUserInfoValue(SessionInfoKey::lsid);
    session->updateSessionTerminateStatusWithTWSWithStatusCode(0, QString());
    EXPECT_TRUE(webService->requestsOf(1111).empty());
}

TEST_F(SessionReportsTest, AReconnectionRestartsMaskingAndAStandaloneHostSessionIsReportedAtEveryConnection) {
    signIn({{QStringLiteral("advisorBusinessUnit"), QStringLiteral("PW")},
            {QStringLiteral("screenSharingProfile"), QVariantMap{{QStringLiteral("ocrAccess"), true}}}});
    auto session = makeSession({{SessionInfoKey::iOSSession, QStringLiteral("NO")}},
                               {{RequestInfoKey::isStandAloneSessionFromQuillet, true}});
    session->startWithOptions({}, nullptr);
    loadConfiguration(standardConfiguration());
    session->sessionDidFinishConnecting();
    session->sessionDidReceiveEntireScreen();
    EXPECT_EQ(auditEventIds(), (std::vector<qint64>{3101}));
    window->calls.clear();
    bridges[0]->calls.clear();

    session->sessionDidFinishConnecting();
    EXPECT_EQ(auditEventIds(), (std::vector<qint64>{3101, 2017, 3101}));
    EXPECT_EQ(window->calls, (QStringList{QStringLiteral("setIsOverrideMask:0"), QStringLiteral("setIsOCREnabled:1"),
                                          QStringLiteral("startOverlayTimer")}));
    EXPECT_EQ(bridges[0]->calls, QStringList{QStringLiteral("startMacOS:7001:0")});

    // Overridden masking stays off.
    session->setIsMaskOverride(true);
    bridges[0]->calls.clear();
    session->sessionDidFinishConnecting();
    EXPECT_TRUE(bridges[0]->calls.isEmpty());
}

TEST_F(SessionReportsTest, EndReasonsAndCloseReasons) {
    signIn();
    auto session = describedSession();
    const struct {
        QVariant stored;
        QString text;
    } ends[] = {{QVariant(), QStringLiteral("Advisor ended the session")},
                {QString(), QStringLiteral("Advisor ended the session")},
                {number(7), QStringLiteral("Customer ended the session")},
                {QStringLiteral("7"), QStringLiteral("Customer ended the session")},
                {number(3), QStringLiteral("ScreenSharing ended the session")}};
    for (const auto& row : ends) {
        if (row.stored.isValid())
            session->setUserInfoValue(SessionInfoKey::sessionEndedReason, row.stored);
        else
            session->removeUserInfoValue(SessionInfoKey::sessionEndedReason);
        session->sendEndReasonToTWS();
        EXPECT_EQ(auditEvents().back(), std::make_pair(qint64(2016), row.text));
    }

    const struct {
        QString name;
        QString code;
        QString reason;
    } closes[] = {
        {QStringLiteral("UserCanceled"), QStringLiteral("UserDeclined"), QStringLiteral("The customer declined the request.")},
        {QStringLiteral("UserDidNotAnswer"), QStringLiteral("UserDidNotAnswer"), QStringLiteral("The customer is not responding.")},
        {QStringLiteral("BlockedUser"), QStringLiteral("BlockedUser"), QStringLiteral("The customer is not responding.")},
        {QStringLiteral("UnexpectedDisconnect"), QStringLiteral("RemoteUserDisconnected"), QStringLiteral("Customer ended screen sharing")},
        {QStringLiteral("TokenAuthenticationFailed"), QStringLiteral("TokenAuthenticationFailed"), QStringLiteral("Authentication Fail")},
        {QStringLiteral("SessionAlreadyActive"), QStringLiteral("IXSSessionEndedReasonNoReason"), QStringLiteral("Session closed; unknown reason")},
        {QStringLiteral("userdeclined"), QStringLiteral("IXSSessionEndedReasonNoReason"), QStringLiteral("Session closed; unknown reason")},
        {QString(), QStringLiteral("IXSSessionEndedReasonNoReason"), QStringLiteral("Session closed; unknown reason")},
    };
    for (const auto& row : closes) {
        SCOPED_TRACE(row.name.toStdString());
        const auto record = session->getSessionCloseReason(row.name);
        EXPECT_EQ(record.reasonCode, row.code);
        EXPECT_EQ(record.reason, row.reason);
    }
    tessera::setLocalizedTextLookupForTesting([](const QString& key) {
        if (key == QLatin1String("LOC_RemoteUnanswered"))
            return QStringLiteral("%@ did not answer");
        return key == QLatin1String("LOC_RemoteDeniedRequest") ? QStringLiteral("%@ declined") : key;
    });
    EXPECT_EQ(session->getSessionCloseReason(QStringLiteral("RemoteDeclined")).reasonLocalized,
              QStringLiteral("customer@example.com declined"));
    for (const QString& unanswered : {QStringLiteral("UserDidNotAnswer"), QStringLiteral("BlockedUser")})
        EXPECT_EQ(session->getSessionCloseReason(unanswered).reasonLocalized, QStringLiteral("customer@example.com did not answer"));
    // A connection that dropped is no end by the customer: the advisor reads so.
    EXPECT_EQ(session->getSessionCloseReason(QStringLiteral("UnexpectedDisconnect")).reasonLocalized,
              QStringLiteral("LOC_TSConnectionToCustomerLost"));
    EXPECT_EQ(session->getSessionCloseReason(QStringLiteral("RemoteUserDisconnected")).reasonLocalized,
              QStringLiteral("LOC_TSEndedSSessionByCustomer"));
    tessera::setLocalizedTextLookupForTesting(nullptr);
}

TEST_F(SessionReportsTest, TheQRInvitationAndTheDeviceStateAreReportedOnce) {
    signIn();
    view->qrAccepted = true;
    for (const QVariant& kind : {QVariant(QStringLiteral("YES")), QVariant()}) {
        auto handheld = makeSession(kind.isValid() ? QVariantMap{{SessionInfoKey::iOSSession, kind}} : QVariantMap{});
        handheld->updateQREventToTWS();
        EXPECT_FALSE(handheld->isUpdateQREventToTWS());
    }
    auto session = makeSession({{SessionInfoKey::iOSSession, QStringLiteral("NO")}});
    session->updateQREventToTWS();
    session->updateQREventToTWS();
    EXPECT_TRUE(session->isUpdateQREventToTWS());
    EXPECT_EQ(auditEventIds(), (std::vector<qint64>{2093}));

    session->updateSessionPergolaEvent();
    EXPECT_TRUE(loggedMessages().contains(QStringLiteral("No Pergola Session Event to publish")));
    session->setUserInfoValue(SessionInfoKey::updatePergolaState, false);
    session->setUserInfoValue(SessionInfoKey::deviceState, QVariantMap{{QStringLiteral("InviteDisplayed"), number(1)}});
    session->updateSessionPergolaEvent();
    ASSERT_EQ(auditEvents().back().first, 2120);
    EXPECT_EQ(platform::parseJson(auditEvents().back().second.toUtf8()).value(),
              QVariant(QVariantMap{{QStringLiteral("InviteDisplayed"), number(1)}}));
    EXPECT_TRUE(auditEvents().back().second.contains(QLatin1Char('\n'))) << "pretty-printed";
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::updatePergolaState), QVariant(true));
}

TEST_F(SessionReportsTest, HostSessionStatusPayloadsInBothProtocols) {
    for (const bool newer : {true, false})
        for (const QString& unit : {QStringLiteral("PW"), QStringLiteral("KTRS")}) {
            SCOPED_TRACE((newer ? "newer " : "older ") + unit.toStdString());
            signIn({{QStringLiteral("advisorBusinessUnit"), unit}});
            if (newer)
                operations_testing::OperationTest::hostOfNewerProtocol();
            else
                operations_testing::OperationTest::hostOfOlderProtocol();
            const auto payload = describedSession({{SessionInfoKey::osType, QStringLiteral("macOS")}})->payloadForUpdateOperation();
            ASSERT_TRUE(payload);
            EXPECT_EQ(payload->value(QStringLiteral("API_VERSION")), QVariant(ApiVersion));
            const QVariantMap parameters = payload->value(QStringLiteral("EVENT_PARAM")).toList().value(0).toMap();
            if (!newer) {
                EXPECT_EQ(payload->value(QStringLiteral("MESSAGE_ID")), QVariant(QStringLiteral("1002")));
                EXPECT_EQ(payload->value(QStringLiteral("TXN_ID")), QVariant(QStringLiteral("INT-1")));
                EXPECT_EQ(payload->value(QStringLiteral("EVENT_TYPE")), QVariant(QStringLiteral("UPDATE_SESSION_SUCCESS_STATE")));
                EXPECT_FALSE(payload->contains(QStringLiteral("STATUS_CODE")));
                EXPECT_EQ(parameters, (QVariantMap{{QStringLiteral("lsid"), QStringLiteral("LS-1")}}));
                continue;
            }
            EXPECT_EQ(payload->value(QStringLiteral("MESSAGE_ID")), QVariant(QStringLiteral("2002")));
            EXPECT_EQ(payload->value(QStringLiteral("INTERACTION_ID")), QVariant(QStringLiteral("INT-1")));
            EXPECT_EQ(payload->value(QStringLiteral("STATUS_CODE")), number(0));
            EXPECT_FALSE(payload->value(QStringLiteral("TXN_GUID")).toString().isEmpty());
            QVariantMap expected{{QStringLiteral("LSID"), QStringLiteral("LS-1")},
                                 {QStringLiteral("SS_TYPE"), QStringLiteral("TS")},
                                 {QStringLiteral("SESSION_KEY"), QStringLiteral("7001")},
                                 {QStringLiteral("CUSTOMER_CORVANA_ID"), QStringLiteral("customer@example.com")}};
            if (unit != QLatin1String("PW")) {
                expected.insert({{QStringLiteral("SESSION_ID"), QStringLiteral("7001")},
                                 {QStringLiteral("SESSION_TYPE"), QStringLiteral("SESSION_START")},
                                 {QStringLiteral("OS_VERSION"), QStringLiteral("macOS 14.2")},
                                 {QStringLiteral("DEVICE_MODEL"), QString()},
                                 {QStringLiteral("DEVICE_NAME"), QString()},
                                 {QStringLiteral("SERIAL_NO"), QStringLiteral("SER1")},
                                 {QStringLiteral("USER_NAME"), QStringLiteral("Pat's Mac")},
                                 {QStringLiteral("CUSTOMER_OS"), QStringLiteral("macOS")}});
            }
            EXPECT_EQ(parameters, expected);
        }
    auto standaloneFromHost = describedSession({}, {{RequestInfoKey::isStandAloneSessionFromQuillet, false}});
    EXPECT_FALSE(standaloneFromHost->payloadForUpdateOperation());
    EXPECT_FALSE(standaloneFromHost->payloadForUpdateCustomerInfoUpdateOperation(0));
}

TEST_F(SessionReportsTest, APWAdvisorsHostHearsTheStatusOncePerRequestAndARefusedSendIsNotMarked) {
    signIn({{QStringLiteral("advisorBusinessUnit"), QStringLiteral("PW")}});
    operations_testing::OperationTest::hostOfNewerProtocol();
    agent->reportErrorOnSend(platform::Error(QStringLiteral("link"), 5, QStringLiteral("gone")));
    auto first = describedSession();
    first->updateSessionStateToClientApp();
    EXPECT_FALSE(request->userInfo().contains(RequestInfoKey::sessionStatusUpdate));
    EXPECT_TRUE(auditEvents().empty());

    agent->reportErrorOnSend(std::nullopt);
    first->updateSessionStateToClientApp();
    auto second = request->addSessionWithInfo({{SessionInfoKey::ssType, QStringLiteral("TS")},
                                               {SessionInfoKey::sessionId, QStringLiteral("7002")}});
    std::static_pointer_cast<TSScreenSharingSession>(second)->updateSessionStateToClientApp();
    first->updateSessionStateToClientApp();
    EXPECT_EQ(agent->hostMessages().size(), 2u) << "the refused one and the first that went";
    EXPECT_EQ(request->userInfo().value(RequestInfoKey::sessionStatusUpdate), QVariant(QStringLiteral("YES")));
    EXPECT_EQ(auditEvents(), (std::vector<std::pair<qint64, QString>>{
                                 {2068, QStringLiteral("Updated Tessera Session Success State to Quillet with LsId:LS-1")}}));

    // Another unit's host hears it every time; a session standalone from a
    // host request has nothing to send and marks nothing.
    signIn({{QStringLiteral("advisorBusinessUnit"), QStringLiteral("KTRS")}});
    first->updateSessionStateToClientApp();
    first->updateSessionStateToClientApp();
    EXPECT_EQ(agent->hostMessages().size(), 4u);
    auto standalone = describedSession({}, {{RequestInfoKey::isStandAloneSessionFromQuillet, true}});
    standalone->updateSessionStateToClientApp();
    EXPECT_EQ(agent->hostMessages().size(), 4u);
    EXPECT_FALSE(request->userInfo().contains(RequestInfoKey::sessionStatusUpdate));
}

TEST_F(SessionReportsTest, TheSerialNumberCheckDecidesTheCustomerInformationUpdate) {
    signIn({{QStringLiteral("advisorBusinessUnit"), QStringLiteral("PW")}});
    operations_testing::OperationTest::hostOfOlderProtocol();
    auto active = std::make_shared<ActiveWindow>();
    tessera::TSMainViewController::sharedController()->setActiveWindowController(active);
    const auto updates = [this] {
        std::vector<qint64> kinds;
        for (const QVariantMap& message : agent->hostMessages())
            if (message.value(QStringLiteral("EVENT_TYPE")) == QVariant(QStringLiteral("CUSTOMER_INFO_UPDATE")))
                kinds.push_back(platform::integerValue(
                    message.value(QStringLiteral("EVENT_PARAM")).toList().value(0).toMap().value(QStringLiteral("UPDATE_QUILLET"))));
        return kinds;
    };

    // The host's session with the same serial number: kind 0, once.
    auto same = describedSession({{SessionInfoKey::quilletSerialNo, QStringLiteral("SER1")}});
    same->validateQuilletSerialNumber(QStringLiteral("SER1"));
    same->validateQuilletSerialNumber(QStringLiteral("SER1"));
    EXPECT_EQ(updates(), std::vector<qint64>{0});
    EXPECT_EQ(same->userInfo().value(SessionInfoKey::isSerialNumberUpdatedForQuillet), QVariant(QStringLiteral("Y")));
    const QVariantMap older = agent->hostMessages().back();
    EXPECT_EQ(older.value(QStringLiteral("TXN_ID")), QVariant(QStringLiteral("REQ-INT")));
    EXPECT_TRUE(older.value(QStringLiteral("EVENT_PARAM")).toList().value(0).toMap().contains(QStringLiteral("CORVANAID")));
    EXPECT_EQ(auditEventIds(), std::vector<qint64>{2055});

    // A mismatch the advisor has not decided shows the sheet each time.
    auto mismatch = describedSession({{SessionInfoKey::quilletSerialNo, QStringLiteral("HOST")},
                                      {SessionInfoKey::isSerialNumberUpdatedForQuillet, QStringLiteral("N")}});
    mismatch->validateQuilletSerialNumber(QStringLiteral("SER1"));
    mismatch->validateQuilletSerialNumber(QStringLiteral("SER1"));
    EXPECT_EQ(active->calls.count(QStringLiteral("serialNumberSheet")), 2);
    EXPECT_EQ(updates().size(), 1u);

    // Not the host's session: kind 2 once per session.
    auto notHost = describedSession({{SessionInfoKey::quilletSession, QStringLiteral("N")}});
    notHost->validateQuilletSerialNumber(QStringLiteral("SER1"));
    notHost->validateQuilletSerialNumber(QStringLiteral("SER1"));
    EXPECT_EQ(updates(), (std::vector<qint64>{0, 2}));
    EXPECT_EQ(notHost->userInfo().value(SessionInfoKey::quilletSerialNo), QVariant(QStringLiteral("SER1")));

    // Without the flag only the serial number is kept; standalone sends nothing.
    auto plain = describedSession();
    plain->removeUserInfoValue(SessionInfoKey::quilletSession);
    plain->validateQuilletSerialNumber(QStringLiteral("SER1"));
    EXPECT_EQ(plain->userInfo().value(SessionInfoKey::quilletSerialNo), QVariant(QStringLiteral("SER1")));
    operations_testing::OperationTest::standalone();
    plain->QuilletCustomerInfoUpdateEvent(1);
    EXPECT_EQ(updates().size(), 2u);
}

} // namespace
