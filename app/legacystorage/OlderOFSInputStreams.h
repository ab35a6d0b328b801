#pragma once

// Body streams of the older storage client:
//  - OFSSeekableInputStream delivers a file or a buffer; once opened, seek()
//    moves it ahead by reading and discarding, at most 1 MiB per read. The
//    rest of an interrupted upload.
//  - OFSMultiPartInputStream, a multipart/form-data body whose parts become
//    streams when it is opened: contentLength() is 0 before and exact after,
//    and parts added later are not sent. The default boundary is
//    "0xKhTmLbOuNdArY"; a value part with an empty value adds nothing. The
//    layout is transfer::MultiPartInputStream's.
// A stream belongs to the transfer that reads it, one thread at a time.

#include "libs/transfer/MultiPartInputStream.h"
#include "libs/transfer/MultiPartPart.h"
#include "platform/InputStream.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>

namespace legacystorage {

class OFSSeekableInputStream : public platform::InputStream {
public:
    static constexpr qint64 LargestSeekRead = 1048576;

    static std::shared_ptr<OFSSeekableInputStream> initWithFileAtPath(const QString& path);
    static std::shared_ptr<OFSSeekableInputStream> initWithData(const QByteArray& data);
    // File URLs only; any other raises transfer::RaisedException
    // ("NSInvalidArgumentException").
    static std::shared_ptr<OFSSeekableInputStream> initWithURL(const QUrl& url);

    // Moves `count` bytes ahead of the current position. Raises
    // transfer::RaisedException ("NSInvalidArgumentException") before the
    // stream is open and once it is at its end (or closed, or failed), without
    // moving. A stream that ends or fails before `count` bytes were skipped
    // fails: reading it then gives -1 with that error.
    void seek(quint64 count);

    qint64 length() const { return length_; }
    qint64 totalBytesRead() const { return totalBytesRead_; }
    qint64 remainingLength() const { return length_ - totalBytesRead_; }

    void open() override { backing_->open(); }
    void close() override { backing_->close(); }
    qint64 read(char* buffer, qint64 maxLength) override;
    bool hasBytesAvailable() const override { return true; }
    Status streamStatus() const override { return seekError_ ? Status::Error : backing_->streamStatus(); }
    platform::OptionalError streamError() const override { return seekError_ ? seekError_ : backing_->streamError(); }
    QVariant propertyForKey(const QString& key) const override { return backing_->propertyForKey(key); }
    bool setProperty(const QVariant& value, const QString& key) override { return backing_->setProperty(value, key); }

private:
    OFSSeekableInputStream(std::shared_ptr<platform::InputStream> backing, qint64 length)
        : backing_(std::move(backing)), length_(length) {}

    std::shared_ptr<platform::InputStream> backing_;
    qint64 length_ = 0;
    qint64 totalBytesRead_ = 0;
    platform::OptionalError seekError_;
};

class OFSMultiPartPart : public transfer::MultiPartPart {
public:
    OFSMultiPartPart(const QString& partName, const QString& value)
        : MultiPartPart(transfer::MultiPartFlavor::olderStorage(), partName, value) {}
    // Raises transfer::RaisedException for a missing, unreadable or folder file.
    OFSMultiPartPart(const QString& partName, const QUrl& fileURL)
        : MultiPartPart(transfer::MultiPartFlavor::olderStorage(), partName, fileURL) {}
    OFSMultiPartPart(const QString& partName, std::shared_ptr<platform::InputStream> stream,
                     const QString& nameForStreamContent, std::optional<qint64> approximateLength)
        : MultiPartPart(transfer::MultiPartFlavor::olderStorage(), partName, std::move(stream), nameForStreamContent,
                        approximateLength) {}
};

class OFSMultiPartInputStream : public transfer::MultiPartInputStream {
public:
    explicit OFSMultiPartInputStream(const QString& boundary = {})
        : MultiPartInputStream(transfer::MultiPartFlavor::olderStorage(), boundary) {}
};

} // namespace legacystorage
