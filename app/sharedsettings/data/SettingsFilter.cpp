/*
 * Removes the setting groups and items that the bundled switch file turns off. The filter first
 * drops whole groups and then thins out the items of those left, finding the switches by group
 * key. Loading is kept apart from this in enableContent, which holds one process-wide result
 * behind a mutex.
 */
#include "app/sharedsettings/data/SettingsFilter.h"

#include "platform/Bundle.h"
#include "platform/Mutex.h"
#include "platform/PropertyList.h"
#include "platform/Value.h"

#include <QFile>

#include <mutex>

namespace tessera {

namespace {

// The loaded flag is separate from the content because a failed load is a result too: content
// stays empty, loaded turns true, and later calls do not try the file again.
struct EnableContent {
    platform::Mutex mutex;
    bool loaded TESSERA_GUARDED_BY(mutex) = false;
    std::optional<QVariantMap> content TESSERA_GUARDED_BY(mutex);
};

EnableContent& enableContentStore() {
    static EnableContent store;
    return store;
}

// The dictionary under `key`, when there is one.
std::optional<QVariantMap> dictionaryEntry(const QVariantMap& map, const QString& key) {
    const auto found = map.constFind(key);
    if (found == map.cend() || !platform::isDictionary(*found))
        return std::nullopt;
    return found->toMap();
}

// The switches of one group: content / "settingGroups" / <group key>.
std::optional<QVariantMap> groupSwitches(const std::optional<QVariantMap>& content, const QString& groupKey) {
    if (!content)
        return std::nullopt;
    const auto groups = dictionaryEntry(*content, SettingsFilter::settingGroupsKey);
    return groups ? dictionaryEntry(*groups, groupKey) : std::nullopt;
}

bool isSwitchedOff(const QVariantMap& switches, const QString& key) {
    const auto found = switches.constFind(key);
    return found != switches.cend() && platform::isBool(*found) && !found->toBool();
}

} // namespace

// Reads the file anew at each call; enableContent is the way to the kept result.
std::optional<QVariantMap> loadSSTEnablePlist() {
    const QString path = platform::Bundle::main().pathForResource(SettingsFilter::fileName, QStringLiteral("plist"));
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const platform::Expected<QVariant> list = platform::readPropertyList(file.readAll());
    if (!list || !platform::isDictionary(*list))
        return std::nullopt;
    return list->toMap();
}

std::optional<QVariantMap> SettingsFilter::enableContent() {
    EnableContent& store = enableContentStore();
    // Held through the load, so that threads arriving together wait for one read instead of each
    // reading the file.
    platform::MutexLock lock(store.mutex);
    if (!store.loaded) {
        store.content = loadSSTEnablePlist();
        store.loaded = true;
    }
    return store.content;
}

void SettingsFilter::resetEnableContentForTesting() {
    EnableContent& store = enableContentStore();
    platform::MutexLock lock(store.mutex);
    store.loaded = false;
    store.content.reset();
}

std::optional<OSSettings> SettingsFilter::filter(const std::optional<OSSettings>& settings,
                                                 const std::optional<QVariantMap>& content) {
    if (!settings || !content)
        return settings;
    OSSettings filtered = *settings;
    // From here on an index refers to the kept groups, not to the original ones: if the first of
    // three groups is dropped, index 0 is the former second.
    QList<SettingGroup> kept = filterGroups(filtered.settingGroups, content);
    for (qsizetype index = 0; index < kept.size(); ++index)
        kept[index].items = filterItems(kept.at(index).items, content, kept, index);
    filtered.settingGroups = kept;
    return filtered;
}

QList<SettingGroup> SettingsFilter::filterGroups(const QList<SettingGroup>& groups,
                                                 const std::optional<QVariantMap>& content) {
    QList<SettingGroup> kept;
    for (const SettingGroup& group : groups) {
        const auto switches = groupSwitches(content, group.groupKey());
        if (!switches || !isSwitchedOff(*switches, enableKey))
            kept.append(group);
    }
    return kept;
}

// The index serves only to find the group's key, so the items and the index must belong to the
// same group. An index outside the list returns the items unfiltered.
QList<SettingItem> SettingsFilter::filterItems(const QList<SettingItem>& items, const std::optional<QVariantMap>& content,
                                               const QList<SettingGroup>& groups, qsizetype index) {
    if (index < 0 || index >= groups.size())
        return items;
    const auto switches = groupSwitches(content, groups.at(index).groupKey());
    const auto itemSwitches = switches ? dictionaryEntry(*switches, itemsKey) : std::nullopt;
    if (!itemSwitches)
        return items;
    QList<SettingItem> kept;
    // The item's displayed key is matched, so where the catalogue shows a setting under another
    // key, the file has to name the shown one.
    for (const SettingItem& item : items)
        if (!isSwitchedOff(*itemSwitches, item.key))
            kept.append(item);
    return kept;
}

} // namespace tessera
