#pragma once

// An input stream that yields the bytes of another stream (its parent)
// compressed as one zlib stream (header, deflate data at the default level,
// Adler-32 checksum), compressing while it is read.
//
// Each read takes at most 131,072 bytes from the parent and delivers at most
// that many: the compressed form of every chunk is flushed at once, and what
// does not fit the reader's buffer is kept for the next reads. Only the
// parent's end (a read of 0) completes the compressed data; a short read of
// the parent is not its end. The stream reports its own end only after the
// last compressed byte was delivered.
//
// Opening, closing, availability and errors are the parent's; a failing
// parent's -1 is passed on.

#include "platform/InputStream.h"

#include <memory>

namespace tav {

class TAVzlibNSInputStream : public platform::InputStream {
public:
    static constexpr qint64 MaximumChunkLength = 0x20000;

    explicit TAVzlibNSInputStream(std::shared_ptr<platform::InputStream> parentStream);
    ~TAVzlibNSInputStream() override;

    void open() override;
    void close() override;
    qint64 read(char* buffer, qint64 maxLength) override;
    bool hasBytesAvailable() const override;
    Status streamStatus() const override;
    platform::OptionalError streamError() const override;
    QVariant propertyForKey(const QString& key) const override;
    bool setProperty(const QVariant& value, const QString& key) override;

    const std::shared_ptr<platform::InputStream>& parentStream() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tav
