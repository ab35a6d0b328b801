#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// A copy of a dictionary in which every value of one key, at any depth (nested
// dictionaries, dictionaries inside arrays), reads "<<Redacted>>": for log lines.
struct NSDictionaryExtention {
    // The receiver is not changed; a value under the key that is a container is
    // replaced whole.
    static QVariantMap hideValue(const QVariantMap& dictionary, const QString& key);
    // The step behind hideValue: dictionaries and arrays are walked, anything else
    // comes back unchanged.
    static QVariant recursive(const QVariant& object, const QString& key);
};
