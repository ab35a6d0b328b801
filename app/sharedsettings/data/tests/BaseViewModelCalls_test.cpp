// The base view model's web-service calls through channel 0: the payloads of
// terminate, device list and the two initiate forms, the handling of their
// replies, and the calls that stop before sending.

#include "app/sharedsettings/data/tests/ShareFlowTestSupport.h"

#include "app/shareflows/SessionInfo.h"

#include <QThread>

namespace {

using namespace shareflow_testing;
using tessera::OS;
using tessera::TSBaseViewModel;

class ShareFlowCallsTest : public ShareFlowTest {
public:
    // Records every completion, with the thread it ran on.
    struct Outcome {
        int calls = 0;
        QVariant reply;
        std::optional<QString> value;
        std::optional<QVariantMap> dictionary;
        platform::OptionalError error;
        bool onCallingThread = false;
    };

    TSBaseViewModel::ReplyCompletion replyRecorder(Outcome& outcome) {
        return [&outcome, caller = QThread::currentThread()](const QVariant& reply, const platform::OptionalError& error) {
            ++outcome.calls;
            outcome.reply = reply;
            outcome.error = error;
            outcome.onCallingThread = QThread::currentThread() == caller;
        };
    }
    TSBaseViewModel::ValueCompletion valueRecorder(Outcome& outcome) {
        return [&outcome](const std::optional<QString>& value, const platform::OptionalError& error) {
            ++outcome.calls;
            outcome.value = value;
            outcome.error = error;
        };
    }
    TSBaseViewModel::DictionaryCompletion dictionaryRecorder(Outcome& outcome) {
        return [&outcome](const std::optional<QVariantMap>& reply, const platform::OptionalError& error) {
            ++outcome.calls;
            outcome.dictionary = reply;
            outcome.error = error;
        };
    }

    static tessera::SessionInfo initiation(const QString& sstId, const QString& sessionId) {
        tessera::SessionDetails details;
        details.sstId = sstId;
        details.ssToken = QStringLiteral("secret-token");
        details.sstSessionId = sessionId;
        return tessera::SessionInfo{details};
    }
};

TEST_F(ShareFlowCallsTest, TerminateSendsTheSessionsEndAndPassesTheReplyOnUnchanged) {
    session()->setInfo({{"advisorZuid", "Z-1"}});
    const auto active = prepareRequest({{"LSID", "L-9"}});
    active->setSessionInitiationDetails(initiation("SST-A", "S-7"));
    setAdvisorFields([](tessera::AdvisorInfoFields& fields) {
        fields.sstID = QStringLiteral("SST-1");
        fields.advisorSiteName = QStringLiteral("Cork");
        fields.businessUnit = std::nullopt;
    });

    Outcome outcome;
    viewModel->callTerminateAPI(std::nullopt, std::nullopt, replyRecorder(outcome));
    ASSERT_EQ(webService->pendingCount(), 1u);
    EXPECT_EQ(webService->lastRequest().value("api"), QVariant(QStringLiteral("5010")));
    QVariantMap input = lastInput();
    EXPECT_FALSE(input.take("clientIpAddress").toString().isEmpty());
    EXPECT_EQ(input, (QVariantMap{{"sstSessionId", "S-7"},
                                  {"advisorZuid", "Z-1"},
                                  {"sstId", "SST-1"},
                                  {"eventId", "0"},
                                  {"reason", "Advisor ended the session"},
                                  {"callerAppName", "SST"},
                                  {"sessionType", "PW"},
                                  {"reuseLaunchToken", "NO"},
                                  {"reasonCode", "100"},
                                  {"advisorSiteName", "Cork"},
                                  {"lsid", "L-9"}}));
    const QStringList logged = loggedMessages();
    ASSERT_TRUE(logged.filter("Shared Settings Terminate API Request=").size() == 1);
    EXPECT_FALSE(logged.join('\n').contains("secret-token"));

    replyFromBackground(QStringLiteral("not a dictionary"));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.onCallingThread) << "the completion runs on the channel's thread";
    EXPECT_EQ(outcome.reply, QVariant(QStringLiteral("not a dictionary")));
    EXPECT_FALSE(outcome.error);

    viewModel->callTerminateAPI(QStringLiteral("7"), QStringLiteral("Customer left"), replyRecorder(outcome));
    EXPECT_EQ(lastInput().value("reasonCode"), QVariant(QStringLiteral("7")));
    EXPECT_EQ(lastInput().value("reason"), QVariant(QStringLiteral("Customer left")));
    replyFromBackground(QVariant(), platform::Error(QStringLiteral("NSURLErrorDomain"), -1001));
    EXPECT_EQ(outcome.calls, 2);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), -1001);
}

TEST_F(ShareFlowCallsTest, ACallThatStopsBeforeSendingCompletesOnceWithAnError) {
    struct Case {
        const char* name;
        std::function<void(ShareFlowCallsTest&)> prepare;
        std::function<void(TSBaseViewModel&, Outcome&, ShareFlowCallsTest&)> call;
        int code;
    };
    const auto terminate = [](TSBaseViewModel& model, Outcome& outcome, ShareFlowCallsTest& test) {
        model.callTerminateAPI(std::nullopt, std::nullopt, test.replyRecorder(outcome));
    };
    const auto initiate = [](TSBaseViewModel& model, Outcome& outcome, ShareFlowCallsTest& test) {
        model.executeInitiateSessionAPI(test.dictionaryRecorder(outcome));
    };
    const auto initiateNew = [](TSBaseViewModel& model, Outcome& outcome, ShareFlowCallsTest& test) {
        model.executeInitiateSessionNewAPI(test.dictionaryRecorder(outcome));
    };
    const auto deviceList = [](TSBaseViewModel& model, Outcome& outcome, ShareFlowCallsTest& test) {
        model.getDeviceList(test.valueRecorder(outcome));
    };
    const auto signedIn = [](ShareFlowCallsTest& test) {
        test.session()->setInfo({{"fromId", "ann@corvana.example"}, {"advisorBusinessUnit", "AC"}});
        test.prepareRequest();
        test.setAdvisorFields([](tessera::AdvisorInfoFields& fields) { fields.sstID = QStringLiteral("SST-1"); });
    };
    const Case cases[] = {
        {"terminate without advisor record", [](ShareFlowCallsTest& t) { t.prepareRequest({}, false); }, terminate, 1},
        {"terminate without sstId", [](ShareFlowCallsTest& t) { t.prepareRequest(); t.setAdvisorFields([](auto& f) { f.sstID = std::nullopt; }); }, terminate, 1},
        {"terminate without active session",
         [&](ShareFlowCallsTest& t) { signedIn(t); t.request->setSelectedModelIndex(3); }, terminate, 2},
        {"terminate without channel",
         [&](ShareFlowCallsTest& t) { signedIn(t); tessera::TSCommunicationChannel::setChannelForTesting(0, nullptr); }, terminate, 3},
        {"initiate without request", [](ShareFlowCallsTest&) {}, initiate, 1},
        {"initiate without fromId", [&](ShareFlowCallsTest& t) { signedIn(t); t.session()->setInfoValue("fromId", QVariant()); }, initiate, 1},
        {"initiate with a business unit that is no text",
         [&](ShareFlowCallsTest& t) { signedIn(t); t.session()->setInfoValue("advisorBusinessUnit", number(3)); }, initiate, 1},
        {"initiate without active session", [&](ShareFlowCallsTest& t) { signedIn(t); t.request->setSelectedModelIndex(-1); }, initiate, 2},
        {"new initiate without channel",
         [&](ShareFlowCallsTest& t) { signedIn(t); tessera::TSCommunicationChannel::setChannelForTesting(0, nullptr); }, initiateNew, 3},
        {"device list without active session", [](ShareFlowCallsTest&) {}, deviceList, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tessera::TSCommunicationChannel::setChannelForTesting(0, webService);
        session()->setInfo({});
        viewModel = std::make_shared<TSBaseViewModel>();
        c.prepare(*this);
        Outcome outcome;
        c.call(*viewModel, outcome, *this);
        EXPECT_EQ(outcome.calls, 1);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain(), TSBaseViewModel::StoppedDomain);
        EXPECT_EQ(outcome.error->code(), c.code);
        EXPECT_EQ(webService->pendingCount(), 0u);
    }
    const QStringList logged = loggedMessages();
    EXPECT_TRUE(logged.contains("executeInitiateSessionAPI(completion:)Session Request not found."));
    EXPECT_TRUE(logged.contains("executeInitiateSessionAPI(completion:)Nimbra ID not found."));
    EXPECT_TRUE(logged.contains("executeInitiateSessionAPI(completion:)Business Unit not found."));
    EXPECT_TRUE(logged.contains("executeInitiateSessionAPI(completion:)Active session not found."));
    EXPECT_TRUE(logged.contains("callTerminateAPI(_:reason:with:)Active session not found."));
    EXPECT_TRUE(logged.contains("getDeviceList(completionHandler:)Active session not found."));
}

TEST_F(ShareFlowCallsTest, TheDeviceListReportsTheFirstConsentAndListsTheDevicesOnce) {
    session()->setInfo({{"tesseraId", number(4242)}});
    const auto active = prepareRequest({{"CASEID", "C-1"},
                                        {"INTERACTION_ID", "I-2"},
                                        {"SELFSURE_TOKEN", "sst-token-value"},
                                        {"CUSTOMER_CORVANA_ID", "customer@corvana.example"}});
    setAdvisorFields([](tessera::AdvisorInfoFields& fields) {
        fields.advisorSiteName = QStringLiteral("Cork");
        fields.businessUnit = std::nullopt;
    });

    Outcome outcome;
    viewModel->getDeviceList(valueRecorder(outcome));
    EXPECT_EQ(webService->lastRequest().value("api"), number(1031));
    EXPECT_EQ(lastInput(), (QVariantMap{{"advisorSiteName", "Cork"},
                                        {"caseId", "C-1"},
                                        {"selfsureToken", "sst-token-value"},
                                        {"interactionId", "I-2"},
                                        {"caseType", "TESSERA"},
                                        {"tesseraId", number(4242)},
                                        {"customerCorvanaId", "customer@corvana.example"},
                                        {"sessionType", "SST"}}));
    const QString logged = loggedMessages().join('\n');
    EXPECT_TRUE(logged.contains("Get Device List from= CASE_ID=C-1, INTERACTION_ID=I-2"));
    EXPECT_FALSE(logged.contains("sst-token-value")) << "the Selfsure token stays out of the log";
    EXPECT_FALSE(logged.contains("customer@corvana.example")) << "the customer's identifier is masked";
    EXPECT_TRUE(logged.contains("cxxxxxxx@corvana.example"));

    const QVariantMap reply{
        {"responseCode", number(0)},
        {"returnParams",
         QVariantMap{{"consentDetails", QVariantList{QVariantMap{{"consentStatus", number(1)}}, QVariantMap{{"consentStatus", "YES"}}}},
                     {"deviceDetails", QVariantList{QVariantMap{{"osType", "iOS"}, {"name", "Phone"}, {"serialNumber", number(5)}},
                                                    QVariantMap{{"osType", "macOS"}, {"name", "Mac"}}}}}}};
    replyFromBackground(reply);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.value, QStringLiteral("YES"));
    EXPECT_FALSE(outcome.error);
    ASSERT_EQ(active->devices().size(), 2);
    EXPECT_EQ(active->devices().at(0).name, QStringLiteral("Phone"));
    EXPECT_EQ(active->devices().at(0).serialNumber, QStringLiteral("")) << "a value that is no text reads as empty";

    // Asked again, the list is the reply's, not twice the devices.
    viewModel->getDeviceList(valueRecorder(outcome));
    replyFromBackground(reply);
    EXPECT_EQ(active->devices().size(), 2);

    struct Case {
        const char* name;
        QVariant reply;
        platform::OptionalError error;
        bool value;
        bool failed;
    };
    const Case cases[] = {
        {"no consent with a status", QVariantMap{{"returnParams", QVariantMap{{"consentDetails", QVariantList{QVariantMap{}}}}}},
         std::nullopt, false, false},
        {"consents that are not all dictionaries", QVariantMap{{"returnParams", QVariantMap{{"consentDetails", QVariantList{"YES"}}}}},
         std::nullopt, false, false},
        {"a reply that is no dictionary", QVariantList{}, std::nullopt, false, false},
        {"a transport error", QVariant(), platform::Error(QStringLiteral("NSURLErrorDomain"), -1009), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome each;
        viewModel->getDeviceList(valueRecorder(each));
        replyFromBackground(c.reply, c.error);
        EXPECT_EQ(each.calls, 1);
        EXPECT_EQ(each.value.has_value(), c.value);
        EXPECT_EQ(each.error.has_value(), c.failed);
        EXPECT_EQ(active->devices().size(), 2) << "the devices stay as the last list gave them";
    }
}

TEST_F(ShareFlowCallsTest, TheInitiatePayloadFollowsTheRequestAndTheChosenSystem) {
    session()->setInfo({{"fromId", "ann@corvana.example"}, {"advisorBusinessUnit", "AC"}, {"advisorZuid", "Z-1"}});
    struct Case {
        const char* name;
        QVariantMap details;
        OS os;
        bool phoneAccess;
        QVariantMap expected;  // entries checked
        QStringList absent;
    };
    const Case cases[] = {
        {"standalone origin", {{"SS_ORIGIN", "STANDALONE"}}, OS::macOS, false, {{"source", "STANDALONE"}, {"osType", "macOS"}, {"deviceCount", "2"}}, {}},
        {"no origin", {}, OS::iOS, false, {{"source", "STANDALONE"}, {"osType", "iOS"}, {"deviceCount", "1"}}, {}},
        {"host origin", {{"SS_ORIGIN", "QUILLET"}}, OS::visionOS, false, {{"source", "Bastion"}, {"osType", "iOS"}, {"deviceCount", "3"}}, {}},
        {"place and station of a call", {{"PLACE_STATION_ID", R"(SIP Optional("1234") Optional("5678"))"}}, OS::iOS, false,
         {{"placeStationId", "1234_5678"}}, {}},
        {"place and station too short to reshape", {{"PLACE_STATION_ID", R"(SIP Optional("1234"))"}}, OS::iOS, false,
         {{"placeStationId", R"(SIP Optional("1234"))"}}, {}},
        {"place and station without both words", {{"PLACE_STATION_ID", R"(Optional("1234"))"}}, OS::iOS, false,
         {{"placeStationId", R"(Optional("1234"))"}}, {}},
        {"a phone number with phone access", {{"CUSTOMER_CORVANA_ID", "+1 (408) 555-0100"}}, OS::iOS, true,
         {{"customerCorvanaId", "+14085550100"}, {"type", "PHONENUM"}}, {}},
        {"a phone number without phone access", {{"CUSTOMER_CORVANA_ID", "+1 (408) 555-0100"}}, OS::iOS, false,
         {{"customerCorvanaId", "+1 (408) 555-0100"}, {"type", "EMAIL"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setProfile({{"phoneNumberAccess", c.phoneAccess}});
        const auto active = prepareRequest(c.details);
        tessera::CorvanaIDDetail customer;
        customer.devices = tessera::Devices{1, 2, 3};
        customer.isSelfsureVerified = true;
        active->setCorvanaIDDetail(customer);
        viewModel->setSelectedOS(c.os);
        setAdvisorFields([](tessera::AdvisorInfoFields& fields) {
            fields.sstID = std::nullopt;
            fields.advisorSiteName = std::nullopt;
        });

        const QVariantMap envelope = viewModel->initiateSessionPayload(active, QStringLiteral("ann@corvana.example"), QStringLiteral("AC"));
        EXPECT_EQ(envelope.value("api"), QVariant(QStringLiteral("5004")));
        const QVariantMap input = envelope.value("inputParams").toMap();
        for (auto entry = c.expected.cbegin(); entry != c.expected.cend(); ++entry)
            EXPECT_EQ(input.value(entry.key()), entry.value()) << qPrintable(entry.key());
        EXPECT_EQ(input.value("sstId"), QVariant(QStringLiteral(""))) << "an advisor record without an sstId sends it empty";
        EXPECT_EQ(input.value("selfsureVerifiedCustomer"), QVariant(true));
        EXPECT_EQ(input.value("lsid"), QVariant(QStringLiteral("")));
        EXPECT_EQ(input.value("advisorZuid"), QVariant(QStringLiteral("Z-1")));
        EXPECT_FALSE(input.contains("advisorSiteName"));
    }

    // Without device counts there is no count.
    const auto active = prepareRequest({});
    tessera::CorvanaIDDetail customer;
    customer.devices.reset();
    active->setCorvanaIDDetail(customer);
    EXPECT_FALSE(viewModel->initiateSessionPayload(active, "a", "b").value("inputParams").toMap().contains("deviceCount"));
}

TEST_F(ShareFlowCallsTest, TheNewerInitiateFormCleansThePlaceAndFallsBackToTheProductIdentifier) {
    session()->setInfo({{"fromId", ""}, {"advisorBusinessUnit", "AC"},
                        {"tesseraProfile", QVariantMap{{"tesseraEmailId", "ann.lee@corvana.example"}}}});
    prepareRequest({{"PLACE_STATION_ID", R"(Optional("A12"))"}, {"LSID", "L-1"}, {"sstSessionId", "S-3"}, {"SS_ORIGIN", "QUILLET"}});
    Outcome outcome;
    viewModel->executeInitiateSessionNewAPI(dictionaryRecorder(outcome));
    EXPECT_EQ(webService->lastRequest().value("api"), QVariant(QStringLiteral("5005")));
    const QVariantMap input = lastInput();
    EXPECT_EQ(input.value("placeStationId"), QVariant(QStringLiteral("A12")));
    EXPECT_EQ(input.value("fromId"), QVariant(QStringLiteral("ann.lee@corvana.example")));
    EXPECT_EQ(input.value("lsid"), QVariant(QStringLiteral("L-1")));
    EXPECT_EQ(input.value("activeSSTSessionId"), QVariant(QStringLiteral("S-3")));
    EXPECT_EQ(input.value("source"), QVariant(QStringLiteral("Bastion")));
    EXPECT_FALSE(input.value("locale").toString().isEmpty());
    for (const char* key : {"osType", "advisorZuid", "caseComponent", "caseIssue", "caseProduct", "deviceCount", "selfsureVerifiedCustomer"})
        EXPECT_FALSE(input.contains(key)) << key;
    EXPECT_TRUE(loggedMessages().contains("executeInitiateSessionNewAPI(completion:)fromId is empty"));
    replyFromBackground(QVariantMap{{"responseCode", number(0)}, {"returnParams", QVariantMap{}}});
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_TRUE(outcome.dictionary);
}

TEST_F(ShareFlowCallsTest, InitiateRepliesBecomeTheWholeReplyOrAnErrorWithTheServersCode) {
    session()->setInfo({{"fromId", "ann@corvana.example"}, {"advisorBusinessUnit", "AC"}});
    prepareRequest();
    struct Case {
        const char* name;
        QVariant reply;
        platform::OptionalError transport;
        bool success;
        std::optional<qint64> code;
        QString message;
    };
    const Case cases[] = {
        {"success", QVariantMap{{"responseCode", number(0)}, {"returnParams", QVariantMap{{"sessionDetails", QVariantMap{}}}}}, std::nullopt,
         true, std::nullopt, {}},
        {"success without return parameters", QVariantMap{{"responseCode", number(0)}}, std::nullopt, false, 0, ""},
        {"refused", QVariantMap{{"responseCode", number(4001)}, {"responseMessage", "Busy"}}, std::nullopt, false, 4001, "Busy"},
        {"no code", QVariantMap{{"returnParams", QVariantMap{}}}, std::nullopt, false, -1, ""},
        {"a code as text", QVariantMap{{"responseCode", "0"}, {"returnParams", QVariantMap{}}}, std::nullopt, false, -1, ""},
        {"a transport error", QVariant(), platform::Error(QStringLiteral("NSURLErrorDomain"), -1001), false, -1001, {}},
        {"a reply that is no dictionary", QStringLiteral("OK"), std::nullopt, false, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome;
        viewModel->executeInitiateSessionAPI(dictionaryRecorder(outcome));
        replyFromBackground(c.reply, c.transport);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.dictionary.has_value(), c.success);
        if (c.success) {
            EXPECT_EQ(*outcome.dictionary, c.reply.toMap());
        }
        EXPECT_EQ(outcome.error.has_value(), c.code.has_value());
        if (c.code && outcome.error) {
            EXPECT_EQ(outcome.error->code(), *c.code);
            if (!c.transport) {
                EXPECT_EQ(outcome.error->domain(), QStringLiteral(""));
                EXPECT_EQ(outcome.error->userInfo(), (QVariantMap{{"responseMessage", c.message}}));
            }
        }
    }
}

} // namespace
