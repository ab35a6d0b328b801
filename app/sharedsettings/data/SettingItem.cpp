/*
 * Turns the entries of a settings dictionary into setting groups: makeSettings looks up the key of
 * one creator after another, settingBitField reads the entry as 64 bits, and the creator makes the
 * group from them. Entries that cannot be read exactly yield nothing rather than a rounded or
 * wrapped number. The customer's system travels beside this path in a per-thread chain of
 * CustomerSystemScope objects, so a scope has to be alive while the creators run.
 */
#include "app/sharedsettings/data/SettingItem.h"

#include "platform/Value.h"

#include <cmath>
#include <limits>

namespace tessera {

namespace {
thread_local const CustomerSystemScope* innermostScope = nullptr;
}

// Scopes form a stack through outer_: a new one remembers the scope it covers, and the destructor
// puts that one back. They must therefore end in reverse order of creation and on the thread that
// made them, as local variables do.
CustomerSystemScope::CustomerSystemScope(CustomerSystem customer) : customer_(std::move(customer)), outer_(innermostScope) {
    innermostScope = this;
}

CustomerSystemScope::~CustomerSystemScope() {
    innermostScope = outer_;
}

// The reference points into the innermost scope, so do not keep it past that scope's end.
const CustomerSystem& CustomerSystemScope::current() {
    static const CustomerSystem none;
    return innermostScope ? innermostScope->customer_ : none;
}


namespace {

// An unsigned operand of the mask test: unsigned types as they are, a signed
// 32-bit one widened when it is not negative.
std::optional<quint64> maskOperand(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return value.toULongLong();
    case QMetaType::Int: {
        const int signedValue = value.toInt();
        if (signedValue < 0)
            return std::nullopt;
        return quint64(signedValue);
    }
    default:
        return std::nullopt;
    }
}

std::optional<quint64> parseDecimalBitField(const QString& text) {
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text.at(at) == u'+' || text.at(at) == u'-')) {
        negative = text.at(at) == u'-';
        ++at;
    }
    if (at == text.size())
        return std::nullopt;
    quint64 value = 0;
    for (; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = quint64(c.unicode() - u'0');
        // Checked before multiplying, since unsigned overflow would wrap silently. With
        // 1844674407370955161 read so far, a last digit 5 gives exactly the 64-bit maximum and
        // passes, while 6 lowers the limit to 1844674407370955160 and fails.
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    // A minus sign passes only before zeros.
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

} // namespace

QString osTypeRawValue(OsType type) {
    return type == OsType::iOS ? QStringLiteral("iOS") : QStringLiteral("macOS");
}

std::optional<OsType> osTypeFromRawValue(const QString& text) {
    if (text == QStringLiteral("iOS"))
        return OsType::iOS;
    if (text == QStringLiteral("macOS"))
        return OsType::macOS;
    return std::nullopt;
}

QList<SettingItem> OSSettings::allSettingItems() const {
    QList<SettingItem> all;
    for (const SettingGroup& group : settingGroups)
        all.append(group.items);
    return all;
}

std::optional<quint64> settingBitField(const QVariant& entry) {
    switch (platform::kindOf(entry)) {
    case platform::ValueKind::Integer:
        // Unsigned types skip the signed conversion below, in which a field with bit 63 set would
        // look negative and be refused.
        if (entry.typeId() == QMetaType::ULongLong || entry.typeId() == QMetaType::UInt || entry.typeId() == QMetaType::ULong ||
            entry.typeId() == QMetaType::UShort || entry.typeId() == QMetaType::UChar)
            return entry.toULongLong();
        if (entry.toLongLong() < 0)
            return std::nullopt;
        return quint64(entry.toLongLong());
    case platform::ValueKind::Real: {
        // Only a whole number inside the 64-bit range converts exactly.
        const double real = entry.toDouble();
        // The bound is 2^64, which a double holds exactly; the largest 64-bit integer would round
        // up to it, so the comparison has to be >=.
        if (!std::isfinite(real) || real < 0 || real != std::floor(real) || real >= 18446744073709551616.0)
            return std::nullopt;
        return quint64(real);
    }
    case platform::ValueKind::String:
        return parseDecimalBitField(entry.toString());
    default:
        return std::nullopt;
    }
}

OSSettings OSSettings::makeSettings(OsType osType, const QVariantMap& settings, const QList<SettingCreator>& creators) {
    OSSettings result;
    result.osType = osType;
    for (const SettingCreator& creator : creators) {
        const auto found = settings.constFind(creator.groupKey);
        if (found == settings.cend())
            continue;
        if (const std::optional<quint64> bits = settingBitField(*found))
            result.settingGroups.append(creator.make(*bits));
    }
    return result;
}

// A value of 6 has every bit of mask 2, but 8 lacks one bit of mask 9, as 8 & 9 is 8. Mask 0 asks
// for no bit and passes for any accepted value.
bool BitMaskUtil::isMaskSet(const QVariant& value, const QVariant& mask) {
    const std::optional<quint64> bits = maskOperand(value);
    const std::optional<quint64> wanted = maskOperand(mask);
    if (!bits || !wanted)
        return false;
    return (*bits & *wanted) == *wanted;
}

} // namespace tessera
