// The customer lookup and consent client over a fake web-service channel,
// its consent polling in virtual time, and the pushed consent updates.

#include "app/channels/operations/tests/OperationTestSupport.h"

#include "app/requestflow/TSTamarackHandler.h"
#include "platform/ManualQueue.h"

namespace {

using namespace operations_testing;
using tessera::TSTamarackHandler;

class CustomerLookupTest : public OperationTest {
protected:
    void SetUp() override {
        OperationTest::SetUp();
        signIn({{"tesseraId", "4242"}});
        client->setPollQueueForTesting(poll);
        client->setClockForTesting([this] { return clock; });
    }
    static QVariantMap found(const QVariantList& consent = {}) {
        return {{"customerFound", true},
                {"customerInfo", QVariantMap{{"zuId", "Z-9"}, {"alternateZuId", "A-9"}, {"firstName", "Pat"}, {"lastName", "Lee"}}},
                {"ivrToken", "ivr-secret"},
                {"sessionId", "S-1"},
                {"consentDetails", consent}};
    }
    QVariantMap lastInputs(qint64 api) const { return webService->requestsOf(api).back().value("inputParams").toMap(); }
    // Looks up the customer and asks for a consent of that type.
    void lookUpAndAsk(qint32 type, QVariantMap consent = {{"consentStatus", "PENDING"}}) {
        client->getCustomerLookup(TSTamarackHandler::CorvanaID, 0, "pat@example.com", "123456", nullptr);
        webService->answerCode(0, found(), 1025);
        client->getCustomerConsentWithType(type, "Help with the Mac", [this](const auto& info, const auto& error) {
            consentAnswers.push_back({info, error});
        });
        webService->answerCode(0, consent, 1026);
    }
    static QVariantMap detail(const char* status, double actionTime) {
        return {{"consentStatus", status}, {"actionTime", actionTime}, {"devicePasscodeEnabled", true},
                {"eventType", "CONSENT"}, {"clientId", "C-1"}, {"lintelDataToken", "lintel-secret"}};
    }

    std::shared_ptr<TSTamarackHandler> client = std::make_shared<TSTamarackHandler>();
    std::shared_ptr<platform::ManualQueue> poll = platform::ManualQueue::create(QStringLiteral("poll"));
    double clock = 1'700'000'000'000.0;
    std::vector<std::pair<std::optional<QVariantMap>, platform::OptionalError>> consentAnswers;
};

TEST_F(CustomerLookupTest, LookupsByKindAndTheirOutcomes) {
    struct Case {
        qint32 type;
        const char* code;
    };
    for (const Case& c : {Case{0, "ANI"}, Case{1, "CORVANAID"}, Case{2, "ZUID"}, Case{7, "ANI"}}) {
        int calls = 0;
        client->getCustomerLookup(c.type, 1, "id", "77", [&](const auto&, const auto&, const auto&) { ++calls; });
        EXPECT_EQ(lastInputs(1025).value("lookupType"), QLatin1String(c.code));
        EXPECT_EQ(lastInputs(1025).value("simulateIVR"), QStringLiteral("NO"));
        EXPECT_EQ(lastInputs(1025).value("tesseraId"), QStringLiteral("4242"));
        webService->answerCode(0, found(), 1025);
        EXPECT_EQ(calls, 1);
    }

    struct Outcome {
        std::optional<QVariantMap> customer;
        std::optional<QVariantList> consent;
        platform::OptionalError error;
    };
    std::vector<Outcome> outcomes;
    const auto lookUp = [&] {
        client->getCustomerLookup(TSTamarackHandler::PhoneNumber, 0, "5551234", "77", [&](const auto& customer, const auto& consent,
                                                                                           const auto& error) {
            outcomes.push_back({customer, consent, error});
        });
    };
    lookUp();
    webService->answerCode(0, found({QVariantMap{{"consentStatus", "YES"}}}), 1025);
    lookUp();
    webService->answerCode(0, found({}), 1025);
    lookUp();
    webService->answerCode(0, {{"customerFound", false}}, 1025);
    lookUp();
    webService->answerCode(0, [] { QVariantMap bad = found(); bad.insert("consentDetails", "not a list"); return bad; }(), 1025);
    lookUp();
    webService->answer(QVariantMap{{"responseCode", number(31)}, {"responseMessage", "Lookup unavailable"}}, std::nullopt, 1025);
    lookUp();
    webService->fail(platform::Error(QStringLiteral("channel"), 5, QStringLiteral("no reply")), 1025);
    ASSERT_EQ(outcomes.size(), 6u);
    EXPECT_EQ(outcomes[0].customer->value("firstName"), QStringLiteral("Pat"));
    EXPECT_EQ(outcomes[0].consent->size(), 1);
    EXPECT_EQ(client->sessionInfo(), (QVariantMap{{"ivrToken", "ivr-secret"}, {"sessionId", "S-1"}, {"lookupType", "ANI"}, {"simulateIVR", "YES"}}));
    EXPECT_FALSE(outcomes[1].consent) << "an empty list is none";
    EXPECT_EQ(outcomes[2].error->code(), TSTamarackHandler::NoRecordsFound);
    EXPECT_EQ(outcomes[2].error->userInfo().value("Message"), QStringLiteral("No Records Found"));
    EXPECT_FALSE(outcomes[2].customer);
    EXPECT_TRUE(outcomes[3].customer);
    EXPECT_FALSE(outcomes[3].consent) << "consent details that are not a list are none";
    EXPECT_EQ(outcomes[4].error->code(), 31);
    EXPECT_EQ(outcomes[4].error->userInfo().value("Message"), QStringLiteral("Lookup unavailable"));
    EXPECT_TRUE(outcomes[5].error) << "no reply is an error too";

    // Nothing secret in the log.
    for (const QString& line : loggedMessages()) {
        EXPECT_FALSE(line.contains("ivr-secret")) << line.toStdString();
        EXPECT_FALSE(line.contains("5551234")) << line.toStdString();
    }
}

TEST_F(CustomerLookupTest, TheConsentRequestAndItsPolling) {
    lookUpAndAsk(TSTamarackHandler::Check);
    const QVariantMap inputs = lastInputs(1026);
    EXPECT_EQ(inputs.value("consentType"), QStringLiteral("CHECK"));
    EXPECT_EQ(inputs.value("customerZuid"), QStringLiteral("Z-9"));
    EXPECT_EQ(inputs.value("ivrToken"), QStringLiteral("ivr-secret"));
    EXPECT_EQ(client->currentEpocTime(), clock);
    ASSERT_EQ(consentAnswers.size(), 1u);
    EXPECT_TRUE(client->isPolling());

    // Every 5 s while pending; no details yet: again.
    poll->advance(std::chrono::milliseconds(4999));
    EXPECT_TRUE(webService->requestsOf(1028).empty());
    poll->advance(std::chrono::milliseconds(1));
    ASSERT_EQ(webService->requestsOf(1028).size(), 1u);
    EXPECT_EQ(lastInputs(1028).value("customerAlternateZuid"), QStringLiteral("A-9"));
    webService->answerCode(0, {{"consentDetails", QVariantList()}}, 1028);
    poll->runUntilIdle();
    poll->advance(TSTamarackHandler::PollInterval);
    ASSERT_EQ(webService->requestsOf(1028).size(), 2u);
    // A plain check takes a consent given at the request's very time.
    webService->answerCode(0, {{"consentDetails", QVariantList{detail("YES", clock)}}}, 1028);
    poll->runUntilIdle();
    EXPECT_EQ(client->consentInfo().value("consentStatus"), QStringLiteral("YES"));
    EXPECT_EQ(client->consentInfo().value("clientId"), QStringLiteral("C-1"));
    EXPECT_EQ(client->sessionInfo().value("lintelDataToken"), QStringLiteral("lintel-secret"));
    EXPECT_FALSE(client->isPolling());
    poll->advance(TSTamarackHandler::PollInterval * 3);
    EXPECT_EQ(webService->requestsOf(1028).size(), 2u);
}

TEST_F(CustomerLookupTest, ForcedChecksRevokesDeclinesAndResets) {
    // A forced check ignores a consent from before the request.
    lookUpAndAsk(TSTamarackHandler::ForceCheck);
    EXPECT_EQ(lastInputs(1026).value("consentType"), QStringLiteral("FORCE_CHECK"));
    poll->advance(TSTamarackHandler::PollInterval);
    webService->answerCode(0, {{"consentDetails", QVariantList{detail("YES", clock)}}}, 1028);
    poll->runUntilIdle();
    EXPECT_EQ(client->consentInfo().value("consentStatus"), QStringLiteral("PENDING"));
    poll->advance(TSTamarackHandler::PollInterval);
    // A declined consent is shown and ends polling.
    webService->answerCode(0, {{"consentDetails", QVariantList{detail("NO", clock + 1)}}}, 1028);
    poll->runUntilIdle();
    EXPECT_EQ(client->consentInfo().value("consentStatus"), QStringLiteral("NO"));
    EXPECT_FALSE(client->consentInfo().contains("clientId"));
    EXPECT_FALSE(client->isPolling());

    // A revoke polls nothing.
    lookUpAndAsk(TSTamarackHandler::Revoke, {{"consentStatus", "YES"}});
    EXPECT_EQ(lastInputs(1026).value("consentType"), QStringLiteral("REVOKE"));
    EXPECT_EQ(client->consentInfo().value("consentStatus"), QStringLiteral("Revoked"));
    EXPECT_FALSE(client->isPolling());

    // One chain at a time, and a reset ends it.
    lookUpAndAsk(TSTamarackHandler::Check);
    lookUpAndAsk(TSTamarackHandler::Check);
    const std::size_t before = webService->requestsOf(1028).size();
    poll->advance(TSTamarackHandler::PollInterval);
    EXPECT_EQ(webService->requestsOf(1028).size(), before + 1) << "the earlier chain stopped";
    webService->answerCode(0, {{"consentDetails", QVariantList()}}, 1028);
    poll->runUntilIdle();
    client->reset();
    poll->advance(TSTamarackHandler::PollInterval * 2);
    EXPECT_EQ(webService->requestsOf(1028).size(), before + 1);
    EXPECT_TRUE(client->customerInfo().isEmpty());

    // A refused consent request reaches its handler as an error.
    client->getCustomerConsentWithType(TSTamarackHandler::Check, "again", [this](const auto& info, const auto& error) {
        consentAnswers.push_back({info, error});
    });
    webService->answerCode(9, {}, 1026);
    EXPECT_TRUE(consentAnswers.back().second);
    EXPECT_FALSE(consentAnswers.back().first);
}

TEST_F(CustomerLookupTest, DevicesAndPushedUpdates) {
    lookUpAndAsk(TSTamarackHandler::Check);
    std::vector<std::optional<QVariantList>> devices;
    client->getDeviceInfoWithHandler([&](const auto& list, const auto&) { devices.push_back(list); });
    EXPECT_EQ(lastInputs(1027).value("customerZuid"), QStringLiteral("Z-9"));
    webService->answerCode(0, {{"deviceDetails", QVariantList{QVariantMap{{"name", "Pat's Mac"}, {"model", "Mac14,2"}}}}}, 1027);
    client->getDeviceInfoWithHandler([&](const auto& list, const auto&) { devices.push_back(list); });
    webService->answerCode(0, {}, 1027);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]->size(), 1);
    EXPECT_FALSE(devices[1]) << "no device details: an error";

    client->updateConsentResponse({{"consentStatus", "YES"}, {"devicePasscodeEnabled", false}, {"lastName", "Lim"}});
    poll->runUntilIdle();
    EXPECT_EQ(client->consentInfo().value("consentStatus"), QStringLiteral("YES"));
    EXPECT_FALSE(client->consentInfo().contains("eventType")) << "a key the update lacks goes";
    EXPECT_EQ(client->customerInfo().value("firstName"), QStringLiteral("Pat")) << "a name the update lacks stays";
    EXPECT_EQ(client->customerInfo().value("lastName"), QStringLiteral("Lim"));
}

} // namespace
