#pragma once

// Splits the bytes a host sends into frames: keyed archives (binary property
// lists), each followed by the connection's delimiter once the host has named
// one. Bytes accumulate until a whole frame has arrived, so a message split
// over several reads, or several messages in one read, each come out once.
//
// Without a delimiter a frame is one whole binary property list, found by its
// own layout; bytes that are not one (another format, garbage) make up one
// frame as they arrived, for the decoder to refuse or accept.
//
// With a delimiter a frame ends at a delimiter, but the delimiter's bytes may
// also occur inside an archive: a delimiter at which the archive before it is
// still incomplete is taken as part of it, unless a later delimiter shows the
// bytes up to the first one were no archive at all (a truncated one).
//
// A frame longer than the maximum is reported once as too large, whatever it
// holds and however it arrives (an archive whose objects would run past the
// maximum, bytes that run past it without ending, a delimiter beyond it); the
// connection is then to be closed.

#include "platform/Error.h"
#include "platform/SocketFraming.h"

#include <QByteArray>
#include <QVariant>

#include <optional>

namespace agent {

struct HostFrame {
    enum class Kind {
        Archive,   // bytes to decode (without the delimiter)
        Corrupt,   // bytes that hold no archive; dropped
        TooLarge,  // nothing more comes out of this reader
    };
    Kind kind = Kind::Archive;
    QByteArray bytes;
    QString reason;
};

class HostFrameReader {
public:
    static constexpr qint64 MaximumFrameLength = qint64(16) << 20;

    explicit HostFrameReader(qint64 maximumFrameLength = MaximumFrameLength);

    // Applies to the frames not yet taken; empty: none.
    void setDelimiter(const QByteArray& delimiter);
    const QByteArray& delimiter() const { return delimiter_; }

    void append(const QByteArray& bytes);
    // The next whole frame, taken off the buffer; nothing while the next frame
    // is incomplete.
    std::optional<HostFrame> next();
    // Forgets the buffered bytes and the delimiter.
    void reset();
    // The bytes not taken as frames yet, which the reader then forgets.
    QByteArray takeBuffered();

    qsizetype bufferedLength() const { return buffer_.size(); }

private:
    std::optional<HostFrame> nextBare();
    std::optional<HostFrame> nextDelimited();
    HostFrame take(HostFrame::Kind kind, qsizetype frameLength, qsizetype consumed, QString reason = QString());
    HostFrame tooLarge();

    qint64 maximum_;
    QByteArray delimiter_;
    QByteArray buffer_;
    platform::BinaryPlistFrameFinder finder_;
    qsizetype scanFrom_ = 0;                    // where to look for the next delimiter
    std::optional<qsizetype> firstCandidate_;  // a delimiter found inside an incomplete archive
    bool tooLarge_ = false;
};

// A frame's message, decoded securely: plain value classes only, with a
// dictionary, an array or a string at the root.
platform::Expected<QVariant> decodeHostMessage(const QByteArray& frame);

} // namespace agent
