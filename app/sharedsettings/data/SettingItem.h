#pragma once

// What a customer's settings dictionary becomes for display: the setting items,
// their groups (one bit field of the dictionary each), the settings of one
// device, and the bit-mask test. Plain values, built anew for every result.

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tessera {

// The customer's system as one window knows it from the customer's settings:
// the OS version the device reported (empty while none arrived) and whether
// it is a Mac.
struct CustomerSystem {
    QString osVersion;
    bool macOS = true;
};

// The customer system of the settings being read on this thread: set by the
// settings parser for the length of one parse, read by the catalogue.
class CustomerSystemScope {
public:
    explicit CustomerSystemScope(CustomerSystem customer);
    ~CustomerSystemScope();
    CustomerSystemScope(const CustomerSystemScope&) = delete;
    CustomerSystemScope& operator=(const CustomerSystemScope&) = delete;
    // The innermost scope's system; the default one outside any.
    static const CustomerSystem& current();

private:
    CustomerSystem customer_;
    const CustomerSystemScope* outer_;
};

// One displayed setting.
struct SettingItem {
    QString key;                      // a setting key of SettingsKeys
    QVariant value;                   // the state; a Boolean for every catalogue item
    QString category;                 // the localized category title
    QVariantMap articleUrlDictionary; // "articleStatus" and "articleLink"
    bool newValue = false;            // changed since the previous request of the session

    friend bool operator==(const SettingItem&, const SettingItem&) = default;
};

// One category of the result table.
struct GroupedSettingItem {
    QString category;
    std::optional<QList<SettingItem>> value;
};

// A group of settings that the device reports as one bit field. Each catalogue
// type (SSiOSCellular...) derives from it without adding data, answers its key
// from the type (`groupKey()`, static) and makes its items from the bit field;
// a group held as SettingGroup answers the same key from the instance.
class SettingGroup {
public:
    QString groupKey() const { return groupKey_; }
    QList<SettingItem> items;

protected:
    SettingGroup(QString groupKey, QList<SettingItem> groupItems)
        : items(std::move(groupItems)), groupKey_(std::move(groupKey)) {}

private:
    QString groupKey_;
};

// A group's key in the settings dictionary and how to make the group from
// the key's bit field.
struct SettingCreator {
    QString groupKey;
    std::function<SettingGroup(quint64 value)> make;
};

// The operating systems of the catalogue; also the values of the settings
// dictionary's "os".
enum class OsType { iOS, macOS };

QString osTypeRawValue(OsType type);
// "iOS" or "macOS" exactly; nothing for any other text.
std::optional<OsType> osTypeFromRawValue(const QString& text);

// The settings of one customer device: macOS settings or iOS settings.
struct OSSettings {
    OsType osType = OsType::macOS;
    QList<SettingGroup> settingGroups;

    // The items of all groups, group after group.
    QList<SettingItem> allSettingItems() const;

    // One group per creator, in the creators' order, for each creator whose key
    // holds a bit field: a non-negative whole number, or text of decimal digits
    // with an optional sign ("+12"; "-0" is 0) that fits in 64 bits. Any other
    // entry, a malformed text included, leaves the group out.
    static OSSettings makeSettings(OsType osType, const QVariantMap& settings, const QList<SettingCreator>& creators);
};

// The bit field of a dictionary entry, as makeSettings reads it.
std::optional<quint64> settingBitField(const QVariant& entry);

struct BitMaskUtil {
    // True when every bit of the mask is set in the value. Each operand must be
    // an unsigned number or a non-negative 32-bit signed one; anything else
    // (text, a negative or 64-bit signed number, a Boolean) gives false.
    static bool isMaskSet(const QVariant& value, const QVariant& mask);
};

} // namespace tessera
