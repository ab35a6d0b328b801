#include "app/foundation/TSConfigurationManager.h"
#include "FoundationFakes.h"

#include "app/foundation/LocalizedText.h"
#include "app/shell/TSSAppDelegate.h"
#include "platform/AlertPresenter.h"
#include "platform/Application.h"
#include "platform/Value.h"

#include <gtest/gtest.h>

#include <variant>

using namespace tessera;
using foundation_testing::FoundationTest;
using foundation_testing::joined;

namespace {

const QVariantMap SignedIn{{"tesseraId", QStringLiteral("4711")}, {"advisorBusinessUnit", QStringLiteral("RETAIL")}};

QVariantMap config(const QString& name, const QVariant& value) {
    return {{"name", name}, {"value", value}};
}

QVariantMap successReply(const QVariantList& configs) {
    return {{"responseCode", 0},
            {"responseMessage", QStringLiteral("OK")},
            {"returnParams", QVariantMap{{"clientConfigs", configs}}}};
}

// One step of an arrival order.
struct Ask {
    QString name;
    QString tag;  // how the handler's answer is recorded
};
struct Reply {
    QVariant reply;
    platform::OptionalError error;
};
struct SignIn {};
using Step = std::variant<Ask, Reply, SignIn>;

class ConfigurationManagerTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        TSConfigurationManager::resetForTesting();
        platform::AlertPresenter::setShared(alerts);
        platform::Application::setTerminateHandlerForTesting([this] { ++terminations; });
        setLocalizedTextLookupForTesting([](const QString& key) { return QStringLiteral("text of ") + key; });
    }
    void TearDown() override {
        setLocalizedTextLookupForTesting(nullptr);
        platform::Application::setTerminateHandlerForTesting(nullptr);
        platform::AlertPresenter::setShared(nullptr);
        TSConfigurationManager::resetForTesting();
        FoundationTest::TearDown();
    }

    void run(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            if (const auto* ask = std::get_if<Ask>(&step))
                TSConfigurationManager::configurationForName(ask->name, recorder(ask->tag));
            else if (const auto* reply = std::get_if<Reply>(&step))
                channel->reply(reply->reply, reply->error);
            else
                signIn(SignedIn);
        }
        runMainQueue();
    }

    TSConfigurationManager::ValueHandler recorder(const QString& tag) {
        return [this, tag](const QVariant& value, const platform::OptionalError& error) {
            QString entry = tag + QLatin1Char('=') + (value.isValid() ? platform::description(value) : QStringLiteral("<none>"));
            if (error)
                entry += QStringLiteral(" error ") + error->localizedDescription();
            answers.append(entry);
        };
    }

    bool configurationLoaded() const {
        return TSMainViewController::sharedController()->appDelegate()->isClientConfigurationLoaded();
    }

    std::shared_ptr<platform::RecordingAlertPresenter> alerts = std::make_shared<platform::RecordingAlertPresenter>();
    int terminations = 0;
    QStringList answers;
};

const platform::Error ChannelFailure(QStringLiteral("NSURLErrorDomain"), -1001, QStringLiteral("The request timed out."));

} // namespace

TEST_F(ConfigurationManagerTest, ArrivalOrders) {
    const Reply loaded{successReply({config("MAX_SESSION_COUNT", 3), config("SHOW_MESSAGES", QStringLiteral("YES")),
                                     config("MAX_SESSION_COUNT", 4)}),
                       std::nullopt};
    struct Row {
        const char* name;
        std::vector<Step> steps;
        QStringList answers;
        std::size_t requests;
        bool loaded;
    } rows[] = {
        {"answered when the list arrives, later entries replacing earlier ones",
         {SignIn{}, Ask{"MAX_SESSION_COUNT", "a"}, loaded},
         {"a=4"}, 1, true},
        {"answered at once once the list is there, without asking again",
         {SignIn{}, Ask{"SHOW_MESSAGES", "a"}, loaded, Ask{"MAX_SESSION_COUNT", "b"}, Ask{"SHOW_MESSAGES", "c"}},
         {"a=YES", "b=4", "c=YES"}, 1, true},
        {"one load while one is on its way",
         {SignIn{}, Ask{"MAX_SESSION_COUNT", "a"}, Ask{"SHOW_MESSAGES", "b"}, loaded},
         {"a=4", "b=YES"}, 1, true},
        {"a later handler for a waiting name replaces the earlier",
         {SignIn{}, Ask{"MAX_SESSION_COUNT", "first"}, Ask{"MAX_SESSION_COUNT", "second"}, loaded},
         {"second=4"}, 1, true},
        {"a missing name gets none, whether its handler waited or came later",
         {SignIn{}, Ask{"OCR_MASK_TIMEOUT", "a"}, loaded, Ask{"OCR_MASK_TIMEOUT", "b"}},
         {"a=<none>", "b=<none>"}, 1, true},
        {"before sign-in nothing is sent; the next call after it loads",
         {Ask{"MAX_SESSION_COUNT", "a"}, SignIn{}, Ask{"SHOW_MESSAGES", "b"}, loaded},
         {"a=4", "b=YES"}, 1, true},
        {"a channel failure leaves handlers waiting; the next call loads again",
         {SignIn{}, Ask{"MAX_SESSION_COUNT", "a"}, Reply{QVariant(), ChannelFailure}, Ask{"SHOW_MESSAGES", "b"}, loaded},
         {"a=4", "b=YES"}, 2, true},
        {"a later load that the server refuses leaves handlers waiting",
         {Ask{"MAX_SESSION_COUNT", "a"}, SignIn{}, Ask{"SHOW_MESSAGES", "b"},
          Reply{QVariantMap{{"responseCode", 12}, {"responseMessage", QStringLiteral("Busy")}}, std::nullopt}},
         {}, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TSConfigurationManager::resetForTesting();
        TSUserSession::resetCurrentSessionForTesting();
        TSMainViewController::resetSharedControllerForTesting();
        composeFoundation();
        channel = std::make_shared<foundation_testing::FakeWebServiceChannel>();
        TSCommunicationChannel::setChannelForTesting(0, channel);
        answers.clear();

        run(row.steps);
        EXPECT_EQ(joined(answers), joined(row.answers));
        EXPECT_EQ(channel->requests().size(), row.requests);
        EXPECT_EQ(configurationLoaded(), row.loaded);
        EXPECT_TRUE(alerts->shown().empty());
        EXPECT_EQ(terminations, 0);
    }
}

// The first load refused by the web service: the error is shown, then the
// application quits; the handlers are never called.
TEST_F(ConfigurationManagerTest, RefusedFirstLoadShowsTheErrorAndQuits) {
    struct Row {
        QVariantMap reply;
        QString shown;
    } rows[] = {
        {{{"responseCode", 500}, {"responseMessage", QStringLiteral("Advisor unknown")}}, QStringLiteral("Advisor unknown")},
        {{{"responseCode", 500}}, QStringLiteral("text of LOC_TSSServerCommunicationErrorMsg")},
    };
    for (const Row& row : rows) {
        TSConfigurationManager::resetForTesting();
        alerts->clear();
        terminations = 0;
        signIn(SignedIn);
        run({Ask{"MAX_SESSION_COUNT", "a"}, Reply{row.reply, std::nullopt}});

        ASSERT_EQ(alerts->shown().size(), 1u);
        EXPECT_EQ(alerts->shown().front().alert.messageText, row.shown);
        EXPECT_EQ(terminations, 1);
        EXPECT_TRUE(answers.isEmpty());
        EXPECT_FALSE(configurationLoaded());
    }
}

TEST_F(ConfigurationManagerTest, RequestForm) {
    EXPECT_EQ(TSConfigurationManager::payloadForGetClientConfigurationsForTWS(), std::nullopt);

    signIn({{"tesseraId", platform::number(qint64(4711))}});
    auto payload = TSConfigurationManager::payloadForGetClientConfigurationsForTWS();
    ASSERT_TRUE(payload);
    EXPECT_EQ(platform::description(*payload).toStdString(),
              "{\n    api = 1052;\n    inputParams =     {\n        businessUnit = PW;\n"
              "        outpostAWSEnabled = 0;\n        tesseraId = 4711;\n    };\n}");
    EXPECT_TRUE(platform::isString(payload->value("api")));
    const QVariantMap params = payload->value("inputParams").toMap();
    EXPECT_TRUE(platform::isBool(params.value("outpostAWSEnabled")));
    EXPECT_TRUE(platform::isInteger(params.value("tesseraId")));

    signIn({{"tesseraId", QStringLiteral("4711")},
            {"advisorBusinessUnit", QStringLiteral("RETAIL")},
            {"outpostProfile", QVariantMap{{"outpostAWSEnabled", true}}}});
    payload = TSConfigurationManager::payloadForGetClientConfigurationsForTWS();
    ASSERT_TRUE(payload);
    const QVariantMap params2 = payload->value("inputParams").toMap();
    EXPECT_EQ(params2.value("businessUnit"), QVariant(QStringLiteral("RETAIL")));
    EXPECT_EQ(params2.value("outpostAWSEnabled"), QVariant(true));
    EXPECT_EQ(params2.value("tesseraId"), QVariant(QStringLiteral("4711")));
}

TEST_F(ConfigurationManagerTest, TicketPageAddressGetsTheAdvisorsDetails) {
    QVariantMap info = SignedIn;
    info.insert("advisorProviderDesc", QStringLiteral("Acme"));
    info.insert("advisorSiteName", QStringLiteral("Cork"));
    signIn(info);
    run({Ask{"TICKET_SUBMIT_URL", "a"},
         Reply{successReply({config("TICKET_SUBMIT_URL", QStringLiteral("https://t.example/new?p=px_prov_name&s=px_site_name"))}),
               std::nullopt}});
    EXPECT_EQ(joined(answers), "a=https://t.example/new?p=Acme&s=Cork");
}

// The reply goes into the log, but a secret in it (sent later as an
// authorisation header) does not.
TEST_F(ConfigurationManagerTest, SecretsOfTheReplyAreRedactedInTheLog) {
    signIn(SignedIn);
    run({Ask{"IXS_SECRET", "a"},
         Reply{successReply({config("MAX_SESSION_COUNT", 3), config("IXS_SECRET", QStringLiteral("s3cr3t-value"))}),
               std::nullopt}});
    EXPECT_EQ(joined(answers), "a=s3cr3t-value");

    const QStringList lines = loggedMessages();
    const auto response = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
        return line.contains(QStringLiteral("getClientConfiguration Response="));
    });
    ASSERT_NE(response, lines.end()) << joined(lines);
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("s3cr3t-value")));
    EXPECT_TRUE(response->contains(QStringLiteral("<<Redacted>>"))) << response->toStdString();
    EXPECT_TRUE(response->contains(QStringLiteral("MAX_SESSION_COUNT"))) << response->toStdString();
}
