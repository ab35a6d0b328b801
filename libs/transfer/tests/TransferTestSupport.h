#pragma once

// What the tests of the transfer classes and of their copies share: reading a
// stream to its end, and a body stream that holds its bytes back until the
// test lets them go.

#include "platform/InputStream.h"
#include "testing/Waiting.h"

#include <QByteArray>

#include <atomic>
#include <vector>

namespace transfer_testing {

struct ReadResult {
    QByteArray bytes;
    std::vector<qint64> counts;  // every read's result, the final 0 or -1 included
};

// Opens (when not yet open) and reads until 0 or -1.
inline ReadResult readAll(platform::InputStream& stream, qint64 bufferSize = 1 << 20) {
    if (stream.streamStatus() == platform::InputStream::Status::NotOpen)
        stream.open();
    ReadResult result;
    QByteArray buffer(bufferSize, Qt::Uninitialized);
    for (;;) {
        const qint64 count = stream.read(buffer.data(), bufferSize);
        result.counts.push_back(count);
        if (count <= 0)
            return result;
        result.bytes.append(buffer.constData(), count);
    }
}

// A body stream that reports nothing available until release(); it records
// when the reader first asked for bytes.
class GatedInputStream : public platform::BasicInputStream {
public:
    explicit GatedInputStream(QByteArray bytes) : bytes_(std::move(bytes)) {}

    void release() { released_ = true; }

    // Waits until the reader has asked for bytes at least once.
    bool waitUntilAsked() { return asked_.wait(); }

    void open() override { setStatus(Status::Open); }
    void close() override { setStatus(Status::Closed); }
    bool hasBytesAvailable() const override {
        asked_.set();
        return released_ && isReadable();
    }
    qint64 read(char* buffer, qint64 maxLength) override {
        if (!isReadable() || maxLength < 1)
            return -1;
        const qint64 count = std::min<qint64>(maxLength, bytes_.size() - position_);
        std::copy_n(bytes_.constData() + position_, count, buffer);
        position_ += count;
        if (count == 0)
            setStatus(Status::AtEnd);
        return count;
    }

private:
    QByteArray bytes_;
    qint64 position_ = 0;
    std::atomic<bool> released_{false};
    mutable testing_support::Event asked_;
};

} // namespace transfer_testing
