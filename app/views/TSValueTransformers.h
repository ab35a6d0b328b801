#pragma once

// The value transformers of the interface builders: model values ("YES" and
// "NO" strings, numbers, image data, device type identifiers and file paths)
// turned into what a view shows. None keeps state.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVariant>

#include <optional>

namespace tessera {

// Image data and an image with its transparent margins trimmed; back to PNG.
struct TSImageTransformer {
    static std::optional<QImage> transformedValue(const std::optional<QByteArray>& data);
    static std::optional<QByteArray> reverseTransformedValue(const std::optional<QImage>& image);
};

// Any present value "YES", an absent one "NO".
struct TSNilStringTransform {
    static QString transformedValue(const QVariant& value);
};

// "YES" true, any other string false; absent stays absent.
struct TSStringBoolTransform {
    static std::optional<bool> transformedValue(const QVariant& value);
};

// A number whose integer value is 1 "YES"; anything else "NO".
struct TSBoolStringTransform {
    static QString transformedValue(const QVariant& value);
};

// A device type identifier ("com.corvana…") gives the type's icon; any other
// string is a file path whose image is read. An iPhone's image is 16 by 16.
struct TSStringImageTransform {
    static std::optional<QImage> transformedValue(const QVariant& value);
};

} // namespace tessera
