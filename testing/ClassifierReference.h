#pragma once

// The explicit-content classifier's own runtime (testing/classifier/reference.mjs,
// run by Node.js from the package cache), for the tests and the benchmark that
// set our inference beside it.

#include "testing/BuildPaths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

namespace testing_support {

// The reference's input form of an image: width and height (unsigned 32-bit,
// little endian), then each pixel's red, green and blue bytes, row by row.
inline QByteArray classifierReferenceInput(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray bytes(8, '\0');
    const quint32 sides[2] = {quint32(rgb.width()), quint32(rgb.height())};
    for (int i = 0; i < 2; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + b] = char(sides[i] >> (8 * b) & 0xff);
    for (int y = 0; y < rgb.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    return bytes;
}

// Node resolves the script's imports from the folder it is in: the script goes
// into `folder`, beside a link to the cache's packages. Returns the script's path.
inline QString placeClassifierReference(const QString& folder, const QString& script, const QString& packages) {
    QDir().mkpath(folder);
    const QString placed = folder + QStringLiteral("/reference.mjs");
    QFile::copy(besideProgram(script), placed);
    QFile::link(packages + QStringLiteral("/node_modules"), folder + QStringLiteral("/node_modules"));
    return placed;
}

} // namespace testing_support
