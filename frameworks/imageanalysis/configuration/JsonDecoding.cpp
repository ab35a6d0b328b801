#include "configuration/JsonDecoding.h"

#include <limits>

namespace kelvane::json {

namespace {

const QString errorDomain = QStringLiteral("NSCocoaErrorDomain");
const QString debugDescriptionKey = QStringLiteral("NSDebugDescription");
const QString codingPathKey = QStringLiteral("NSCodingPath");

QString pathText(const QStringList& path) { return path.join(u'.').replace(QStringLiteral(".["), QStringLiteral("[")); }

platform::Error makeError(qint64 code, const QString& description, const QString& debug, const QStringList& path) {
    return platform::Error(errorDomain, code,
                           QVariantMap{{platform::Error::LocalizedDescriptionKey, description},
                                       {debugDescriptionKey, debug},
                                       {codingPathKey, pathText(path)}});
}

const QString missingText = QStringLiteral("The data couldn’t be read because it is missing.");
const QString corruptText = QStringLiteral("The data couldn’t be read because it isn’t in the correct format.");

QString typeName(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("a dictionary");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

[[noreturn]] void fail(platform::Error error) { throw DecodingFailure(std::move(error)); }

platform::Error mismatch(const QStringList& path, const QString& type, const QJsonValue& found) {
    return makeError(readCorruptCode, corruptText,
                     QStringLiteral("Expected to decode %1 but found %2 instead.").arg(type, typeName(found)), path);
}

platform::Error keyNotFound(const QStringList& path, const QString& key) {
    return makeError(valueNotFoundCode, missingText,
                     QStringLiteral("No value associated with key \"%1\" at \"%2\".")
                         .arg(key, pathText(QStringList(path) << key)),
                     QStringList(path) << key);
}

platform::Error valueNotFound(const QStringList& path, const QString& type) {
    return makeError(valueNotFoundCode, missingText,
                     QStringLiteral("Expected %1 value but found null instead.").arg(type), path);
}

} // namespace

platform::Error dataCorrupted(const QString& debugDescription) {
    return platform::Error(errorDomain, readCorruptCode,
                           QVariantMap{{platform::Error::LocalizedDescriptionKey, corruptText},
                                       {debugDescriptionKey, debugDescription}});
}

ObjectDecoder::ObjectDecoder(const QJsonValue& value, QStringList path) : path_(std::move(path)) {
    if (value.isNull() || value.isUndefined())
        fail(valueNotFound(path_, QStringLiteral("a dictionary")));
    if (!value.isObject())
        fail(mismatch(path_, QStringLiteral("a dictionary"), value));
    object_ = value.toObject();
}

QStringList ObjectDecoder::keyPath(const QString& key) const { return QStringList(path_) << key; }

QStringList ObjectDecoder::elementPath(const QString& key, qsizetype index) const {
    return QStringList(path_) << key << QStringLiteral("[%1]").arg(index);
}

QJsonValue ObjectDecoder::required(const QString& key) const {
    const QJsonValue value = object_.value(key);
    if (value.isUndefined())
        fail(keyNotFound(path_, key));
    if (value.isNull())
        fail(valueNotFound(keyPath(key), QStringLiteral("a")));
    return value;
}

QJsonArray ObjectDecoder::arrayValue(const QJsonValue& value, const QString& key) const {
    if (!value.isArray())
        fail(mismatch(keyPath(key), QStringLiteral("an array"), value));
    return value.toArray();
}

namespace {

qint64 integerFrom(const QJsonValue& value, const QStringList& path) {
    // A JSON number without a fractional part; Qt keeps integer literals exact.
    if (!value.isDouble())
        fail(mismatch(path, QStringLiteral("an integer"), value));
    constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
    const qint64 integer = value.toInteger(sentinel);
    if (integer == sentinel && value.toDouble() != static_cast<double>(sentinel))
        fail(makeError(readCorruptCode, corruptText,
                       QStringLiteral("Parsed JSON number <%1> does not fit in Int.")
                           .arg(QString::number(value.toDouble(), 'g', 17)),
                       path));
    return integer;
}

QString textFrom(const QJsonValue& value, const QStringList& path) {
    if (!value.isString())
        fail(mismatch(path, QStringLiteral("a string"), value));
    return value.toString();
}

} // namespace

qint64 ObjectDecoder::integer(const QString& key) const { return integerFrom(required(key), keyPath(key)); }

bool ObjectDecoder::boolean(const QString& key) const {
    const QJsonValue value = required(key);
    if (!value.isBool())
        fail(mismatch(keyPath(key), QStringLiteral("a boolean"), value));
    return value.toBool();
}

QString ObjectDecoder::text(const QString& key) const { return textFrom(required(key), keyPath(key)); }

QStringList ObjectDecoder::readTextList(const QJsonValue& value, const QString& key) const {
    const QJsonArray array = arrayValue(value, key);
    QStringList result;
    result.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        if (element.isNull())
            fail(valueNotFound(elementPath(key, i), QStringLiteral("a string")));
        result << textFrom(element, elementPath(key, i));
    }
    return result;
}

QStringList ObjectDecoder::textList(const QString& key) const { return readTextList(required(key), key); }

std::optional<qint64> ObjectDecoder::optionalInteger(const QString& key) const {
    const QJsonValue value = object_.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return integerFrom(value, keyPath(key));
}

std::optional<double> ObjectDecoder::optionalReal(const QString& key) const {
    const QJsonValue value = object_.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isDouble())
        fail(mismatch(keyPath(key), QStringLiteral("a number"), value));
    return value.toDouble();
}

std::optional<QString> ObjectDecoder::optionalText(const QString& key) const {
    const QJsonValue value = object_.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return textFrom(value, keyPath(key));
}

std::optional<QStringList> ObjectDecoder::optionalTextList(const QString& key) const {
    const QJsonValue value = object_.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return readTextList(value, key);
}

} // namespace kelvane::json
