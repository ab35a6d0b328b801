// The host's events and requests besides the start: stopping an interaction,
// the active sessions, the restriction check, case-identifier updates,
// consults and transfers, interaction notices with their joins, the events the
// application sends, and the stop with its delayed reply.
#include "OperationTestSupport.h"

#include "app/channels/operations/PGScreenSharingInteractionNotifyEvent.h"
#include "app/channels/operations/TSHostRequests.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/NotificationManager.h"

namespace operations_testing {
namespace {

using tessera::TSOperation;

QVariantMap event(qint64 messageId, const QString& type, const QVariantMap& more = {}) {
    QVariantMap message{{QStringLiteral("MESSAGE_ID"), number(messageId)}, {QStringLiteral("EVENT_TYPE"), type}};
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        message.insert(it.key(), it.value());
    return message;
}

QVariantMap sessionOf(const QString& lsid, const QString& interaction, const QVariantMap& more = {}) {
    QVariantMap info{{QStringLiteral("lsid"), lsid},
                     {QStringLiteral("QUILLETInteractionId"), interaction},
                     {QStringLiteral("caseId"), QStringLiteral("1")},
                     {QStringLiteral("customerCorvanaId"), QStringLiteral("c@example.com")}};
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        info.insert(it.key(), it.value());
    return info;
}

std::shared_ptr<tessera::TSScreenSharingRequest> openRequest(const QString& lsid, const QString& interaction,
                                                             std::vector<QVariantMap> sessions, const QVariantMap& more = {}) {
    QVariantMap info{{QStringLiteral("lsid"), lsid}, {QStringLiteral("interactionId"), interaction}};
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        info.insert(it.key(), it.value());
    auto request = requestWithSessions(info, sessions);
    openWindow(request);
    return request;
}

class HostEventsTest : public OperationTest {
public:
    void SetUp() override {
        OperationTest::SetUp();
        signIn();
        hostOfNewerProtocol();
    }
    QVariantMap onlyReply() const {
        const auto replies = agent->hostMessages();
        EXPECT_EQ(replies.size(), 1u);
        return replies.empty() ? QVariantMap() : replies.back();
    }
};

// --- stopping an interaction, active sessions, restriction check ---------------

TEST_F(HostEventsTest, StoppingAnInteractionAnswersOnceAndClearsItsJoins) {
    const auto console = openRequest(QStringLiteral("LS-1"), QStringLiteral("ixn-1"), {sessionOf(QStringLiteral("LS-1"), QStringLiteral("ixn-1"))},
                                     {{QStringLiteral("ssType"), QStringLiteral("RA")}});
    run(QStringLiteral("2003"), {{QStringLiteral("MESSAGE_ID"), number(2003)},
                                {QStringLiteral("INTERACTION_ID"), QStringLiteral("ixn-1")},
                                {QStringLiteral("TXN_GUID"), QStringLiteral("g-stop")}});
    EXPECT_EQ(console->userInfo().value(QStringLiteral("isStopNotificationFromQuillet")), true);
    EXPECT_EQ(windows->stops, std::vector<QString>{QStringLiteral("ixn-1")});
    // (The shell's first call, the shared-settings registry's, comes at once;
    // the windows' outcomes after it are no second answer.)
    windows->runStops(QVariantMap{{QStringLiteral("responseCode"), number(0)}}, 2);
    EXPECT_EQ(onlyReply(), (QVariantMap{{QStringLiteral("API_VERSION"), ApiVersion},
                                        {QStringLiteral("MESSAGE_ID"), number(2003)},
                                        {QStringLiteral("RESPONSE_CODE"), number(0)},
                                        {QStringLiteral("INTERACTION_ID"), QStringLiteral("ixn-1")},
                                        {QStringLiteral("TXN_GUID"), QStringLiteral("g-stop")}}));
    EXPECT_EQ(joins->calls, (QStringList{QStringLiteral("removePending:ixn-1"), QStringLiteral("removeJoin:ixn-1")}));
    EXPECT_EQ(windows->removedRequests, std::vector{console});
    EXPECT_TRUE(TSOperation::liveOperations().empty());

    // No request, an empty interaction, a broken join list: answered all the same.
    for (const QString& interaction : {QStringLiteral("ixn-none"), QString("")}) {
        agent->clear();
        joins->calls.clear();
        joins->throwOnRemovePending = true;
        run(QStringLiteral("2003"), {{QStringLiteral("MESSAGE_ID"), number(2003)}, {QStringLiteral("INTERACTION_ID"), interaction}});
        windows->runStops();
        EXPECT_EQ(onlyReply().value(QStringLiteral("RESPONSE_CODE")), number(0));
        EXPECT_EQ(joins->calls, interaction.isEmpty() ? QStringList() : QStringList{QStringLiteral("removePending:ixn-none")});
    }
}

TEST_F(HostEventsTest, TheActiveSessionsAreListedPerSessionOfEveryWindow) {
    openRequest(QStringLiteral("LS-1"), QStringLiteral("ixn-1"),
                {sessionOf(QStringLiteral("LS-1"), QStringLiteral("ixn-1")), sessionOf(QStringLiteral("LS-1"), QStringLiteral("ixn-1"))});
    openRequest(QStringLiteral("LS-2"), QStringLiteral("ixn-2"), {{{QStringLiteral("lsid"), QStringLiteral("LS-2")}}});
    run(QStringLiteral("2002"), event(2002, QStringLiteral("GET_ACTIVE_SESSIONS"), {{QStringLiteral("TXN_GUID"), QStringLiteral("g")},
                                                                                 {QStringLiteral("TXN_ID"), QStringLiteral("t")}}));
    QVariantMap reply = onlyReply();
    EXPECT_EQ(reply.value(QStringLiteral("TXN_GUID")), QStringLiteral("g"));
    EXPECT_FALSE(reply.contains(QStringLiteral("TXN_ID")));
    EXPECT_EQ(reply.value(QStringLiteral("RESPONSE_CODE")), QStringLiteral("0"));
    const QVariantList entries = reply.value(QStringLiteral("EVENT_PARAM")).toList();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].toMap(), (QVariantMap{{QStringLiteral("INTERACTION_ID"), QStringLiteral("ixn-1")},
                                               {QStringLiteral("LSID"), QStringLiteral("LS-1")},
                                               {QStringLiteral("CASEID"), QStringLiteral("1")},
                                               {QStringLiteral("CORVANAID"), QStringLiteral("c@example.com")}}));
    EXPECT_EQ(entries[2].toMap(), (QVariantMap{{QStringLiteral("LSID"), QStringLiteral("LS-2")}}));

    agent->clear();
    run(QStringLiteral("1002"), event(1002, QStringLiteral("GET_ACTIVE_SESSIONS"), {{QStringLiteral("TXN_GUID"), QStringLiteral("g")},
                                                                                 {QStringLiteral("TXN_ID"), QStringLiteral("t")}}));
    reply = onlyReply();
    EXPECT_EQ(reply.value(QStringLiteral("TXN_ID")), QStringLiteral("t"));
    EXPECT_FALSE(reply.contains(QStringLiteral("TXN_GUID")));

    tessera::TSMainViewController::resetSharedControllerForTesting();
    composeApplication();  // the fresh coordinator is the application's mode
    hostOfNewerProtocol();
    agent->clear();
    run(QStringLiteral("2002"), event(2002, QStringLiteral("GET_ACTIVE_SESSIONS")));
    EXPECT_EQ(onlyReply().value(QStringLiteral("EVENT_PARAM")), QVariantList());

    standalone();
    agent->clear();
    run(QStringLiteral("2002"), event(2002, QStringLiteral("GET_ACTIVE_SESSIONS")));
    EXPECT_TRUE(agent->hostMessages().empty());
}

TEST_F(HostEventsTest, TheRestrictionCheckFailsClosed) {
    const struct {
        const char* name;
        QVariant reply;
        platform::OptionalError channelError;
        std::optional<std::pair<QString, qint64>> verdict;  // none: not restricted
    } rows[] = {
        {"allowed", QVariantMap{{QStringLiteral("responseCode"), number(0)},
                                {QStringLiteral("returnParams"), QVariantMap{{QStringLiteral("restrictedCustomer"), false}}}},
         std::nullopt, std::nullopt},
        {"refusal", QVariantMap{{QStringLiteral("responseCode"), number(5)},
                                {QStringLiteral("returnParams"), QVariantMap{{QStringLiteral("restrictedCustomer"), true}}}},
         std::nullopt, std::nullopt},
        {"restricted", QVariantMap{{QStringLiteral("responseCode"), number(0)},
                                   {QStringLiteral("returnParams"), QVariantMap{{QStringLiteral("restrictedCustomer"), true}}}},
         std::nullopt, std::pair{QStringLiteral("TWSResponse"), qint64(-1)}},
        {"channel error", QVariant(), platform::Error(QStringLiteral("NSURLErrorDomain"), 10000),
         std::pair{QStringLiteral("NSURLErrorDomain"), qint64(10000)}},
        {"no reply at all", QVariant(), std::nullopt, std::pair{QStringLiteral("NSURLErrorDomain"), qint64(-1011)}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<platform::OptionalError> verdicts;
        tessera::TSPausedCustomerRequest::initiatePausedCustomerRequest(
            QStringLiteral("c@example.com"), [&](const platform::OptionalError& error) { verdicts.push_back(error); });
        EXPECT_EQ(webService->requestsOf(1064).back().value(QStringLiteral("inputParams")).toMap(),
                  (QVariantMap{{QStringLiteral("tesseraId"), QStringLiteral("4242")}, {QStringLiteral("fromId"), QStringLiteral("c@example.com")}}));
        webService->answer(row.reply, row.channelError);
        ASSERT_EQ(verdicts.size(), 1u);
        EXPECT_EQ(verdicts[0].has_value(), row.verdict.has_value());
        if (row.verdict && verdicts[0]) {
            EXPECT_EQ(verdicts[0]->domain(), row.verdict->first);
            EXPECT_EQ(verdicts[0]->code(), row.verdict->second);
        }
    }
}

// --- case identifiers -----------------------------------------------------------------

TEST_F(HostEventsTest, CaseIdentifierUpdatesReachTheWebServiceTheHostAndTheSessionsOfTheInteraction) {
    const auto first = openRequest(QStringLiteral("LS-1"), QStringLiteral("ixn-1"), {sessionOf(QStringLiteral("LS-1"), QStringLiteral("ixn-1"))});
    const auto second = openRequest(QStringLiteral("LS-2"), QStringLiteral("ixn-1"), {sessionOf(QStringLiteral("LS-2"), QStringLiteral("ixn-1"))});
    const auto elsewhere = openRequest(QStringLiteral("LS-3"), QStringLiteral("ixn-9"), {sessionOf(QStringLiteral("LS-1"), QStringLiteral("ixn-9"))});
    const auto caseOf = [](const std::shared_ptr<tessera::TSScreenSharingRequest>& request) {
        return request->sessions()->front()->userInfo().value(QStringLiteral("caseId")).toString();
    };
    run(QStringLiteral("2002"), event(2002, QStringLiteral("UPDATE_CASEID"),
                                      {{QStringLiteral("INTERACTION_ID"), QStringLiteral("ixn-1")},
                                       {QStringLiteral("TXN_GUID"), QStringLiteral("g")},
                                       {QStringLiteral("API_VERSION"), QStringLiteral("2.0")},
                                       {QStringLiteral("EVENT_PARAM"), QVariantList{
                                            QVariantMap{{QStringLiteral("LSID"), QStringLiteral("LS-1")}, {QStringLiteral("CASEID"), QStringLiteral("11")}},
                                            QVariantMap{{QStringLiteral("LSID"), QStringLiteral("LS-2")}, {QStringLiteral("CASEID"), QStringLiteral("")}},
                                            QVariantMap{{QStringLiteral("LSID"), QStringLiteral("LS-2")}, {QStringLiteral("CASEID"), QStringLiteral("2x")}}}}}));
    // The entry with a letter is answered with 3 at once, without a request.
    ASSERT_EQ(webService->requestsOf(1007).size(), 2u);
    EXPECT_EQ(webService->requestsOf(1007)[0], (QVariantMap{{QStringLiteral("api"), QStringLiteral("1007")},
                                                            {QStringLiteral("inputParams"), QVariantMap{
                                                                 {QStringLiteral("tesseraId"), QStringLiteral("4242")},
                                                                 {QStringLiteral("lsid"), QStringLiteral("LS-1")},
                                                                 {QStringLiteral("caseId"), QStringLiteral("11")},
                                                                 {QStringLiteral("interactionId"), QStringLiteral("ixn-1")},
                                                                 {QStringLiteral("ssType"), QStringLiteral("TS")}}}}));
    ASSERT_EQ(agent->hostMessages().size(), 1u);
    EXPECT_EQ(agent->hostMessages()[0].value(QStringLiteral("RESPONSE_CODE")), QStringLiteral("3"));

    webService->answerCode(0, {}, 1007);
    webService->answerCode(12, {}, 1007);
    const auto replies = agent->hostMessages();
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[1], (QVariantMap{{QStringLiteral("API_VERSION"), QStringLiteral("2.0")},
                                       {QStringLiteral("MESSAGE_ID"), number(2002)},
                                       {QStringLiteral("TXN_GUID"), QStringLiteral("g")},
                                       {QStringLiteral("RESPONSE_CODE"), QStringLiteral("0")},
                                       {QStringLiteral("EVENT_TYPE"), QStringLiteral("UPDATE_CASEID")}}));
    EXPECT_EQ(replies[2].value(QStringLiteral("RESPONSE_CODE")), QStringLiteral("12"));
    EXPECT_EQ(caseOf(first), QStringLiteral("11"));
    EXPECT_EQ(caseOf(second), QString("")) << "the refused entry changes no session";
    EXPECT_EQ(caseOf(elsewhere), QStringLiteral("1")) << "another interaction keeps its case";
    EXPECT_TRUE(TSOperation::liveOperations().empty());
}

TEST_F(HostEventsTest, OlderCaseUpdatesUseTheOlderKeysAndStandaloneAnswersNobody) {
    const auto request = openRequest(QStringLiteral("LS-1"), QStringLiteral("ixn-1"), {sessionOf(QStringLiteral("LS-1"), QStringLiteral("ixn-1"))});
    standalone();
    run(QStringLiteral("1002"), event(1002, QStringLiteral("UPDATE_CASEID"),
                                      {{QStringLiteral("INTERACTIONID"), QStringLiteral("ixn-1")},
                                       {QStringLiteral("TXN_ID"), QStringLiteral("t")},
                                       {QStringLiteral("EVENT_PARAM"), QVariantList{QVariantMap{{QStringLiteral("LSID"), QStringLiteral("LS-1")},
                                                                                               {QStringLiteral("CASEID"), QStringLiteral("5")}}}}}));
    ASSERT_EQ(webService->requestsOf(1007).size(), 1u);
    EXPECT_EQ(webService->requestsOf(1007)[0].value(QStringLiteral("inputParams")).toMap().value(QStringLiteral("interactionId")),
              QStringLiteral("ixn-1"));
    webService->answerCode(0, {}, 1007);
    EXPECT_TRUE(agent->hostMessages().empty());
    EXPECT_EQ(request->sessions()->front()->userInfo().value(QStringLiteral("caseId")), QStringLiteral("5"));

    // A request that failed answers nothing and changes nothing.
    tessera::TSMainViewController::sharedController()->setIsStandalone(false);
    run(QStringLiteral("1002"), event(1002, QStringLiteral("UPDATE_CASEID"),
                                      {{QStringLiteral("INTERACTIONID"), QStringLiteral("ixn-1")},
                                       {QStringLiteral("EVENT_PARAM"), QVariantList{QVariantMap{{QStringLiteral("LSID"), QStringLiteral("LS-1")},
                                                                                               {QStringLiteral("CASEID"), QStringLiteral("6")}}}}}));
    webService->fail(platform::Error(QStringLiteral("NSURLErrorDomain"), -1001), 1007);
    EXPECT_TRUE(agent->hostMessages().empty());
    EXPECT_EQ(request->sessions()->front()->userInfo().value(QStringLiteral("caseId")), QStringLiteral("5"));
}

// --- consults and transfers -------------------------------------------------------------

TEST_F(HostEventsTest, ConsultsAndTransfersAreReportedAndAnsweredWithTheWebServicesCode) {
    const auto console = openRequest(QStringLiteral("LS-1"), QStringLiteral("ixn-1"),
                                     {sessionOf(QStringLiteral("LS-1"), QStringLiteral("ixn-1"),
                                                {{QStringLiteral("ssType"), QStringLiteral("RA")}, {QStringLiteral("sessionId"), number(88)}})});
    sharedSettings->windows.insert(QStringLiteral("LS-sst"),
                                   {true, QVariantMap{{QStringLiteral("iOSSession"), QStringLiteral("YES")},
                                                      {QStringLiteral("sstId"), QStringLiteral("sst-1")},
                                                      {QStringLiteral("sstSessionId"), QStringLiteral("sst-session")}}});
    const auto transfer = [](const QString& interaction, const QVariantMap& parameter) {
        return event(2002, QStringLiteral("CONSULT_TRANSFER"),
                     {{QStringLiteral("INTERACTION_ID"), interaction}, {QStringLiteral("TXN_GUID"), QStringLiteral("g")},
                      {QStringLiteral("EVENT_PARAM"), QVariantList{parameter}}});
    };
    struct Row {
        const char* name;
        QVariantMap message;
        std::optional<QVariantMap> request;  // inputParams of api 1013; none: no request
        QString code;
    };
    const std::vector<Row> rows = {
        {"transfer of a console session",
         transfer(QStringLiteral("ixn-1"), {{QStringLiteral("TYPE"), QStringLiteral("TRANSFER")}, {QStringLiteral("LSID"), QString("")},
                                             {QStringLiteral("CONSULT_TRANSFER_KEY"), QStringLiteral("k")}}),
         QVariantMap{{QStringLiteral("tesseraId"), QStringLiteral("4242")}, {QStringLiteral("interactionId"), QStringLiteral("ixn-1")},
                     {QStringLiteral("ssType"), QStringLiteral("RA")}, {QStringLiteral("externalKey"), number(88)},
                     {QStringLiteral("consultTransferKey"), QStringLiteral("k")}, {QStringLiteral("transferType"), QStringLiteral("TRANSFER")}},
         QStringLiteral("0")},
        {"consult of a shared-settings session",
         transfer(QStringLiteral("ixn-sst"), {{QStringLiteral("TYPE"), QStringLiteral("CONSULT")}, {QStringLiteral("LSID"), QStringLiteral("LS-sst")},
                                               {QStringLiteral("CONSULT_INTERACTION_ID"), QStringLiteral("ixn-c")}}),
         QVariantMap{{QStringLiteral("tesseraId"), QStringLiteral("4242")}, {QStringLiteral("interactionId"), QStringLiteral("ixn-sst")},
                     {QStringLiteral("ssType"), QStringLiteral("SSTIOS")}, {QStringLiteral("sstId"), QStringLiteral("sst-1")},
                     {QStringLiteral("externalKey"), QStringLiteral("sst-session")}, {QStringLiteral("lsid"), QStringLiteral("LS-sst")},
                     {QStringLiteral("transferType"), QStringLiteral("CONSULT")}, {QStringLiteral("consultInteractionId"), QStringLiteral("ixn-c")}},
         QStringLiteral("0")},
        {"consult without its interaction",
         transfer(QStringLiteral("ixn-1"), {{QStringLiteral("TYPE"), QStringLiteral("CONSULT")}}), std::nullopt, QStringLiteral("0")},
        {"no session anywhere", transfer(QStringLiteral("ixn-gone"), {{QStringLiteral("TYPE"), QStringLiteral("TRANSFER")}}),
         std::nullopt, QStringLiteral("0")},
        {"newer event without interaction",
         event(2002, QStringLiteral("CONSULT_TRANSFER"), {{QStringLiteral("TXN_GUID"), QStringLiteral("g")}}), std::nullopt,
         QStringLiteral("-1")},
        {"another message id", event(1001, QStringLiteral("CONSULT_TRANSFER")), std::nullopt, QStringLiteral("0")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        agent->clear();
        const auto sentBefore = webService->requestsOf(1013).size();
        run(QStringLiteral("2002"), row.message);
        ASSERT_EQ(webService->requestsOf(1013).size() - sentBefore, row.request ? 1u : 0u);
        if (row.request) {
            EXPECT_EQ(webService->requestsOf(1013).back().value(QStringLiteral("inputParams")).toMap(), *row.request);
            webService->answerCode(0, {}, 1013);
        }
        const QVariantMap reply = onlyReply();
        EXPECT_EQ(reply.value(QStringLiteral("RESPONSE_CODE")), row.code);
        EXPECT_EQ(reply.value(QStringLiteral("EVENT_TYPE")), QStringLiteral("CONSULT_TRANSFER"));
    }
    EXPECT_EQ(console->userInfo().value(QStringLiteral("TRANSFER")), QStringLiteral("YES"));
    EXPECT_EQ(console->userInfo().value(QStringLiteral("isTransfer_ConsultInitiated")), true);
}

TEST_F(HostEventsTest, AConsultOrTransferThatCouldNotBeReportedIsNoSuccess) {
    openRequest(QStringLiteral("LS-1"), QStringLiteral("ixn-1"), {sessionOf(QStringLiteral("LS-1"), QStringLiteral("ixn-1"))});
    hostOfOlderProtocol();
    const QVariantMap older = event(1002, QStringLiteral("CONSULT_TRANSFER"),
                                    {{QStringLiteral("TXN_ID"), QStringLiteral("t")}, {QStringLiteral("INTERACTION_ID"), QStringLiteral("ixn-1")},
                                     {QStringLiteral("EVENT_PARAM"), QVariantList{QVariantMap{{QStringLiteral("LSID"), QStringLiteral("LS-1")},
                                                                                             {QStringLiteral("TYPE"), QStringLiteral("TRANSFER")}}}}});
    run(QStringLiteral("1002"), older);
    ASSERT_EQ(webService->requestsOf(1004).size(), 1u);
    EXPECT_EQ(webService->requestsOf(1004)[0].value(QStringLiteral("inputParams")).toMap(),
              (QVariantMap{{QStringLiteral("tesseraId"), QStringLiteral("4242")}, {QStringLiteral("lsid"), QStringLiteral("LS-1")},
                           {QStringLiteral("transferType"), QStringLiteral("TRANSFER")}}));
    webService->fail(platform::Error(QStringLiteral("NSURLErrorDomain"), 10000), 1004);
    const QVariantMap reply = onlyReply();
    EXPECT_EQ(reply.value(QStringLiteral("RESPONSE_CODE")), QStringLiteral("-1"));
    EXPECT_EQ(reply.value(QStringLiteral("TXN_ID")), QStringLiteral("t"));
    EXPECT_FALSE(reply.contains(QStringLiteral("INTERACTION_ID"))) << "an older host gets no interaction back";

    agent->clear();
    run(QStringLiteral("1002"), older);
    webService->answer(QVariantMap{{QStringLiteral("responseCode"), number(31)}}, std::nullopt, 1004);
    EXPECT_EQ(onlyReply().value(QStringLiteral("RESPONSE_CODE")), QStringLiteral("31"));
}

// --- interaction notices -----------------------------------------------------------------

class InteractionNotifyTest : public HostEventsTest {
public:
    std::shared_ptr<tessera::PGScreenSharingInteractionNotifyEvent> notify(const QVariantMap& parameter,
                                                                           const QVariantMap& more = {}) {
        QVariantMap message = event(2002, QStringLiteral("INTERACTION_NOTIFY"),
                                    {{QStringLiteral("INTERACTION_ID"), QStringLiteral("ixn-new")},
                                     {QStringLiteral("TXN_GUID"), QStringLiteral("g-n")},
                                     {QStringLiteral("PLACE_STATION_ID"), QStringLiteral("   ")}});
        if (!parameter.isEmpty())
            message.insert(QStringLiteral("EVENT_PARAM"), QVariantList{parameter});
        for (auto it = more.cbegin(); it != more.cend(); ++it) {
            if (it.value().isValid())
                message.insert(it.key(), it.value());
            else
                message.remove(it.key());
        }
        auto operation = std::make_shared<tessera::PGScreenSharingInteractionNotifyEvent>(neighbours());
        operation->setUserData(message);
        operation->excecuteWithCompletionHandler(collect());
        return operation;
    }
    static QVariantMap activeSessions(const QString& shareType, const QVariantList& sessions) {
        return {{QStringLiteral("responseCode"), number(0)},
                {QStringLiteral("returnParams"), QVariantMap{{QStringLiteral("shareType"), shareType},
                                                             {QStringLiteral("primaryInteractionId"), QStringLiteral("ixn-primary")},
                                                             {shareType == QStringLiteral("SSR") ? QStringLiteral("ssrSessions")
                                                                                                 : QStringLiteral("sstSessions"),
                                                              sessions}}}};
    }
};

TEST_F(InteractionNotifyTest, TheNoticeIsAnsweredAtOnceAndMissingIdentifiersAreRefused) {
    const struct {
        const char* name;
        QVariantMap more;
        QString code;
        QString message;
    } rows[] = {
        {"complete", {}, QStringLiteral("0"), QString()},
        {"blank interaction", {{QStringLiteral("INTERACTION_ID"), QStringLiteral("  ")}}, QStringLiteral("26"),
         QStringLiteral("Interaction Id is mandatory.")},
        {"no transaction", {{QStringLiteral("TXN_GUID"), QVariant()}}, QStringLiteral("26"), QStringLiteral("Transaction GUID is mandatory.")},
        {"neither", {{QStringLiteral("TXN_GUID"), QVariant()}, {QStringLiteral("INTERACTION_ID"), QVariant()}}, QStringLiteral("26"),
         QStringLiteral("Transaction GUID is mandatory.")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        agent->clear();
        const auto lookups = webService->requestsOf(1010).size();
        notify({{QStringLiteral("TYPE"), QStringLiteral("OTHER")}}, row.more);
        const QVariantMap reply = onlyReply();
        EXPECT_EQ(reply.value(QStringLiteral("RESPONSE_CODE")), row.code);
        EXPECT_EQ(reply.value(QStringLiteral("MESSAGE")), row.message.isNull() ? QVariant() : QVariant(row.message));
        EXPECT_EQ(reply.contains(QStringLiteral("TXN_GUID")), !row.more.contains(QStringLiteral("TXN_GUID")));
        EXPECT_EQ(reply.value(QStringLiteral("EVENT_TYPE")), QStringLiteral("INTERACTION_NOTIFY"));
        EXPECT_EQ(webService->requestsOf(1010).size() - lookups, row.code == QStringLiteral("0") ? 1u : 0u);
        if (row.code == QStringLiteral("0"))
            webService->answerCode(7, {}, 1010);
    }
    EXPECT_TRUE(takeOutcomes().empty());
}

TEST_F(InteractionNotifyTest, ANormalTransferOfAnOpenRequestNeedsNoLookup) {
    openRequest(QStringLiteral("LS-open"), QStringLiteral("ixn-old"), {sessionOf(QStringLiteral("LS-open"), QStringLiteral("ixn-old"))});
    notify({{QStringLiteral("TYPE"), QStringLiteral("normal")}, {QStringLiteral("LSID"), QStringLiteral("LS-open")}});
    EXPECT_EQ(onlyReply().value(QStringLiteral("RESPONSE_CODE")), QStringLiteral("0"));
    EXPECT_TRUE(webService->requestsOf(1010).empty());

    notify({{QStringLiteral("TYPE"), QStringLiteral("NORMAL")}, {QStringLiteral("LSID"), QStringLiteral("LS-elsewhere")},
            {QStringLiteral("CONSULT_TRANSFER_KEY"), QStringLiteral("")}, {QStringLiteral("COMMUNICATION_TYPE"), QStringLiteral("CHAT")}});
    ASSERT_EQ(webService->requestsOf(1010).size(), 1u);
    EXPECT_EQ(webService->requestsOf(1010)[0].value(QStringLiteral("inputParams")).toMap(),
              (QVariantMap{{QStringLiteral("communicationMode"), QStringLiteral("CHAT")}, {QStringLiteral("lsid"), QStringLiteral("LS-elsewhere")},
                           {QStringLiteral("tesseraId"), QStringLiteral("4242")}, {QStringLiteral("caseId"), QString("")},
                           {QStringLiteral("interactionId"), QStringLiteral("ixn-new")}, {QStringLiteral("transferType"), QStringLiteral("NORMAL")}}));
}

TEST_F(InteractionNotifyTest, AConsultTakeoverMovesTheOpenRequestToThePrimaryInteraction) {
    const auto request = openRequest(QStringLiteral("LS-1"), QStringLiteral("ixn-new"), {sessionOf(QStringLiteral("LS-1"), QStringLiteral("ixn-new"))});
    notify({{QStringLiteral("TYPE"), QStringLiteral("CONSULT_TAKEOVER")}, {QStringLiteral("PRIMARY_INTERACTION_ID"), QStringLiteral("ixn-primary")}});
    EXPECT_EQ(request->userInfo().value(QStringLiteral("interactionId")), QStringLiteral("ixn-primary"));
    EXPECT_EQ(request->userInfo().value(QStringLiteral("INTERACTION_ID")), QStringLiteral("ixn-primary"));
    EXPECT_EQ(request->sessions()->front()->userInfo().value(QStringLiteral("interactionId")), QStringLiteral("ixn-primary"));
    ASSERT_EQ(webService->requestsOf(1015).size(), 1u);
    EXPECT_EQ(webService->requestsOf(1015)[0].value(QStringLiteral("inputParams")).toMap(),
              (QVariantMap{{QStringLiteral("tesseraId"), QStringLiteral("4242")}, {QStringLiteral("interactionId"), QStringLiteral("ixn-new")},
                           {QStringLiteral("newInteractionId"), QStringLiteral("ixn-primary")}, {QStringLiteral("lsid"), QStringLiteral("LS-1")}}));
    webService->answerCode(3, {}, 1015);
    mainQueue->runUntilIdle();
    EXPECT_EQ(loggedMessages().filter(QStringLiteral("Error occured while updating the Primary Interaction Id")).size(), 1);

    // Without an open request the primary interaction's sessions are looked up.
    notify({{QStringLiteral("TYPE"), QStringLiteral("CONSULT_TAKEOVER")}, {QStringLiteral("PRIMARY_INTERACTION_ID"), QStringLiteral("ixn-p2")}},
           {{QStringLiteral("INTERACTION_ID"), QStringLiteral("ixn-unknown")}});
    ASSERT_EQ(webService->requestsOf(1010).size(), 1u);
    EXPECT_EQ(webService->requestsOf(1010)[0].value(QStringLiteral("inputParams")).toMap().value(QStringLiteral("interactionId")),
              QStringLiteral("ixn-p2"));
}

TEST_F(InteractionNotifyTest, AnActiveSessionElsewhereBecomesAJoinWithANotification) {
    application->preferences.insert(2, QStringLiteral("Glass"));
    const auto operation = notify({{QStringLiteral("TYPE"), QStringLiteral("TRANSFER")}, {QStringLiteral("CASEID"), QStringLiteral("42")},
                                   {QStringLiteral("COMMUNICATION_TYPE"), QStringLiteral("VOICE")}});
    webService->answer(activeSessions(QStringLiteral("SSR"), {QVariantMap{{QStringLiteral("sessionId"), QStringLiteral("s-1")},
                                                                         {QStringLiteral("lsid"), QStringLiteral("LS-9")},
                                                                         {QStringLiteral("ssType"), QStringLiteral("TS")},
                                                                         {QStringLiteral("customerCorvanaId"), QStringLiteral("c@example.com")}}}),
                       std::nullopt, 1010);
    EXPECT_TRUE(joins->initiated.empty()) << "the answer is handled on the main queue";
    mainQueue->runUntilIdle();
    ASSERT_EQ(joins->initiated.size(), 1u);
    const QVariantMap expected{{QStringLiteral("CASEID"), QStringLiteral("42")},
                               {QStringLiteral("SWITCH_MODE"), QStringLiteral("TRANSFER")},
                               {QStringLiteral("INTERACTION_ID"), QStringLiteral("ixn-new")},
                               {QStringLiteral("PLACE_STATION_ID"), QStringLiteral("NA")},
                               {QStringLiteral("COMMUNICATION_TYPE"), QStringLiteral("VOICE")},
                               {QStringLiteral("EVENT_TYPE"), QStringLiteral("INTERACTION_NOTIFY")},
                               {QStringLiteral("JOIN_SS_FLAG"), QStringLiteral("YES")},
                               {QStringLiteral("shareType"), QStringLiteral("SSR")},
                               {QStringLiteral("Transfer_sessionId"), QStringLiteral("s-1")},
                               {QStringLiteral("primaryInteractionId"), QStringLiteral("ixn-primary")},
                               {QStringLiteral("CUSTOMER_CORVANA_ID"), QStringLiteral("c@example.com")},
                               {QStringLiteral("SS_TYPE"), QStringLiteral("TS")},
                               {QStringLiteral("lsid"), QStringLiteral("LS-9")},
                               {QStringLiteral("caseId"), QStringLiteral("42")}};
    EXPECT_EQ(joins->initiated[0], expected);
    const auto shown = operation->joinNotification();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->identifier, QStringLiteral("joinRequestIdentifierNotification"));
    EXPECT_EQ(shown->content.categoryIdentifier, QStringLiteral("joinCategoryNotification"));
    EXPECT_EQ(shown->content.sound, (platform::NotificationSound{platform::NotificationSound::Named, QStringLiteral("Glass")}));
    EXPECT_EQ(shown->content.userInfo, expected);
    const auto userEvents = webService->requestsOf(1011);
    ASSERT_EQ(userEvents.size(), 1u);
    EXPECT_EQ(userEvents[0].value(QStringLiteral("inputParams")).toMap().value(QStringLiteral("eventId")), number(3059));

    // The same session again is already known to the join bookkeeping; muted
    // sounds still notify, without sound.
    joins->knownLsids.append(QStringLiteral("LS-9"));
    const auto again = notify({{QStringLiteral("TYPE"), QStringLiteral("TRANSFER")}});
    webService->answer(activeSessions(QStringLiteral("SSR"), {QVariantMap{{QStringLiteral("lsid"), QStringLiteral("LS-9")}}}), std::nullopt, 1010);
    mainQueue->runUntilIdle();
    EXPECT_EQ(joins->initiated.size(), 1u);
    EXPECT_FALSE(again->joinNotification());

    application->preferences.insert(5, true);
    const auto muted = notify({{QStringLiteral("TYPE"), QStringLiteral("TRANSFER")}});
    webService->answer(activeSessions(QStringLiteral("SST"), {QVariantMap{{QStringLiteral("lsid"), QStringLiteral("LS-10")},
                                                                         {QStringLiteral("sstSessionId"), QStringLiteral("x")}}}),
                       std::nullopt, 1010);
    mainQueue->runUntilIdle();
    ASSERT_TRUE(muted->joinNotification());
    EXPECT_EQ(muted->joinNotification()->identifier, QStringLiteral("viewRequestIdentifierNotification"));
    EXPECT_EQ(muted->joinNotification()->content.sound.kind, platform::NotificationSound::None);
}

TEST_F(InteractionNotifyTest, NoSessionsMakeAPendingJoinAndAConsoleSessionItsOwnRequest) {
    notify({{QStringLiteral("TYPE"), QStringLiteral("TRANSFER")}});
    webService->answer(activeSessions(QStringLiteral("SSR"), {}), std::nullopt, 1010);
    mainQueue->runUntilIdle();
    ASSERT_EQ(joins->pending.size(), 1u);
    EXPECT_TRUE(joins->initiated.empty());
    EXPECT_TRUE(notifications->addedRequests().empty());

    notify({{QStringLiteral("TYPE"), QStringLiteral("TRANSFER")}});
    webService->answer(activeSessions(QStringLiteral("SSR"), {QVariantMap{{QStringLiteral("lsid"), QStringLiteral("LS-ra")},
                                                                         {QStringLiteral("ssType"), QStringLiteral("RA")},
                                                                         {QStringLiteral("externalKey"), QStringLiteral("ext-1")}}}),
                       std::nullopt, 1010);
    mainQueue->runUntilIdle();
    ASSERT_EQ(windows->shownRequests.size(), 1u);
    const auto console = windows->shownRequests[0];
    EXPECT_EQ(console->LSID(), QStringLiteral("LS-ra"));
    ASSERT_TRUE(console->sessions() && console->sessions()->size() == 1u);
    EXPECT_EQ(console->sessions()->front()->userInfo().value(QStringLiteral("sessionId")), QStringLiteral("ext-1"));
    EXPECT_EQ(console->sessions()->front()->kind(), tessera::ScreenSharingSession::Kind::OutpostConsole);
    EXPECT_EQ(joins->initiated.size(), 1u);

    // A failed lookup is only logged.
    notify({{QStringLiteral("TYPE"), QStringLiteral("TRANSFER")}});
    webService->fail(platform::Error(QStringLiteral("NSURLErrorDomain"), -1001), 1010);
    mainQueue->runUntilIdle();
    EXPECT_EQ(joins->initiated.size(), 1u);
    EXPECT_EQ(loggedMessages().filter(QStringLiteral("Error occurred while fetching the active sessions")).size(), 1);
}

// --- the application's own events and the terminate notice -----------------------------

TEST_F(HostEventsTest, TheCustomerDetailsEventSendsItsMessageAndHandsOnTheHostsAnswer) {
    const QVariantMap details = event(2002, QStringLiteral("CUSTOMER_INFO_UPDATE"), {{QStringLiteral("TXN_GUID"), QStringLiteral("g-d")}});
    auto operation = TSOperation::eventOperationWithID(QStringLiteral("CUSTOMER_INFO_UPDATE"), details);
    operation->excecuteWithCompletionHandler(collect());
    EXPECT_EQ(onlyReply(), details);
    EXPECT_TRUE(takeOutcomes().empty());

    const QVariantMap answer = details.contains(QStringLiteral("x")) ? details : QVariantMap{{QStringLiteral("RESPONSE_CODE"), QStringLiteral("0")}};
    operation->setUserData(answer);
    operation->excecuteWithCompletionHandler(collect());
    const auto handled = takeOutcomes();
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].result.toMap(), answer);

    standalone();
    agent->clear();
    TSOperation::eventOperationWithID(QStringLiteral("CUSTOMER_INFO_UPDATE"), details)->excecuteWithCompletionHandler(collect());
    EXPECT_TRUE(agent->sent().empty());
    EXPECT_TRUE(takeOutcomes().empty());
}

TEST_F(HostEventsTest, TheTerminateNoticeLeavesAndTheApplicationQuitsEvenWhenTheHostCannotBeReached) {
    run(QStringLiteral("1100"), {{QStringLiteral("MESSAGE_ID"), number(1100)}});
    EXPECT_EQ(onlyReply(), (QVariantMap{{QStringLiteral("MESSAGE_ID"), number(1100)}}));
    EXPECT_EQ(application->terminations, 1);

    agent->clear();
    agent->reportErrorOnSend(platform::Error(QStringLiteral("com.corvana.Halyard.distributedObject"), 500));
    run(QStringLiteral("1100"), {});
    EXPECT_EQ(application->terminations, 2);
    EXPECT_TRUE(takeOutcomes().empty());

    standalone();
    agent->clear();
    run(QStringLiteral("1100"), {});
    EXPECT_TRUE(agent->sent().empty());
    EXPECT_EQ(application->terminations, 3);
}

// --- stop ---------------------------------------------------------------------------------

TEST_F(HostEventsTest, AStopIsAnsweredAtOnceWithTheDelimiterAndFourSecondsLaterWithout) {
    const auto request = openRequest(QStringLiteral("LS-1"), QStringLiteral("ixn-1"),
                                     {sessionOf(QStringLiteral("LS-1"), QStringLiteral("ixn-1")), sessionOf(QStringLiteral("LS-2"), QStringLiteral("ixn-1"))});
    const QVariantMap stop{{QStringLiteral("MESSAGE_ID"), number(1001)}, {QStringLiteral("LSID"), QStringLiteral("LS-1")}};
    application->delimiterFlag = true;
    run(QStringLiteral("1001"), stop);
    ASSERT_EQ(webService->requestsOf(1111).size(), 1u);
    EXPECT_EQ(webService->requestsOf(1111)[0], (QVariantMap{{QStringLiteral("api"), number(1111)},
                                                            {QStringLiteral("inputParams"), QVariantMap{
                                                                 {QStringLiteral("lsid"), QStringLiteral("LS-1")},
                                                                 {QStringLiteral("tesseraId"), QStringLiteral("4242")},
                                                                 {QStringLiteral("reason"), QString("")},
                                                                 {QStringLiteral("reasonCode"), QStringLiteral("0")}}}}));
    webService->answerCode(0, {}, 1111);
    EXPECT_EQ(windows->stops, std::vector<QString>{QStringLiteral("LS-1")});
    EXPECT_TRUE(agent->hostMessages().empty());
    // Terminated at the web service: the stopped session's own end sends no
    // second terminate; the request's other device is not the one stopped.
    const auto sessions = *request->sessions();
    EXPECT_EQ(sessions[0]->userInfo().value(tessera::ScreenSharingSession::TerminatedAtWebServiceKey), true);
    EXPECT_FALSE(sessions[1]->userInfo().contains(tessera::ScreenSharingSession::TerminatedAtWebServiceKey));
    windows->runStops();
    EXPECT_EQ(onlyReply(), (QVariantMap{{QStringLiteral("MESSAGE_ID"), number(1001)}, {QStringLiteral("RESPONSE_CODE"), number(0)},
                                        {QStringLiteral("REASON"), QString("")}, {QStringLiteral("API_VERSION"), ApiVersion}}));

    // Without the delimiter the reply waits 4 s; a declined stop says so.
    agent->clear();
    application->delimiterFlag = false;
    run(QStringLiteral("1001"), stop);
    webService->answerCode(0, {}, 1111);
    windows->runStops(QVariantMap{{QStringLiteral("responseCode"), number(1)}});
    mainQueue->advance(std::chrono::milliseconds(3999));
    EXPECT_TRUE(agent->hostMessages().empty());
    mainQueue->advance(std::chrono::milliseconds(1));
    const QVariantMap declined = onlyReply();
    EXPECT_EQ(declined.value(QStringLiteral("RESPONSE_CODE")), number(1));
    EXPECT_EQ(declined.value(QStringLiteral("REASON")), tessera::localizedText(QStringLiteral("Advisor Declined")));
    EXPECT_TRUE(TSOperation::liveOperations().empty());
}

// A STOP of a session that no window holds (its application was lost) is
// answered at once: no window will ever give an outcome.
TEST_F(HostEventsTest, AStopOfASessionNoWindowHoldsIsAnsweredAtOnce) {
    const QVariantMap stop{{QStringLiteral("MESSAGE_ID"), number(1001)}, {QStringLiteral("LSID"), QStringLiteral("LS-gone")}};
    application->delimiterFlag = true;
    run(QStringLiteral("1001"), stop);
    webService->answerCode(0, {}, 1111);
    mainQueue->advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(windows->stops.empty());
    EXPECT_EQ(onlyReply().value(QStringLiteral("RESPONSE_CODE")), number(0));
    EXPECT_TRUE(TSOperation::liveOperations().empty());
}

TEST_F(HostEventsTest, ARefusedTerminationLeavesTheSessionRunningAndTellsTheHostWhy) {
    const QVariantMap stop{{QStringLiteral("MESSAGE_ID"), number(1001)}, {QStringLiteral("LSID"), QStringLiteral("LS-1")}};
    application->delimiterFlag = true;
    run(QStringLiteral("1001"), stop);
    webService->answer(QVariantMap{{QStringLiteral("responseCode"), number(17)}, {QStringLiteral("responseMessage"), QStringLiteral("Unknown LSID")}},
                       std::nullopt, 1111);
    // Routed here with another id: nothing at all.
    run(QStringLiteral("1001"), {{QStringLiteral("MESSAGE_ID"), number(1000)}, {QStringLiteral("LSID"), QStringLiteral("LS-1")}});
    mainQueue->advance(std::chrono::seconds(10));

    EXPECT_EQ(webService->requestsOf(1111).size(), 1u);
    EXPECT_TRUE(windows->stops.empty()) << "the session goes on";
    EXPECT_EQ(onlyReply(), (QVariantMap{{QStringLiteral("MESSAGE_ID"), number(1001)}, {QStringLiteral("RESPONSE_CODE"), number(17)},
                                        {QStringLiteral("REASON"), QStringLiteral("Unknown LSID")},
                                        {QStringLiteral("API_VERSION"), ApiVersion}}));
    const auto handled = takeOutcomes();
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].error->domain(), QStringLiteral("reasonCode"));
    EXPECT_EQ(handled[0].error->code(), 17);
    EXPECT_EQ(handled[0].error->localizedDescription(), QStringLiteral("Unknown LSID"));
    EXPECT_TRUE(TSOperation::liveOperations().empty());
}

TEST_F(HostEventsTest, AStopThatTheWebServiceDoesNotAnswerEndsTheSessionAndIsAnswered) {
    openRequest(QStringLiteral("LS-1"), QStringLiteral("ixn-1"), {sessionOf(QStringLiteral("LS-1"), QStringLiteral("ixn-1"))});
    const QVariantMap stop{{QStringLiteral("MESSAGE_ID"), number(1001)}, {QStringLiteral("LSID"), QStringLiteral("LS-1")}};
    application->delimiterFlag = true;
    run(QStringLiteral("1001"), stop);
    webService->fail(platform::Error(QStringLiteral("NSURLErrorDomain"), -1004), 1111);
    EXPECT_EQ(windows->stops, std::vector<QString>{QStringLiteral("LS-1")}) << "the session ends here";
    EXPECT_TRUE(agent->hostMessages().empty()) << "the host waits for the advisor's answer in the window";
    windows->runStops();
    EXPECT_EQ(onlyReply().value(QStringLiteral("RESPONSE_CODE")), number(0));
    agent->clear();
    // A second window's outcome is not a second answer.
    windows->runStops(QVariantMap{{QStringLiteral("responseCode"), number(1)}});
    mainQueue->advance(std::chrono::seconds(10));
    EXPECT_TRUE(agent->hostMessages().empty());
    EXPECT_TRUE(takeOutcomes().empty());
    EXPECT_TRUE(TSOperation::liveOperations().empty());
}

} // namespace
} // namespace operations_testing
