#pragma once

// The platform's keyed-archive format: an object graph in a binary property
// list {"$version": 100000, "$archiver": "NSKeyedArchiver", "$top": {"root":
// UID}, "$objects": [...]}. "$objects"[0] is "$null" and UID 0 is nil; every
// string, number, boolean and data value is its own "$objects" entry, referred
// to by UID from the containers.
//
// Values map as the rest of the platform layer has them (see Value.h):
// dictionary QVariantMap, array QVariantList, string QString, integer qint64,
// real double, boolean bool, data QByteArray, date QDateTime (milliseconds),
// NSNull std::nullptr_t (platform::null()), and nil an absent QVariant.
//
// Decoding is secure: only the plain value classes are accepted (NSDictionary,
// NSArray, NSString, NSData, NSDate, NSNull and their mutable variants, with
// numbers and booleans as plain entries). Any other class, a cycle, a
// reference outside "$objects", nesting deeper than 512 containers, more than
// 2^20 values beyond the entries of "$objects", or bytes that are not such an
// archive give an error in the platform's domain, never a crash or a hang;
// the error's user info says what was wrong under "NSDebugDescription".

#include "Error.h"

#include <QByteArray>
#include <QFlags>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <utility>

namespace platform {

inline const QString KeyedArchiveErrorDomain = QStringLiteral("NSCocoaErrorDomain");
// The platform's coder codes.
enum KeyedArchiveErrorCode : int {
    // Not an archive, a refused class, a broken or cyclic graph, a root of a
    // kind the caller did not allow.
    KeyedArchiveReadCorruptError = 4864,
    // The root is nil, or "$top" has no "root", and the caller did not allow it.
    KeyedArchiveValueNotFoundError = 4865,
};

// A decoded dictionary with at least one key that is not a string, its entries
// in the archive's order. (Dictionaries with only string keys decode as
// QVariantMap.) The writer accepts it too.
struct KeyedDictionary {
    QList<std::pair<QVariant, QVariant>> entries;
    friend bool operator==(const KeyedDictionary& a, const KeyedDictionary& b) { return a.entries == b.entries; }
};

// A decoded archive whose "$top" has no "root" key (written by coders that
// name their top-level objects, such as "$0", "$1"): every top-level value by
// its key, nil as an absent QVariant.
struct KeyedArchiveTop {
    QVariantMap objects;
    friend bool operator==(const KeyedArchiveTop& a, const KeyedArchiveTop& b) { return a.objects == b.objects; }
};

// What a caller accepts as the decoded root. Nested values may be of any
// plain kind whatever the root kinds are.
enum class ArchiveRootKind : unsigned {
    Nil = 1u << 0,         // absent QVariant
    Null = 1u << 1,        // NSNull
    Boolean = 1u << 2,
    Number = 1u << 3,      // integer or real
    String = 1u << 4,
    Data = 1u << 5,
    Date = 1u << 6,
    Array = 1u << 7,
    Dictionary = 1u << 8,  // QVariantMap or KeyedDictionary
    TopLevel = 1u << 9,    // KeyedArchiveTop
};
Q_DECLARE_FLAGS(ArchiveRootKinds, ArchiveRootKind)

// The platform's archiver output for the value. Object order and class entries
// follow the platform's archiver (see KeyedArchive.cpp). Equal strings, equal
// numbers and equal booleans share one entry. A value the format cannot hold
// inside a container (an absent value, a type outside the kinds above, a
// string holding U+0000, an unsigned integer above INT64_MAX, an invalid date)
// is written as NSNull; an absent root is written as nil.
QByteArray keyedArchive(const QVariant& root);

// Decodes an archive, in either property-list format, refusing a root outside
// allowedRoots.
Expected<QVariant> keyedUnarchive(const QByteArray& bytes, ArchiveRootKinds allowedRoots);

} // namespace platform

Q_DECLARE_OPERATORS_FOR_FLAGS(platform::ArchiveRootKinds)
Q_DECLARE_METATYPE(platform::KeyedDictionary)
Q_DECLARE_METATYPE(platform::KeyedArchiveTop)

namespace platform {

// Every root kind that a keyed archive can decode to.
inline constexpr ArchiveRootKinds AnyArchiveRoot = ArchiveRootKind::Nil | ArchiveRootKind::Null
    | ArchiveRootKind::Boolean | ArchiveRootKind::Number | ArchiveRootKind::String | ArchiveRootKind::Data
    | ArchiveRootKind::Date | ArchiveRootKind::Array | ArchiveRootKind::Dictionary | ArchiveRootKind::TopLevel;

} // namespace platform
