#include "InputStream.h"

#include "platform/PosixError.h"
#include "platform/Value.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// A read position given as a property value: a non-negative integer.
std::optional<qint64> offsetFrom(const QVariant& value) {
    if (!isInteger(value) || integerValue(value) < 0)
        return std::nullopt;
    return integerValue(value);
}

} // namespace

QVariant InputStream::propertyForKey(const QString&) const {
    return {};
}

bool InputStream::setProperty(const QVariant&, const QString&) {
    return false;
}

std::shared_ptr<InputStream> InputStream::withData(QByteArray data) {
    return std::make_shared<DataInputStream>(std::move(data));
}

std::shared_ptr<InputStream> InputStream::withFileAtPath(const QString& path) {
    return std::make_shared<FileInputStream>(path);
}

qint64 BasicInputStream::fail(Error error) {
    error_ = std::move(error);
    status_ = Status::Error;
    return -1;
}

// --- DataInputStream ---

DataInputStream::DataInputStream(QByteArray data) : data_(std::move(data)) {}

void DataInputStream::open() {
    if (streamStatus() == Status::NotOpen)
        setStatus(Status::Open);
}

void DataInputStream::close() {
    setStatus(Status::Closed);
}

qint64 DataInputStream::read(char* buffer, qint64 maxLength) {
    if (streamStatus() == Status::AtEnd)
        return 0;
    if (!isReadable() || maxLength < 1)
        return -1;
    const qint64 count = std::min(maxLength, qint64(data_.size()) - position_);
    if (count <= 0) {
        setStatus(Status::AtEnd);
        return 0;
    }
    std::memcpy(buffer, data_.constData() + position_, size_t(count));
    position_ += count;
    return count;
}

bool DataInputStream::hasBytesAvailable() const {
    return isReadable();
}

QVariant DataInputStream::propertyForKey(const QString& key) const {
    if (key == FileCurrentOffsetKey)
        return position_;
    return InputStream::propertyForKey(key);
}

bool DataInputStream::setProperty(const QVariant& value, const QString& key) {
    if (key != FileCurrentOffsetKey)
        return InputStream::setProperty(value, key);
    const auto offset = offsetFrom(value);
    if (!offset)
        return false;
    position_ = *offset;
    if (streamStatus() == Status::AtEnd)
        setStatus(Status::Open);
    return true;
}

// --- FileInputStream ---

FileInputStream::FileInputStream(QString path) : path_(std::move(path)) {}

FileInputStream::~FileInputStream() {
    if (fd_ >= 0)
        ::close(fd_);
}

void FileInputStream::open() {
    if (streamStatus() != Status::NotOpen)
        return;
    setStatus(Status::Opening);
    fd_ = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        fail(posixError(errno, path_));
        return;
    }
    if (offset_ > 0 && ::lseek(fd_, offset_, SEEK_SET) < 0) {
        fail(posixError(errno, path_));
        return;
    }
    setStatus(Status::Open);
}

void FileInputStream::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    setStatus(Status::Closed);
}

qint64 FileInputStream::read(char* buffer, qint64 maxLength) {
    if (streamStatus() == Status::AtEnd)
        return 0;
    if (!isReadable() || maxLength < 1)
        return -1;
    setStatus(Status::Reading);
    ssize_t count;
    do {
        count = ::read(fd_, buffer, size_t(maxLength));
    } while (count < 0 && errno == EINTR);
    if (count < 0)
        return fail(posixError(errno, path_));
    setStatus(count == 0 ? Status::AtEnd : Status::Open);
    return count;
}

bool FileInputStream::hasBytesAvailable() const {
    return isReadable();
}

QVariant FileInputStream::propertyForKey(const QString& key) const {
    if (key != FileCurrentOffsetKey)
        return InputStream::propertyForKey(key);
    if (fd_ >= 0)
        return qint64(::lseek(fd_, 0, SEEK_CUR));
    return offset_;
}

bool FileInputStream::setProperty(const QVariant& value, const QString& key) {
    if (key != FileCurrentOffsetKey)
        return InputStream::setProperty(value, key);
    const auto offset = offsetFrom(value);
    if (!offset)
        return false;
    if (fd_ >= 0 && ::lseek(fd_, *offset, SEEK_SET) < 0)
        return false;
    offset_ = *offset;
    if (streamStatus() == Status::AtEnd)
        setStatus(Status::Open);
    return true;
}

// --- ConcatenatedInputStream ---

ConcatenatedInputStream::ConcatenatedInputStream(std::vector<InputStreamPtr> pieces) : pieces_(std::move(pieces)) {
    std::erase(pieces_, nullptr);
}

void ConcatenatedInputStream::open() {
    if (streamStatus() == Status::NotOpen)
        setStatus(Status::Open);
}

void ConcatenatedInputStream::close() {
    if (current_ < pieces_.size() && pieces_[current_]->streamStatus() != Status::NotOpen)
        pieces_[current_]->close();
    setStatus(Status::Closed);
}

// Opens the current piece when it has not been opened yet; false when none is left.
bool ConcatenatedInputStream::prepareCurrent() {
    if (current_ >= pieces_.size())
        return false;
    InputStream& piece = *pieces_[current_];
    if (piece.streamStatus() == Status::NotOpen)
        piece.open();
    return true;
}

qint64 ConcatenatedInputStream::read(char* buffer, qint64 maxLength) {
    if (streamStatus() == Status::AtEnd)
        return 0;
    if (!isReadable() || maxLength < 1)
        return -1;
    setStatus(Status::Reading);
    while (prepareCurrent()) {
        InputStream& piece = *pieces_[current_];
        const qint64 count = piece.streamStatus() == Status::Error ? -1 : piece.read(buffer, maxLength);
        if (count > 0) {
            setStatus(Status::Open);
            return count;
        }
        if (count < 0)
            return fail(piece.streamError().value_or(posixError(EIO)));
        piece.close();
        ++current_;
    }
    setStatus(Status::AtEnd);
    return 0;
}

bool ConcatenatedInputStream::hasBytesAvailable() const {
    if (!isReadable())
        return false;
    if (current_ >= pieces_.size())
        return true;  // the read that reports the end
    const InputStream& piece = *pieces_[current_];
    switch (piece.streamStatus()) {
    case Status::NotOpen:
    case Status::AtEnd:
    case Status::Error:
        return true;  // a read opens it, moves on, or reports the failure at once
    default:
        return piece.hasBytesAvailable();
    }
}

} // namespace platform
