#include "libs/logging/TAVzlibNSInputStream.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <vector>

#include <zlib.h>

namespace tav {

struct TAVzlibNSInputStream::Impl {
    explicit Impl(std::shared_ptr<platform::InputStream> parent) : parent(std::move(parent)) {
        deflating = deflateInit(&zstream, Z_DEFAULT_COMPRESSION) == Z_OK;
    }

    ~Impl() {
        if (deflating)
            deflateEnd(&zstream);
    }

    // Compresses `length` bytes (none with Z_FINISH) into carryOverData.
    void deflateChunk(const char* input, qint64 length, int flush, qint64 outputLength) {
        output.resize(std::size_t(outputLength));
        zstream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input));
        zstream.avail_in = uInt(length);
        int result;
        do {
            zstream.next_out = reinterpret_cast<Bytef*>(output.data());
            zstream.avail_out = uInt(outputLength);
            result = deflate(&zstream, flush);
            carryOverData.append(output.data(), qsizetype(outputLength - zstream.avail_out));
        } while (zstream.avail_out == 0 && result != Z_STREAM_END && result != Z_STREAM_ERROR);
    }

    void complete(qint64 outputLength) {
        deflateChunk(nullptr, 0, Z_FINISH, outputLength);
        deflateEnd(&zstream);
        deflating = false;
        completed = true;
    }

    const std::shared_ptr<platform::InputStream> parent;
    z_stream zstream{};
    bool deflating = false;
    bool completed = false;  // the checksum has been produced
    bool drained = false;    // ... and delivered; reads return 0
    QByteArray carryOverData;
    std::vector<char> input;
    std::vector<char> output;
};

TAVzlibNSInputStream::TAVzlibNSInputStream(std::shared_ptr<platform::InputStream> parentStream)
    : d(std::make_unique<Impl>(std::move(parentStream))) {}

TAVzlibNSInputStream::~TAVzlibNSInputStream() = default;

void TAVzlibNSInputStream::open() {
    d->parent->open();
}

void TAVzlibNSInputStream::close() {
    d->parent->close();
}

qint64 TAVzlibNSInputStream::read(char* buffer, qint64 maxLength) {
    if (d->drained)
        return 0;
    if (maxLength < 1)
        return -1;
    const qint64 limit = std::min(maxLength, MaximumChunkLength);
    // With a full read's worth already waiting the parent is left alone, so
    // that what is held back stays below two chunks whatever the reader's
    // buffer (compressed data can be larger than its input).
    if (!d->completed && d->carryOverData.size() < limit) {
        d->input.resize(std::size_t(limit));
        const qint64 count = d->parent->read(d->input.data(), limit);
        if (count < 0)
            return count;
        if (count > 0)
            d->deflateChunk(d->input.data(), count, Z_SYNC_FLUSH, limit);
        else
            d->complete(limit);
    }
    const qint64 delivered = std::min<qint64>(limit, d->carryOverData.size());
    std::memcpy(buffer, d->carryOverData.constData(), std::size_t(delivered));
    d->carryOverData.remove(0, qsizetype(delivered));
    if (delivered == 0 && d->completed)
        d->drained = true;
    return delivered;
}

bool TAVzlibNSInputStream::hasBytesAvailable() const {
    return d->completed || !d->carryOverData.isEmpty() || d->parent->hasBytesAvailable();
}

platform::InputStream::Status TAVzlibNSInputStream::streamStatus() const {
    const Status parentStatus = d->parent->streamStatus();
    if (parentStatus == Status::Closed || parentStatus == Status::Error)
        return parentStatus;
    if (d->drained)
        return Status::AtEnd;
    // The parent's end is not ours while compressed bytes are still to come.
    return parentStatus == Status::AtEnd ? Status::Open : parentStatus;
}

platform::OptionalError TAVzlibNSInputStream::streamError() const {
    return d->parent->streamError();
}

QVariant TAVzlibNSInputStream::propertyForKey(const QString& key) const {
    return d->parent->propertyForKey(key);
}

bool TAVzlibNSInputStream::setProperty(const QVariant& value, const QString& key) {
    return d->parent->setProperty(value, key);
}

const std::shared_ptr<platform::InputStream>& TAVzlibNSInputStream::parentStream() const {
    return d->parent;
}

} // namespace tav
