#pragma once

// Strict decoding of JSON objects into typed records, as the platform's
// decoder does it: the first missing key, null for a required key or wrong
// type fails the record with the key path. 1 is not a boolean, an integer
// field refuses 2.5, a number sent as text is not a number.

#include "platform/Error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace kelvane::json {

// Thrown inside a decode and turned into a platform::Error at its top.
class DecodingFailure : public std::exception {
public:
    explicit DecodingFailure(platform::Error error) : error_(std::move(error)) {}
    const platform::Error& error() const { return error_; }
    const char* what() const noexcept override { return "decoding failure"; }

private:
    platform::Error error_;
};

// Error codes of the platform's decoder (NSCocoaErrorDomain).
inline constexpr qint64 valueNotFoundCode = 4865;
inline constexpr qint64 readCorruptCode = 4864;

// The error for JSON text that does not parse, before any key is read.
platform::Error dataCorrupted(const QString& debugDescription);

// Reads the keys of one JSON object.
class ObjectDecoder {
public:
    // Fails unless `value` is an object.
    ObjectDecoder(const QJsonValue& value, QStringList path);

    qint64 integer(const QString& key) const;
    bool boolean(const QString& key) const;
    QString text(const QString& key) const;
    QStringList textList(const QString& key) const;

    std::optional<qint64> optionalInteger(const QString& key) const;
    std::optional<double> optionalReal(const QString& key) const;
    std::optional<QString> optionalText(const QString& key) const;
    std::optional<QStringList> optionalTextList(const QString& key) const;

    // A list whose elements a nested decoder reads (element path "key[i]").
    template <typename T>
    QList<T> list(const QString& key, const std::function<T(const QJsonValue&, const QStringList&)>& element) const {
        const QJsonArray array = arrayValue(required(key), key);
        QList<T> result;
        result.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i)
            result.append(element(array.at(i), elementPath(key, i)));
        return result;
    }

    // A nested record that may be missing or null.
    template <typename T>
    std::optional<T> optionalRecord(const QString& key,
                                    const std::function<T(const QJsonValue&, const QStringList&)>& record) const {
        const QJsonValue value = object_.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        return record(value, keyPath(key));
    }

private:
    QJsonValue required(const QString& key) const;
    QJsonArray arrayValue(const QJsonValue& value, const QString& key) const;
    QStringList keyPath(const QString& key) const;
    QStringList elementPath(const QString& key, qsizetype index) const;
    QStringList readTextList(const QJsonValue& value, const QString& key) const;

    QJsonObject object_;
    QStringList path_;
};

// Runs a throwing decode and returns its value or its error.
template <typename T>
platform::Expected<T> run(const std::function<T()>& decode) {
    try {
        return decode();
    } catch (const DecodingFailure& failure) {
        return failure.error();
    }
}

} // namespace kelvane::json
