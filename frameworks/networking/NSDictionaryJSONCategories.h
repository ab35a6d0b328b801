#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Dictionaries to compact JSON bytes, and JSON bytes or documents to values.
struct NSDictionaryJSONCategories {
    // Compact UTF-8 JSON; none when the dictionary holds a value JSON cannot hold.
    static std::optional<QByteArray> toJSON(const QVariantMap& dictionary);
    // The parsed value (a dictionary for an object document, else as parsed);
    // invalid for null bytes (no error) and for bytes that are not JSON (the parse
    // error goes to `error` when given). Logs "JSON Response Data Received".
    static QVariant jsonDataToDictionary(const QByteArray& data, platform::OptionalError* error);
    // Loads the document at the URL (file or HTTP) synchronously and parses it;
    // invalid when loading or parsing fails. The load ends after `timeoutSeconds`.
    static QVariant dictionaryWithContentsOfJSONURLString(const QString& urlString, double timeoutSeconds = 60);
};
