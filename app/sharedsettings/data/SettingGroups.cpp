/*
 * Turns a number whose bits are a customer's settings into lists of setting items, one list per
 * settings group. Each group has a constant table of masks and keys, and one shared routine walks
 * that table, leaves out what the configuration hides, tests the bits and picks the key to show.
 * The group classes are thin wrappers: each binds its table to a SettingGroup and offers a creator
 * that pairs the group's key with a function building the group from a number. The result also
 * depends on the shared configuration and on the current customer system, which are read when the
 * items are made.
 */
#include "app/sharedsettings/data/SettingGroups.h"

#include "app/sharedsettings/data/SettingsKeys.h"
#include "app/sharedsettings/data/SharedSettingsConfigurationManager.h"
#include "app/sharedsettings/data/SharedSettingsConstants.h"
#include "app/sharedsettings/data/VersionComparison.h"

#include <vector>

namespace tessera {

namespace {

// One setting of a group: its mask, the key under which the configuration is
// asked, and the key the item shows under when that differs (always, or from
// a customer OS version on).
struct CatalogueEntry {
    // Held as a QVariant because the tables mix two number types: int masks in most groups,
    // quint64 masks in the Mac accessibility group.
    QVariant mask;
    QString key;
    // Empty means that the item shows under the key itself.
    QString shownKey = {};
    QString laterKey = {};
    // Empty switches the version test off, so laterKey is used only together with a threshold.
    QString threshold = {};
};

// The table of one group. Its key serves both for the configuration lookups and as the key of the
// finished SettingGroup, so changing it affects both.
struct GroupDefinition {
    QString groupKey;
    // A pointer to the accessor rather than a text: the category is fetched anew for each item
    // that is made.
    const QString& (*category)();
    // The order here is the order of the finished items; the bit positions do not influence it.
    std::vector<CatalogueEntry> entries;
};

// Masks of 32-bit signed numbers, as the groups pass them to the mask test.
QVariant bit(int shift) {
    // The shift must stay below 31 to remain a positive int; bit(4) gives 16, and the highest
    // shift used with it is 11.
    return QVariant(int(1) << shift);
}

// Builds the items of one group from the bits in value. With the messages table and the value 5
// (binary 0101), the entries of bits 0 and 2 come out set and those of bits 1 and 3 not set,
// provided that the configuration shows all four. Nothing is cached, so each call reflects the
// configuration and customer of that moment.
QList<SettingItem> makeCatalogueItems(const GroupDefinition& group, quint64 value) {
    const auto configuration = SharedSettingsConfigurationManager::shared();
    // The customer is taken from the current scope and not from an argument, so the right scope
    // must be in place before a group is constructed; it decides both which settings are visible
    // and which key they show under.
    const CustomerSystem& customer = CustomerSystemScope::current();
    // Kept at 64 bits because the Mac accessibility table uses positions up to 41.
    const QVariant bits = QVariant::fromValue<quint64>(value);
    QList<SettingItem> items;
    for (const CatalogueEntry& entry : group.entries) {
        // A hidden setting gives no item at all, which differs from a visible one whose bit is 0.
        // The list can therefore be shorter than the table, and an item's index must not be taken
        // for its bit number.
        if (!configuration->isSettingVisible(group.groupKey, entry.key, customer))
            continue;
        // Looked up by the entry's own key, like the visibility above, and never by the shown one.
        // A renamed setting thus keeps its place in the configuration.
        const QVariantMap article = configuration->articleInfo(group.groupKey, entry.key);
        // The fixed replacement is chosen first, and the version test below may still override it.
        // Without either, the item shows under entry.key.
        QString key = entry.shownKey.isEmpty() ? entry.key : entry.shownKey;
        // A comparison result of 0 counts as reached, so a customer on exactly the threshold
        // version already gets the later key. The version is normalized before it is compared.
        if (!entry.threshold.isEmpty() &&
            compareVersionText(SharedSettingsConfigurationManager::normalizedCustomerOSVersion(customer.osVersion), entry.threshold) >= 0)
            key = entry.laterKey;
        items.append(SettingItem{key, BitMaskUtil::isMaskSet(bits, entry.mask), group.category(), article, false});
    }
    return items;
}

// The static table is built on the first call, and C++ makes that initialization safe when several
// threads arrive at once. The entries are not in bit order: Enabled is listed first but sits at
// bit 1, so the value 2 sets Enabled alone and the value 1 sets Schedule alone.
const GroupDefinition& iOSDoNotDisturb() {
    static const GroupDefinition group{
        QStringLiteral("iOS-DND"),
        &SettingsKeys::categoryDND,
        {
            {bit(1), SettingsKeys::SSiOSDoNotDisturb_Enabled},
            {bit(0), SettingsKeys::SSiOSDoNotDisturb_Schedule},
            {bit(2), SettingsKeys::SSiOSDoNotDisturb_LockScreen},
        }};
    return group;
}
// Bits 0 to 11 in table order. The value 2304 is 256 + 2048, so it sets bits 8 and 11: Backup and
// FindPhone.
const GroupDefinition& iOSNimbra() {
    static const GroupDefinition group{
        QStringLiteral("iOS-Nimbra"),
        &SettingsKeys::categoryNimbra,
        {
            {bit(0), SettingsKeys::SSiOSNimbra_NimbraDrive},
            {bit(1), SettingsKeys::SSiOSNimbra_Photos},
            {bit(2), SettingsKeys::SSiOSNimbra_Mail},
            {bit(3), SettingsKeys::SSiOSNimbra_Contacts},
            {bit(4), SettingsKeys::SSiOSNimbra_Calendars},
            {bit(5), SettingsKeys::SSiOSNimbra_Reminders},
            {bit(6), SettingsKeys::SSiOSNimbra_Messages},
            {bit(7), SettingsKeys::SSiOSNimbra_Safari},
            {bit(8), SettingsKeys::SSiOSNimbra_Backup},
            {bit(9), SettingsKeys::SSiOSNimbra_Keychain},
            {bit(10), SettingsKeys::SSiOSNimbra_Notes},
            {bit(11), SettingsKeys::SSiOSNimbra_FindPhone},
        }};
    return group;
}
// Items of this group carry the category "other" from categoryOther(). The value 96 is 32 + 64 and
// sets AirplaneModeEnabled and WiFiPoweredOn.
const GroupDefinition& iOSMisc() {
    static const GroupDefinition group{
        QStringLiteral("iOS-Misc"),
        &SettingsKeys::categoryOther,
        {
            {bit(0), SettingsKeys::SSiOSMisc_LowPower},
            {bit(1), SettingsKeys::SSiOSMisc_LocationServices},
            {bit(2), SettingsKeys::SSiOSMisc_RequestTracking},
            {bit(3), SettingsKeys::SSiOSMisc_DateAndTimeServer},
            {bit(4), SettingsKeys::SSiOSMisc_DisplayBrightnessAppearanceAutomatic},
            {bit(5), SettingsKeys::SSiOSMisc_AirplaneModeEnabled},
            {bit(6), SettingsKeys::SSiOSMisc_WiFiPoweredOn},
            {bit(7), SettingsKeys::SSiOSMisc_BluetoothEnabled},
            {bit(8), SettingsKeys::SSiOSMisc_FaceTimeEnabled},
        }};
    return group;
}
// The SMS entry passes {} for shownKey, so it shows as SMS below the iOS threshold and as
// TextMessage from the threshold on. Dropping the {} would move TextMessage into shownKey and the
// threshold into laterKey, leaving no threshold at all.
const GroupDefinition& iOSMessages() {
    static const GroupDefinition group{
        QStringLiteral("iOS-Messages"),
        &SettingsKeys::categoryMessage,
        {
            {bit(0), SettingsKeys::SSiOSMessages_Enabled},
            {bit(1), SettingsKeys::SSiOSMessages_SMS, {}, SettingsKeys::SSiOSMessages_TextMessage, SharedSettingsConstants::iOSVersionThreshold},
            {bit(2), SettingsKeys::SSiOSMessages_FilterUnknown},
            {bit(3), SettingsKeys::SSiOSMessages_MMSEnabled},
        }};
    return group;
}
// Bits 0 to 6 in table order: the value 9 is 1 + 8 and sets VoiceOver and AssistiveTouch.
const GroupDefinition& iOSAccessibility() {
    static const GroupDefinition group{
        QStringLiteral("iOS-Access"),
        &SettingsKeys::categoryAccessibility,
        {
            {bit(0), SettingsKeys::SSiOSAccessibility_VoiceOver},
            {bit(1), SettingsKeys::SSiOSAccessibility_Zoom},
            {bit(2), SettingsKeys::SSiOSAccessibility_Magnifier},
            {bit(3), SettingsKeys::SSiOSAccessibility_AssistiveTouch},
            {bit(4), SettingsKeys::SSiOSAccessibility_VoiceControl},
            {bit(5), SettingsKeys::SSiOSAccessibility_GuidedAccess},
            {bit(6), SettingsKeys::SSiOSAccessibility_DnTAutoBrightness},
        }};
    return group;
}
// Mail and contacts of one provider have separate bits: the value 6 sets both Gmail entries, the
// value 2 only GmailMail.
const GroupDefinition& iOSAccounts() {
    static const GroupDefinition group{
        QStringLiteral("iOS-Accounts"),
        &SettingsKeys::categoryAccounts,
        {
            {bit(0), SettingsKeys::SSiOSAccounts_AllowCellularDataMail},
            {bit(1), SettingsKeys::SSiOSAccounts_GmailMail},
            {bit(2), SettingsKeys::SSiOSAccounts_GmailContacts},
            {bit(3), SettingsKeys::SSiOSAccounts_YahooMail},
            {bit(4), SettingsKeys::SSiOSAccounts_YahooContacts},
            {bit(5), SettingsKeys::SSiOSAccounts_OtherMail},
            {bit(6), SettingsKeys::SSiOSAccounts_OtherContacts},
        }};
    return group;
}
// The two bits are tested independently, so the value 2 shows roaming as set although data is not.
const GroupDefinition& iOSCellular() {
    static const GroupDefinition group{
        QStringLiteral("iOS-Cellular"),
        &SettingsKeys::categoryCellular,
        {
            {bit(0), SettingsKeys::SSiOSCellular_DataEnabled},
            {bit(1), SettingsKeys::SSiOSCellular_DataRoaming},
        }};
    return group;
}
// The layout differs from the iOS group of the same category: bit 1 is DisplaySleep here and
// Enabled there. A number must therefore go to the class of its own platform.
const GroupDefinition& macDoNotDisturb() {
    static const GroupDefinition group{
        QStringLiteral("macOS-DND"),
        &SettingsKeys::categoryDND,
        {
            {bit(0), SettingsKeys::SSMacDoNotDisturb_Schedule},
            {bit(1), SettingsKeys::SSMacDoNotDisturb_DisplaySleep},
            {bit(2), SettingsKeys::SSMacDoNotDisturb_Locked},
            {bit(3), SettingsKeys::SSMacDoNotDisturb_Mirror},
            {bit(4), SettingsKeys::SSMacDoNotDisturb_AllowCals},
            {bit(5), SettingsKeys::SSMacDoNotDisturb_RepatedCals},
        }};
    return group;
}
// Bits 0 to 5 mean the same as in the iOS table, but the two part at bit 6: the value 64 sets
// Notes here and Messages there.
const GroupDefinition& macNimbra() {
    static const GroupDefinition group{
        QStringLiteral("macOS-Nimbra"),
        &SettingsKeys::categoryNimbra,
        {
            {bit(0), SettingsKeys::SSMacNimbra_NimbraDrive},
            {bit(1), SettingsKeys::SSMacNimbra_Photos},
            {bit(2), SettingsKeys::SSMacNimbra_Mail},
            {bit(3), SettingsKeys::SSMacNimbra_Contacts},
            {bit(4), SettingsKeys::SSMacNimbra_Calendars},
            {bit(5), SettingsKeys::SSMacNimbra_Reminders},
            {bit(6), SettingsKeys::SSMacNimbra_Notes},
            {bit(7), SettingsKeys::SSMacNimbra_Safari},
            {bit(8), SettingsKeys::SSMacNimbra_Keychain},
            {bit(9), SettingsKeys::SSMacNimbra_FindMac},
            {bit(10), SettingsKeys::SSMacNimbra_Optomize},
        }};
    return group;
}
// Positions are again particular to this table: LocationServices is bit 3 here but bit 1 in the
// iOS one.
const GroupDefinition& macMisc() {
    static const GroupDefinition group{
        QStringLiteral("maOS-Misc"),
        &SettingsKeys::categoryOther,
        {
            {bit(0), SettingsKeys::SSMacMisc_BlueTooth},
            {bit(1), SettingsKeys::SSMacMisc_TimeMachineBackup},
            {bit(2), SettingsKeys::SSMacMisc_DateAndTimeServer},
            {bit(3), SettingsKeys::SSMacMisc_LocationServices},
        }};
    return group;
}
// The accessibility group's masks are unsigned 64-bit numbers.
QVariant wideBit(int shift) {
    // The 1 is widened before the shift, since shifting a 32-bit int by 32 or more is undefined;
    // wideBit(32) gives 4294967296.
    return QVariant::fromValue<quint64>(quint64(1) << shift);
}

// Two entries show under other keys. Bit 25 is always looked up as SCHidePanel and shown as
// SCFadePanel; bit 11 changes from DisplayShareMouse to DisplayShareMousePointer once the
// customer's system reaches the macOS threshold. Bits 32 to 41 lie beyond a 32-bit number, so the
// value must not be narrowed on its way here.
const GroupDefinition& macAccessibility() {
    static const GroupDefinition group{
        QStringLiteral("macOS-Access"),
        &SettingsKeys::categoryAccessibility,
        {
            {wideBit(0), SettingsKeys::SSMacAccessibility_VoiceOver},
            {wideBit(1), SettingsKeys::SSMacAccessibility_ZoomKeyboard},
            {wideBit(2), SettingsKeys::SSMacAccessibility_ZoomScrollGestures},
            {wideBit(3), SettingsKeys::SSMacAccessibility_ZoomHoverText},
            {wideBit(4), SettingsKeys::SSMacAccessibility_ZoomTouchBar},
            {wideBit(5), SettingsKeys::SSMacAccessibility_DisplayInvertColors},
            {wideBit(6), SettingsKeys::SSMacAccessibility_DisplayClassicInvert},
            {wideBit(7), SettingsKeys::SSMacAccessibility_DisplayMotion},
            {wideBit(8), SettingsKeys::SSMacAccessibility_DisplayContrast},
            {wideBit(9), SettingsKeys::SSMacAccessibility_DisplayTransparency},
            {wideBit(10), SettingsKeys::SSMacAccessibility_DisplayNoColor},
            {wideBit(11), SettingsKeys::SSMacAccessibility_DisplayShareMouse, {}, SettingsKeys::SSMacAccessibility_DisplayShareMousePointer, SharedSettingsConstants::macOSVersionThreshold},
            {wideBit(12), SettingsKeys::SSMacAccessibility_DisplayColorFilters},
            {wideBit(13), SettingsKeys::SSMacAccessibility_SpeakAnnoucements},
            {wideBit(14), SettingsKeys::SSMacAccessibility_SpeakSelection},
            {wideBit(15), SettingsKeys::SSMacAccessibility_SpeakPointer},
            {wideBit(16), SettingsKeys::SSMacAccessibility_SpeakTyping},
            {wideBit(17), SettingsKeys::SSMacAccessibility_PlayDescriptions},
            {wideBit(18), SettingsKeys::SSMacAccessibility_VoiceControl},
            {wideBit(19), SettingsKeys::SSMacAccessibility_VoiceControlHInts},
            {wideBit(20), SettingsKeys::SSMacAccessibility_VoiceControlSound},
            {wideBit(21), SettingsKeys::SSMacAccessibility_StickyKeys},
            {wideBit(22), SettingsKeys::SSMacAccessibility_SlowKeys},
            {wideBit(23), SettingsKeys::SSMacAccessibility_AccKeyboard},
            {wideBit(24), SettingsKeys::SSMacAccessibility_SwitchControl},
            {wideBit(25), SettingsKeys::SSMacAccessibility_SCHidePanel, SettingsKeys::SSMacAccessibility_SCFadePanel},
            {wideBit(26), SettingsKeys::SSMacAccessibility_SCPlatformSwitching},
            {wideBit(27), SettingsKeys::SSMacAccessibility_SCShowText},
            {wideBit(28), SettingsKeys::SSMacAccessibility_SCInsertSpaces},
            {wideBit(29), SettingsKeys::SSMacAccessibility_SCAutoCapitalize},
            {wideBit(30), SettingsKeys::SSMacAccessibility_TypeToSiri},
            {wideBit(31), SettingsKeys::SSMacAccessibility_ShortCutVoiceOver},
            {wideBit(32), SettingsKeys::SSMacAccessibility_ShortCutZoom},
            {wideBit(33), SettingsKeys::SSMacAccessibility_ShortCutInvertColor},
            {wideBit(34), SettingsKeys::SSMacAccessibility_ShortCutColorFilters},
            {wideBit(35), SettingsKeys::SSMacAccessibility_ShortCutStickyKeys},
            {wideBit(36), SettingsKeys::SSMacAccessibility_ShortCutSlowKeys},
            {wideBit(37), SettingsKeys::SSMacAccessibility_ShortCutMouseKeys},
            {wideBit(38), SettingsKeys::SSMacAccessibility_ShortCutAcckeyboard},
            {wideBit(39), SettingsKeys::SSMacAccessibility_ShortCutContrast},
            {wideBit(40), SettingsKeys::SSMacAccessibility_ShortCutTransparency},
            {wideBit(41), SettingsKeys::SSMacAccessibility_ShortCutHeadPointer},
        }};
    return group;
}

} // namespace

// Read from the table, so the key used in the lookups and the key of the group cannot drift apart.
// The other groups do the same.
QString SSiOSDoNotDisturb::groupKey() {
    return iOSDoNotDisturb().groupKey;
}
// Both arguments are computed before the SettingGroup base exists, so neither function may depend
// on the state of the object under construction.
SSiOSDoNotDisturb::SSiOSDoNotDisturb(quint64 value) : SettingGroup(groupKey(), makeItems(value)) {}
QList<SettingItem> SSiOSDoNotDisturb::makeItems(quint64 value) {
    return makeCatalogueItems(iOSDoNotDisturb(), value);
}
// Pairs the key with a function that makes the group on demand; configuration and customer are
// read when that function runs, not when the creator is handed out. The function returns a plain
// SettingGroup by value, so data added to the subclass itself would be lost on the way.
SettingCreator SSiOSDoNotDisturb::creator() {
    return {groupKey(), [](quint64 value) -> SettingGroup { return SSiOSDoNotDisturb(value); }};
}

QString SSiOSNimbra::groupKey() {
    return iOSNimbra().groupKey;
}
SSiOSNimbra::SSiOSNimbra(quint64 value) : SettingGroup(groupKey(), makeItems(value)) {}
QList<SettingItem> SSiOSNimbra::makeItems(quint64 value) {
    return makeCatalogueItems(iOSNimbra(), value);
}
SettingCreator SSiOSNimbra::creator() {
    return {groupKey(), [](quint64 value) -> SettingGroup { return SSiOSNimbra(value); }};
}

QString SSiOSMiscSettings::groupKey() {
    return iOSMisc().groupKey;
}
SSiOSMiscSettings::SSiOSMiscSettings(quint64 value) : SettingGroup(groupKey(), makeItems(value)) {}
QList<SettingItem> SSiOSMiscSettings::makeItems(quint64 value) {
    return makeCatalogueItems(iOSMisc(), value);
}
SettingCreator SSiOSMiscSettings::creator() {
    return {groupKey(), [](quint64 value) -> SettingGroup { return SSiOSMiscSettings(value); }};
}

QString SSiOSMessages::groupKey() {
    return iOSMessages().groupKey;
}
// The choice between SMS and TextMessage is made here, once; an existing group keeps its keys when
// the current customer changes, and a new one has to be built.
SSiOSMessages::SSiOSMessages(quint64 value) : SettingGroup(groupKey(), makeItems(value)) {}
QList<SettingItem> SSiOSMessages::makeItems(quint64 value) {
    return makeCatalogueItems(iOSMessages(), value);
}
SettingCreator SSiOSMessages::creator() {
    return {groupKey(), [](quint64 value) -> SettingGroup { return SSiOSMessages(value); }};
}

QString SSiOSAccessibility::groupKey() {
    return iOSAccessibility().groupKey;
}
SSiOSAccessibility::SSiOSAccessibility(quint64 value) : SettingGroup(groupKey(), makeItems(value)) {}
QList<SettingItem> SSiOSAccessibility::makeItems(quint64 value) {
    return makeCatalogueItems(iOSAccessibility(), value);
}
SettingCreator SSiOSAccessibility::creator() {
    return {groupKey(), [](quint64 value) -> SettingGroup { return SSiOSAccessibility(value); }};
}

QString SSiOSAccounts::groupKey() {
    return iOSAccounts().groupKey;
}
SSiOSAccounts::SSiOSAccounts(quint64 value) : SettingGroup(groupKey(), makeItems(value)) {}
QList<SettingItem> SSiOSAccounts::makeItems(quint64 value) {
    return makeCatalogueItems(iOSAccounts(), value);
}
SettingCreator SSiOSAccounts::creator() {
    return {groupKey(), [](quint64 value) -> SettingGroup { return SSiOSAccounts(value); }};
}

QString SSiOSCellular::groupKey() {
    return iOSCellular().groupKey;
}
SSiOSCellular::SSiOSCellular(quint64 value) : SettingGroup(groupKey(), makeItems(value)) {}
QList<SettingItem> SSiOSCellular::makeItems(quint64 value) {
    return makeCatalogueItems(iOSCellular(), value);
}
SettingCreator SSiOSCellular::creator() {
    return {groupKey(), [](quint64 value) -> SettingGroup { return SSiOSCellular(value); }};
}

QString SSMacDoNotDisturb::groupKey() {
    return macDoNotDisturb().groupKey;
}
SSMacDoNotDisturb::SSMacDoNotDisturb(quint64 value) : SettingGroup(groupKey(), makeItems(value)) {}
QList<SettingItem> SSMacDoNotDisturb::makeItems(quint64 value) {
    return makeCatalogueItems(macDoNotDisturb(), value);
}
SettingCreator SSMacDoNotDisturb::creator() {
    return {groupKey(), [](quint64 value) -> SettingGroup { return SSMacDoNotDisturb(value); }};
}

QString SSMacNimbra::groupKey() {
    return macNimbra().groupKey;
}
SSMacNimbra::SSMacNimbra(quint64 value) : SettingGroup(groupKey(), makeItems(value)) {}
QList<SettingItem> SSMacNimbra::makeItems(quint64 value) {
    return makeCatalogueItems(macNimbra(), value);
}
SettingCreator SSMacNimbra::creator() {
    return {groupKey(), [](quint64 value) -> SettingGroup { return SSMacNimbra(value); }};
}

QString SSMacMiscSettings::groupKey() {
    return macMisc().groupKey;
}
SSMacMiscSettings::SSMacMiscSettings(quint64 value) : SettingGroup(groupKey(), makeItems(value)) {}
QList<SettingItem> SSMacMiscSettings::makeItems(quint64 value) {
    return makeCatalogueItems(macMisc(), value);
}
SettingCreator SSMacMiscSettings::creator() {
    return {groupKey(), [](quint64 value) -> SettingGroup { return SSMacMiscSettings(value); }};
}

QString SSMacAccessibility::groupKey() {
    return macAccessibility().groupKey;
}
// Takes the full 64 bits: cut to 32, the number would lose the ten shortcut settings from
// ShortCutZoom to ShortCutHeadPointer.
SSMacAccessibility::SSMacAccessibility(quint64 value) : SettingGroup(groupKey(), makeItems(value)) {}
QList<SettingItem> SSMacAccessibility::makeItems(quint64 value) {
    return makeCatalogueItems(macAccessibility(), value);
}
// The function's parameter is quint64 in all creators, so this group's high bits pass through the
// same function shape as the small groups.
SettingCreator SSMacAccessibility::creator() {
    return {groupKey(), [](quint64 value) -> SettingGroup { return SSMacAccessibility(value); }};
}

} // namespace tessera
