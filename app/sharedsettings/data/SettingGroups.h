#pragma once

// The catalogue of setting groups: seven for iOS customers and four for macOS
// customers. Each turns the bit field that the device reports under its key
// into setting items, in its table's order, leaving out (without a gap) every
// setting that the settings configuration does not show and attaching each
// shown setting's help-article links. Two entries take their item key from the
// customer's OS version (iOS messages "SMS" becomes "TextMessage" from 18.0,
// macOS "DisplayShareMouse" becomes "DisplayShareMousePointer" from 15.0) and
// one always shows under another key than it is looked up by (macOS
// "SCHidePanel" shows as "SCFadePanel").

#include "app/sharedsettings/data/SettingItem.h"

#include <QList>
#include <QString>

namespace tessera {

#define TS_DECLARE_SETTING_GROUP(Type)                    \
    class Type : public SettingGroup {                    \
    public:                                               \
        static QString groupKey();                        \
        explicit Type(quint64 value);                     \
        static QList<SettingItem> makeItems(quint64 value); \
        static SettingCreator creator();                  \
    };

// "iOS-DND", "iOS-Nimbra", "iOS-Misc", "iOS-Messages", "iOS-Access",
// "iOS-Accounts", "iOS-Cellular".
TS_DECLARE_SETTING_GROUP(SSiOSDoNotDisturb)
TS_DECLARE_SETTING_GROUP(SSiOSNimbra)
TS_DECLARE_SETTING_GROUP(SSiOSMiscSettings)
TS_DECLARE_SETTING_GROUP(SSiOSMessages)
TS_DECLARE_SETTING_GROUP(SSiOSAccessibility)
TS_DECLARE_SETTING_GROUP(SSiOSAccounts)
TS_DECLARE_SETTING_GROUP(SSiOSCellular)
// "macOS-DND", "macOS-Nimbra", "maOS-Misc" (spelled so: the device reports it
// so), "macOS-Access".
TS_DECLARE_SETTING_GROUP(SSMacDoNotDisturb)
TS_DECLARE_SETTING_GROUP(SSMacNimbra)
TS_DECLARE_SETTING_GROUP(SSMacMiscSettings)
TS_DECLARE_SETTING_GROUP(SSMacAccessibility)

#undef TS_DECLARE_SETTING_GROUP

} // namespace tessera
