// What the session derives from a session-creation reply (profiles and
// access rights under the operating-system rules), the authentication reply
// to the host for both protocols, and the sign-out.

#include "SignInTestSupport.h"

#include "app/NativeBridge/base/NativeBridgeData.h"
#include "app/foundation/SignedInAdvisor.h"
#include "app/sharedsettings/SharedSettingsUserSession.h"
#include "platform/SharedInstance.h"
#include "platform/SystemRelease.h"
#include "app/shell/TSPreferencesManager.h"

#include "LTProcessMonitor.h"

namespace tessera {
namespace {

using namespace signin_testing;
using platform::Error;

QVariantMap reply(const QVariantMap& returnParams) {
    return {{"responseCode", number(0)}, {"returnParams", returnParams}};
}

Error errorIn(const QVariant& value) {
    EXPECT_EQ(value.metaType(), QMetaType::fromType<Error>());
    return value.value<Error>();
}

using SessionDataTest = SignInTest;

TEST_F(SessionDataTest, ScreenSharingRightsFollowTheOperatingSystem) {
    struct Case {
        const char* name;
        const char* release;
        QVariantMap profile;
        bool humanMappingDefault;
        QVariantMap expected;                // entries of the stored "tesseraProfile"
        QVariant storedHumanMapping;         // in "screenSharingProfile"; invalid: not written
        std::optional<qint64> iOSErrorCode;
    };
    const QVariantMap defaults{{"messageAccess", true},      {"trainingModeAccess", false}, {"phoneNumberAccess", false},
                               {"restrictedAccess", false},  {"plexaAccess", false},        {"kelvaneManualMaskingEnabled", false},
                               {"iOSSupport", number(0)},    {"liveMonitoringAccess", number(0)},
                               {"tamarackAccess", number(0)}, {"standaloneAccess", false},  {"NimbraIds", QVariantList()},
                               {"ocrAccess", false},         {"humanMappingEnabled", false}};
    const Case cases[] = {
        {"defaults", "13.0", {}, false, defaults, QVariant(), 2001},
        {"server values", "13.0",
         {{"messageAccess", false}, {"trainingModeAccess", true}, {"iOSSupport", number(1)}, {"NimbraIds", QVariantList{"a@x"}},
          {"liveMonitoringAccess", number(1)}, {"ocrAccess", true}, {"humanMappingEnabled", true}},
         false,
         {{"messageAccess", false}, {"trainingModeAccess", true}, {"iOSSupport", number(1)}, {"NimbraIds", QVariantList{"a@x"}},
          {"liveMonitoringAccess", number(1)}, {"ocrAccess", true}, {"humanMappingEnabled", true}},
         QVariant(), std::nullopt},
        {"text is no right", "13.0", {{"messageAccess", "NO"}, {"NimbraIds", "a@x"}}, false,
         {{"messageAccess", true}, {"NimbraIds", QVariantList()}}, QVariant(), 2001},
        {"masking before 10.15", "10.14", {{"ocrAccess", true}, {"iOSSupport", number(1)}}, false, {{"ocrAccess", false}},
         false, std::nullopt},
        {"masking from 10.15", "10.15", {{"ocrAccess", true}}, false, {{"ocrAccess", true}}, false, 2001},
        {"human mapping below 12", "11.0", {{"humanMappingEnabled", true}}, true, {{"humanMappingEnabled", false}}, false, 2001},
        {"human mapping switched on locally", "13.0", {{"humanMappingEnabled", false}}, true, {{"humanMappingEnabled", true}},
         true, 2001},
        {"iOS before 10.12", "10.11", {{"iOSSupport", number(1)}}, false, {{"iOSSupport", number(1)}}, false, 2002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::setPlatformReleaseForTesting(QString::fromLatin1(c.release));
        (void)platform::UserDefaults::standardUserDefaults()->setObject(c.humanMappingDefault, "EnableHumanMapping");
        session()->setInfo({});
        session()->createProfilesWithAuthenticationResponseDict(
            reply({{"tesseraProfile", QVariantMap{{"responseCode", number(0)}}}, {"screenSharingProfile", c.profile}}));
        const QVariantMap info = session()->info();
        const QVariantMap stored = info.value("tesseraProfile").toMap();
        EXPECT_EQ(stored.value("tesseraAccess"), "YES");
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it) {
            EXPECT_EQ(stored.value(it.key()), it.value()) << qPrintable(it.key());
            EXPECT_EQ(stored.value(it.key()).typeId(), it.value().typeId()) << qPrintable(it.key()) << " keeps its kind";
        }
        EXPECT_EQ(info.value("screenSharingProfile").toMap().value("humanMappingEnabled"),
                  c.storedHumanMapping.isValid() ? c.storedHumanMapping : c.profile.value("humanMappingEnabled"));
        EXPECT_EQ(stored.contains("iOSProfileErrorKey"), c.iOSErrorCode.has_value());
        if (c.iOSErrorCode) {
            const Error error = errorIn(stored.value("iOSProfileErrorKey"));
            EXPECT_EQ(error.domain(), "iOSResponseErrorDomain");
            EXPECT_EQ(error.code(), *c.iOSErrorCode);
        }
    }
}

TEST_F(SessionDataTest, AutomaticLoginNeedsTokenEmailAndRelease) {
    struct Case {
        const char* release;
        QVariantMap profile;
        qint64 stored;
    };
    const Case cases[] = {
        {"13.0", {{"autoLogin", number(1)}, {"ixsToken", ""}, {"tesseraEmailId", "e@x"}}, -1},
        {"13.0", {{"autoLogin", number(2)}, {"ixsToken", "t"}, {"tesseraEmailId", ""}}, 0},
        {"13.0", {{"autoLogin", number(1)}, {"ixsToken", "t"}, {"tesseraEmailId", "e@x"}}, 1},
        {"10.11", {{"autoLogin", number(1)}, {"ixsToken", "t"}, {"tesseraEmailId", "e@x"}}, -1},
        {"13.0", {{"ixsToken", "t"}, {"tesseraEmailId", "e@x"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        platform::setPlatformReleaseForTesting(QString::fromLatin1(c.release));
        QVariantMap profile = c.profile;
        profile.insert("responseCode", number(0));
        session()->createProfilesWithAuthenticationResponseDict(reply({{"tesseraProfile", profile}}));
        EXPECT_EQ(session()->info().value("tesseraProfile").toMap().value("autoLogin"), number(c.stored));
    }
}

// On a distribution numbered below the releases the checks name, masking,
// human mapping and automatic sign-in stay as the server gave them.
TEST_F(SessionDataTest, ADistributionsLowNumberTurnsNoRightOff) {
    platform::setPlatformReleaseForTesting(std::nullopt);
    platform::setDistributionReleaseForTesting(QStringLiteral("3.19"));
    (void)platform::UserDefaults::standardUserDefaults()->setObject(false, "EnableHumanMapping");
    session()->createProfilesWithAuthenticationResponseDict(
        reply({{"tesseraProfile", QVariantMap{{"responseCode", number(0)}, {"autoLogin", number(1)}, {"ixsToken", "t"}, {"tesseraEmailId", "e@x"}}},
               {"screenSharingProfile", QVariantMap{{"ocrAccess", true}, {"humanMappingEnabled", true}, {"iOSSupport", number(1)}}}}));
    platform::setDistributionReleaseForTesting(std::nullopt);
    const QVariantMap stored = session()->info().value("tesseraProfile").toMap();
    EXPECT_EQ(stored.value("ocrAccess"), true);
    EXPECT_EQ(stored.value("humanMappingEnabled"), true);
    EXPECT_EQ(stored.value("autoLogin"), number(1));
    EXPECT_FALSE(stored.contains("iOSProfileErrorKey"));
}

TEST_F(SessionDataTest, RefusedProfilesCarryTheirErrors) {
    platform::setPlatformReleaseForTesting(QStringLiteral("13.0"));
    TSMainViewController::sharedController()->setIsStandalone(true);
    session()->createProfilesWithAuthenticationResponseDict(
        reply({{"tesseraProfile", QVariantMap{{"autoLogin", number(1)}, {"ixsToken", "t"}, {"tesseraEmailId", "e@x"}}},
               {"outpostProfile", QVariantMap{{"responseCode", number(1077)}, {"responseMessage", "not mapped"}}},
               {"sharedSettingsProfile", QVariantMap{{"sharedSettingsAccess", true}}}}));
    const QVariantMap info = session()->info();
    const QVariantMap stored = info.value("tesseraProfile").toMap();
    EXPECT_EQ(stored.value("tesseraAccess"), "NO");
    EXPECT_EQ(stored.value("standaloneAccess"), true);
    for (const char* key : {"autoLogin", "ixsToken", "tesseraEmailId", "humanMappingEnabled"})
        EXPECT_FALSE(stored.contains(key)) << key;
    const Error access = errorIn(stored.value("profileErrorKey"));
    EXPECT_EQ(access.domain(), "serverResponseErrorDomain");
    EXPECT_EQ(access.code(), 601);
    EXPECT_EQ(access.localizedDescription(), "");
    EXPECT_EQ(errorIn(stored.value("iOSProfileErrorKey")).code(), 2001);

    const QVariantMap console = info.value("outpostProfile").toMap();
    EXPECT_EQ(console.value("outpostAccess"), "NO");
    EXPECT_EQ(errorIn(console.value("profileErrorKey")).code(), 1077);
    EXPECT_EQ(errorIn(console.value("profileErrorKey")).localizedDescription(), "not mapped");
    EXPECT_FALSE(session()->processApi());
    EXPECT_EQ(SharedSettingsUserSession::shared()->profile(), (QVariantMap{{"sharedSettingsAccess", true}}));
}

TEST_F(SessionDataTest, AGrantedConsoleIsWatchedByTheConfiguredIdentifier) {
    session()->setInfo({{"tesseraId", number(4242)}});
    TSMainViewController::sharedController()->setIsSAMLUser(true);
    answerConfiguration({{"OUTPOST_BUNDLE_IDENTIFIER", "com.corvana.Console"}});
    // The configuration is in before the profiles ask for it: the console is
    // then watched on this thread, and no scan of the process table is still
    // running on a reply's thread when the test process exits.
    std::atomic<bool> loaded{false};
    TSConfigurationManager::configurationForName("OUTPOST_BUNDLE_IDENTIFIER",
                                                 [&loaded](const QVariant&, const platform::OptionalError&) { loaded = true; });
    ASSERT_TRUE(waitUntil([&] { return loaded.load(); }));
    session()->createProfilesWithAuthenticationResponseDict(reply({{"outpostProfile", QVariantMap{{"responseCode", number(0)}}}}));
    EXPECT_EQ(session()->info().value("outpostProfile"),
              (QVariantMap{{"outpostAccess", "YES"}, {"isSAMLEnabled", number(0)}, {"outpostAWSEnabled", false}}));
    EXPECT_FALSE(TSMainViewController::sharedController()->isSAMLUser());
    const auto monitor = session()->processApi();
    ASSERT_TRUE(monitor);
    ASSERT_TRUE(waitUntil([&] { return !monitor->processList().isEmpty(); }));
    EXPECT_EQ(monitor->processList(), QStringList{"com.corvana.console"});

    // Its reports become a notification.
    QVariantMap heard;
    platform::NotificationCenter::defaultCenter().addObserver(
        TSUserSession::OutpostAppStatusNotification, nullptr, [&](const platform::Notification& n) { heard = n.userInfo; });
    const QVariantMap status{{"STATUS", "Running"}, {"STATUS_CODE", number(0)}, {"BUNDLE_ID", "com.corvana.Console"}};
    session()->processMonitoringStatusHandler(status);
    EXPECT_EQ(heard, status);
}

TEST_F(SessionDataTest, RemoteDiagnosticsAccess) {
    const auto bridge = std::make_shared<NativeBridgeData>();
    const platform::ScopedOverride shared(&NativeBridgeData::setShared, bridge);
    QStringList fetched;
    appDelegate()->setNativeBridgeConfigFetcher([&](const QString& id) { fetched.append(id); });
    const auto profiles = [this](const QVariantMap& returnParams) {
        session()->createProfilesWithAuthenticationResponseDict(reply(returnParams));
    };
    profiles({{"tesseraId", number(7)}, {"nativeBridgeProfile", QVariantMap{{"diagnosticsAccess", true}}}});
    EXPECT_TRUE(bridge->diagnosticsAccess());
    profiles({{"tesseraId", number(8)}, {"nativeBridgeProfile", QVariantMap{{"diagnosticsAccess", false}}}});
    EXPECT_FALSE(bridge->diagnosticsAccess());
    profiles({{"nativeBridgeProfile", QVariantMap{{"diagnosticsAccess", true}}}});  // no id: nothing
    EXPECT_FALSE(bridge->diagnosticsAccess());
    (void)platform::UserDefaults::standardUserDefaults()->setObject(true, "EnableDiagnosticsAccess");
    profiles({{"tesseraId", number(9)}});
    EXPECT_TRUE(bridge->diagnosticsAccess());
    EXPECT_EQ(fetched, (QStringList{"7", "9"}));
}

TEST_F(SessionDataTest, RetailUnitAndPreferences) {
    session()->setInfo({{"advisorBusinessUnit", "KTRS"}});
    EXPECT_TRUE(session()->isRetailUnit());
    session()->setInfo({{"advisorBusinessUnit", "PW"}});
    EXPECT_FALSE(session()->isRetailUnit());
    EXPECT_EQ(TSUserSession().businessUnit(), "PW");

    appDelegate()->setPersonID(QStringLiteral("Z-1"));
    appDelegate()->preferencesManager()->saveTSPreferencesModelWithObject(
        QVariantMap{{"preferences", QVariantList{QVariantMap{{"name", "sound"}, {"value", "Ping"}}}}, {"zuid", "other"}});
    const QVariant stored = platform::UserDefaults::standardUserDefaults()->objectForKey("KTSTesseraPreferences-Z-1");
    EXPECT_EQ(platform::parseJson(stored.toByteArray()).value(),
              (QVariantMap{{"preferences", QVariantList{QVariantMap{{"name", "sound"}, {"value", "Ping"}}}}, {"zuid", "Z-1"}}));
}

TEST_F(SessionDataTest, AuthenticationReplyByProtocol) {
    struct Case {
        bool newer;
        QVariant code;
        QVariant profileCode;
        QString expected;
    };
    const Case cases[] = {
        {true, number(0), QVariant(), "0"},      {true, number(1006), QVariant(), "1"}, {true, number(1077), QVariant(), "2"},
        {true, number(1012), QVariant(), "5"},   {true, number(1010), QVariant(), "6"}, {true, number(601), QVariant(), "3"},
        {true, QVariant(), QVariant(), "0"},     {false, number(0), number(0), "0"},   {false, number(0), number(1077), "2"},
        {false, number(0), number(1012), "22"},  {false, number(0), number(5), "29"},  {false, number(1012), QVariant(), "0"},
        {false, number(1010), QVariant(), "5"},  {false, number(1006), QVariant(), "1"}, {false, number(1008), QVariant(), "2"},
        // A code of another kind is no success.
        {true, "zero", QVariant(), "3"},         {false, number(0), "zero", "29"},
    };
    session()->setInfo({{"tesseraId", number(4242)}});
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(QStringLiteral("%1 %2 %3").arg(c.newer).arg(platform::stringValue(c.code), platform::stringValue(c.profileCode))));
        TSMainViewController::sharedController()->setIsNewQuillet(c.newer);
        platform::DictionaryBuilder stored;
        stored.set("responseCode", c.code);
        if (c.profileCode.isValid())
            stored.set("returnParams", QVariantMap{{"tesseraProfile", QVariantMap{{"responseCode", c.profileCode}}}});
        session()->setAuthenticationResponseinfo(stored.map());
        session()->sendAuthenticationResponse();
        const QVariantMap sent = link->sentWith("MESSAGE_ID").last().toMap();
        EXPECT_EQ(sent, (QVariantMap{{"API_VERSION", "3.1"},
                                     {"MESSAGE_ID", c.newer ? "2001" : "100"},
                                     {"RESPONSE_CODE", c.expected},
                                     {"ACTIVE_SESSIONS", "N"},
                                     {"tesseraId", "4242"}}));
    }
    const auto sentSoFar = link->sent().size();
    TSMainViewController::sharedController()->setIsStandalone(true);
    session()->sendAuthenticationResponse();
    TSMainViewController::sharedController()->setIsStandalone(false);
    session()->setAuthenticationResponseinfo(std::nullopt);
    session()->sendAuthenticationResponse();
    EXPECT_EQ(link->sent().size(), sentSoFar) << "standalone, and no stored reply, send nothing";
    EXPECT_TRUE(loggedMessages().contains("Tessera Other Error"));
}

TEST_F(SessionDataTest, SignOut) {
    const QVariantMap info{{"tesseraId", number(12345)}, {"advisorZuid", "Z"}};
    struct Case {
        const char* name;
        HttpServer::Reply reply;
        QString domain;  // empty: success
        qint64 code;
        QString description;
    };
    const auto json = [](const QVariantMap& map) { return HttpServer::Reply::text(200, platform::writeJson(map).value()); };
    const Case cases[] = {
        {"refused with a message", json({{"responseCode", 1003}, {"responseMessage", "busy"}}), "serverResponseErrorDomain", 602, "busy"},
        {"refused without one", json({{"responseCode", 1003}}), "unknownErrorDomain", 601, "LOC_TSSServerCommunicationErrorMsg"},
        {"a code as text", json({{"responseCode", "0"}}), QString(), 0, QString()},
        {"transport", HttpServer::Reply::text(404), "NSURLErrorDomain", 404, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session()->setInfo(info);
        session()->setIsValid(true);
        session()->setIsSessionValid(true);
        answerApi(QStringLiteral("501"), c.reply);
        auto outcome = std::make_shared<testing_support::Slot<std::pair<QVariant, platform::OptionalError>>>();
        session()->closeWithHandler([outcome](const QVariant& answer, const platform::OptionalError& error) {
            outcome->put({answer, error});
        });
        ASSERT_TRUE(waitUntil([&] { return outcome->isSet(); }));  // the sign-on runs on the main queue
        const auto result = outcome->wait();
        EXPECT_EQ(result->second.has_value(), !c.domain.isEmpty());
        EXPECT_EQ(result->first.isValid(), c.domain.isEmpty());
        if (result->second) {
            EXPECT_EQ(result->second->domain(), c.domain);
            EXPECT_EQ(result->second->code(), c.code);
            if (!c.description.isNull()) {
                EXPECT_EQ(result->second->localizedDescription(), c.description);
            }
        }
        QVariantMap after = session()->info();
        after.remove("user-id");  // the web service's own sign-on keeps its ticket there
        after.remove("service-ticket");
        EXPECT_EQ(after, info);
        EXPECT_TRUE(session()->isValid());
        EXPECT_TRUE(session()->isSessionValid());
    }
    EXPECT_EQ(requestsFor(QStringLiteral("501")).front().body,
              (QVariantMap{{"api", number(501)}, {"inputParams", QVariantMap{{"tesseraId", "12345"}, {"reasonText", ""}}}}));

    // Quitting closes the session first: the application ends once the
    // web service has answered.
    answerApi(QStringLiteral("501"), QVariantMap{{"responseCode", number(0)}});
    TSMainViewController::sharedController()->closeAllAdvisorWindowsAndQuitApp(false);
    EXPECT_EQ(terminations, 0);
    ASSERT_TRUE(waitUntil([&] { return terminations == 1; }));
}

} // namespace
} // namespace tessera
