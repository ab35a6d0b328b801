// The feature's vocabulary against the application's resources: every text,
// accessibility text, category label and setting label resolves through the
// string table, and the built-in configuration and filter file list every
// setting of the catalogue.

#include "SharedSettingsTestSupport.h"

#include "app/foundation/SSTAccessiblities.h"
#include "app/sharedsettings/data/SettingsFactory.h"
#include "app/sharedsettings/data/SettingsKeys.h"
#include "app/sharedsettings/data/SharedSettingsConstants.h"
#include "app/foundation/SharedSettingsLocalizations.h"
#include "testing/BuildPaths.h"

#include <QColor>
#include <QSet>

namespace tessera {
namespace {

using Texts = SharedSettingsLocalizations;
using Accessibility = SSTAccessiblities;

QVariantMap applicationTable() {
    return platform::readPropertyListFile(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES "/en.lproj/Localizable.strings"))).value().toMap();
}

class VocabularyTest : public sharedsettings_testing::SharedSettingsTest {};

TEST_F(VocabularyTest, EveryTextResolvesThroughTheStringTable) {
    struct Text {
        const QString& (*member)();
        const char* key;
    };
#define TEXT(holder, name) Text{&holder::name, "LOC_" #name}
    const Text texts[] = {
        TEXT(Texts, SharedSettingsWindowTitle), TEXT(Texts, TSAccessDenied),
        TEXT(Texts, SSTAdvisorOSNotSupportedAlertTitle), TEXT(Texts, SharedSettingsOSNotSupported),
        TEXT(Texts, SharedSettingsUnknownError), TEXT(Texts, TSClose), TEXT(Texts, TSSCancelLabelTitle),
        TEXT(Texts, StopSharing), TEXT(Texts, TSSCloseAllSharedSettingSessions),
        TEXT(Texts, SharedSettingsNimbraNotLoggedInSystemPreferenceMessage), TEXT(Texts, NimbraNotMappedMessage),
        TEXT(Texts, SharedSettingsQuilletModePermissionMessage),
        TEXT(Texts, SharedSettingsStandaloneModeTesseraPermissionMessage), TEXT(Texts, SubmitFeedback),
        TEXT(Texts, SSTVisualizer), TEXT(Texts, VerifyingProgress), TEXT(Texts, SharedSettingsiOSDeviceValidVersion),
        TEXT(Texts, SharedSettingsmacOSDeviceValidVersion), TEXT(Texts, SelfsureSSTInformationMessage),
        TEXT(Texts, SSTNoDeviceListMessage), TEXT(Texts, iOSDeviceFound), TEXT(Texts, macOSDeviceFound),
        TEXT(Texts, iOSDevicesFound), TEXT(Texts, macOSDevicesFound), TEXT(Texts, NoiOSDeviceFound),
        TEXT(Texts, NomacOSDeviceFound), TEXT(Texts, NoDeviceAssociated), TEXT(Texts, DeviceFound),
        TEXT(Texts, AllDeviceValidationFailed), TEXT(Texts, DeviceInvitation), TEXT(Texts, DeviceReceivedInvitation),
        TEXT(Texts, UnreachableDevice), TEXT(Texts, InviteIgnored), TEXT(Texts, DoNotDisturbOn),
        TEXT(Texts, NotConnectedToWiFi), TEXT(Texts, SleepModeOn), TEXT(Texts, ScreenSharingRestrictedOn),
        TEXT(Texts, PendingInvite), TEXT(Texts, InviteAccepted), TEXT(Texts, TCAccepted), TEXT(Texts, CustomerJoined),
        TEXT(Texts, Here), TEXT(Texts, RemoteUnanswered), TEXT(Texts, PendingSessionActive), TEXT(Texts, UnknownReason),
        TEXT(Texts, TSEndedSSessionByCustomer), TEXT(Texts, TSConnFailedTryAgain),
        TEXT(Texts, ReconnectingErrorMessage), TEXT(Texts, TSSessionUnexpectedConnectionFailure),
        TEXT(Texts, TSSessionCommunicationError), TEXT(Texts, SharedSettingsMacOS), TEXT(Texts, SharedSettingsIOS),
        TEXT(Texts, SharedSettingsTimestamp), TEXT(Texts, SharedSettingsOn), TEXT(Texts, SharedSettingsOff),
        TEXT(Texts, SharedSettingsLegendText), TEXT(Texts, SharedSettingsExpanded),
        TEXT(Texts, SharedSettingsCollapsed), TEXT(Texts, SSTRowTitle),
        TEXT(Texts, SSTVisualiserForUpdateSettingsOffToOn), TEXT(Texts, SSTVisualiserForUpdateSettingsOnToOff),
        TEXT(Texts, Idle_Window_Detail), TEXT(Texts, Idle_Window_Detail_SharedSettings),
        TEXT(Texts, Idle_Window_Detail_Both), TEXT(Texts, Idle_Window_Title),
        TEXT(Texts, Idle_Window_Title_SharedSettings), TEXT(Texts, Idle_Window_Title_Both),
        TEXT(Texts, EligibleDeviceText),
        TEXT(Accessibility, TryAgain), TEXT(Accessibility, TryAgainButtonAction), TEXT(Accessibility, CloseWindow),
        TEXT(Accessibility, CloseWindowAction), TEXT(Accessibility, SharedSettingsNotInitiated),
        TEXT(Accessibility, CustomerGroup), TEXT(Accessibility, Actions), TEXT(Accessibility, SelectOSSubmit),
        TEXT(Accessibility, SelfsureVerifiedLabelText),
        TEXT(Accessibility, TSSValidCorvanaIdMessageForEmailAndPhoneNumber), TEXT(Accessibility, RequestGroup),
        TEXT(Accessibility, ProgressView), TEXT(Accessibility, ProgressConnecting), TEXT(Accessibility, ProgressStep),
        TEXT(Accessibility, ProgressStep1Label), TEXT(Accessibility, ProgressStep4Label),
        TEXT(Accessibility, ProgressStep5Label), TEXT(Accessibility, ProgressStep1FailureLabel),
        TEXT(Accessibility, ProgressStep2FailureLabel), TEXT(Accessibility, ProgressStep3FailureLabel),
        TEXT(Accessibility, ProgressStep4FailureLabel), TEXT(Accessibility, ProgressStep5FailureLabel),
        TEXT(Accessibility, Step1Completed), TEXT(Accessibility, Step2Completed), TEXT(Accessibility, Step3Completed),
        TEXT(Accessibility, Step4Completed), TEXT(Accessibility, Step5Completed), TEXT(Accessibility, Step1Current),
        TEXT(Accessibility, Step2Current), TEXT(Accessibility, Step3Current), TEXT(Accessibility, Step4Current),
        TEXT(Accessibility, OperatingSystemString), TEXT(Accessibility, OperatingSystemString_SST),
        TEXT(Accessibility, OperatingSystemSELFSURE_SST), TEXT(Accessibility, ResultTable),
        TEXT(Accessibility, ProgressScreen), TEXT(Accessibility, OSSelectionScreen), TEXT(Accessibility, ResultScreen),
    };
#undef TEXT
    const QVariantMap table = applicationTable();
    for (const Text& text : texts) {
        const QString key = QString::fromLatin1(text.key);
        ASSERT_TRUE(table.contains(key)) << text.key;
        EXPECT_FALSE(table.value(key).toString().isEmpty()) << text.key;
        EXPECT_EQ(text.member(), table.value(key).toString()) << text.key;
        // Kept: the second read gives the same object.
        EXPECT_EQ(&text.member(), &text.member());
    }
    // The host application's name fills the one placeholder of this format.
    EXPECT_EQ(Texts::SharedSettingsQuilletModePermissionMessage().count("%@"), 1);
}

TEST_F(VocabularyTest, SettingKeysAndCategoryLabels) {
    const QStringList& keys = SettingsKeys::allSettingKeys();
    EXPECT_EQ(keys.size(), 110);
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 110);
    EXPECT_EQ(SettingsKeys::SSMacDoNotDisturb_RepatedCals, "kSS_SSMacDoNotDisturb_RepatedCals_Key");
    EXPECT_EQ(SettingsKeys::SSMacAccessibility_VoiceControlHInts, "kSS_SSMacAccessibility_VoiceControlHInts_Key");
    const QVariantMap table = applicationTable();
    for (const QString& key : keys) {
        EXPECT_TRUE(key.startsWith("kSS_SS") && key.endsWith("_Key")) << key.toStdString();
        EXPECT_FALSE(table.value(key).toString().isEmpty()) << key.toStdString();
    }
    const struct {
        const QString& (*label)();
        const char* key;
    } categories[] = {
        {&SettingsKeys::categoryDND, "kCategoryDND_Key"},
        {&SettingsKeys::categoryNimbra, "kCategoryNimbra_Key"},
        {&SettingsKeys::categoryOther, "kCategoryOther_Key"},
        {&SettingsKeys::categoryAccessibility, "kCategoryAccessibility_Key"},
        {&SettingsKeys::categoryMessage, "kCategoryMessage_Key"},
        {&SettingsKeys::categoryAccounts, "kCategoryAccounts_Key"},
        {&SettingsKeys::categoryCellular, "kCategoryCellular_Key"},
    };
    for (const auto& category : categories) {
        const QString text = table.value(QString::fromLatin1(category.key)).toString();
        EXPECT_FALSE(text.isEmpty()) << category.key;
        EXPECT_EQ(category.label(), text) << category.key;
    }
}

// The built-in configuration shows every setting the catalogue can produce,
// and the filter file lists each of them switched on, at both sides of the
// version thresholds.
TEST_F(VocabularyTest, BuiltInResourcesListTheWholeCatalogue) {
    const auto configuration = ConfigurationResponses::decode(
        platform::readPropertyListFile(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES "/SettingsConfiguration.plist"))).value());
    ASSERT_TRUE(configuration.ok());
    SharedSettingsConfigurationManager::shared()->setSettingsConfig(configuration->returnParams.settingsConfiguration);
    ASSERT_TRUE(QFile::copy(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES "/sst_enable.plist")), bundlePath() + "/sst_enable.plist"));
    const QVariantMap switches = SettingsFilter::enableContent().value().value("settingGroups").toMap();

    const quint64 all = ~quint64(0);
    const struct {
        const char* os;
        const char* version;
        QStringList groups;
        int items;
    } rows[] = {
        {"iOS", "17.5", {"iOS-DND", "iOS-Nimbra", "iOS-Misc", "iOS-Messages", "iOS-Access", "iOS-Accounts", "iOS-Cellular"}, 44},
        {"iOS", "18.0", {"iOS-DND", "iOS-Nimbra", "iOS-Misc", "iOS-Messages", "iOS-Access", "iOS-Accounts", "iOS-Cellular"}, 44},
        {"macOS", "14.6", {"macOS-DND", "macOS-Nimbra", "maOS-Misc", "macOS-Access"}, 63},
        {"macOS", "15.0", {"macOS-DND", "macOS-Nimbra", "maOS-Misc", "macOS-Access"}, 63},
    };
    QSet<QString> produced;
    for (const auto& row : rows) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(row.os, row.version).toStdString());
        const tessera::CustomerSystem customer{QString::fromLatin1(row.version), QString::fromLatin1(row.os) == "macOS"};
        QVariantMap settings{{"os", row.os}};
        for (const QString& group : row.groups)
            settings.insert(group, QVariant::fromValue<quint64>(all));
        const auto parsed = SettingsParsingService(customer).parseSettings(settings);
        ASSERT_TRUE(parsed);
        ASSERT_EQ(parsed->settingGroups.size(), row.groups.size());
        EXPECT_EQ(parsed->allSettingItems().size(), row.items);
        for (const SettingGroup& group : parsed->settingGroups) {
            const QVariantMap groupSwitches = switches.value(group.groupKey()).toMap();
            EXPECT_EQ(groupSwitches.value("enable"), true) << group.groupKey().toStdString();
            for (const SettingItem& item : group.items) {
                EXPECT_EQ(groupSwitches.value("items").toMap().value(item.key), true) << item.key.toStdString();
                produced.insert(item.key);
            }
        }
    }
    // Every setting key but the one only looked up under.
    EXPECT_EQ(produced.size(), 109);
    EXPECT_FALSE(produced.contains(SettingsKeys::SSMacAccessibility_SCHidePanel));
}

TEST_F(VocabularyTest, ColoursAreMadeOnce) {
    EXPECT_EQ(&SSTColors::green(), &SSTColors::green());
    EXPECT_EQ(SSTColors::green().green(), 125);
    EXPECT_EQ(SSTColors::green().blue(), 27);
    EXPECT_EQ(SSTColors::gray().red(), 136);
    EXPECT_EQ(&SSTColors::gray(), &SSTColors::gray());
}

} // namespace
} // namespace tessera
