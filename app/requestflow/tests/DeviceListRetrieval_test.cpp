// The device list of a host's request with a Selfsure token: the request,
// the reply's consent and devices, and the completion after the devices.

#include "app/channels/operations/tests/OperationTestSupport.h"

#include "app/requestflow/DeviceListRetrieval.h"
#include "testing/Waiting.h"

namespace {

using namespace operations_testing;
using tessera::DeviceListRetrieval;

class DeviceListRetrievalTest : public OperationTest {
protected:
    static QVariantMap device(const char* name, const QVariant& active = QStringLiteral("YES")) {
        return {{"osType", "macOS"}, {"name", name}, {"model", "Mac14,2"}, {"osVersion", "14.2"}, {"productName", "MacBook Air"},
                {"hasBeenActiveRecently", active}, {"serialNumber", "C02XYZ"}, {"osBuild", "23C64"}};
    }
    static QVariantMap reply(const QVariantList& consent, const QVariantList& devices) {
        return {{"responseCode", number(0)}, {"returnParams", QVariantMap{{"consentDetails", consent}, {"deviceDetails", devices}}}};
    }
};

TEST_F(DeviceListRetrievalTest, TheRequest) {
    signIn({{"tesseraId", "4242"}});
    const QVariantMap full = DeviceListRetrieval::payload(
        {{"CASEID", 12345}, {"SELFSURE_TOKEN", "token"}, {"INTERACTION_ID", "INT-1"}, {"CUSTOMER_CORVANA_ID", "pat@example.com"}});
    EXPECT_EQ(full.value("api"), number(1031));
    EXPECT_EQ(full.value("inputParams").toMap(),
              (QVariantMap{{"caseId", 12345}, {"selfsureToken", "token"}, {"interactionId", "INT-1"}, {"caseType", "TESSERA"},
                           {"tesseraId", "4242"}, {"customerCorvanaId", "pat@example.com"}}));
    signIn({{"tesseraId", QVariant()}});
    tessera::TSUserSession::currentSession()->setInfo({});
    const QVariantMap bare = DeviceListRetrieval::payload({});
    EXPECT_EQ(bare.value("inputParams").toMap(), (QVariantMap{{"caseType", "TESSERA"}})) << "missing sources are left out";
}

TEST_F(DeviceListRetrievalTest, ReadingTheReply) {
    struct Case {
        const char* name;
        QVariant reply;
        std::optional<QString> status;
        int devices;
    };
    const Case cases[] = {
        {"YES after NO: the last", reply({QVariantMap{{"consentStatus", "NO"}}, QVariantMap{{"consentStatus", "YES"}}},
                                          {device("a"), device("b")}),
         QStringLiteral("YES"), 2},
        {"no consent entries: nothing, devices aside", reply({}, {device("a")}), std::nullopt, 0},
        {"entries without a status", reply({QVariantMap(), QVariantMap{{"consentStatus", 1}}}, {device("a")}), std::nullopt, 0},
        {"consent details that are not a list", QVariantMap{{"returnParams", QVariantMap{{"consentDetails", "YES"}}}}, std::nullopt, 0},
        {"no returnParams", QVariantMap{{"responseCode", number(0)}}, std::nullopt, 0},
        {"not a dictionary", QStringLiteral("reply"), std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = DeviceListRetrieval::readReply(c.reply);
        EXPECT_EQ(outcome.consentStatus, c.status);
        EXPECT_EQ(int(outcome.devices.size()), c.devices) << "one list per reply";
    }
    const auto outcome = DeviceListRetrieval::readReply(reply({QVariantMap{{"consentStatus", "YES"}}}, {device("a", true)}));
    ASSERT_EQ(outcome.devices.size(), 1u);
    EXPECT_EQ(outcome.devices.front().hasBeenActiveRecently, QString()) << "a boolean is not text";
    EXPECT_EQ(outcome.devices.front().name, QStringLiteral("a"));
}

TEST_F(DeviceListRetrievalTest, TheCompletionFollowsTheDevicesOnTheMainQueue) {
    std::vector<tessera::Device> listed;
    QStringList order;
    std::vector<std::pair<std::optional<QString>, platform::OptionalError>> results;
    const auto ask = [&] {
        DeviceListRetrieval::getDeviceList(
            {{"SELFSURE_TOKEN", "secret-token"}},
            [&](const std::vector<tessera::Device>& devices) {
                listed.insert(listed.end(), devices.begin(), devices.end());
                order.append("devices");
            },
            [&](const auto& status, const auto& error) {
                results.emplace_back(status, error);
                order.append("completion");
            });
    };
    ask();
    webService->answer(reply({QVariantMap{{"consentStatus", "YES"}}}, {device("a")}), std::nullopt, 1031);
    ask();
    webService->fail(platform::Error(QStringLiteral("channel"), 4, QStringLiteral("offline")), 1031);
    ASSERT_TRUE(testing_support::waitUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(order, (QStringList{"devices", "completion", "completion"}));
    EXPECT_EQ(listed.size(), 1u);
    EXPECT_EQ(results[0].first, QStringLiteral("YES"));
    EXPECT_FALSE(results[0].second);
    EXPECT_FALSE(results[1].first);
    EXPECT_TRUE(results[1].second);
    for (const QString& line : loggedMessages())
        EXPECT_FALSE(line.contains("secret-token")) << line.toStdString();
}

} // namespace
