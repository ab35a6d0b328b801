// The advisor's authorization (the profile's verdict, the texts, buttons and
// hooks it leads to), the revalidation of the cloud account with the web
// service, and the sign-in status that follows the automatic registration.

#include "app/sharedsettings/data/tests/ShareFlowTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "platform/NotificationCenter.h"

#include <QWidget>

namespace {

using namespace shareflow_testing;
using tessera::TSBaseViewModel;

// Records what the base hands its hooks.
class HookedViewModel : public TSBaseViewModel {
public:
    struct TextCall {
        qint64 code;
        std::optional<qint64> autoLogin;
        std::optional<QStringList> configuredIds;
        friend bool operator==(const TextCall&, const TextCall&) = default;
    };

    std::optional<platform::AttributedString> authorizationErrorText(qint64 code, std::optional<qint64> autoLogin,
                                                                     const std::optional<QStringList>& configuredIds) override {
        textCalls.push_back({code, autoLogin, configuredIds});
        return platform::AttributedString(QStringLiteral("text %1").arg(code), platform::TextAttributes{});
    }
    void handleMissingNimbraAccount(QWidget*) override { ++missingAccountCalls; }
    void hideProgressView(bool hide, QWidget*) override { progress.push_back(hide); }

    std::vector<TextCall> textCalls;
    int missingAccountCalls = 0;
    std::vector<bool> progress;
};

class AuthorizationTest : public ShareFlowTest {
public:
    void SetUp() override {
        ShareFlowTest::SetUp();
        viewModel = hooked;
        titleObserver = platform::NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("UpdateCancelAndTryAgainButtonTitle"), nullptr,
            [this](const platform::Notification& notification) { titles.push_back(notification.object.toMap()); });
        statusObserver = platform::NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("HandleReValidateAPIAndUpdateUI"), nullptr,
            [this](const platform::Notification& notification) { statuses.push_back(notification.object.toMap().value("status").toString()); });
        prepareRequest();
    }

    QString signingStatus() const { return request->advisorInfo()->signingStatus().value_or(QStringLiteral("(none)")); }
    QVariantList sentApis() const {
        QVariantList apis;
        for (const QVariant& sent : webService->requests())
            apis.append(sent.toMap().value("api"));
        return apis;
    }

    std::shared_ptr<HookedViewModel> hooked = std::make_shared<HookedViewModel>();
    std::vector<QVariantMap> titles;
    std::vector<QString> statuses;
    platform::ObserverToken titleObserver = 0;
    platform::ObserverToken statusObserver = 0;
};

TEST_F(AuthorizationTest, TheProfileVerdictBecomesAnError) {
    struct Case {
        const char* name;
        QVariantMap profile;
        QStringList accounts;
        qint32 registrationState;
        std::optional<qint64> code;
        QString domain;
    };
    const QStringList signedIn{QStringLiteral("ann@corvana.example")};
    const QVariant profileError = QVariant::fromValue(platform::Error(QStringLiteral("com.corvana.Halyard"), 1008, QStringLiteral("No access")));
    const Case cases[] = {
        {"a sign-in error", {{"profileErrorKey", profileError}}, {}, 0, 1008, ""},
        {"no cloud account", {{"autoLogin", number(0)}}, {}, 0, 1015, "com.corvana.Halyard"},
        {"only blanks as the account", {{"autoLogin", number(0)}}, {QStringLiteral("  ")}, 0, 1015, "com.corvana.Halyard"},
        {"automatic login refused", {{"autoLogin", number(-1)}}, signedIn, 0, 11111, "com.corvana.Halyard"},
        {"signed in", {{"autoLogin", number(0)}}, signedIn, 0, std::nullopt, ""},
        {"automatic login, registered", {{"autoLogin", number(1)}}, signedIn, 2, std::nullopt, ""},
        {"automatic login, registration failed", {{"autoLogin", number(1)}}, signedIn, 3, 1077, "com.corvana.Halyard"},
        {"automatic login, logged out", {{"autoLogin", number(1)}}, signedIn, 4, 1077, "com.corvana.Halyard"},
        {"automatic login, registration error", {{"autoLogin", number(1)}}, signedIn, 5, 1077, "com.corvana.Halyard"},
        {"automatic login as text", {{"autoLogin", "1"}}, signedIn, 3, std::nullopt, ""},
        {"no automatic login value", {}, signedIn, 3, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setProfile(c.profile);
        setAccounts(c.accounts);
        session()->setAutoRegistrationState(c.registrationState);
        const std::optional<platform::Error> error = viewModel->getAdvisorProfile();
        ASSERT_EQ(error.has_value(), c.code.has_value());
        if (error) {
            EXPECT_EQ(error->code(), *c.code);
            EXPECT_EQ(error->domain(), c.domain);
        }
    }
    // The copy of a sign-in error carries its description.
    setProfile({{"profileErrorKey", profileError}});
    EXPECT_EQ(viewModel->getAdvisorProfile()->userInfo(), (QVariantMap{{"description", "No access"}}));
    // Without a cloud account the shared-settings event log hears of it.
    setProfile({});
    setAccounts({});
    webService->requests();
    viewModel->getAdvisorProfile();
    const QVariantMap event = webService->lastRequest();
    EXPECT_EQ(event.value("api"), QVariant(QStringLiteral("5006")));
    EXPECT_EQ(event.value("inputParams").toMap().value("eventId"), number(3214));
    EXPECT_EQ(event.value("inputParams").toMap().value("eventText"), QVariant(QStringLiteral("Shared Settings Nimbra Id Not Logged In")));
    // A signed-in verdict is a successful sign-in.
    setProfile({{"autoLogin", number(0)}});
    setAccounts({QStringLiteral("ann@corvana.example")});
    viewModel->getAdvisorProfile();
    EXPECT_EQ(signingStatus(), QStringLiteral("SigningInSuccess"));
}

TEST_F(AuthorizationTest, EachErrorCodeGetsItsButtonsHooksAndText) {
    const QString retry = tessera::localizedText(QStringLiteral("LOC_TSSRetryAppTitle"));
    const QString cancel = tessera::localizedText(QStringLiteral("LOC_TSSCancelLabelTitle"));
    const QString quit = tessera::localizedText(QStringLiteral("LOC_TSQuitTitle"));
    using Titles = std::optional<std::pair<QVariant, QVariant>>;  // (tryAgain, cancel)
    const auto title = [](const QString& text) { return text.isEmpty() ? platform::null() : QVariant(text); };
    struct Case {
        const char* name;
        qint64 code;
        QVariantMap profile;
        bool accountSignedIn;
        Titles titles;
        std::optional<HookedViewModel::TextCall> textCall;
        bool missingAccount;
        bool revalidates;
        bool unknownText;
    };
    const QStringList configured{QStringLiteral("ann@corvana.example")};
    const Case cases[] = {
        {"701", 701, {}, true, std::pair{title(retry), title(cancel)}, std::nullopt, false, false, false},
        {"1007", 1007, {}, true, std::pair{title({}), title(quit)}, HookedViewModel::TextCall{1007, std::nullopt, std::nullopt}, false, false, false},
        {"1008", 1008, {}, true, std::nullopt, HookedViewModel::TextCall{1008, std::nullopt, std::nullopt}, false, false, false},
        {"1015 with automatic login", 1015, {{"autoLogin", number(1)}}, true, std::pair{title(retry), title(cancel)},
         HookedViewModel::TextCall{1015, 1, std::nullopt}, false, false, false},
        {"1015 without an account", 1015, {}, false, std::pair{title(retry), title(cancel)},
         HookedViewModel::TextCall{1015, std::nullopt, std::nullopt}, true, false, false},
        {"1015 with an account", 1015, {}, true, std::nullopt, std::nullopt, false, true, false},
        {"1077 with automatic login", 1077, {{"autoLogin", number(1)}}, true, std::pair{title(retry), title(cancel)},
         HookedViewModel::TextCall{1077, 1, std::nullopt}, false, false, false},
        {"1077 with configured accounts", 1077, {{"NimbraIds", configured}}, true, std::pair{title(retry), title(cancel)},
         HookedViewModel::TextCall{1077, std::nullopt, configured}, false, false, false},
        {"1077 with an empty list", 1077, {{"NimbraIds", QVariantList{}}}, true, std::pair{title(cancel), title({})},
         HookedViewModel::TextCall{1077, std::nullopt, QStringList()}, false, false, false},
        {"1077 with the accounts not a list", 1077, {{"NimbraIds", "ann@corvana.example"}}, true, std::pair{title(cancel), title({})},
         HookedViewModel::TextCall{1077, std::nullopt, QStringList()}, false, false, false},
        {"11111", 11111, {}, true, std::pair{title(retry), title(cancel)}, HookedViewModel::TextCall{11111, std::nullopt, std::nullopt},
         false, false, false},
        {"another code", 42, {}, true, std::nullopt, std::nullopt, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setProfile(c.profile);
        setAccounts(c.accountSignedIn ? configured : QStringList());
        hooked->textCalls.clear();
        hooked->missingAccountCalls = 0;
        titles.clear();
        const std::size_t sentBefore = webService->requests().size();
        viewModel->setShareType(QStringLiteral("SSR"));

        const auto text = viewModel->checkAdvisorAuthorizationStatus(platform::Error(QStringLiteral("x"), c.code), nullptr);
        EXPECT_EQ(signingStatus(), QStringLiteral("SigningInFailure"));
        if (c.titles) {
            ASSERT_EQ(titles.size(), 1u);
            EXPECT_EQ(titles.front(), (QVariantMap{{"tryAgain", c.titles->first}, {"cancel", c.titles->second}}));
        } else {
            EXPECT_TRUE(titles.empty());
        }
        if (c.textCall) {
            ASSERT_EQ(hooked->textCalls.size(), 1u);
            EXPECT_TRUE(hooked->textCalls.front() == *c.textCall);
            ASSERT_TRUE(text);
            EXPECT_EQ(text->string(), QStringLiteral("text %1").arg(c.code));
        } else {
            EXPECT_TRUE(hooked->textCalls.empty());
        }
        EXPECT_EQ(hooked->missingAccountCalls, c.missingAccount ? 1 : 0);
        EXPECT_EQ(webService->requests().size() - sentBefore, c.revalidates ? 1u : 0u);
        if (c.revalidates) {
            EXPECT_EQ(webService->lastRequest().value("api"), number(502));
        }
        if (c.unknownText) {
            ASSERT_TRUE(text);
            EXPECT_TRUE(text->string().startsWith(tessera::localizedText(QStringLiteral("LOC_SharedSettingsUnknownError"))));
        }
        while (webService->pendingCount() > 0)
            webService->reply(QVariant());
    }
    // Without an error only the status changes.
    titles.clear();
    EXPECT_FALSE(viewModel->checkAdvisorAuthorizationStatus(std::nullopt, nullptr));
    EXPECT_TRUE(titles.empty());
}

TEST_F(AuthorizationTest, TheRevalidationAsksForTheSignedInAccount) {
    session()->setInfo({{"tesseraId", number(4242)}});
    setAccounts({QStringLiteral("ann@corvana.example")});
    viewModel->setShareType(QStringLiteral("SSR"));
    viewModel->revalidateNimbraId(nullptr);
    EXPECT_EQ(webService->lastRequest(), (QVariantMap{{"api", number(502)},
                                                      {"inputParams", QVariantMap{{"tesseraId", number(4242)}, {"fromId", "ann@corvana.example"}}}}));
    viewModel->setShareType(std::nullopt);
    viewModel->revalidateNimbraId(nullptr);
    EXPECT_EQ(lastInput(), (QVariantMap{{"fromId", "ann@corvana.example"}}));
    mainQueue->runUntilIdle();
    EXPECT_EQ(hooked->progress, (std::vector<bool>{false, false})) << "shown on the main queue until the reply";

    // Without an account nothing is sent: the sheet says so.
    QWidget screen;
    screen.show();
    setAccounts({});
    hooked->progress.clear();
    const std::size_t sent = webService->requests().size();
    viewModel->revalidateNimbraId(&screen);
    EXPECT_EQ(webService->requests().size(), sent);
    mainQueue->runUntilIdle();
    EXPECT_EQ(hooked->progress, (std::vector<bool>{false, true}));
    ASSERT_EQ(alerts->shown().size(), 1u);
    EXPECT_EQ(alerts->shown().front().alert.messageText, tessera::localizedText(QStringLiteral("LOC_TSNimbraNotLoggedInMessage1")));
    EXPECT_EQ(alerts->shown().front().alert.alertStyle, platform::AlertStyle::Critical);
    ASSERT_TRUE(alerts->shown().front().alert.accessoryText);
    EXPECT_EQ(alerts->shown().front().alert.accessoryText->string(), QStringLiteral("text 1015"));
    EXPECT_EQ(hooked->missingAccountCalls, 1);
}

TEST_F(AuthorizationTest, TheRevalidationReplyRewritesTheProfileOnTheMainQueue) {
    const auto reply = [](const QVariant& code, const QVariantMap& params) {
        QVariantMap returnParams{{"tesseraProfile", QVariantMap{}},
                                 {"sharedSettingsProfile", QVariantMap{{"sharedSettingsAccess", true}}},
                                 {"screenSharingProfile", QVariantMap{}}};
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            returnParams.insert(it.key(), it.value());
        return QVariantMap{{"code", code}, {"returnParams", returnParams}};
    };
    const QVariant staleError = QVariant::fromValue(platform::Error(QStringLiteral("x"), 1077));
    struct Case {
        const char* name;
        QVariant reply;
        platform::OptionalError transport;
        std::vector<QString> statuses;
        QVariantMap profile;  // expected afterwards
        bool fromIdSet;
    };
    const QVariantMap before{{"autoLogin", number(0)}, {"profileErrorKey", staleError}, {"iOSSupport", number(1)}};
    const Case cases[] = {
        {"accepted, no iOS sharing", reply(number(0), {{"responseCode", number(0)},
                                                       {"screenSharingProfile", QVariantMap{{"iOSSupport", number(0)}, {"NimbraIds", QVariantList{"ann@corvana.example"}}, {"messageAccess", number(1)}}}}),
         std::nullopt, {"success"}, {}, true},
        {"accepted without iOS value", reply(number(0), {{"responseCode", number(0)}, {"screenSharingProfile", QVariantMap{{"NimbraIds", "x"}}}}),
         std::nullopt, {"success"}, {{"autoLogin", number(0)}, {"NimbraIds", ""}}, true},
        {"refused with a code as text", reply(number(0), {{"responseCode", "5"}, {"responseMessage", "Not mapped"}}), std::nullopt,
         {"failure"}, {}, false},
        {"the call failed", reply(number(1), {{"responseCode", number(0)}}), std::nullopt, {}, before, false},
        {"a profile missing", QVariantMap{{"code", number(0)}, {"returnParams", QVariantMap{{"tesseraProfile", QVariantMap{}}}}}, std::nullopt, {},
         before, false},
        {"not a dictionary", QVariantList{}, std::nullopt, {}, before, false},
        {"a transport error", QVariant(), platform::Error(QStringLiteral("NSURLErrorDomain"), -1009), {}, before, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session()->setInfo({{"tesseraProfile", before}});
        tessera::SharedSettingsUserSession::resetSharedForTesting();
        statuses.clear();
        hooked->progress.clear();
        viewModel->executeRevalidateApi({{"api", number(502)}}, QStringLiteral("ann@corvana.example"), nullptr);
        replyFromBackground(c.reply, c.transport);
        EXPECT_EQ(session()->info().value("tesseraProfile").toMap(), before) << "nothing changes before the main queue runs";
        mainQueue->runUntilIdle();
        EXPECT_EQ(hooked->progress, std::vector<bool>{true});
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_EQ(session()->info().contains("fromId"), c.fromIdSet);
        const QVariantMap after = profile();
        if (!c.profile.isEmpty()) {
            EXPECT_EQ(after, c.profile);
        }
        if (c.transport) {
            EXPECT_EQ(signingStatus(), QStringLiteral("SigningInFailure"));
        }
    }
}

TEST_F(AuthorizationTest, TheAcceptedRevalidationInDetail) {
    session()->setInfo({{"tesseraProfile", QVariantMap{{"profileErrorKey", QVariant::fromValue(platform::Error(QStringLiteral("x"), 1077))}}}});
    viewModel->executeRevalidateApi({}, QStringLiteral("ann@corvana.example"), nullptr);
    replyFromBackground(QVariantMap{
        {"code", number(0)},
        {"returnParams", QVariantMap{{"responseCode", number(0)},
                                     {"tesseraProfile", QVariantMap{}},
                                     {"sharedSettingsProfile", QVariantMap{{"sharedSettingsAccess", true}}},
                                     {"screenSharingProfile", QVariantMap{{"iOSSupport", number(0)}, {"NimbraIds", QVariantList{"ann@corvana.example"}}, {"messageAccess", number(1)}}}}}});
    mainQueue->runUntilIdle();
    const QVariantMap updated = profile();
    EXPECT_FALSE(updated.contains("profileErrorKey"));
    EXPECT_FALSE(updated.contains("iOSSupport"));
    const platform::Error noIOS = updated.value("iOSProfileErrorKey").value<platform::Error>();
    EXPECT_EQ(noIOS.domain(), QStringLiteral("iOSResponseErrorDomain"));
    EXPECT_EQ(noIOS.code(), 2001);
    EXPECT_EQ(updated.value("NimbraIds"), QVariant(QStringList{"ann@corvana.example"}));
    EXPECT_EQ(updated.value("messageAccess"), number(1));
    EXPECT_EQ(session()->info().value("fromId"), QVariant(QStringLiteral("ann@corvana.example")));
    EXPECT_TRUE(tessera::SharedSettingsUserSession::shared()->getSharedSettingsAccess());

    // A refusal leaves the server's error in the profile.
    viewModel->executeRevalidateApi({}, QStringLiteral("ann@corvana.example"), nullptr);
    replyFromBackground(QVariantMap{{"code", number(0)},
                                    {"returnParams", QVariantMap{{"responseCode", "5"}, {"responseMessage", "Not mapped"},
                                                                 {"tesseraProfile", QVariantMap{}}, {"sharedSettingsProfile", QVariantMap{}},
                                                                 {"screenSharingProfile", QVariantMap{}}}}});
    mainQueue->runUntilIdle();
    const platform::Error refusal = profile().value("profileErrorKey").value<platform::Error>();
    EXPECT_EQ(refusal.domain(), QStringLiteral("serverResponseErrorDomain"));
    EXPECT_EQ(refusal.code(), -1);
    EXPECT_EQ(refusal.localizedDescription(), QStringLiteral("Not mapped"));
}

TEST_F(AuthorizationTest, TheSignInStatusFollowsTheAutomaticRegistration) {
    struct Case {
        qint32 state;
        const char* status;
        bool storesAccount;
    };
    const Case cases[] = {{1, "SigningInProgress", false}, {2, "SigningInSuccess", true}, {3, "SigningInFailure", false},
                          {4, "SigningInProgress", false}, {5, "SigningInFailure", false}, {6, "SigningInFailure", false}};
    setAccounts({QStringLiteral("ann@corvana.example")});
    setProfile({{"autoLogin", number(1)}});
    viewModel->observeAutoRegistrationStatus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        session()->setInfoValue("fromId", QVariant());
        request->advisorInfo()->setSigningStatus(QStringLiteral(""));
        session()->setAutoRegistrationState(c.state);
        platform::NotificationCenter::defaultCenter().post(QStringLiteral("AutoRegistrationStatus"));
        EXPECT_EQ(signingStatus(), QStringLiteral("")) << "handled on the main queue";
        mainQueue->runUntilIdle();
        EXPECT_EQ(signingStatus(), QString::fromLatin1(c.status));
        EXPECT_EQ(session()->info().contains("fromId"), c.storesAccount);
    }
    EXPECT_TRUE(loggedMessages().contains("TracewellReporterHelper reportEvent: AutoRegistration Logout"));

    // "autoLogin" as text registers nothing.
    const auto other = std::make_shared<TSBaseViewModel>();
    other->setSessionRequest(request);
    setProfile({{"autoLogin", "1"}});
    other->observeAutoRegistrationStatus();
    viewModel.reset();
    hooked.reset();
    request->advisorInfo()->setSigningStatus(QStringLiteral(""));
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("AutoRegistrationStatus"));
    mainQueue->runUntilIdle();
    EXPECT_EQ(signingStatus(), QStringLiteral("")) << "a released view model and an unregistered one do nothing";
}

TEST_F(AuthorizationTest, RegistrationErrorTexts) {
    viewModel->setShareType(QStringLiteral("SSR"));
    const struct {
        qint32 state;
        std::optional<QString> text;
    } cases[] = {
        {5, QStringLiteral("Auto Registration Error.")},
        {4, QStringLiteral("Auto Registration Logout.")},
        {3, tessera::localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMsg")) + QLatin1Char(' ') +
                tessera::localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMsg1")) + QLatin1Char(' ') +
                tessera::localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMsg2"))},
        {2, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        session()->setAutoRegistrationState(c.state);
        const auto text = viewModel->getErrorFromAutoRegistration();
        ASSERT_EQ(text.has_value(), c.text.has_value());
        if (text) {
            EXPECT_EQ(text->string(), *c.text);
        }
    }
}

} // namespace
