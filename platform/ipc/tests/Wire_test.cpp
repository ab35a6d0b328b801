#include "platform/ipc/detail/Wire.h"

#include "platform/PropertyList.h"
#include "platform/Value.h"

#include <QPoint>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cerrno>

using namespace platform;
using namespace platform::ipc::detail;

namespace {

QByteArray framed(const QByteArray& body) {
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian<quint32>(static_cast<quint32>(body.size()), frame.data());
    return frame + body;
}

QByteArray binaryPlist(const QVariant& value) {
    return writePropertyList(value, PlistFormat::Binary).value();
}

Message roundTrip(const Message& message) {
    auto frame = encodeFrame(message);
    EXPECT_TRUE(frame.ok()) << qPrintable(frame.error().localizedDescription());
    FrameDecoder decoder;
    const QList<Message> decoded = decoder.feed(*frame);
    EXPECT_FALSE(decoder.failure());
    EXPECT_EQ(decoded.size(), 1);
    return decoded.value(0);
}

} // namespace

TEST(WireTest, CallArgumentsKeepNilNullErrorsAndDictionariesThatLookLikeMarkers) {
    const Error underlying(QStringLiteral("NSURLErrorDomain"), -1001, QStringLiteral("timed out"));
    const Error error(QStringLiteral("com.corvana.Halyard.distributedObject"), 500,
                      QVariantMap{{Error::LocalizedDescriptionKey, QStringLiteral("LaunchAgent connection is nil")},
                                  {Error::UnderlyingErrorKey, QVariant::fromValue(underlying)}});
    const QVariantMap markerLike{{QStringLiteral("$error"), QStringLiteral("just text")}};
    const QVariantMap reply{{QStringLiteral("validateKQToken"), false}, {QStringLiteral("error"), QVariant::fromValue(error)}};
    QVariantHash hash;
    hash.insert(QStringLiteral("k"), number(qint64(7)));

    const Message call = Message::call(42, QStringLiteral("sendData:withError:"),
                                       {QVariant(), QVariant::fromValue(error), reply, markerLike,
                                        QVariantList{null(), QStringLiteral("x")}, QVariant(hash)},
                                       true);
    const Message decoded = roundTrip(call);

    EXPECT_EQ(decoded.kind, Message::Kind::Call);
    EXPECT_EQ(decoded.id, 42);
    EXPECT_EQ(decoded.selector, QStringLiteral("sendData:withError:"));
    EXPECT_TRUE(decoded.expectsReply);
    ASSERT_EQ(decoded.values.size(), 6);
    EXPECT_FALSE(decoded.values[0].isValid());  // nil stays nil

    const Error decodedError = decoded.values[1].value<Error>();
    EXPECT_EQ(decodedError, error);
    EXPECT_EQ(decodedError.localizedDescription(), QStringLiteral("LaunchAgent connection is nil"));
    EXPECT_EQ(decodedError.userInfo().value(Error::UnderlyingErrorKey).value<Error>(), underlying);

    const QVariantMap decodedReply = decoded.values[2].toMap();
    EXPECT_TRUE(isBool(decodedReply.value(QStringLiteral("validateKQToken"))));
    EXPECT_EQ(decodedReply.value(QStringLiteral("error")).value<Error>(), error);

    EXPECT_EQ(decoded.values[3].toMap(), markerLike);
    EXPECT_TRUE(isNull(decoded.values[4].toList().value(0)));  // nested null is the null object
    EXPECT_TRUE(isInteger(decoded.values[5].toMap().value(QStringLiteral("k"))));
}

TEST(WireTest, RepliesCarryValuesOrAFailure) {
    const Message values = roundTrip(Message::reply(3, {true, QStringLiteral("ok")}));
    EXPECT_EQ(values.kind, Message::Kind::Reply);
    EXPECT_FALSE(values.failure);
    EXPECT_EQ(values.values, (QVariantList{true, QStringLiteral("ok")}));

    const Error failure(QStringLiteral("NSPOSIXErrorDomain"), EOPNOTSUPP, QStringLiteral("no"));
    const Message failed = roundTrip(Message::replyFailure(4, failure));
    ASSERT_TRUE(failed.failure);
    EXPECT_EQ(*failed.failure, failure);

    EXPECT_EQ(roundTrip(Message::accept()).kind, Message::Kind::Accept);
    EXPECT_EQ(roundTrip(Message::refuse()).kind, Message::Kind::Refuse);
}

TEST(WireTest, AValueWithoutPropertyListFormIsRefusedBeforeSending) {
    auto frame = encodeFrame(Message::call(1, QStringLiteral("x"), {QVariant::fromValue(QPoint(1, 2))}, false));
    ASSERT_FALSE(frame.ok());
    EXPECT_EQ(frame.error().code(), EINVAL);
}

TEST(WireTest, FramesSplitAnywhereOrJoinedInOneChunkAreCutCorrectly) {
    QByteArray stream;
    for (qint64 id = 1; id <= 3; ++id)
        stream += encodeFrame(Message::call(id, QStringLiteral("echo:"), {QStringLiteral("payload")}, true)).value();

    FrameDecoder byteByByte;
    QList<Message> received;
    for (char byte : stream)
        received += byteByByte.feed(QByteArray(1, byte));
    EXPECT_FALSE(byteByByte.failure());
    ASSERT_EQ(received.size(), 3);
    EXPECT_EQ(received[2].id, 3);
    EXPECT_FALSE(byteByByte.hasPartialFrame());

    FrameDecoder whole;
    EXPECT_EQ(whole.feed(stream).size(), 3);
}

TEST(WireTest, MalformedFramesFailTheStreamForGood) {
    const QVariantMap validCall{{QStringLiteral("kind"), QStringLiteral("call")},
                                {QStringLiteral("id"), number(qint64(1))},
                                {QStringLiteral("selector"), QStringLiteral("x")},
                                {QStringLiteral("expectsReply"), true},
                                {QStringLiteral("values"), QVariantList{}}};
    auto without = [&validCall](const char* key) {
        QVariantMap map = validCall;
        map.remove(QString::fromLatin1(key));
        return framed(binaryPlist(map));
    };
    QByteArray hugeLength(4, Qt::Uninitialized);
    qToBigEndian<quint32>(MaximumFrameLength + 1, hugeLength.data());

    const struct {
        const char* name;
        QByteArray bytes;
        int code;
    } cases[] = {
        {"zero length", QByteArray(4, '\0'), EMSGSIZE},
        {"length above the maximum", hugeLength + "xxxx", EMSGSIZE},
        {"garbage body", framed("this is not a property list"), EPROTO},
        {"XML property list", framed(writePropertyList(validCall, PlistFormat::Xml).value()), EPROTO},
        {"not a dictionary", framed(binaryPlist(QVariantList{1})), EPROTO},
        {"unknown kind", framed(binaryPlist(QVariantMap{{QStringLiteral("kind"), QStringLiteral("shout")}})), EPROTO},
        {"call without id", without("id"), EPROTO},
        {"call without selector", without("selector"), EPROTO},
        {"call without values", without("values"), EPROTO},
        {"unknown value marker",
         framed(binaryPlist(QVariantMap{{QStringLiteral("kind"), QStringLiteral("reply")},
                                        {QStringLiteral("id"), number(qint64(1))},
                                        {QStringLiteral("values"), QVariantList{QVariantMap{{QStringLiteral("$what"), 1}}}}})),
         EPROTO},
    };
    const QByteArray good = encodeFrame(Message::accept()).value();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        FrameDecoder decoder;
        // The message before the bad frame still counts; nothing after it does.
        const QList<Message> messages = decoder.feed(good + test.bytes + good);
        EXPECT_EQ(messages.size(), 1);
        ASSERT_TRUE(decoder.failure());
        EXPECT_EQ(decoder.failure()->code(), test.code);
        EXPECT_TRUE(decoder.feed(good).isEmpty());
    }
}
