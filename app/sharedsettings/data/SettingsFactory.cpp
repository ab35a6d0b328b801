/*
 * Picks the creator list for the customer's operating system and lets OSSettings::makeSettings run
 * it over the dictionary. The steps meet in parseSettings: it sets the customer scope, reads "os",
 * builds a factory for this one call and then applies the filter if asked to.
 */
#include "app/sharedsettings/data/SettingsFactory.h"

#include "app/sharedsettings/data/SettingGroups.h"
#include "app/sharedsettings/data/SettingsFilter.h"
#include "app/sharedsettings/data/SharedSettingsConstants.h"
#include "platform/Value.h"

namespace tessera {

IOSSettingFactory::IOSSettingFactory() {
    // The order here is the order of the groups in the result; a dictionary key without a creator
    // in this list is ignored.
    settingCreators = {SSiOSDoNotDisturb::creator(), SSiOSNimbra::creator(),        SSiOSMiscSettings::creator(),
                       SSiOSMessages::creator(),     SSiOSAccessibility::creator(), SSiOSAccounts::creator(),
                       SSiOSCellular::creator()};
}

OSSettings IOSSettingFactory::makeSettings(const QVariantMap& settings) const {
    return OSSettings::makeSettings(OsType::iOS, settings, settingCreators);
}

MacOSSettingFactory::MacOSSettingFactory() {
    settingCreators = {SSMacDoNotDisturb::creator(), SSMacNimbra::creator(), SSMacMiscSettings::creator(),
                       SSMacAccessibility::creator()};
}

OSSettings MacOSSettingFactory::makeSettings(const QVariantMap& settings) const {
    return OSSettings::makeSettings(OsType::macOS, settings, settingCreators);
}

std::optional<OSSettings> SettingsParsingService::parseSettings(const QVariantMap& settings, bool applyFilter) const {
    // Must be a named local that lives until the groups are made, because the catalogue reads the
    // customer's system through it.
    const CustomerSystemScope scope(customer_);
    const QVariant os = settings.value(osKey);
    if (!platform::isString(os))
        return std::nullopt;
    const std::optional<OsType> type = osTypeFromRawValue(os.toString());
    std::optional<OSSettings> result;
    if (type == OsType::iOS)
        result = IOSSettingFactory().makeSettings(settings);
    else if (type == OsType::macOS)
        result = MacOSSettingFactory().makeSettings(settings);
    // An unknown "os" text leaves the result empty, and the filter hands that back unchanged.
    if (applyFilter)
        result = SettingsFilter::filter(result, SettingsFilter::enableContent());
    return result;
}

} // namespace tessera
