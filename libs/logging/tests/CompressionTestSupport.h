#pragma once

// What the tests of the deflating stream and of the upload path share.

#include <QByteArray>
#include <QRandomGenerator>

#include <optional>

#include <zlib.h>

namespace logging_testing {

// Incompressible bytes, the same for the same seed.
inline QByteArray randomBytes(qint64 size, quint32 seed = 42) {
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    for (qint64 i = size / 4 * 4; i < size; ++i)
        bytes[i] = char(generator.generate());
    return bytes;
}

// Inflates one complete zlib stream; nullopt when the data is not exactly one
// (truncated, or bytes after its end).
inline std::optional<QByteArray> inflateAll(const QByteArray& compressed) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    QByteArray output;
    char buffer[65536];
    int result;
    do {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        output.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    } while (result == Z_OK);
    const bool complete = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return complete ? std::optional(output) : std::nullopt;
}

} // namespace logging_testing
