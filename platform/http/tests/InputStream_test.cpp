#include "platform/InputStream.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::ConcatenatedInputStream;
using platform::InputStream;
using Status = platform::InputStream::Status;

namespace {

// A stream that hands out its bytes a few at a time, as a slow source does.
class TricklingStream : public platform::BasicInputStream {
public:
    TricklingStream(QByteArray data, qint64 step) : data_(std::move(data)), step_(step) {}
    void open() override { setStatus(Status::Open); }
    void close() override { setStatus(Status::Closed); }
    bool hasBytesAvailable() const override { return isReadable(); }
    qint64 read(char* buffer, qint64 maxLength) override {
        if (streamStatus() == Status::AtEnd)
            return 0;
        const qint64 count = std::min({maxLength, step_, qint64(data_.size()) - position_});
        if (count == 0) {
            setStatus(Status::AtEnd);
            return 0;
        }
        std::memcpy(buffer, data_.constData() + position_, size_t(count));
        position_ += count;
        return count;
    }

private:
    QByteArray data_;
    qint64 step_;
    qint64 position_ = 0;
};

// A stream that fails after its first bytes.
class FailingStream : public platform::BasicInputStream {
public:
    void open() override { setStatus(Status::Open); }
    void close() override { setStatus(Status::Closed); }
    bool hasBytesAvailable() const override { return isReadable(); }
    qint64 read(char* buffer, qint64) override {
        if (delivered_)
            return fail(platform::Error(QStringLiteral("test"), 42));
        delivered_ = true;
        buffer[0] = 'x';
        return 1;
    }

private:
    bool delivered_ = false;
};

// Reads to the end with reads of `chunk` bytes, stopping at a failure.
QByteArray drain(InputStream& stream, qint64 chunk = 7) {
    QByteArray all;
    std::vector<char> buffer(static_cast<std::size_t>(chunk));
    while (true) {
        const qint64 count = stream.read(buffer.data(), chunk);
        if (count <= 0)
            return all;
        all.append(buffer.data(), count);
    }
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

} // namespace

TEST(InputStream, StatusValuesAreThoseOfThePlatform) {
    const std::vector<std::pair<Status, int>> values{
        {Status::NotOpen, 0}, {Status::Opening, 1}, {Status::Open, 2},   {Status::Reading, 3},
        {Status::Writing, 4}, {Status::AtEnd, 5},   {Status::Closed, 6}, {Status::Error, 7},
    };
    for (const auto& [status, value] : values)
        EXPECT_EQ(int(status), value);
}

TEST(InputStream, DataStreamGoesThroughItsStates) {
    auto stream = InputStream::withData("hello world");
    char buffer[64];
    EXPECT_EQ(stream->streamStatus(), Status::NotOpen);
    EXPECT_EQ(stream->read(buffer, 4), -1) << "a stream that is not open cannot be read";
    EXPECT_EQ(stream->streamStatus(), Status::NotOpen);

    stream->open();
    EXPECT_EQ(stream->streamStatus(), Status::Open);
    EXPECT_EQ(stream->read(buffer, 5), 5);
    EXPECT_EQ(QByteArray(buffer, 5), "hello");
    EXPECT_EQ(stream->streamStatus(), Status::Open);
    EXPECT_EQ(stream->read(buffer, 64), 6);
    EXPECT_EQ(stream->streamStatus(), Status::Open) << "the end is known only once a read returns 0";
    EXPECT_TRUE(stream->hasBytesAvailable()) << "the read that reports the end does not wait";
    EXPECT_EQ(stream->read(buffer, 64), 0);
    EXPECT_EQ(stream->streamStatus(), Status::AtEnd);
    EXPECT_EQ(stream->read(buffer, 64), 0);

    stream->close();
    EXPECT_EQ(stream->streamStatus(), Status::Closed);
    EXPECT_FALSE(stream->streamError());
}

TEST(InputStream, DataStreamReadPositionCanBeSet) {
    auto stream = InputStream::withData("0123456789");
    EXPECT_TRUE(stream->setProperty(qint64(6), InputStream::FileCurrentOffsetKey));
    stream->open();
    EXPECT_EQ(drain(*stream), "6789");
    EXPECT_EQ(stream->propertyForKey(InputStream::FileCurrentOffsetKey).toLongLong(), 10);
    EXPECT_FALSE(stream->setProperty(QStringLiteral("x"), InputStream::FileCurrentOffsetKey));
    EXPECT_FALSE(stream->setProperty(qint64(1), QStringLiteral("other key")));
}

TEST(InputStream, FileStreamReadsTheFileFromTheOffset) {
    QTemporaryDir dir;
    QByteArray content;
    for (int i = 0; i < 10000; ++i)
        content.append(char('a' + i % 26));
    const QString path = writeFile(dir, QStringLiteral("body.bin"), content);

    auto whole = InputStream::withFileAtPath(path);
    whole->open();
    EXPECT_EQ(drain(*whole, 4096), content);
    EXPECT_EQ(whole->streamStatus(), Status::AtEnd);

    auto tail = InputStream::withFileAtPath(path);
    ASSERT_TRUE(tail->setProperty(qint64(9000), InputStream::FileCurrentOffsetKey));
    tail->open();
    EXPECT_EQ(drain(*tail), content.mid(9000));
}

TEST(InputStream, FileStreamOfAMissingFileFailsWithThePosixError) {
    QTemporaryDir dir;
    auto stream = InputStream::withFileAtPath(dir.filePath(QStringLiteral("missing")));
    stream->open();
    EXPECT_EQ(stream->streamStatus(), Status::Error);
    ASSERT_TRUE(stream->streamError());
    EXPECT_EQ(stream->streamError()->domain(), QStringLiteral("NSPOSIXErrorDomain"));
    EXPECT_EQ(stream->streamError()->code(), ENOENT);
    char buffer[4];
    EXPECT_EQ(stream->read(buffer, 4), -1);
    EXPECT_FALSE(stream->hasBytesAvailable());
}

TEST(InputStream, ConcatenatedStreamReadsEveryPieceInOrderAndNeverSpansTwo) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("middle"), "-file-");
    auto first = std::make_shared<platform::DataInputStream>("head");
    auto middle = InputStream::withFileAtPath(path);
    auto empty = InputStream::withData({});
    auto last = std::make_shared<TricklingStream>("tail bytes", 3);
    ConcatenatedInputStream stream({first, middle, empty, last});

    stream.open();
    EXPECT_EQ(middle->streamStatus(), Status::NotOpen) << "a piece opens when it becomes current";
    char buffer[64];
    EXPECT_EQ(stream.read(buffer, 64), 4) << "a read returns what one piece gave";
    EXPECT_EQ(middle->streamStatus(), Status::NotOpen);
    EXPECT_EQ(stream.read(buffer, 64), 6);
    EXPECT_EQ(first->streamStatus(), Status::Closed) << "an exhausted piece is closed";

    const QByteArray rest = drain(stream, 64);
    EXPECT_EQ(rest, "tail bytes") << "short reads of a piece are not its end";
    EXPECT_EQ(stream.streamStatus(), Status::AtEnd);
    EXPECT_EQ(last->streamStatus(), Status::Closed);
}

TEST(InputStream, ShortReadsAreNeverTakenForTheEnd) {
    QByteArray content;
    for (int i = 0; i < 1000; ++i)
        content.append(char(i % 251));
    ConcatenatedInputStream stream(
        {std::make_shared<TricklingStream>(content.left(500), 1), std::make_shared<TricklingStream>(content.mid(500), 13)});
    stream.open();
    EXPECT_EQ(drain(stream, 4096), content);
}

TEST(InputStream, ConcatenatedStreamStopsAtAFailingPiece) {
    auto failing = std::make_shared<FailingStream>();
    auto after = InputStream::withData("never read");
    ConcatenatedInputStream stream({InputStream::withData("ok"), failing, after});
    stream.open();
    EXPECT_EQ(drain(stream), "okx");
    EXPECT_EQ(stream.streamStatus(), Status::Error);
    ASSERT_TRUE(stream.streamError());
    EXPECT_EQ(stream.streamError()->code(), 42);
    EXPECT_EQ(after->streamStatus(), Status::NotOpen);
    char buffer[4];
    EXPECT_EQ(stream.read(buffer, 4), -1);
}

TEST(InputStream, ConcatenatedStreamOfAMissingFileReportsItsError) {
    QTemporaryDir dir;
    ConcatenatedInputStream stream({InputStream::withData("a"), InputStream::withFileAtPath(dir.filePath(QStringLiteral("gone")))});
    stream.open();
    EXPECT_EQ(drain(stream), "a");
    ASSERT_TRUE(stream.streamError());
    EXPECT_EQ(stream.streamError()->code(), ENOENT);
}
