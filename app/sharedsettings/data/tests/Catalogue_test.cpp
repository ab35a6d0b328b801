// The settings catalogue: a customer's settings dictionary of either system
// turned into setting items through the groups, factories, the configuration
// and the filter.

#include "SharedSettingsTestSupport.h"

#include "app/sharedsettings/data/SettingGroups.h"
#include "app/sharedsettings/data/SettingsFactory.h"
#include "app/sharedsettings/data/SettingsKeys.h"
#include "app/sharedsettings/data/SharedSettingsModels.h"
#include "testing/BuildPaths.h"

#include <limits>

namespace tessera {
namespace {

using sharedsettings_testing::configuredSetting;

// "key=value" per item, in order, for readable failures.
QStringList itemStates(const QList<SettingItem>& items) {
    // Each value passes through platform::stringValue, so a Boolean reads as 1 or 0 and a setting
    // that is on gives "kSS_SSiOSCellular_DataRoaming_Key=1". The expected lists below are written
    // in that form.
    QStringList states;
    for (const SettingItem& item : items)
        states << QStringLiteral("%1=%2").arg(item.key, platform::stringValue(item.value));
    return states;
}

// Keeps the order of settingGroups, because the order of the groups is itself part of what is
// compared.
QStringList groupKeys(const OSSettings& settings) {
    QStringList keys;
    for (const SettingGroup& group : settings.settingGroups)
        keys << group.groupKey();
    return keys;
}

// Fixture whose tests feed a dictionary to the parsing service and compare the groups and items
// that come out. The outcome depends on the dictionary, on the customer member and on the
// configuration held by the shared manager; a test that needs other rules replaces the last two
// before it parses.
class CatalogueTest : public sharedsettings_testing::SharedSettingsTest {
protected:
    void SetUp() override {
        SharedSettingsTest::SetUp();
        // The application's configuration shows every setting of the catalogue.
        const auto list = platform::readPropertyListFile(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES "/SettingsConfiguration.plist")));
        // Both checks are fatal, since *list and configuration-> may be read only on success. A
        // fatal failure in SetUp also makes the test framework skip the test body, so no test runs
        // on a half-made setup.
        ASSERT_TRUE(list.ok());
        const auto configuration = ConfigurationResponses::decode(*list);
        ASSERT_TRUE(configuration.ok());
        // The manager is one shared object that the visibility rules read, so this list stays in
        // force until a test calls setSettingsConfig again.
        SharedSettingsConfigurationManager::shared()->setSettingsConfig(configuration->returnParams.settingsConfiguration);
    }

    // A new service is built from customer on each call, so a test may change customer between two
    // calls. An empty optional means that the system was not recognised; a recognised system
    // without usable keys gives settings with no groups instead.
    std::optional<OSSettings> parse(const QVariantMap& settings, bool applyFilter = true) const {
        return SettingsParsingService(customer).parseSettings(settings, applyFilter);
    }

    // With no version known every setting is hidden (the empty version is
    // among the unsupported ones).
    tessera::CustomerSystem customer{QStringLiteral("14.6"), true};
};

// QVariantMap sorts its keys, so the service meets iOS-Access before iOS-DND however the entries
// are written. The expected lists are not alphabetical, so they come out right only if the factory
// sets the order itself.
TEST_F(CatalogueTest, GroupsFollowTheFactoryOrderAndIgnoreTheOtherSystem) {
    // Keys listed in reverse order, with one of the other system among them.
    const QVariantMap iOS{{"os", "iOS"},        {"iOS-Cellular", 1}, {"iOS-Accounts", 1}, {"iOS-Access", 1},
                          {"iOS-Messages", 1}, {"iOS-Misc", 1},     {"iOS-Nimbra", 1},   {"iOS-DND", 1},
                          {"macOS-DND", 1}};
    const auto iOSSettings = parse(iOS);
    ASSERT_TRUE(iOSSettings);
    EXPECT_EQ(iOSSettings->osType, OsType::iOS);
    EXPECT_EQ(groupKeys(*iOSSettings), (QStringList{"iOS-DND", "iOS-Nimbra", "iOS-Misc", "iOS-Messages", "iOS-Access",
                                                    "iOS-Accounts", "iOS-Cellular"}));
    // The terms follow the groups above, from 3 items for iOS-DND to 2 for iOS-Cellular, 44 in
    // all. Every group was given the value 1, yet its clear bits count too, because a setting that
    // is off is still listed.
    EXPECT_EQ(iOSSettings->allSettingItems().size(), 3 + 12 + 9 + 4 + 7 + 7 + 2);

    // The miscellaneous group is read under "maOS-Misc". The "macOS-Misc" entry makes no group and
    // neither does iOS-DND, so four of the six group keys are left; respelling the key on one side
    // alone would lose the group.
    const QVariantMap mac{{"os", "macOS"}, {"macOS-Access", 1}, {"maOS-Misc", 1}, {"macOS-Nimbra", 1},
                          {"macOS-DND", 1}, {"iOS-DND", 1},     {"macOS-Misc", 1}};
    const auto macSettings = parse(mac);
    ASSERT_TRUE(macSettings);
    EXPECT_EQ(macSettings->osType, OsType::macOS);
    EXPECT_EQ(groupKeys(*macSettings), (QStringList{"macOS-DND", "macOS-Nimbra", "maOS-Misc", "macOS-Access"}));
    EXPECT_EQ(macSettings->allSettingItems().size(), 6 + 11 + 4 + 42);

    // Items carry their group's category text and no change mark.
    const SettingItem first = macSettings->allSettingItems().front();
    // macOS-DND leads the factory order, so the first item of the flat list belongs to it and
    // shows its category.
    EXPECT_EQ(first.category, QStringLiteral("Do Not Disturb"));
    EXPECT_FALSE(first.newValue);
    EXPECT_EQ(first.articleUrlDictionary, (QVariantMap{{"articleStatus", ""}, {"articleLink", ""}}));

    // The system is known but none of the keys is its own, so the result exists and has no groups.
    // That differs from the empty optional for an unknown system.
    const auto onlyOtherSystem = parse({{"os", "iOS"}, {"macOS-DND", 1}});
    ASSERT_TRUE(onlyOtherSystem);
    EXPECT_TRUE(onlyOtherSystem->settingGroups.isEmpty());
}

// The name is compared with its case, and it has to be a text: "macos", no entry at all and the
// number 1 each give an empty optional, although a valid group key stands beside them. With the
// exact name and no group keys there is a result without items.
TEST_F(CatalogueTest, OnlyAnExactSystemNameChoosesAFactory) {
    EXPECT_FALSE(parse({{"os", "macos"}, {"macOS-DND", 1}}));
    EXPECT_FALSE(parse({{"macOS-DND", 1}}));
    EXPECT_FALSE(parse({{"os", 1}, {"macOS-DND", 1}}));
    const auto empty = parse({{"os", "macOS"}});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->allSettingItems().isEmpty());
}

// A group exists for a number or decimal text that makes a 64-bit bit field,
// and for nothing else; a text that is no bit field is refused, not read as 0.
TEST_F(CatalogueTest, BitFieldsFromNumbersAndText) {
    // iOS-Cellular suits this table because it has just two items, DataEnabled on bit 1 and
    // DataRoaming on bit 2. So 2 gives 0 and 1, 3 gives 1 and 1, and 4 touches neither mask but
    // still makes the group with both items off. "18446744073709551615" is the largest 64-bit
    // number; one more overflows and is refused.
    const struct {
        const char* name;
        QVariant value;
        std::optional<QStringList> states;  // the cellular items, none: no group
    } rows[] = {
        {"zero", 0, QStringList{"kSS_SSiOSCellular_DataEnabled_Key=0", "kSS_SSiOSCellular_DataRoaming_Key=0"}},
        {"three", 3, QStringList{"kSS_SSiOSCellular_DataEnabled_Key=1", "kSS_SSiOSCellular_DataRoaming_Key=1"}},
        {"two", 2, QStringList{"kSS_SSiOSCellular_DataEnabled_Key=0", "kSS_SSiOSCellular_DataRoaming_Key=1"}},
        {"bits above the last mask", 4, QStringList{"kSS_SSiOSCellular_DataEnabled_Key=0", "kSS_SSiOSCellular_DataRoaming_Key=0"}},
        {"unsigned", QVariant::fromValue<quint64>(std::numeric_limits<quint64>::max()),
         QStringList{"kSS_SSiOSCellular_DataEnabled_Key=1", "kSS_SSiOSCellular_DataRoaming_Key=1"}},
        {"whole real", 2.0, QStringList{"kSS_SSiOSCellular_DataEnabled_Key=0", "kSS_SSiOSCellular_DataRoaming_Key=1"}},
        {"text", "3", QStringList{"kSS_SSiOSCellular_DataEnabled_Key=1", "kSS_SSiOSCellular_DataRoaming_Key=1"}},
        {"plus sign", "+2", QStringList{"kSS_SSiOSCellular_DataEnabled_Key=0", "kSS_SSiOSCellular_DataRoaming_Key=1"}},
        {"minus zeros", "-00", QStringList{"kSS_SSiOSCellular_DataEnabled_Key=0", "kSS_SSiOSCellular_DataRoaming_Key=0"}},
        {"largest", "18446744073709551615", QStringList{"kSS_SSiOSCellular_DataEnabled_Key=1", "kSS_SSiOSCellular_DataRoaming_Key=1"}},
        {"beyond 64 bits", "18446744073709551616", std::nullopt},
        {"minus before a digit", "-1", std::nullopt},
        {"leading blank", " 3", std::nullopt},
        {"trailing blank", "3 ", std::nullopt},
        {"trailing letters", "3a", std::nullopt},
        {"hexadecimal", "0x3", std::nullopt},
        {"empty text", "", std::nullopt},
        {"sign alone", "+", std::nullopt},
        {"negative number", -1, std::nullopt},
        {"fraction", 2.5, std::nullopt},
        {"Boolean", true, std::nullopt},
        {"list", QVariantList{3}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto settings = parse({{"os", "iOS"}, {"iOS-Cellular", row.value}});
        // A refused bit field does not fail the parse. The settings still come back for the known
        // system, and just the group is left out.
        ASSERT_TRUE(settings);
        if (!row.states) {
            EXPECT_TRUE(settings->settingGroups.isEmpty());
            continue;
        }
        // Reached only for rows with states, so reading *row.states below is allowed. The size is
        // checked first so that a surplus group is reported as such and not as a list of odd
        // items.
        ASSERT_EQ(settings->settingGroups.size(), 1);
        EXPECT_EQ(itemStates(settings->allSettingItems()), *row.states);
    }
}

TEST_F(CatalogueTest, DoNotDisturbOfiOSListsEnabledBeforeSchedule) {
    // 5 is binary 101, so bits 1 and 4 are set and bit 2 is clear. Enabled reads 0 although it is
    // listed first, which shows that the list order is not the order of the bits; sorting the
    // items by mask would break this test.
    const auto settings = parse({{"os", "iOS"}, {"iOS-DND", 5}});
    ASSERT_TRUE(settings);
    EXPECT_EQ(itemStates(settings->allSettingItems()),
              (QStringList{"kSS_SSiOSDoNotDisturb_Enabled_Key=0", "kSS_SSiOSDoNotDisturb_Schedule_Key=1",
                           "kSS_SSiOSDoNotDisturb_LockScreen_Key=1"}));
}

// The configuration is asked under one key; the item shows under the key of
// the customer's version, or always under another key.
TEST_F(CatalogueTest, KeysByCustomerVersionAndAliases) {
    // The change of key sits at 18.0 for iOS and at 15.0 for macOS. "9.3" guards against comparing
    // texts, as it would sort after "18.0" letter by letter yet must keep the older key. "18.1
    // (22B83)" shows that a build number after the version does not disturb the choice.
    const struct {
        const char* version;
        bool macOS;
        const char* group;
        QVariant bits;
        const char* lookupKey;
        const char* shownKey;
    } rows[] = {
        {"17.5", false, "iOS-Messages", 2, "kSS_SSiOSMessages_SMS_Key", "kSS_SSiOSMessages_SMS_Key"},
        {"18.0", false, "iOS-Messages", 2, "kSS_SSiOSMessages_SMS_Key", "kSS_SSiOSMessages_TextMessage_Key"},
        {"18.1 (22B83)", false, "iOS-Messages", 2, "kSS_SSiOSMessages_SMS_Key", "kSS_SSiOSMessages_TextMessage_Key"},
        {"9.3", false, "iOS-Messages", 2, "kSS_SSiOSMessages_SMS_Key", "kSS_SSiOSMessages_SMS_Key"},
        {"14.6", true, "macOS-Access", QVariant::fromValue<quint64>(0x800), "kSS_SSMacAccessibility_DisplayShareMouse_Key",
         "kSS_SSMacAccessibility_DisplayShareMouse_Key"},
        {"15.0", true, "macOS-Access", QVariant::fromValue<quint64>(0x800), "kSS_SSMacAccessibility_DisplayShareMouse_Key",
         "kSS_SSMacAccessibility_DisplayShareMousePointer_Key"},
        {"15.0.1", true, "macOS-Access", QVariant::fromValue<quint64>(0x800), "kSS_SSMacAccessibility_DisplayShareMouse_Key",
         "kSS_SSMacAccessibility_DisplayShareMousePointer_Key"},
        {"15.0", true, "macOS-Access", QVariant::fromValue<quint64>(0x2000000), "kSS_SSMacAccessibility_SCHidePanel_Key",
         "kSS_SSMacAccessibility_SCFadePanel_Key"},
    };
    for (const auto& row : rows) {
        // The version alone would not tell the rows apart, since "15.0" occurs twice, so the shown
        // key is part of the trace.
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(row.version, row.shownKey).toStdString());
        // Must come before parse, which hands the current customer to the service.
        customer = {QString::fromLatin1(row.version), row.macOS};
        // Only the looked-up key is configured, with an article.
        SharedSettingsConfigurationManager::shared()->setSettingsConfig(
            {{row.group,
              {configuredSetting(row.lookupKey, {{"hidden", "0"}, {"articleLink", "https://help.invalid/a"}})}}});
        const auto settings = parse({{"os", row.macOS ? "macOS" : "iOS"}, {row.group, row.bits}});
        ASSERT_TRUE(settings);
        const QList<SettingItem> items = settings->allSettingItems();
        // A setting that is not configured is hidden, so a single item is left of the whole group.
        // If the code looked up visibility under the shown key, the renamed rows would give no
        // item at all.
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items.front().key, QString::fromLatin1(row.shownKey));
        EXPECT_EQ(items.front().value, true);
        // The article is stored under the lookup key as well, so the link has to survive the
        // change to another shown key.
        EXPECT_EQ(items.front().articleUrlDictionary.value("articleLink"), "https://help.invalid/a");
    }
}

TEST_F(CatalogueTest, MacAccessibilityReadsSixtyFourBitMasks) {
    // Bit 41 lies beyond 32 bits and bit 11 within them. The cast to quint64 is needed, because
    // shifting a plain int by 41 places is undefined.
    const quint64 bits = (quint64(1) << 41) | (quint64(1) << 11);
    const auto settings = parse({{"os", "macOS"}, {"macOS-Access", QVariant::fromValue<quint64>(bits)}});
    ASSERT_TRUE(settings);
    const QStringList states = itemStates(settings->allSettingItems());
    ASSERT_EQ(states.size(), 42);
    EXPECT_EQ(states.at(11), "kSS_SSMacAccessibility_DisplayShareMouse_Key=1");
    EXPECT_EQ(states.at(41), "kSS_SSMacAccessibility_ShortCutHeadPointer_Key=1");
    // The two checks above prove that the chosen bits are on; this count proves that the other 40
    // items are off. The pattern is anchored at the end so that it matches the state and not a
    // part of a key.
    EXPECT_EQ(states.filter(QRegularExpression("=1$")).size(), 2);
}

// Each hidden setting only leaves out its own item; the others keep their order.
TEST_F(CatalogueTest, MacMiscellaneousGroup) {
    // The group made directly, for the customer's system of the fixture.
    const tessera::CustomerSystemScope scope(customer);
    // The keys stand in the order of their bits 1, 2, 4 and 8. The value 5 is 4 + 1 and so turns
    // on BlueTooth and DateAndTimeServer.
    const QStringList keys{"kSS_SSMacMisc_BlueTooth_Key", "kSS_SSMacMisc_TimeMachineBackup_Key",
                           "kSS_SSMacMisc_DateAndTimeServer_Key", "kSS_SSMacMisc_LocationServices_Key"};
    const struct {
        const char* name;
        quint64 value;
        QStringList hidden;
        QStringList states;
    } rows[] = {
        {"all off", 0, {}, {"BlueTooth=0", "TimeMachineBackup=0", "DateAndTimeServer=0", "LocationServices=0"}},
        {"all on", 15, {}, {"BlueTooth=1", "TimeMachineBackup=1", "DateAndTimeServer=1", "LocationServices=1"}},
        {"five", 5, {}, {"BlueTooth=1", "TimeMachineBackup=0", "DateAndTimeServer=1", "LocationServices=0"}},
        {"above the last mask", 16, {}, {"BlueTooth=0", "TimeMachineBackup=0", "DateAndTimeServer=0", "LocationServices=0"}},
        {"backup hidden", 15, {keys.at(1)}, {"BlueTooth=1", "DateAndTimeServer=1", "LocationServices=1"}},
        {"all hidden", 15, keys, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QList<KeyAttributeItem> settings;
        for (const QString& key : keys)
            settings.append(configuredSetting(key, {{"hidden", row.hidden.contains(key) ? "YES" : "NO"}}));
        SharedSettingsConfigurationManager::shared()->setSettingsConfig({{"maOS-Misc", settings}});
        // The constructor gets the bits alone. The customer's system comes from the scope opened
        // above and the visibility from the manager, so both have to be in place before the group
        // is made.
        const SSMacMiscSettings group(row.value);
        EXPECT_EQ(group.groupKey(), "maOS-Misc");
        QStringList states = itemStates(group.items);
        // Cuts the common start and the "_Key" part, so "kSS_SSMacMisc_BlueTooth_Key=1" becomes
        // "BlueTooth=1" as in the table. The call edits the list in place, which is why states is
        // not const.
        states.replaceInStrings(QRegularExpression("^kSS_SSMacMisc_|_Key"), QString());
        EXPECT_EQ(states, row.states);
        for (const SettingItem& item : group.items) {
            EXPECT_EQ(item.category, QStringLiteral("Other"));
            EXPECT_FALSE(item.newValue);
        }
    }
}

TEST_F(CatalogueTest, HiddenEntriesLeaveNoGap) {
    SharedSettingsConfigurationManager::shared()->setSettingsConfig(
        {{"iOS-Accounts",
          {configuredSetting("kSS_SSiOSAccounts_AllowCellularDataMail_Key", {{"hidden", "0"}}),
           configuredSetting("kSS_SSiOSAccounts_GmailMail_Key", {{"hidden", "1"}}),
           configuredSetting("kSS_SSiOSAccounts_YahooMail_Key", {{"hidden", "false"}}),
           configuredSetting("kSS_SSiOSAccounts_OtherContacts_Key", {{"hidden", ""}})}}});
    // 0x7f sets the lowest seven bits, one for each account item, so an item that is absent was
    // left out by the configuration and not by its bit. "0", "false" and an empty text show the
    // item, "1" hides it, and the settings not configured here stay hidden.
    const auto settings = parse({{"os", "iOS"}, {"iOS-Accounts", 0x7f}});
    ASSERT_TRUE(settings);
    EXPECT_EQ(itemStates(settings->allSettingItems()),
              (QStringList{"kSS_SSiOSAccounts_AllowCellularDataMail_Key=1", "kSS_SSiOSAccounts_YahooMail_Key=1",
                           "kSS_SSiOSAccounts_OtherContacts_Key=1"}));
}

TEST_F(CatalogueTest, MaskTest) {
    const QVariant text = QStringLiteral("3");
    // A mask counts as set when all its bits are in the value: 5 is binary 101, so 4 is set and 2
    // is not, and mask 0 is set even in the value 0. The type matters too: a text, a Boolean, a
    // signed 64-bit value or a negative mask gives false, even where the number itself would
    // match.
    const struct {
        const char* name;
        QVariant value, mask;
        bool set;
    } rows[] = {
        {"bit set", QVariant::fromValue<quint64>(5), 4, true},
        {"bit clear", QVariant::fromValue<quint64>(5), 2, false},
        {"mask 0", QVariant::fromValue<quint64>(0), 0, true},
        {"wide mask", QVariant::fromValue<quint64>(quint64(1) << 40), QVariant::fromValue<quint64>(quint64(1) << 40), true},
        {"32-bit value", 6, 2, true},
        {"text value", text, 1, false},
        {"text mask", QVariant::fromValue<quint64>(3), text, false},
        {"negative mask", QVariant::fromValue<quint64>(3), -1, false},
        {"64-bit signed value", QVariant::fromValue<qint64>(3), 1, false},
        {"Boolean value", true, 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(BitMaskUtil::isMaskSet(row.value, row.mask), row.set);
    }
}

TEST_F(CatalogueTest, TheResultOfASession) {
    // Without "os" nothing can be parsed, but the model is still usable: no items, an empty device
    // type and a valid time stamp.
    const ResultScreenModel withoutSystem(QVariantMap{{"iOS-DND", 1}}, customer);
    EXPECT_TRUE(withoutSystem.settingItems.isEmpty());
    EXPECT_EQ(withoutSystem.customerDeviceType, "");
    EXPECT_TRUE(withoutSystem.timeStamp.isValid());

    // Taken before the model is made, so the later comparison holds; it allows equality because
    // both times can fall in the same millisecond.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    auto request = SharedSettingsModel::createShareModel();
    request->addSession({{"CASEID", "C-1"}});
    // The request hands out its sessions under a more general type, and the cast gives null if the
    // session is of another kind, hence the fatal check after it.
    const auto session = std::dynamic_pointer_cast<SharedSettingsSessionModel>(request->internalSessions().front());
    ASSERT_TRUE(session);
    // A session starts without a result; the model appears with updateResultScreenModel. The bit
    // field then arrives as the text "2", which turns on DataRoaming alone.
    EXPECT_FALSE(session->resultScreenModel());
    session->updateResultScreenModel({{"os", "iOS"}, {"iOS-Cellular", "2"}}, customer);
    const auto result = session->resultScreenModel();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->customerDeviceType, "iOS");
    EXPECT_GE(result->timeStamp, before);
    EXPECT_EQ(itemStates(result->settingItems),
              (QStringList{"kSS_SSiOSCellular_DataEnabled_Key=0", "kSS_SSiOSCellular_DataRoaming_Key=1"}));
}

} // namespace
} // namespace tessera
