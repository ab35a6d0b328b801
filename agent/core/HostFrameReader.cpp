#include "agent/core/HostFrameReader.h"

#include "platform/KeyedArchive.h"

namespace agent {

namespace {

const QByteArray BinaryPlistMagic = QByteArrayLiteral("bplist00");

bool mayBeBinaryPlist(QByteArrayView bytes) {
    const qsizetype n = std::min<qsizetype>(bytes.size(), BinaryPlistMagic.size());
    return bytes.first(n) == QByteArrayView(BinaryPlistMagic).first(n);
}

} // namespace

HostFrameReader::HostFrameReader(qint64 maximumFrameLength)
    : maximum_(maximumFrameLength), finder_(maximumFrameLength) {}

void HostFrameReader::setDelimiter(const QByteArray& delimiter) {
    delimiter_ = delimiter;
    finder_.reset();
    scanFrom_ = 0;
    firstCandidate_.reset();
}

void HostFrameReader::append(const QByteArray& bytes) {
    if (!tooLarge_)
        buffer_.append(bytes);
}

void HostFrameReader::reset() {
    buffer_.clear();
    setDelimiter({});
    tooLarge_ = false;
}

QByteArray HostFrameReader::takeBuffered() {
    QByteArray buffered = std::exchange(buffer_, QByteArray());
    setDelimiter(delimiter_);
    return buffered;
}

HostFrame HostFrameReader::take(HostFrame::Kind kind, qsizetype frameLength, qsizetype consumed, QString reason) {
    HostFrame frame{kind, buffer_.first(frameLength), std::move(reason)};
    buffer_.remove(0, consumed);
    finder_.reset();
    scanFrom_ = 0;
    firstCandidate_.reset();
    return frame;
}

std::optional<HostFrame> HostFrameReader::next() {
    if (tooLarge_ || buffer_.isEmpty())
        return std::nullopt;
    return delimiter_.isEmpty() ? nextBare() : nextDelimited();
}

HostFrame HostFrameReader::tooLarge() {
    tooLarge_ = true;
    buffer_.clear();
    return HostFrame{HostFrame::Kind::TooLarge, {}, QStringLiteral("no frame ends within %1 bytes").arg(maximum_)};
}

std::optional<HostFrame> HostFrameReader::nextBare() {
    if (!mayBeBinaryPlist(buffer_))
        return take(HostFrame::Kind::Archive, buffer_.size(), buffer_.size());
    if (buffer_.size() < BinaryPlistMagic.size())
        return std::nullopt;
    const platform::BinaryPlistFrame found = finder_.find(buffer_);
    switch (found.status) {
    case platform::BinaryPlistFrame::Status::Complete:
        return take(HostFrame::Kind::Archive, found.length, found.length);
    case platform::BinaryPlistFrame::Status::Incomplete:
        break;
    case platform::BinaryPlistFrame::Status::Corrupt:
        // An archive too large to take ends the connection, whatever it holds;
        // the bytes of a malformed one are dropped.
        if (found.beyondMaximum)
            return tooLarge();
        return take(HostFrame::Kind::Corrupt, buffer_.size(), buffer_.size(), found.reason);
    }
    if (buffer_.size() >= maximum_)
        return tooLarge();
    return std::nullopt;
}

std::optional<HostFrame> HostFrameReader::nextDelimited() {
    const qsizetype d = delimiter_.size();
    for (;;) {
        const qsizetype at = buffer_.indexOf(delimiter_, scanFrom_);
        if (at < 0) {
            scanFrom_ = std::max(scanFrom_, buffer_.size() - d + 1);
            const qsizetype pending = firstCandidate_ ? *firstCandidate_ : buffer_.size();
            if (pending > maximum_ || buffer_.size() > maximum_ + d)
                return tooLarge();
            return std::nullopt;
        }
        // Whatever ends here, the frame before this delimiter is too large.
        if (at > maximum_)
            return tooLarge();
        scanFrom_ = at + 1;
        const QByteArrayView body = QByteArrayView(buffer_).first(at);
        if (body.size() < BinaryPlistMagic.size() || !body.startsWith(BinaryPlistMagic))
            return take(HostFrame::Kind::Archive, at, at + d);
        const platform::BinaryPlistFrame found = finder_.find(body);
        if (found.status == platform::BinaryPlistFrame::Status::Complete && found.length == at)
            return take(HostFrame::Kind::Archive, at, at + d);
        if (found.status == platform::BinaryPlistFrame::Status::Corrupt && found.beyondMaximum)
            return tooLarge();
        if (found.status == platform::BinaryPlistFrame::Status::Incomplete) {
            // The delimiter may lie inside the archive: look further.
            if (!firstCandidate_)
                firstCandidate_ = at;
            continue;
        }
        if (found.status == platform::BinaryPlistFrame::Status::Corrupt && firstCandidate_) {
            // What came before the first delimiter was a broken archive.
            const qsizetype first = *firstCandidate_;
            return take(HostFrame::Kind::Corrupt, first, first + d, found.reason);
        }
        return take(HostFrame::Kind::Corrupt, at, at + d,
                    found.status == platform::BinaryPlistFrame::Status::Corrupt
                        ? found.reason
                        : QStringLiteral("the archive ends before the delimiter"));
    }
}

platform::Expected<QVariant> decodeHostMessage(const QByteArray& frame) {
    return platform::keyedUnarchive(frame, platform::ArchiveRootKind::Dictionary | platform::ArchiveRootKind::Array
                                               | platform::ArchiveRootKind::String);
}

} // namespace agent
