/*
 * Keeps the setting keys in one macro list that is expanded twice: inside SettingsKeys, where an
 * entry becomes a string constant, and in allSettingKeys, where the same entries become a list. A
 * key added to the macro therefore appears in both without further edits, and the order of the
 * lines is the order of that list. The macro stays defined after the struct because the second
 * expansion happens in a source file. Category labels take a separate path: they are looked up in
 * the string table, whereas the setting keys are fixed text.
 */
#pragma once

// The vocabulary of the settings a customer's device can share: one key per
// setting, "kSS_" + group + "_" + setting + "_Key", spelled exactly as the
// settings configuration, the filter file and the string table spell them
// (misspellings included), and one localized label per result category.

#include "app/foundation/LocalizedText.h"

#include <QString>
#include <QStringList>

// Every setting key, in declaration order, as X(<group>_<setting>).
#define TS_SHARED_SETTING_KEYS(X) \
    X(SSiOSDoNotDisturb_Schedule) \
    X(SSiOSDoNotDisturb_Enabled) \
    X(SSiOSDoNotDisturb_LockScreen) \
    X(SSiOSNimbra_NimbraDrive) \
    X(SSiOSNimbra_Photos) \
    X(SSiOSNimbra_Mail) \
    X(SSiOSNimbra_Contacts) \
    X(SSiOSNimbra_Calendars) \
    X(SSiOSNimbra_Reminders) \
    X(SSiOSNimbra_Messages) \
    X(SSiOSNimbra_Safari) \
    X(SSiOSNimbra_Backup) \
    X(SSiOSNimbra_Keychain) \
    X(SSiOSNimbra_Notes) \
    X(SSiOSNimbra_FindPhone) \
    X(SSiOSMisc_LowPower) \
    X(SSiOSMisc_LocationServices) \
    X(SSiOSMisc_RequestTracking) \
    X(SSiOSMisc_DateAndTimeServer) \
    X(SSiOSMisc_DisplayBrightnessAppearanceAutomatic) \
    X(SSiOSMisc_AirplaneModeEnabled) \
    X(SSiOSMisc_WiFiPoweredOn) \
    X(SSiOSMisc_BluetoothEnabled) \
    X(SSiOSMisc_FaceTimeEnabled) \
    X(SSiOSMessages_Enabled) \
    X(SSiOSMessages_SMS) \
    X(SSiOSMessages_TextMessage) \
    X(SSiOSMessages_FilterUnknown) \
    X(SSiOSMessages_MMSEnabled) \
    X(SSiOSAccessibility_VoiceOver) \
    X(SSiOSAccessibility_Zoom) \
    X(SSiOSAccessibility_Magnifier) \
    X(SSiOSAccessibility_AssistiveTouch) \
    X(SSiOSAccessibility_VoiceControl) \
    X(SSiOSAccessibility_GuidedAccess) \
    X(SSiOSAccessibility_DnTAutoBrightness) \
    X(SSiOSAccounts_AllowCellularDataMail) \
    X(SSiOSAccounts_GmailMail) \
    X(SSiOSAccounts_GmailContacts) \
    X(SSiOSAccounts_YahooMail) \
    X(SSiOSAccounts_YahooContacts) \
    X(SSiOSAccounts_OtherMail) \
    X(SSiOSAccounts_OtherContacts) \
    X(SSiOSCellular_DataEnabled) \
    X(SSiOSCellular_DataRoaming) \
    X(SSMacDoNotDisturb_Schedule) \
    X(SSMacDoNotDisturb_DisplaySleep) \
    X(SSMacDoNotDisturb_Locked) \
    X(SSMacDoNotDisturb_Mirror) \
    X(SSMacDoNotDisturb_AllowCals) \
    X(SSMacDoNotDisturb_RepatedCals) \
    X(SSMacNimbra_NimbraDrive) \
    X(SSMacNimbra_Photos) \
    X(SSMacNimbra_Mail) \
    X(SSMacNimbra_Contacts) \
    X(SSMacNimbra_Calendars) \
    X(SSMacNimbra_Reminders) \
    X(SSMacNimbra_Notes) \
    X(SSMacNimbra_Safari) \
    X(SSMacNimbra_Keychain) \
    X(SSMacNimbra_FindMac) \
    X(SSMacNimbra_Optomize) \
    X(SSMacMisc_BlueTooth) \
    X(SSMacMisc_TimeMachineBackup) \
    X(SSMacMisc_DateAndTimeServer) \
    X(SSMacMisc_LocationServices) \
    X(SSMacAccessibility_VoiceOver) \
    X(SSMacAccessibility_ZoomKeyboard) \
    X(SSMacAccessibility_ZoomScrollGestures) \
    X(SSMacAccessibility_ZoomHoverText) \
    X(SSMacAccessibility_ZoomTouchBar) \
    X(SSMacAccessibility_DisplayInvertColors) \
    X(SSMacAccessibility_DisplayClassicInvert) \
    X(SSMacAccessibility_DisplayMotion) \
    X(SSMacAccessibility_DisplayContrast) \
    X(SSMacAccessibility_DisplayTransparency) \
    X(SSMacAccessibility_DisplayNoColor) \
    X(SSMacAccessibility_DisplayShareMouse) \
    X(SSMacAccessibility_DisplayShareMousePointer) \
    X(SSMacAccessibility_DisplayColorFilters) \
    X(SSMacAccessibility_SpeakAnnoucements) \
    X(SSMacAccessibility_SpeakSelection) \
    X(SSMacAccessibility_SpeakPointer) \
    X(SSMacAccessibility_SpeakTyping) \
    X(SSMacAccessibility_PlayDescriptions) \
    X(SSMacAccessibility_VoiceControl) \
    X(SSMacAccessibility_VoiceControlHInts) \
    X(SSMacAccessibility_VoiceControlSound) \
    X(SSMacAccessibility_StickyKeys) \
    X(SSMacAccessibility_SlowKeys) \
    X(SSMacAccessibility_AccKeyboard) \
    X(SSMacAccessibility_SwitchControl) \
    X(SSMacAccessibility_SCHidePanel) \
    X(SSMacAccessibility_SCFadePanel) \
    X(SSMacAccessibility_SCPlatformSwitching) \
    X(SSMacAccessibility_SCShowText) \
    X(SSMacAccessibility_SCInsertSpaces) \
    X(SSMacAccessibility_SCAutoCapitalize) \
    X(SSMacAccessibility_TypeToSiri) \
    X(SSMacAccessibility_ShortCutVoiceOver) \
    X(SSMacAccessibility_ShortCutZoom) \
    X(SSMacAccessibility_ShortCutInvertColor) \
    X(SSMacAccessibility_ShortCutColorFilters) \
    X(SSMacAccessibility_ShortCutStickyKeys) \
    X(SSMacAccessibility_ShortCutSlowKeys) \
    X(SSMacAccessibility_ShortCutMouseKeys) \
    X(SSMacAccessibility_ShortCutAcckeyboard) \
    X(SSMacAccessibility_ShortCutContrast) \
    X(SSMacAccessibility_ShortCutTransparency) \
    X(SSMacAccessibility_ShortCutHeadPointer)

namespace tessera {

// An entry's name serves both as the constant's identifier and, through the # operator, as the
// middle of its text: X(SSiOSMisc_LowPower) gives SettingsKeys::SSiOSMisc_LowPower with the text
// "kSS_SSiOSMisc_LowPower_Key". Renaming an entry thus changes the text too, and item switches in
// the filter file, which are matched by that text, would no longer take effect. A duplicate entry
// does not compile, because it declares the same member twice. SSiOSMessages_SMS and
// SSiOSMessages_TextMessage both need an entry, since one setting shows under either key depending
// on the customer's OS version.
struct SettingsKeys {
    // No object is needed: the key constants are static inline members, so all source files that
    // include the header share one definition and read them through the struct's name. Do not
    // confuse these texts with the keys under which the device reports whole groups, such as
    // "iOS-Misc"; those come from the group types.
    SettingsKeys() = delete;

    // Category labels: the string table's text for the key (the key itself
    // when the table lacks it), looked up on first read and kept.
    TS_LOCALIZED_TEXT(categoryDND, "kCategoryDND_Key")
    TS_LOCALIZED_TEXT(categoryNimbra, "kCategoryNimbra_Key")
    TS_LOCALIZED_TEXT(categoryOther, "kCategoryOther_Key")
    TS_LOCALIZED_TEXT(categoryAccessibility, "kCategoryAccessibility_Key")
    TS_LOCALIZED_TEXT(categoryMessage, "kCategoryMessage_Key")
    TS_LOCALIZED_TEXT(categoryAccounts, "kCategoryAccounts_Key")
    TS_LOCALIZED_TEXT(categoryCellular, "kCategoryCellular_Key")

#define TS_DECLARE_SHARED_SETTING_KEY(name) static inline const QString name = QStringLiteral("kSS_" #name "_Key");
    TS_SHARED_SETTING_KEYS(TS_DECLARE_SHARED_SETTING_KEY)
#undef TS_DECLARE_SHARED_SETTING_KEY

    // All setting keys in declaration order.
    static const QStringList& allSettingKeys();
};

} // namespace tessera
