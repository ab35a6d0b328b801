#include "app/legacystorage/OlderOFSInputStreams.h"

#include "libs/transfer/RaisedException.h"
#include "platform/Format.h"

#include <QFileInfo>

#include <vector>

namespace legacystorage {

std::shared_ptr<OFSSeekableInputStream> OFSSeekableInputStream::initWithFileAtPath(const QString& path) {
    const QFileInfo file(path);
    return std::shared_ptr<OFSSeekableInputStream>(
        new OFSSeekableInputStream(platform::InputStream::withFileAtPath(path), file.exists() ? file.size() : 0));
}

std::shared_ptr<OFSSeekableInputStream> OFSSeekableInputStream::initWithData(const QByteArray& data) {
    return std::shared_ptr<OFSSeekableInputStream>(new OFSSeekableInputStream(platform::InputStream::withData(data), data.size()));
}

std::shared_ptr<OFSSeekableInputStream> OFSSeekableInputStream::initWithURL(const QUrl& url) {
    if (!url.isLocalFile())
        throw transfer::RaisedException(transfer::InvalidArgumentException,
                                        QStringLiteral("OFSSeekableInputStream can only be used with data or files."));
    return initWithFileAtPath(url.toLocalFile());
}

qint64 OFSSeekableInputStream::read(char* buffer, qint64 maxLength) {
    if (seekError_)
        return -1;
    const qint64 count = backing_->read(buffer, maxLength);
    if (count > 0)
        totalBytesRead_ += count;
    return count;
}

void OFSSeekableInputStream::seek(quint64 count) {
    const Status status = streamStatus();
    if (status < Status::Open)
        throw transfer::RaisedException(transfer::InvalidArgumentException, QStringLiteral("Open the stream before seeking."));
    if (status >= Status::AtEnd)
        throw transfer::RaisedException(transfer::InvalidArgumentException,
                                        QStringLiteral("Unable to seek ahead as the stream is at end."));
    std::vector<char> scratch;
    quint64 skipped = 0;
    while (skipped < count) {
        const qint64 step = qint64(std::min<quint64>(count - skipped, quint64(LargestSeekRead)));
        scratch.resize(std::size_t(step));
        const qint64 read = this->read(scratch.data(), step);
        if (read <= 0) {
            // The stream ended (or failed) early: what follows would not be
            // the bytes from the offset.
            seekError_ = backing_->streamError().value_or(platform::Error(
                QStringLiteral("NSPOSIXErrorDomain"), 29,
                platform::format("Unable to seek ahead: the stream ended after %lli of %lli bytes.", qint64(skipped),
                                 qint64(count))));
            return;
        }
        skipped += quint64(read);
    }
}

} // namespace legacystorage
