#pragma once

// XML and binary property lists, to and from QVariant.
//
// Kinds: dictionary (QVariantMap, string keys), array (QVariantList), string
// (QString), integer (qint64; unsigned values above INT64_MAX as quint64), real
// (double), boolean (bool), data (QByteArray), date (QDateTime in UTC), and the
// UID kind of keyed archives (PlistUid). Absent or null values cannot be written.

#include "Error.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>

namespace platform {

// A reference into the object table of a keyed archive.
struct PlistUid {
    quint64 value = 0;
    friend bool operator==(PlistUid a, PlistUid b) { return a.value == b.value; }
};

enum class PlistFormat { Xml, Binary };

inline const QString PropertyListErrorDomain = QStringLiteral("NSCocoaErrorDomain");
// Codes used with that domain, as the platform uses them.
enum PropertyListErrorCode : int {
    PropertyListReadCorruptError = 3840,
    PropertyListWriteInvalidError = 3852,
};

// Reads either format (detected from the bytes).
Expected<QVariant> readPropertyList(const QByteArray& bytes, PlistFormat* detected = nullptr);
Expected<QVariant> readPropertyListFile(const QString& path);

// Fails for values that a property list cannot hold (absent, null, non-string
// dictionary keys, other types), naming the offending key path.
Expected<QByteArray> writePropertyList(const QVariant& value, PlistFormat format);
// Writes atomically (temporary file, then rename).
Expected<void> writePropertyListFile(const QString& path, const QVariant& value, PlistFormat format);

} // namespace platform

Q_DECLARE_METATYPE(platform::PlistUid)
