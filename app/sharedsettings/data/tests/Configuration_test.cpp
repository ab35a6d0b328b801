// The settings configuration: its decoding from JSON and property lists, the
// visibility rules and article links, the customer version, and where the
// configuration comes from (memory, built-in resource, web service).

#include "SharedSettingsTestSupport.h"

#include "app/sharedsettings/data/SharedSettingsConstants.h"
#include "app/sharedsettings/data/VersionComparison.h"
#include "platform/Json.h"
#include "platform/SystemRelease.h"
#include "testing/BuildPaths.h"

namespace tessera {
namespace {

using channels_testing::joined;
using sharedsettings_testing::Attributes;
using sharedsettings_testing::configuredSetting;

// One group and key serve nearly all tests here, also those with a macOS customer: the visibility
// rules go by the CustomerSystem passed in, not by the "iOS" in the names.
const QString Group = QStringLiteral("iOS-Cellular");
const QString Key = QStringLiteral("kSS_SSiOSCellular_DataRoaming_Key");

// Name and value are QVariants so that a test can put in a number or a Boolean where the decoder
// expects a text.
QVariantMap attribute(const QVariant& name, const QVariant& value) {
    return {{"attributeName", name}, {"attributeValue", value}};
}

// A complete reply whose first attribute is `first`.
QVariantMap replyWithAttribute(const QVariant& first) {
    // The reply holds one group with one setting, and `first` is attribute 0 of it. The failing
    // paths expected below therefore end in keyAttributeValue[0]. The second attribute is a fixed,
    // valid "hidden" entry.
    const QVariantMap setting{{"keyAttributeName", Key}, {"keyAttributeValue", QVariantList{first, attribute("hidden", "0")}}};
    return {{"api", 6051},
            {"responseCode", 0},
            {"responseMessage", "Success"},
            {"returnParams",
             QVariantMap{{"sstClientConfig", QVariantList{QVariantMap{{"groupAttributeName", Group},
                                                                      {"groupAttributeValue", QVariantList{setting}}}}}}}};
}

// Fixture for tests that talk to the configuration manager itself. Unlike the catalogue's fixture
// it loads no configuration, so a test either sets one or lets fetchConfiguration find one.
class ConfigurationTest : public sharedsettings_testing::SharedSettingsTest {
protected:
    std::shared_ptr<SharedSettingsConfigurationManager> manager() { return SharedSettingsConfigurationManager::shared(); }

    // What a completion handed over. The count is kept apart from the two optionals because a
    // completion that was not called and one called with neither response nor error would
    // otherwise look the same.
    struct Answer {
        int calls = 0;
        std::optional<ConfigurationResponses> response;
        platform::OptionalError error;
    };
    // The completion holds its own share of the answer, so it may run long after the fetch
    // returned, as it does when the web service replies later. Each call overwrites the response
    // and the error, and only the count adds up.
    SharedSettingsConfigurationManager::FetchCompletion recordInto(const std::shared_ptr<Answer>& answer) {
        return [answer](const std::optional<ConfigurationResponses>& response, const platform::OptionalError& error) {
            ++answer->calls;
            answer->response = response;
            answer->error = error;
        };
    }
    // QFile::copy does not overwrite, so a second call for the same bundle directory would fail.
    // The fatal check leaves this helper only; the calling test goes on.
    void copyBuiltInConfiguration() {
        ASSERT_TRUE(QFile::copy(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES "/SettingsConfiguration.plist")),
                                bundlePath() + QStringLiteral("/SettingsConfiguration.plist")));
    }
    // Whether anything is stored under the key is what counts, not the value: the tests use an
    // empty text and the number 0, and both choose the built-in resource.
    static void switchToBuiltIn(const QVariant& value = QStringLiteral("")) {
        ASSERT_TRUE(platform::UserDefaults::standardUserDefaults()->setObject(value, sstConfigurationCacheKey));
    }
};

// Each reply below differs from the complete one in a single respect, so a row that fails can be
// traced to that change.
TEST_F(ConfigurationTest, DecodingIsStrictInBothFormats) {
    QVariantMap withoutMessage = replyWithAttribute(attribute("articleLink", "x"));
    withoutMessage.remove("responseMessage");
    QVariantMap emptyList = replyWithAttribute(attribute("articleLink", "x"));
    emptyList["returnParams"] = QVariantMap{{"sstClientConfig", QVariantList{}}};
    QVariantMap groupWithoutSettings = replyWithAttribute(attribute("articleLink", "x"));
    // toMap and toList return copies, so the extended list has to be put back through a new
    // returnParams map. The added group is the second one, which is why its failing path names
    // sstClientConfig[1].
    QVariantList groupList = groupWithoutSettings["returnParams"].toMap()["sstClientConfig"].toList();
    groupList.append(QVariantMap{{"groupAttributeName", "iOS-DND"}});
    groupWithoutSettings["returnParams"] = QVariantMap{{"sstClientConfig", groupList}};
    QVariantMap apiAsText = replyWithAttribute(attribute("articleLink", "x"));
    apiAsText["api"] = "6051";
    QVariantMap apiAsReal = replyWithAttribute(attribute("articleLink", "x"));
    // A whole number is not enough here: api has to arrive as an integer. This row also depends on
    // the writers keeping 6051.0 apart from 6051.
    apiAsReal["api"] = 6051.0;
    QVariantMap withoutCode = replyWithAttribute(attribute("articleLink", "x"));
    withoutCode.remove("responseCode");
    QVariantMap extraKeys = replyWithAttribute(QVariantMap{{"attributeName", "articleLink"}, {"attributeValue", "x"}, {"note", 1}});
    extraKeys["extra"] = QVariantList{1};

    const struct {
        const char* name;
        QVariantMap reply;
        const char* failingPath;  // nullptr: decodes
    } rows[] = {
        {"complete", replyWithAttribute(attribute("articleLink", "x")), nullptr},
        {"without responseMessage", withoutMessage, nullptr},
        {"empty group list", emptyList, nullptr},
        {"unknown keys", extraKeys, nullptr},
        {"api as text", apiAsText, "api"},
        {"api as a real", apiAsReal, "api"},
        {"responseCode missing", withoutCode, "responseCode"},
        {"attribute value a Boolean", replyWithAttribute(attribute("hidden", false)),
         "returnParams.sstClientConfig[0].groupAttributeValue[0].keyAttributeValue[0].attributeValue"},
        {"attribute name a number", replyWithAttribute(attribute(1, "x")),
         "returnParams.sstClientConfig[0].groupAttributeValue[0].keyAttributeValue[0].attributeName"},
        {"a group without its settings", groupWithoutSettings, "returnParams.sstClientConfig[1].groupAttributeValue"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto fromJson = platform::decodeJson<ConfigurationResponses>(platform::writeJson(row.reply).value());
        // Fatal, because error() below may be read only when the decoding did fail, and the row's
        // path is null when it should not.
        ASSERT_EQ(fromJson.ok(), row.failingPath == nullptr);
        if (!fromJson.ok()) {
            // The path names the exact entry that was refused, with list positions in brackets, so
            // a failure deep in the configuration can be found.
            EXPECT_EQ(fromJson.error().userInfo().value(platform::JsonCodingPathKey).toString(), QString::fromLatin1(row.failingPath));
        }
        // The same replies go through both property list formats. Reading the list has to succeed
        // for every row, as the types are well formed; it is decode that refuses them.
        for (const platform::PlistFormat format : {platform::PlistFormat::Xml, platform::PlistFormat::Binary}) {
            const auto list = platform::readPropertyList(platform::writePropertyList(row.reply, format).value());
            ASSERT_TRUE(list.ok());
            EXPECT_EQ(ConfigurationResponses::decode(*list).ok(), row.failingPath == nullptr);
        }
    }

    // decode also takes a map directly, without a detour through bytes. A reply without
    // responseMessage leaves that field empty, where a missing responseCode is an error.
    const auto decoded = ConfigurationResponses::decode(withoutMessage).value();
    EXPECT_EQ(decoded.api, 6051);
    EXPECT_FALSE(decoded.responseMessage);
    ASSERT_EQ(decoded.returnParams.settingsConfiguration.size(), 1);
    const KeyAttributeItem setting = decoded.returnParams.settingsConfiguration.front().groupAttributeValue.front();
    EXPECT_EQ(setting.keyAttributeName, Key);
    ASSERT_EQ(setting.keyAttributeValue.size(), 2);
    // The attributes keep the order of the reply, which matters because the first one of a name
    // wins.
    EXPECT_EQ(setting.keyAttributeValue.at(1).attributeName, "hidden");

    const auto map = platform::decodeJson<SettingsMap>(QByteArray(
        R"({"advisorMinOS":"13.0","customerMinOS":"16.0","hidden":"0","unsupportedOS":"17.0"})"));
    ASSERT_TRUE(map);
    // The JSON entry is called "hidden" while the field is isHidden, so the name has to be mapped
    // in the decoder.
    EXPECT_EQ(map->isHidden, "0");
    // The same text without "unsupportedOS" is refused; that entry has no default.
    EXPECT_FALSE(platform::decodeJson<SettingsMap>(QByteArray(R"({"advisorMinOS":"13.0","customerMinOS":"16.0","hidden":"0"})")));
}

TEST_F(ConfigurationTest, CustomerVersionAsTheRulesCompareIt) {
    const struct {
        const char* reported;
        const char* normalized;
    } rows[] = {
        {"14.2.1", "14.2.1"},        {"17.2.1.4", "17.2.1"},          {"17.2 (21C62)", "17.2"},
        {"17.2", "17.2"},            {"iOS 17.2 (21C62)", "17.2"},    {"Version 14.2 (Build 23C64)", "14.2"},
        {"", ""},                    {"beta", ""},                    {"17", "17.0"},
        {"v17", "17.0"},             {"17,2", "17.2"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(SharedSettingsConfigurationManager::normalizedCustomerOSVersion(QString::fromLatin1(row.reported)),
                  QString::fromLatin1(row.normalized))
            << row.reported;
    }
}

TEST_F(ConfigurationTest, VersionTextsCompareByTheirNumbers) {
    // Runs of digits compare as numbers, so 17.2 is below 17.10 and "007" equals "7". Other
    // characters compare with their case, "a" after "B", and a text that merely continues the
    // other one is the greater.
    const struct {
        const char* a;
        const char* b;
        int order;
    } rows[] = {
        {"10.15", "9.3", 1}, {"14.2.1", "14.2", 1}, {"17.2", "17.10", -1}, {"15.0", "15.0", 0},
        {"", "", 0},         {"1", "", 1},          {"007", "7", 0},       {"15.0.1", "15.0", 1},
        {"a", "B", 1},       {"12.0", "12.0b", -1},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(compareVersionText(row.a, row.b), row.order) << row.a << " / " << row.b;
        // Swapping the sides must turn the sign around, which covers the opposite case of each
        // row. The result has to be exactly -1, 0 or 1.
        EXPECT_EQ(compareVersionText(row.b, row.a), -row.order) << row.b << " / " << row.a;
    }
}

// A setting shows only if each rule lets it through: "hidden" is present and off, the customer's
// version reaches customerMinOS, and unsupportedOS does not rule it out. A setting without a
// "hidden" entry is therefore not shown.
TEST_F(ConfigurationTest, VisibilityRules) {
    const struct {
        const char* name;
        // An empty version means unknown. With no list it counts as unsupported, with the list
        // "17.0" it is not among the entries and the setting shows, and any minimum such as "1.0"
        // is above it and hides the setting.
        const char* customerVersion;
        // Two entries of unsupportedOS are open upwards, each for one system: "12.0" hides macOS
        // 12.0 and later, "15.0" hides iOS 15.0 and later, and neither affects the other system.
        // Other entries match a single version: "16.0, 17.0" hides 16.0 but not 17.0, whose entry
        // keeps its leading blank.
        bool macOS;
        // A list and not a map, since a name may occur twice and the order then decides: "hidden"
        // 0 followed by "hidden" 1 shows the setting.
        Attributes attributes;
        bool visible;
    } rows[] = {
        {"hidden 0", "17.2", false, {{"hidden", "0"}}, true},
        {"hidden NO", "17.2", false, {{"hidden", "NO"}}, true},
        {"hidden false", "17.2", false, {{"hidden", "false"}}, true},
        {"hidden empty", "17.2", false, {{"hidden", ""}}, true},
        {"hidden 1", "17.2", false, {{"hidden", "1"}}, false},
        {"hidden YES", "17.2", false, {{"hidden", "YES"}}, false},
        {"hidden true", "17.2", false, {{"hidden", "true"}}, false},
        {"without hidden", "17.2", false, {{"customerMinOS", "1.0"}}, false},
        {"the first hidden counts", "17.2", false, {{"hidden", "0"}, {"hidden", "1"}}, true},
        {"customer below the minimum", "17.2", false, {{"hidden", "0"}, {"customerMinOS", "17.10"}}, false},
        {"customer at the minimum", "17.2", false, {{"hidden", "0"}, {"customerMinOS", "17.2"}}, true},
        {"customer 10.15 above 9.3", "10.15", true, {{"hidden", "0"}, {"customerMinOS", "9.3"}}, true},
        {"unsupported first entry", "16.0", false, {{"hidden", "0"}, {"unsupportedOS", "16.0, 17.0"}}, false},
        {"unsupported after a blank", "17.0", false, {{"hidden", "0"}, {"unsupportedOS", "16.0, 17.0"}}, true},
        {"macOS 12.0 from 12.0", "12.0", true, {{"hidden", "0"}, {"unsupportedOS", "12.0"}}, false},
        {"macOS 12.0 hides 13.1", "13.1", true, {{"hidden", "0"}, {"unsupportedOS", "12.0"}}, false},
        {"macOS 12.0 hides 14.2.1", "14.2.1", true, {{"hidden", "0"}, {"unsupportedOS", "12.0"}}, false},
        {"macOS 12.0 keeps 11.7", "11.7", true, {{"hidden", "0"}, {"unsupportedOS", "12.0"}}, true},
        {"iOS unaffected by 12.0", "13.1", false, {{"hidden", "0"}, {"unsupportedOS", "12.0"}}, true},
        {"iOS 15.0 from 15.0", "15.0", false, {{"hidden", "0"}, {"unsupportedOS", "15.0"}}, false},
        {"iOS 15.0 hides 15.1", "15.1", false, {{"hidden", "0"}, {"unsupportedOS", "15.0"}}, false},
        {"iOS 15.0 hides 17.2", "17.2", false, {{"hidden", "0"}, {"unsupportedOS", "15.0"}}, false},
        {"iOS 15.0 keeps 14.8", "14.8", false, {{"hidden", "0"}, {"unsupportedOS", "15.0"}}, true},
        {"macOS unaffected by 15.0", "15.1", true, {{"hidden", "0"}, {"unsupportedOS", "15.0"}}, true},
        {"version unknown, no list", "", false, {{"hidden", "0"}}, false},
        {"version unknown, a list", "", false, {{"hidden", "0"}, {"unsupportedOS", "17.0"}}, true},
        {"version unknown, a minimum", "", false, {{"hidden", "0"}, {"unsupportedOS", "17.0"}, {"customerMinOS", "1.0"}}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row puts in its own configuration with this one setting, so nothing carries over
        // from the row before.
        manager()->setSettingsConfig({{Group, {configuredSetting(Key, row.attributes)}}});
        EXPECT_EQ(manager()->isSettingVisible(Group, Key, {QString::fromLatin1(row.customerVersion), row.macOS}), row.visible);
    }
}

// The advisor's minimum is compared with the platform release (12.0.0 on this
// desktop), whatever the distribution's number: each minimum gives the same
// answer on every distribution.
TEST_F(ConfigurationTest, TheAdvisorsMinimumComparesThePlatformRelease) {
    // An empty minimum sets no limit. 12.0 counts as reached by the release 12.0.0, while 12.0.1
    // is already above it.
    const struct {
        const char* minimum;
        bool visible;
    } minimums[] = {{"", true}, {"10.15", true}, {"12.0", true}, {"12.0.1", false}, {"13.0", false}};
    // The numbers lie on both sides of the minimums. Were the distribution compared, 3.19 would
    // hide the setting with minimum 10.15 and 24.04 would show the one with minimum 13.0.
    const char* const distributions[] = {"3.19", "12", "24.04", "9.20.7"};
    for (const char* distribution : distributions) {
        platform::setDistributionReleaseForTesting(QString::fromLatin1(distribution));
        for (const auto& row : minimums) {
            SCOPED_TRACE(std::string("distribution ") + distribution + ", minimum " + row.minimum);
            manager()->setSettingsConfig({{Group, {configuredSetting(Key, {{"hidden", "0"}, {"advisorMinOS", row.minimum}})}}});
            EXPECT_EQ(manager()->isSettingVisible(Group, Key, {QStringLiteral("17.2"), false}), row.visible);
        }
    }
    // The override reaches beyond this test's own objects, so it has to be taken back. The loop
    // uses non-fatal checks, so a failing row cannot skip this line.
    platform::setDistributionReleaseForTesting(std::nullopt);

    // Another platform release moves the answers; the distribution's does not.
    platform::setDistributionReleaseForTesting(QStringLiteral("3.19"));
    platform::setPlatformReleaseForTesting(QStringLiteral("14.2"));
    // With the release at 14.2 a minimum of 14.2 is just met and 14.3 is not, although the
    // distribution still says 3.19.
    for (const auto& [minimum, visible] : {std::pair{"14.2", true}, std::pair{"14.3", false}}) {
        SCOPED_TRACE(minimum);
        manager()->setSettingsConfig({{Group, {configuredSetting(Key, {{"hidden", "0"}, {"advisorMinOS", minimum}})}}});
        EXPECT_EQ(manager()->isSettingVisible(Group, Key, {QStringLiteral("17.2"), false}), visible);
    }
    platform::setPlatformReleaseForTesting(std::nullopt);
    platform::setDistributionReleaseForTesting(std::nullopt);
}

TEST_F(ConfigurationTest, OnlyTheFirstGroupAndSettingOfANameCount) {
    const tessera::CustomerSystem customer{QStringLiteral("17.2"), true};
    manager()->setSettingsConfig(
        {{Group, {configuredSetting("kSS_SSiOSCellular_DataEnabled_Key", {{"hidden", "0"}})}},
         {Group, {configuredSetting(Key, {{"hidden", "0"}})}},
         {"iOS-DND", {configuredSetting(Key, {{"hidden", "0"}, {"articleLink", "first"}}),
                      configuredSetting(Key, {{"hidden", "0"}, {"articleLink", "second"}})}}});
    // The key stands in the second entry named iOS-Cellular, and the search stops at the first,
    // which holds another key. So the setting counts as not configured and is hidden.
    EXPECT_FALSE(manager()->isSettingVisible(Group, Key, customer));
    EXPECT_FALSE(manager()->isSettingVisible("iOS-Messages", Key, customer));
    EXPECT_TRUE(manager()->isSettingVisible("iOS-DND", Key, customer));
    // An unknown group gives an empty list and no failure, so callers need no check of their own
    // before asking.
    EXPECT_EQ(manager()->attributes("iOS-Misc", Key).size(), 0);

    EXPECT_EQ(manager()->articleInfo("iOS-DND", Key), (QVariantMap{{"articleStatus", ""}, {"articleLink", "first"}}));
    // With no setting found the dictionary still has both entries, as empty texts.
    EXPECT_EQ(manager()->articleInfo(Group, Key), (QVariantMap{{"articleStatus", ""}, {"articleLink", ""}}));
}

// Any value under the switch, even the empty text, selects the built-in
// resource and sends nothing; the first answer then stays for the process.
TEST_F(ConfigurationTest, BuiltInConfigurationAndWhatIsKept) {
    // Channel and advisor's id are both in place, so a request could be sent. Without them the
    // empty request list at the end would prove nothing.
    TSCommunicationChannel::setChannelForTesting(0, webService);
    TSUserSession::currentSession()->setInfo({{"tesseraId", "4242"}});
    copyBuiltInConfiguration();
    switchToBuiltIn();

    const auto answer = std::make_shared<Answer>();
    manager()->fetchConfiguration(recordInto(answer));
    // The built-in resource answers within the call, so the count is 1 as soon as
    // fetchConfiguration returns.
    ASSERT_EQ(answer->calls, 1);
    ASSERT_TRUE(answer->response);
    EXPECT_FALSE(answer->error);
    EXPECT_EQ(answer->response->api, 6051);
    // Eleven groups, as many as the catalogue knows: seven for iOS and four for macOS.
    EXPECT_EQ(answer->response->returnParams.settingsConfiguration.size(), 11);
    EXPECT_TRUE(manager()->settingsConfigResponse());
    EXPECT_EQ(joined(loggedMessages()), "SST Plist Configuration");

    // With the switch gone, a manager that had kept nothing would now turn to the web service. The
    // same eleven groups and the empty request list show that the answer came from memory.
    platform::UserDefaults::standardUserDefaults()->removeObjectForKey(sstConfigurationCacheKey);
    manager()->fetchConfiguration(recordInto(answer));
    EXPECT_EQ(answer->calls, 2);
    EXPECT_EQ(answer->response->returnParams.settingsConfiguration.size(), 11);
    EXPECT_TRUE(webService->requests().empty());
}

TEST_F(ConfigurationTest, BuiltInConfigurationMissingOrBroken) {
    // The resource was not copied into the bundle directory, so there is nothing to read. The
    // completion is then not called at all, and the log has the one line about the chosen source.
    switchToBuiltIn(0);
    const auto answer = std::make_shared<Answer>();
    manager()->fetchConfiguration(recordInto(answer));
    EXPECT_EQ(answer->calls, 0);
    EXPECT_EQ(joined(loggedMessages()), "SST Plist Configuration");

    // A file that can be read but not decoded, because "hidden" is a Boolean. Again the completion
    // stays silent, but the log gains a second line with the error.
    QVariantMap broken = replyWithAttribute(attribute("hidden", false));
    ASSERT_TRUE(platform::writePropertyListFile(bundlePath() + QStringLiteral("/SettingsConfiguration.plist"), broken,
                                                platform::PlistFormat::Binary));
    manager()->fetchConfiguration(recordInto(answer));
    EXPECT_EQ(answer->calls, 0);
    const QStringList logged = loggedMessages();
    ASSERT_EQ(logged.size(), 2);
    EXPECT_TRUE(logged.at(1).startsWith("Settings_Error = ")) << logged.at(1).toStdString();
    // A failed decoding leaves nothing in memory, so a later fetch starts afresh.
    EXPECT_FALSE(manager()->settingsConfigResponse());
}

TEST_F(ConfigurationTest, FromTheWebService) {
    TSCommunicationChannel::setChannelForTesting(0, webService);
    TSUserSession::currentSession()->setInfo({{"tesseraId", "4242"}});
    const auto answer = std::make_shared<Answer>();
    manager()->fetchConfiguration(recordInto(answer));
    ASSERT_EQ(webService->requests().size(), 1u);
    // The request sends api as a text, while the reply must bring it as an integer. The advisor's
    // id goes out as inputParams.
    EXPECT_EQ(platform::writeJson(webService->requests().front()).value(),
              QByteArray(R"({"api":"6051","inputParams":{"tesseraId":"4242"}})"));
    // Unlike the built-in resource, the web service answers later: the completion waits until
    // reply is called below.
    EXPECT_EQ(answer->calls, 0);

    // Whatever the response code, a reply that decodes is the answer.
    QVariantMap reply = replyWithAttribute(attribute("articleLink", "x"));
    reply["responseCode"] = 1;
    webService->reply(reply);
    ASSERT_EQ(answer->calls, 1);
    ASSERT_TRUE(answer->response);
    EXPECT_EQ(answer->response->responseCode, 1);
    // Log lines carry line breaks as blanks.
    EXPECT_TRUE(loggedMessages().contains("SST Configuration List Success = " + platform::description(reply).replace('\n', ' ')));

    // Kept: a second fetch sends nothing.
    manager()->fetchConfiguration(recordInto(answer));
    // The completion runs a second time, now at once from memory, and the number of requests stays
    // at 1.
    EXPECT_EQ(answer->calls, 2);
    EXPECT_EQ(webService->requests().size(), 1u);
}

TEST_F(ConfigurationTest, WebServiceFailures) {
    TSCommunicationChannel::setChannelForTesting(0, webService);
    TSUserSession::currentSession()->setInfo({{"tesseraId", "4242"}});
    // Stands for the error the channel reports when it cannot send. Its domain has to reach the
    // completion unchanged, and its text goes to the log.
    const platform::Error offline(QStringLiteral("NSURLErrorDomain"), 10000, QStringLiteral("Application is in Offline Mode."));
    const struct {
        const char* name;
        QVariant reply;
        platform::OptionalError error;
        const char* logged;
        std::optional<QString> errorDomain;  // of the error handed on
    } rows[] = {
        {"channel error", QVariant(), offline, "SST Configuration List Failure = Application is in Offline Mode.",
         QStringLiteral("NSURLErrorDomain")},
        // A reply that is no dictionary ends with an error, never with neither.
        {"no reply, no error", QVariant(), std::nullopt, "SST Configuration List Failure = nil", platform::JsonErrorDomain},
        {"a list", QVariantList{1}, std::nullopt, "SST Configuration List Failure = nil", platform::JsonErrorDomain},
        {"api as text", QVariantMap{{"api", "6051"}}, std::nullopt, "Settings_Error = ", platform::JsonErrorDomain},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto answer = std::make_shared<Answer>();
        // Each row can send a new request because the failure before it left no configuration in
        // memory.
        manager()->fetchConfiguration(recordInto(answer));
        webService->reply(row.reply, row.error);
        ASSERT_EQ(answer->calls, 1);
        EXPECT_FALSE(answer->response);
        // Every row expects an error, including those where the channel reported none. There the
        // log says "nil" for the channel's error while the completion gets one from the JSON
        // domain.
        EXPECT_EQ(answer->error.has_value(), row.errorDomain.has_value());
        if (answer->error && row.errorDomain) {
            EXPECT_EQ(answer->error->domain(), *row.errorDomain);
        }
        // Two rows in a row expect the same "nil" line and each must find it once, so
        // loggedMessages returns just the lines added since it was last asked.
        EXPECT_TRUE(loggedMessages().filter(QString::fromLatin1(row.logged)).size() == 1) << row.logged;
        EXPECT_FALSE(manager()->settingsConfigResponse());
    }
}

TEST_F(ConfigurationTest, NothingIsSentWithoutTheAdvisorsIdOrTheChannel) {
    const auto answer = std::make_shared<Answer>();
    TSCommunicationChannel::setChannelForTesting(0, webService);
    // The id is a number here and not a text, so no payload can be made. The fetch ends with two
    // log lines, without a request and without calling the completion.
    TSUserSession::currentSession()->setInfo({{"tesseraId", 4242}});
    manager()->fetchConfiguration(recordInto(answer));
    EXPECT_TRUE(webService->requests().empty());
    EXPECT_EQ(joined(loggedMessages()), "SST_Error = Shared Settings OS List\nShared Settingss_Error = Missing_Payload");

    TSCommunicationChannel::resetForTesting();
    // The service now sits at position 1 only, while the configuration is fetched through position
    // 0. The id is valid this time, so the absent channel is the one reason that nothing is sent.
    TSCommunicationChannel::setChannelForTesting(1, webService);
    TSUserSession::currentSession()->setInfo({{"tesseraId", "4242"}});
    manager()->fetchConfiguration(recordInto(answer));
    EXPECT_TRUE(webService->requests().empty());
    // Covers both fetches, as they share the same answer.
    EXPECT_EQ(answer->calls, 0);
}

} // namespace
} // namespace tessera
