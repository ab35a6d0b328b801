#pragma once

// The application's own switchboard over the settings catalogue: the bundle
// resource "sst_enable.plist" (XML or binary) can switch off whole setting
// groups or single settings:
//
//   {"settingGroups": {<group key>: {"enable": <Boolean>,
//                                    "items": {<item key>: <Boolean>}}}}
//
// Only the Boolean false switches off; everything missing or of another type
// leaves the group or item in place, and without a readable file nothing is
// filtered. The file is read once per process, at the first filtering.

#include "app/sharedsettings/data/SettingItem.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tessera {

class SettingsFilter {
public:
    static inline const QString fileName = QStringLiteral("sst_enable");
    static inline const QString settingGroupsKey = QStringLiteral("settingGroups");
    static inline const QString enableKey = QStringLiteral("enable");
    static inline const QString itemsKey = QStringLiteral("items");

    // The file's content, loaded on first use and kept.
    static std::optional<QVariantMap> enableContent();
    // Tests: forget the content, so that the next use loads the file again.
    static void resetEnableContentForTesting();

    static std::optional<OSSettings> filter(const std::optional<OSSettings>& settings,
                                            const std::optional<QVariantMap>& content);
    static QList<SettingGroup> filterGroups(const QList<SettingGroup>& groups, const std::optional<QVariantMap>& content);
    // The items of the group at `index` of the kept `groups`.
    static QList<SettingItem> filterItems(const QList<SettingItem>& items, const std::optional<QVariantMap>& content,
                                          const QList<SettingGroup>& groups, qsizetype index);
};

// The main bundle's "sst_enable.plist" when its root is a dictionary; nothing
// when it is missing, unreadable or of another shape.
std::optional<QVariantMap> loadSSTEnablePlist();

} // namespace tessera
