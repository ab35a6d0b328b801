#pragma once

// Pull streams in place of the platform's input streams: request bodies,
// multipart bodies and deflating streams are built on them.
//
// A reader opens the stream, calls read() until it returns 0, and closes it.
//  - read() returns the number of bytes placed in the buffer (> 0), 0 only at the
//    end of the stream, and -1 on failure (status Error, streamError() set). A
//    read may deliver fewer bytes than asked for anywhere in the stream: a short
//    read never means the end; only 0 does.
//  - hasBytesAvailable() says whether a read can be made now without waiting, the
//    read that reports the end included. A stream whose bytes come from elsewhere
//    answers false while nothing has arrived, and readers that must not block (the
//    HTTP layer) wait for it instead of reading.
//  - streamStatus() has the platform's values. Status Reading holds only while a
//    read runs; afterwards the stream is Open again, or AtEnd once a read has
//    returned 0.
//
// Streams send no events and are not scheduled anywhere: they are pulled. One
// reader at a time; a stream handed to another thread (the HTTP layer reads
// request bodies on its network thread) is that thread's until the reader is done.

#include "Error.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace platform {

class InputStream {
public:
    // The platform's stream status values.
    enum class Status {
        NotOpen = 0,
        Opening = 1,
        Open = 2,
        Reading = 3,
        Writing = 4,
        AtEnd = 5,
        Closed = 6,
        Error = 7,
    };

    // The property key of the read position, in bytes from the start: a qint64
    // (read and written as the platform's file streams do).
    static inline const QString FileCurrentOffsetKey = QStringLiteral("NSStreamFileCurrentOffsetKey");

    InputStream() = default;
    virtual ~InputStream() = default;
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    virtual void open() = 0;
    virtual void close() = 0;
    // See above: > 0 bytes, 0 at the end, -1 on failure. Reading a stream that is
    // not open (not yet opened, or closed) returns -1 and changes nothing.
    virtual qint64 read(char* buffer, qint64 maxLength) = 0;
    virtual bool hasBytesAvailable() const = 0;
    virtual Status streamStatus() const = 0;
    virtual OptionalError streamError() const = 0;

    // Stream properties; a stream that does not know a key answers an invalid
    // QVariant and refuses to set it.
    virtual QVariant propertyForKey(const QString& key) const;
    virtual bool setProperty(const QVariant& value, const QString& key);

    static std::shared_ptr<InputStream> withData(QByteArray data);
    static std::shared_ptr<InputStream> withFileAtPath(const QString& path);
};

using InputStreamPtr = std::shared_ptr<InputStream>;

// Common state handling of the streams below.
class BasicInputStream : public InputStream {
public:
    Status streamStatus() const override { return status_; }
    OptionalError streamError() const override { return error_; }

protected:
    void setStatus(Status status) { status_ = status; }
    // Records a failure: status Error, the error kept, -1 for read() to return.
    qint64 fail(Error error);
    bool isReadable() const { return status_ == Status::Open; }

private:
    Status status_ = Status::NotOpen;
    OptionalError error_;
};

// The bytes of a buffer.
class DataInputStream : public BasicInputStream {
public:
    explicit DataInputStream(QByteArray data);

    void open() override;
    void close() override;
    qint64 read(char* buffer, qint64 maxLength) override;
    bool hasBytesAvailable() const override;

    // FileCurrentOffsetKey: a position past the end reads as the end.
    QVariant propertyForKey(const QString& key) const override;
    bool setProperty(const QVariant& value, const QString& key) override;

private:
    QByteArray data_;
    qint64 position_ = 0;
};

// The bytes of a file, read as they are needed. Opening a file that cannot be
// read gives status Error with "NSPOSIXErrorDomain" and the errno.
class FileInputStream : public BasicInputStream {
public:
    explicit FileInputStream(QString path);
    ~FileInputStream() override;

    void open() override;
    void close() override;
    qint64 read(char* buffer, qint64 maxLength) override;
    bool hasBytesAvailable() const override;

    // FileCurrentOffsetKey, before or after opening: reading starts there.
    QVariant propertyForKey(const QString& key) const override;
    bool setProperty(const QVariant& value, const QString& key) override;

    const QString& path() const { return path_; }

private:
    QString path_;
    int fd_ = -1;
    qint64 offset_ = 0;
};

// Several streams read one after the other. Each piece is opened when it becomes
// current (unless its owner opened it already) and closed once it has returned 0;
// a read never spans two pieces. A failing piece makes this stream fail with the
// piece's error; it does not move on.
class ConcatenatedInputStream : public BasicInputStream {
public:
    explicit ConcatenatedInputStream(std::vector<InputStreamPtr> pieces);

    void open() override;
    void close() override;
    qint64 read(char* buffer, qint64 maxLength) override;
    bool hasBytesAvailable() const override;

private:
    bool prepareCurrent();

    std::vector<InputStreamPtr> pieces_;
    std::size_t current_ = 0;
};

} // namespace platform
