#pragma once

// The entry into the settings catalogue: the parsing service chooses the
// factory of the customer's operating system by the dictionary's "os", the
// factory builds the groups of its creator list (in that order, which is the
// order of the categories on the result screen), and the result passes
// through the settings filter unless the caller asks otherwise.
// Plain values: a factory or a parsing service belongs to the thread that
// calls it.

#include "app/sharedsettings/data/SettingItem.h"

#include <QList>
#include <QVariantMap>

#include <optional>

namespace tessera {

class SettingsFactory {
public:
    virtual ~SettingsFactory() = default;

    QList<SettingCreator> settingCreators;

    virtual OSSettings makeSettings(const QVariantMap& settings) const = 0;

protected:
    SettingsFactory() = default;
    SettingsFactory(const SettingsFactory&) = default;
    SettingsFactory& operator=(const SettingsFactory&) = default;
};

// Do-not-disturb, cloud account, miscellaneous, messages, accessibility,
// accounts, cellular.
class IOSSettingFactory : public SettingsFactory {
public:
    IOSSettingFactory();
    OSSettings makeSettings(const QVariantMap& settings) const override;
};

// Do-not-disturb, cloud account, miscellaneous, accessibility.
class MacOSSettingFactory : public SettingsFactory {
public:
    MacOSSettingFactory();
    OSSettings makeSettings(const QVariantMap& settings) const override;
};

class SettingsParsingService {
public:
    // The settings of one window's customer, whose system decides what the
    // catalogue shows.
    explicit SettingsParsingService(CustomerSystem customer = {}) : customer_(std::move(customer)) {}
    // Nothing when "os" is missing or not exactly "iOS" or "macOS".
    std::optional<OSSettings> parseSettings(const QVariantMap& settings, bool applyFilter = true) const;

private:
    CustomerSystem customer_;
};

} // namespace tessera
