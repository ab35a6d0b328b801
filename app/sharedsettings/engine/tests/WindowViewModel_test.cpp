// The shared-settings window's view model: the sign-in request by the
// advisor's session and the request's origin, the reply's outcomes (each
// completion once), the request model from the host's details or standalone
// ones, the sign-out, the blank "fromId", and the customer values each window
// keeps for itself.

#include "app/Tessera/composition/SharedSettingsComposition.h"
#include "app/sharedsettings/data/tests/ShareFlowTestSupport.h"

#include "app/sharedsettings/engine/SharedSettingsWindowViewModel.h"

namespace {

using namespace shareflow_testing;
using tessera::SharedSettingsWindowViewModel;

class WindowViewModelTest : public ShareFlowTest {
public:
    void SetUp() override {
        ShareFlowTest::SetUp();
        window = std::make_shared<SharedSettingsWindowViewModel>(application());
        resetSession();
    }
    void resetSession() {
        session()->setInfo({{"tesseraId", "4242"}, {"advisorZuid", "Z-1"}, {"fromId", "pat@corvana.example"},
                            {"advisorBusinessUnit", "BU-1"}, {"advisorSiteName", "Cork"},
                            {"tesseraProfile", QVariantMap{{"tesseraEmailId", "pat.profile@corvana.example"}}}});
    }
    // Signs in and answers with the reply; the completions heard.
    std::vector<platform::OptionalError> signIn(const QVariant& reply, const platform::OptionalError& error = std::nullopt) {
        std::vector<platform::OptionalError> heard;
        window->executeSharedSettingsAuthLoginAPI([&heard](const platform::OptionalError& outcome) { heard.push_back(outcome); });
        if (webService->pendingCount() > 0)
            replyFromBackground(reply, error);
        return heard;
    }
    static QVariantMap accepted(QVariantMap params) {
        return {{"responseCode", platform::number(qint64(0))}, {"returnParams", params}};
    }

    // The window's application as main composes it, over the test's coordinator.
    static std::shared_ptr<tessera::SharedSettingsWindowApplication> application() {
        return tessera::composition::sharedSettingsApplication(tessera::TSMainViewController::sharedController());
    }

    // Made once SetUp has the test's coordinator.
    std::shared_ptr<SharedSettingsWindowViewModel> window;
};

TEST_F(WindowViewModelTest, TheSignInRequest) {
    struct Case {
        const char* name;
        QVariantMap sessionChange;
        std::optional<QVariantMap> host;  // none: standalone
        QVariantMap expected;             // keys that must have these values
        QStringList absent;
    };
    const Case cases[] = {
        {"a host's request", {}, QVariantMap{{"INTERACTION_ID", "I-1"}},
         {{"source", "Bastion"}, {"businessUnit", "BU-1"}, {"advisorSiteName", "Cork"}, {"apiVersion", "1.0"}, {"tesseraId", "4242"},
          {"advisorZuid", "Z-1"}},
         {"fromId"}},
        {"standalone", {}, std::nullopt, {{"source", "STANDALONE"}}, {"fromId"}},
        {"an empty fromId", {{"fromId", ""}}, std::nullopt, {{"fromId", "pat.profile@corvana.example"}}, {}},
        {"units that are no text", {{"advisorBusinessUnit", 12}, {"advisorSiteName", QVariantList{}}}, std::nullopt, {},
         {"businessUnit", "advisorSiteName"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        for (auto it = test.sessionChange.cbegin(); it != test.sessionChange.cend(); ++it)
            session()->setInfoValue(it.key(), it.value());
        window->createSessionRequest(test.host);
        const std::optional<QVariantMap> payload = window->signInPayload();
        ASSERT_TRUE(payload);
        for (auto it = test.expected.cbegin(); it != test.expected.cend(); ++it)
            EXPECT_EQ(payload->value(it.key()), it.value()) << it.key().toStdString();
        for (const QString& key : test.absent)
            EXPECT_FALSE(payload->contains(key)) << key.toStdString();
        resetSession();
    }
    // "quillet" in other letters is no host origin.
    window->createSessionRequest(std::nullopt);
    window->getActiveSession()->setCustomerSessionInfo({{"SS_ORIGIN", "quillet"}});
    EXPECT_EQ(window->signInPayload()->value("source"), "STANDALONE");
}

TEST_F(WindowViewModelTest, TheSignInOutcomesEachCompleteOnce) {
    window->createSessionRequest(std::nullopt);
    const auto refused = [](const std::vector<platform::OptionalError>& heard) {
        return heard.size() == 1 && heard.front() && heard.front()->code() == SharedSettingsWindowViewModel::SignInRefusedCode
            && heard.front()->domain().isEmpty();
    };
    EXPECT_TRUE(refused(signIn(QVariantMap{{"responseCode", platform::number(qint64(0))}})));  // no "returnParams"
    EXPECT_TRUE(refused(signIn(QVariant(QStringLiteral("not a reply")))));
    EXPECT_TRUE(refused(signIn(accepted({{"sstId", ""}}))));
    EXPECT_TRUE(refused(signIn(QVariantMap{{"responseCode", platform::number(qint64(3))}, {"returnParams", QVariantMap{{"sstId", "S-1"}}}})));
    const auto failed = signIn(QVariant(), platform::Error("NSURLErrorDomain", -1001));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.front()->code(), -1001);
    EXPECT_TRUE(loggedMessages().filter(QStringLiteral("Login Sucess")).isEmpty()) << "a refusal was logged as a success";

    // Accepted without a profile: the access flags stay as they were.
    window->sessionRequest()->advisorInfo()->updateFields([](tessera::AdvisorInfoFields& fields) { fields.sstSharedSettingsAccess = true; });
    const auto ok = signIn(accepted({{"sstId", "S-1"}, {"tesseraId", "4242"}, {"businessUnit", 7}}));
    ASSERT_EQ(ok.size(), 1);
    EXPECT_FALSE(ok.front());
    EXPECT_EQ(loggedMessages().filter(QStringLiteral("Login Sucess")).size(), 1);
    const tessera::AdvisorInfoFields fields = window->sessionRequest()->advisorInfo()->fields();
    EXPECT_EQ(fields.sstID, "S-1");
    EXPECT_EQ(fields.sstTesseraId, "4242");
    EXPECT_EQ(fields.businessUnit, "");  // not text: unchanged
    EXPECT_EQ(fields.sstSharedSettingsAccess, true);

    // Without the advisor's ids nothing is sent, and the caller still hears.
    const std::size_t sent = webService->requests().size();
    session()->setInfoValue("advisorZuid", QVariant());
    EXPECT_TRUE(refused(signIn(QVariant())));
    EXPECT_EQ(webService->requests().size(), sent);
}

TEST_F(WindowViewModelTest, TheRequestModelAndTheSignOut) {
    window->createSessionRequest(QVariantMap{{"iOSSession", "yes"}, {"CASEID", "77"}});
    QVariantMap details = window->getActiveSession()->customerSessionInfo();
    EXPECT_EQ(details.value("iOSSession"), "NO");
    EXPECT_EQ(details.value("SS_ORIGIN"), "QUILLET");
    EXPECT_EQ(details.value("SS_TYPE"), "SST");
    EXPECT_EQ(details.value("isStandAloneSesionFromQuillet"), false);
    window->createSessionRequest(QVariantMap{{"iOSSession", "YES"}});
    EXPECT_EQ(window->getActiveSession()->customerSessionInfo().value("iOSSession"), "YES");
    window->createSessionRequest(std::nullopt);
    details = window->getActiveSession()->customerSessionInfo();
    EXPECT_EQ(details.value("isStandAloneSesionFromQuillet"), true);
    EXPECT_EQ(details.value("iOSSession"), "NO");

    // No sign-out without a shared-settings id; then the payload.
    window->executeSharedSettingLogoutAPI();
    EXPECT_TRUE(webService->requests().empty());
    signIn(accepted({{"sstId", "S-9"}, {"advisorSiteName", "Cork"}}));
    window->executeSharedSettingLogoutAPI();
    const QVariantMap logout = webService->lastRequest();
    EXPECT_EQ(logout.value("api"), "5002");
    EXPECT_EQ(logout.value("inputParams").toMap(),
              (QVariantMap{{"advisorZuid", "Z-1"}, {"sstId", "S-9"}, {"advisorSiteName", "Cork"}, {"businessUnit", ""}}));
    replyFromBackground(QVariantMap{{"responseCode", platform::number(qint64(0))}});

    // A new request model starts with an empty advisor record.
    window->createSessionRequest(std::nullopt);
    EXPECT_FALSE(window->sessionRequest()->advisorInfo()->fields().sstID);
}

TEST_F(WindowViewModelTest, ABlankFromIdBecomesTheCloudAccount) {
    setAccounts({"mailto:pat@cloud.example"});
    const std::optional<QString> account = window->getLoggedinNimbraID();
    ASSERT_TRUE(account);
    session()->setInfoValue("fromId", "  ");
    window->updateFromId();
    EXPECT_EQ(session()->info().value("fromId"), *account);
    session()->setInfoValue("fromId", "kept@corvana.example");
    window->updateFromId();
    EXPECT_EQ(session()->info().value("fromId"), "kept@corvana.example");
}

TEST_F(WindowViewModelTest, TwoWindowsKeepTheirOwnCustomerValues) {
    auto other = std::make_shared<SharedSettingsWindowViewModel>(application());
    window->createSessionRequest(QVariantMap{{"iOSSession", "YES"}});
    other->createSessionRequest(std::nullopt);
    window->recordCustomerSettings({{"OSVersion", "17.2"}, {"SerialNumber", "SN-A"}});
    other->recordCustomerSettings({{"OSVersion", "14.1"}, {"SerialNumber", "SN-B"}});
    EXPECT_EQ(window->values().customerSerialNumber, "SN-A");
    EXPECT_FALSE(window->values().isMacOSCustomer);
    EXPECT_EQ(other->values().customerOSVersion, "14.1");
    EXPECT_TRUE(other->values().isMacOSCustomer);
    EXPECT_EQ(window->customerSystem().osVersion, "17.2");
    EXPECT_FALSE(window->customerSystem().macOS);

    // The same device keeps the lists; another one forgets them.
    window->values().isResendRequested = true;
    window->values().currentSettingItems.append(tessera::SettingItem{"Wifi", true, "Network", {}, false});
    window->recordCustomerSettings({{"SerialNumber", "SN-A"}});
    EXPECT_TRUE(window->values().isResendRequested);
    EXPECT_EQ(window->values().customerOSVersion, "17.2");  // no version: unchanged
    window->recordCustomerSettings({{"SerialNumber", "SN-C"}});
    EXPECT_FALSE(window->values().isResendRequested);
    EXPECT_TRUE(window->values().currentSettingItems.isEmpty());
    EXPECT_EQ(other->values().customerSerialNumber, "SN-B");
}

} // namespace
