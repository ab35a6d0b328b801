/*
 * Expands the shared key list into a string list that is built on the first call.
 */
#include "app/sharedsettings/data/SettingsKeys.h"

namespace tessera {

const QStringList& SettingsKeys::allSettingKeys() {
#define TS_LIST_SHARED_SETTING_KEY(name) name,
    static const QStringList keys{TS_SHARED_SETTING_KEYS(TS_LIST_SHARED_SETTING_KEY)};
#undef TS_LIST_SHARED_SETTING_KEY
    return keys;
}

} // namespace tessera
