#include "CompressionTestSupport.h"
#include "libs/logging/TAVzlibNSInputStream.h"
#include "libs/transfer/tests/TransferTestSupport.h"

#include <gtest/gtest.h>


using platform::InputStream;
using tav::TAVzlibNSInputStream;
using transfer_testing::readAll;
using Status = platform::InputStream::Status;

using logging_testing::inflateAll;
using logging_testing::randomBytes;

namespace {

constexpr qint64 Chunk = TAVzlibNSInputStream::MaximumChunkLength;

QByteArray text(qint64 size) {
    QByteArray bytes;
    while (bytes.size() < size)
        bytes += "2026-12-15 10:00:00.000 Tessera[100:200] <Info> a log line that repeats itself\n";
    return bytes.left(size);
}

// A parent that hands out at most `limit` bytes per read, or fails after
// `failAfter` bytes.
class ShortReadStream : public platform::BasicInputStream {
public:
    ShortReadStream(QByteArray bytes, qint64 limit, qint64 failAfter = -1)
        : bytes_(std::move(bytes)), limit_(limit), failAfter_(failAfter) {}

    void open() override { setStatus(Status::Open); }
    void close() override { setStatus(Status::Closed); }
    bool hasBytesAvailable() const override { return isReadable(); }
    qint64 read(char* buffer, qint64 maxLength) override {
        if (!isReadable())
            return -1;
        if (failAfter_ >= 0 && position_ >= failAfter_)
            return fail(platform::Error(QStringLiteral("NSPOSIXErrorDomain"), EIO, QStringLiteral("read failed")));
        const qint64 count = std::min({maxLength, limit_, bytes_.size() - position_});
        std::copy_n(bytes_.constData() + position_, count, buffer);
        position_ += count;
        if (count == 0)
            setStatus(Status::AtEnd);
        return count;
    }

private:
    QByteArray bytes_;
    qint64 position_ = 0;
    qint64 limit_;
    qint64 failAfter_;
};

TEST(DeflateTest, OutputInflatesToTheParentsBytesForEverySizeAndReaderBuffer) {
    struct Case {
        const char* name;
        QByteArray input;
    } inputs[] = {
        {"empty", QByteArray()},
        {"one byte", QByteArray("x")},
        {"exactly one chunk", text(Chunk)},
        {"exactly two chunks", text(2 * Chunk)},
        {"text", text(1'000'003)},
        {"incompressible", randomBytes(3 * 1024 * 1024 + 17, 7)},
    };
    const qint64 bufferSizes[] = {7, 65536, Chunk, 4 * Chunk};
    for (const Case& input : inputs) {
        for (const qint64 bufferSize : bufferSizes) {
            SCOPED_TRACE(testing::Message() << input.name << ", reader buffer " << bufferSize);
            TAVzlibNSInputStream stream(InputStream::withData(input.input));
            const auto result = readAll(stream, bufferSize);
            ASSERT_EQ(result.counts.back(), 0);
            for (const qint64 count : result.counts)
                ASSERT_LE(count, std::min(bufferSize, Chunk));
            EXPECT_EQ(inflateAll(result.bytes), input.input);
            // The zlib stream ends with the Adler-32 checksum of the input.
            const uLong checksum = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(input.input.constData()),
                                           uInt(input.input.size()));
            const QByteArray trailer = result.bytes.right(4);
            EXPECT_EQ(quint32(uchar(trailer[0])) << 24 | quint32(uchar(trailer[1])) << 16 |
                          quint32(uchar(trailer[2])) << 8 | quint32(uchar(trailer[3])),
                      quint32(checksum));
            EXPECT_EQ(stream.streamStatus(), Status::AtEnd);
        }
    }
}

TEST(DeflateTest, ShortReadsOfTheParentAreNotItsEnd) {
    const QByteArray input = text(500'000) + randomBytes(200'000, 3);
    for (const qint64 parentLimit : {qint64(1), qint64(1000), Chunk - 1}) {
        TAVzlibNSInputStream stream(std::make_shared<ShortReadStream>(input, parentLimit));
        const auto result = readAll(stream, Chunk);
        EXPECT_EQ(result.counts.back(), 0);
        // One zlib stream with everything in it: an early finish would leave
        // bytes after its end, which inflating refuses.
        EXPECT_EQ(inflateAll(result.bytes), input) << "parent limit " << parentLimit;
    }
}

TEST(DeflateTest, TheEndIsReportedOnlyAfterTheLastCompressedByte) {
    const QByteArray input = randomBytes(10'000, 11);
    auto parent = InputStream::withData(input);
    TAVzlibNSInputStream stream(parent);
    stream.open();
    char buffer[100];
    QByteArray output;
    qint64 count;
    bool sawParentEndBeforeOurs = false;
    while ((count = stream.read(buffer, sizeof buffer)) > 0) {
        output.append(buffer, count);
        if (parent->streamStatus() == Status::AtEnd && stream.streamStatus() != Status::AtEnd) {
            sawParentEndBeforeOurs = true;
            EXPECT_EQ(stream.streamStatus(), Status::Open);
            EXPECT_TRUE(stream.hasBytesAvailable());
        }
    }
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(sawParentEndBeforeOurs);
    EXPECT_EQ(stream.streamStatus(), Status::AtEnd);
    EXPECT_EQ(inflateAll(output), input);
    stream.close();
    EXPECT_EQ(stream.streamStatus(), Status::Closed);
}

TEST(DeflateTest, AFailingParentsErrorIsPassedOn) {
    TAVzlibNSInputStream stream(std::make_shared<ShortReadStream>(text(10'000), 1000, 3000));
    const auto result = readAll(stream, Chunk);
    EXPECT_EQ(result.counts.size(), 4u);  // three chunks, then the failure
    EXPECT_EQ(result.counts.back(), -1);
    EXPECT_EQ(stream.streamStatus(), Status::Error);
    ASSERT_TRUE(stream.streamError());
    EXPECT_EQ(stream.streamError()->code(), EIO);
}

} // namespace
