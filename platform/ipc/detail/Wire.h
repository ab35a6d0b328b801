#pragma once

// The wire format of every local connection: frames of a 4-byte big-endian
// length followed by a binary property list holding one message dictionary.
//
// Values travel as property-list values, with three additions that property
// lists cannot hold: nil (an absent argument or result), the null object and
// platform::Error. These are written as one-key dictionaries ("$nil", "$null",
// "$error"); a dictionary of the caller's that happens to have that shape is
// wrapped in "$dictionary" so that it comes back unchanged.

#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace platform::ipc::detail {

// Larger frames are refused on both ends: nothing the system sends comes close,
// and a corrupt length must not make us allocate gigabytes.
constexpr quint32 MaximumFrameLength = 16u * 1024u * 1024u;
constexpr int FrameHeaderLength = 4;

struct Message {
    enum class Kind { Accept, Refuse, Call, Reply };

    Kind kind = Kind::Call;
    qint64 id = 0;                 // call and reply
    QString selector;              // call
    bool expectsReply = false;     // call
    QVariantList values;           // call: the arguments; reply: the result values
    std::optional<Error> failure;  // reply: the call failed on the other side

    static Message accept() { return greeting(Kind::Accept); }
    static Message refuse() { return greeting(Kind::Refuse); }
    static Message call(qint64 id, const QString& selector, const QVariantList& arguments, bool expectsReply);
    static Message reply(qint64 id, const QVariantList& values);
    static Message replyFailure(qint64 id, const Error& failure);

private:
    static Message greeting(Kind kind) {
        Message message;
        message.kind = kind;
        return message;
    }
};

// The frame of a message, or an error when a value cannot be sent (a type that
// has no property-list form) or the frame would be too large.
Expected<QByteArray> encodeFrame(const Message& message);

// Cuts a byte stream into messages. feed() gives the messages completed by the
// bytes, up to the first bad frame (a length of zero or above the maximum,
// bytes that are not a binary property list, a dictionary that is not a
// message); from then on failure() holds the error and nothing more is decoded:
// the stream cannot be resynchronised and the connection must be closed.
class FrameDecoder {
public:
    QList<Message> feed(const QByteArray& bytes);
    const std::optional<Error>& failure() const { return failure_; }
    bool hasPartialFrame() const { return !buffer_.isEmpty(); }

private:
    QByteArray buffer_;
    std::optional<Error> failure_;
};

// The wire forms of single values (exposed for tests).
Expected<QVariant> encodeValue(const QVariant& value);
// `topLevel`: an argument or result, where the nil marker means "absent";
// inside containers it reads as the null object.
Expected<QVariant> decodeValue(const QVariant& value, bool topLevel);

} // namespace platform::ipc::detail
