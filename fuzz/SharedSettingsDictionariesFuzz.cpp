// Property lists from outside as the shared settings read them: a customer
// device's settings dictionary through the catalogue, the filter file and the
// settings configuration. Nothing crashes, the catalogue never makes more
// items than it has settings, and the filter only ever removes.
#include "app/sharedsettings/data/ConfigurationResponses.h"
#include "app/sharedsettings/data/SettingsFactory.h"
#include "app/sharedsettings/data/SettingsFilter.h"
#include "app/sharedsettings/data/SettingsKeys.h"
#include "app/sharedsettings/data/SharedSettingsConfigurationManager.h"
#include "platform/PropertyList.h"
#include "platform/Value.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

// Every setting shown in every group, so that every item is built.
void showEverySetting() {
    QList<tessera::KeyAttributeItem> settings;
    for (const QString& key : tessera::SettingsKeys::allSettingKeys())
        settings.append({key, {{QStringLiteral("hidden"), QStringLiteral("0")}}});
    QList<tessera::GroupItem> groups;
    for (const char* group : {"iOS-DND", "iOS-Nimbra", "iOS-Misc", "iOS-Messages", "iOS-Access", "iOS-Accounts",
                              "iOS-Cellular", "macOS-DND", "macOS-Nimbra", "maOS-Misc", "macOS-Access"})
        groups.append({QString::fromLatin1(group), settings});
    tessera::SharedSettingsConfigurationManager::shared()->setSettingsConfig(groups);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool configured = (showEverySetting(), true);
    (void)configured;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto list = platform::readPropertyList(bytes);
    if (!list)
        return 0;
    (void)tessera::ConfigurationResponses::decode(*list);
    if (!platform::isDictionary(*list))
        return 0;
    const QVariantMap dictionary = list->toMap();
    const auto unfiltered = tessera::SettingsParsingService({QStringLiteral("15.0"), true}).parseSettings(dictionary, false);
    // The dictionary doubles as a filter file.
    const auto filtered = tessera::SettingsFilter::filter(unfiltered, dictionary);
    if (unfiltered.has_value() != filtered.has_value())
        std::abort();
    if (!unfiltered)
        return 0;
    const qsizetype made = unfiltered->allSettingItems().size();
    if (made > 63 || filtered->allSettingItems().size() > made || filtered->settingGroups.size() > unfiltered->settingGroups.size())
        std::abort();
    return 0;
}
