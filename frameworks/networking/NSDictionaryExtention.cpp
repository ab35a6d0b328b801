#include "NSDictionaryExtention.h"

#include "platform/Value.h"

namespace {

const QString RedactedValue = QStringLiteral("<<Redacted>>");

bool isContainer(const QVariant& value) {
    return platform::isDictionary(value) || platform::isArray(value);
}

} // namespace

QVariantMap NSDictionaryExtention::hideValue(const QVariantMap& dictionary, const QString& key) {
    return recursive(dictionary, key).toMap();
}

QVariant NSDictionaryExtention::recursive(const QVariant& object, const QString& key) {
    if (platform::isDictionary(object)) {
        QVariantMap dictionary = object.toMap();
        for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
            if (it.key() == key)
                it.value() = RedactedValue;
            else if (isContainer(it.value()))
                it.value() = recursive(it.value(), key);
        }
        return dictionary;
    }
    if (platform::isArray(object)) {
        QVariantList array = object.toList();
        for (auto& element : array)
            if (isContainer(element))
                element = recursive(element, key);
        return array;
    }
    return object;
}
