// The settings filter: the bundle's "sst_enable.plist", in either property-list
// format, switching off groups and items of a parsed result.

#include "SharedSettingsTestSupport.h"

#include "app/sharedsettings/data/SettingsFactory.h"

namespace tessera {
namespace {

// An absent result and one without items both give an empty list, so a row that expects keys also
// proves that parsing gave a result.
QStringList itemKeys(const std::optional<OSSettings>& settings) {
    QStringList keys;
    if (settings)
        for (const SettingItem& item : settings->allSettingItems())
            keys << item.key;
    return keys;
}

// Fixture that shows two items in each of three groups and lets a test write the enable file, then
// parse the same settings against it.
class FilterTest : public sharedsettings_testing::SharedSettingsTest {
protected:
    void SetUp() override {
        SharedSettingsTest::SetUp();
        // Cellular is shown before DND, yet the expected lists begin with the DND items: the order
        // of the result does not follow these calls.
        show("iOS-Cellular", {"kSS_SSiOSCellular_DataEnabled_Key", "kSS_SSiOSCellular_DataRoaming_Key"});
        show("iOS-DND", {"kSS_SSiOSDoNotDisturb_Enabled_Key", "kSS_SSiOSDoNotDisturb_Schedule_Key"});
        show("macOS-Access", {"kSS_SSMacAccessibility_SCHidePanel_Key", "kSS_SSMacAccessibility_SwitchControl_Key"});
    }

    tessera::CustomerSystem customer{QStringLiteral("17.5"), true};

    void writeEnableFile(const QVariant& content, platform::PlistFormat format) {
        ASSERT_TRUE(platform::writePropertyListFile(bundlePath() + QStringLiteral("/sst_enable.plist"), content, format));
        // The content is kept after the first read. Without this reset a later row would still be
        // filtered by the file of an earlier one.
        SettingsFilter::resetEnableContentForTesting();
    }

    static QVariantMap groups(const QVariantMap& byGroup) { return {{"settingGroups", byGroup}}; }

    // Unfiltered, these settings give four items, two from each group, which is the list called
    // "all" in the tests.
    const QVariantMap iOSSettings{{"os", "iOS"}, {"iOS-DND", 3}, {"iOS-Cellular", 3}};
};

// Only a real boolean false switches something off. The text "NO", the number 0, the text "false"
// and containers of the wrong kind leave all four items in place.
TEST_F(FilterTest, SwitchesInBothFormats) {
    const QStringList all{"kSS_SSiOSDoNotDisturb_Enabled_Key", "kSS_SSiOSDoNotDisturb_Schedule_Key",
                          "kSS_SSiOSCellular_DataEnabled_Key", "kSS_SSiOSCellular_DataRoaming_Key"};
    const QVariantMap roamingOff{{"kSS_SSiOSCellular_DataRoaming_Key", false}};
    // Two rows guard the order of the rules. A disabled group loses even an item marked true. When
    // DND is removed as a whole, the roaming rule must still hit Cellular and leave DataEnabled
    // alone, which would go wrong if rules were matched by a position that moves on removal.
    const struct {
        const char* name;
        QVariant content;
        QStringList kept;
    } rows[] = {
        {"group off, whatever its items say",
         groups({{"iOS-Cellular", QVariantMap{{"enable", false}, {"items", QVariantMap{{"kSS_SSiOSCellular_DataEnabled_Key", true}}}}}}),
         {all.at(0), all.at(1)}},
        {"one item off", groups({{"iOS-Cellular", QVariantMap{{"items", roamingOff}}}}), {all.at(0), all.at(1), all.at(2)}},
        {"item switched on", groups({{"iOS-Cellular", QVariantMap{{"items", QVariantMap{{"kSS_SSiOSCellular_DataRoaming_Key", true}}}}}}), all},
        {"enabled group keeps its item rules", groups({{"iOS-Cellular", QVariantMap{{"enable", true}, {"items", roamingOff}}}}),
         {all.at(0), all.at(1), all.at(2)}},
        {"removed group shifts no rules",
         groups({{"iOS-DND", QVariantMap{{"enable", false}}}, {"iOS-Cellular", QVariantMap{{"items", roamingOff}}}}), {all.at(2)}},
        {"enable as the text NO", groups({{"iOS-Cellular", QVariantMap{{"enable", "NO"}}}}), all},
        {"enable as the number 0", groups({{"iOS-Cellular", QVariantMap{{"enable", 0}}}}), all},
        {"item as text", groups({{"iOS-Cellular", QVariantMap{{"items", QVariantMap{{"kSS_SSiOSCellular_DataRoaming_Key", "false"}}}}}}), all},
        {"items not a dictionary", groups({{"iOS-Cellular", QVariantMap{{"items", QVariantList{false}}}}}), all},
        {"group not a dictionary", groups({{"iOS-Cellular", false}}), all},
        {"settingGroups not a dictionary", QVariantMap{{"settingGroups", QVariantList{}}}, all},
        {"root not a dictionary", QVariantList{QVariantMap{{"enable", false}}}, all},
    };
    // Both formats have to keep a boolean apart from a number or a text, otherwise the rows with 0
    // and "NO" would give different results in XML and binary.
    for (const platform::PlistFormat format : {platform::PlistFormat::Xml, platform::PlistFormat::Binary}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(row.name, format == platform::PlistFormat::Xml ? "XML" : "binary").toStdString());
            writeEnableFile(row.content, format);
            EXPECT_EQ(itemKeys(SettingsParsingService(customer).parseSettings(iOSSettings)), row.kept);
            // Not asked to filter: everything stays.
            EXPECT_EQ(itemKeys(SettingsParsingService(customer).parseSettings(iOSSettings, false)), all);
        }
    }
}

TEST_F(FilterTest, NothingIsFilteredWithoutAReadableFile) {
    const QStringList all{"kSS_SSiOSDoNotDisturb_Enabled_Key", "kSS_SSiOSDoNotDisturb_Schedule_Key",
                          "kSS_SSiOSCellular_DataEnabled_Key", "kSS_SSiOSCellular_DataRoaming_Key"};
    // No file has been written at this point, so loading gives nothing and the parse below keeps
    // all items.
    EXPECT_FALSE(loadSSTEnablePlist());
    EXPECT_EQ(itemKeys(SettingsParsingService(customer).parseSettings(iOSSettings)), all);

    QFile broken(bundlePath() + QStringLiteral("/sst_enable.plist"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The text breaks off inside the dictionary, so it is no valid property list.
    broken.write("<plist><dict><key>settingGroups</key>");
    // Closing writes out the buffered text before the filter opens the file.
    broken.close();
    // The parse above may already have settled that there is no content. The reset makes the
    // filter look at the broken file.
    SettingsFilter::resetEnableContentForTesting();
    EXPECT_FALSE(SettingsFilter::enableContent());
    EXPECT_EQ(itemKeys(SettingsParsingService(customer).parseSettings(iOSSettings)), all);

    // Nothing stays nothing, with a file too.
    writeEnableFile(groups({{"iOS-Cellular", QVariantMap{{"enable", false}}}}), platform::PlistFormat::Xml);
    // The loaded rule would switch off Cellular, but an absent result has no groups to apply it to
    // and stays absent.
    EXPECT_FALSE(SettingsFilter::filter(std::nullopt, SettingsFilter::enableContent()));
}

TEST_F(FilterTest, TheFileIsReadOncePerProcess) {
    writeEnableFile(groups({{"iOS-Cellular", QVariantMap{{"enable", false}}}}), platform::PlistFormat::Binary);
    // This parse must come before the file is removed, because it loads the content. Cellular is
    // off, so the two DND items remain; reading again after the removal would give four.
    EXPECT_EQ(itemKeys(SettingsParsingService(customer).parseSettings(iOSSettings)).size(), 2);
    ASSERT_TRUE(QFile::remove(bundlePath() + QStringLiteral("/sst_enable.plist")));
    EXPECT_EQ(itemKeys(SettingsParsingService(customer).parseSettings(iOSSettings)).size(), 2);
}

// Items are matched under the key they carry, not the one the configuration
// is asked under.
TEST_F(FilterTest, AliasesAreMatchedUnderTheirShownKey) {
    const QVariantMap mac{{"os", "macOS"}, {"macOS-Access", QVariant::fromValue<quint64>(0x3000000)}};
    // The configuration is asked under SCHidePanel, but the item carries SCFadePanel. A rule for
    // SCHidePanel therefore matches nothing and both items stay.
    writeEnableFile(groups({{"macOS-Access", QVariantMap{{"items", QVariantMap{{"kSS_SSMacAccessibility_SCHidePanel_Key", false}}}}}}),
                    platform::PlistFormat::Xml);
    EXPECT_EQ(itemKeys(SettingsParsingService(customer).parseSettings(mac)),
              (QStringList{"kSS_SSMacAccessibility_SwitchControl_Key", "kSS_SSMacAccessibility_SCFadePanel_Key"}));
    // The same rule under SCFadePanel does match, which leaves SwitchControl alone.
    writeEnableFile(groups({{"macOS-Access", QVariantMap{{"items", QVariantMap{{"kSS_SSMacAccessibility_SCFadePanel_Key", false}}}}}}),
                    platform::PlistFormat::Xml);
    EXPECT_EQ(itemKeys(SettingsParsingService(customer).parseSettings(mac)), (QStringList{"kSS_SSMacAccessibility_SwitchControl_Key"}));
}

} // namespace
} // namespace tessera
