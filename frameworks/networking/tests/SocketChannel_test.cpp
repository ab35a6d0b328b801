/*
 * Checks how a byte stream is cut back into messages, first with the stream reader alone and then
 * through a channel on a real loopback socket. The reader tests feed it lists of chunks and
 * compare what comes out. The channel tests drive a plain POSIX client, and the channel's reports
 * are appended to one list whose order the tests check by index. The channel gets its turns from
 * the Qt event loop, so the tests poll with waitUntil instead of blocking. The last tests cover
 * the channel factory and the lookup of which user owns the other end of a loopback connection.
 */
#include "LTCommunicationChannel.h"
#include "LTSocketChannel.h"
#include "LTSocketStreamReader.h"
#include "LintelLog.h"
#include "Waiting.h"

#include "platform/DiscoverableService.h"
#include "platform/KeyedArchive.h"
#include "platform/LoopbackPeer.h"
#include "platform/PropertyList.h"
#include "platform/Socket.h"
#include "platform/Value.h"
#include "testing/CpuTime.h"
#include "testing/TemporaryHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QtEndian>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;

namespace {

using lintel_test::Patience;
using lintel_test::waitUntil;

// Eleven bytes, all ASCII, so its length as a QString and as UTF-8 is the same. Size sums in the
// tests below rely on that.
const QString Delimiter = QStringLiteral("\r\n--END--\r\n");
const QString ServiceType = QStringLiteral("_lintel-test._tcp.");

// The first message a client sends. Its DELIMITER entry announces the bytes that end the messages
// after it; the parameter lets a test put in a value that is empty or of the wrong type.
QVariantMap launchMessage(const QVariant& delimiter = Delimiter) {
    return platform::DictionaryBuilder()
        .set(QStringLiteral("MESSAGE_ID"), platform::number(qint64(2001)))
        .set(QStringLiteral("ENV"), QStringLiteral("PROD"))
        .set(QStringLiteral("DELIMITER"), delimiter)
        .map();
}

// The number makes each message distinct in both content and length: the text is 40 characters for
// 1 and 200 for 5. A lost, repeated or swapped message therefore shows up in a comparison.
QVariantMap hostMessage(int number) {
    return {{QStringLiteral("MESSAGE_ID"), platform::number(qint64(1002))},
            {QStringLiteral("TXN_GUID"), QStringLiteral("txn-%1").arg(number)},
            {QStringLiteral("EVENT_PARAM"), QVariantList{QStringLiteral("x").repeated(number * 40)}}};
}

// The form of the messages after the first one. The first is sent as a bare archive, since the
// delimiter is not agreed until it has been read.
QByteArray framed(const QVariant& message) {
    return platform::keyedArchive(message) + Delimiter.toUtf8();
}

// A client of the channel over a plain POSIX socket, so that the test decides how
// the bytes are cut into writes.
class Client {
public:
    explicit Client(quint16 port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Without Nagle's algorithm the kernel does not hold back a small write to join it with
        // the next, which would undo the cuts a test makes.
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The connect blocks, but the kernel completes the handshake for a listening socket by
        // itself, so the channel needs no turn of the event loop here. Only afterwards is the
        // descriptor made non-blocking. For the same reason a successful connect does not mean
        // that the channel has accepted the client.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    }
    ~Client() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // The object owns the descriptor and closes it in the destructor; a copy would close the same
    // number twice.
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return connected_; }

    // Writes everything, however many calls that takes. When the socket buffer is full it runs the
    // event loop so the channel can drain it; waiting in the kernel would stall both ends. Any
    // other error ends the sending quietly, because the channel may close the connection midway
    // and the tests check for that with waitForClose.
    void send(const QByteArray& bytes) {
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t done = ::send(fd_, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (done > 0)
                sent += done;
            else if (done < 0 && errno != EAGAIN && errno != EINTR)
                return;
            else
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // Give the channel a turn between writes, so that cut writes tend to
        // arrive as separate reads.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // Reads what has arrived; notes an orderly close or a reset by the peer.
    void pump() {
        char chunk[4096];
        // Reads until the socket is empty. An interrupted read also returns, without marking the
        // connection closed, and the next poll picks up where it stopped.
        for (;;) {
            const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got > 0) {
                received_.append(chunk, got);
                continue;
            }
            // A reset counts as a close just like an end of stream, because a peer that closes
            // with unread bytes in its buffer sends a reset.
            if (got == 0 || (errno != EAGAIN && errno != EINTR))
                closed_ = true;
            return;
        }
    }
    // Counts everything received since the connection was made, not just new bytes, and is content
    // with more than the count. A test that wants an exact reply compares received() afterwards.
    bool waitForBytes(qsizetype count) {
        return waitUntil([&] {
            pump();
            return received_.size() >= count;
        });
    }
    bool waitForClose() {
        return waitUntil([&] {
            pump();
            return closed_;
        });
    }
    const QByteArray& received() const { return received_; }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    QByteArray received_;
};

// One call of the channel's listen block. A new connection is reported with neither message nor
// error, a decoded message with a valid message, and a refusal or a close with an error. A later
// message that cannot be decoded also has neither, so only its position tells it from a
// connection.
struct Heard {
    QVariant message;
    platform::OptionalError error;
};

// Gives each test its own channel, already listening for reports but not started, so that a test
// can pass its own configuration to start().
class SocketChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The writer is installed for the whole process, so it also collects the lines of other
        // channels a test creates. The mutex covers writers on other threads, and logged() takes
        // the same one.
        lintel::setLogWriter([this](const QString& line) {
            std::lock_guard lock(logMutex);
            logLines.append(line);
        });
        channel->listenWithBlock([this](const QVariant& message, const platform::OptionalError& error) {
            heard.push_back({message, error});
        });
    }
    // The writer captures the fixture, so it has to be gone before the fixture's members are
    // destroyed.
    void TearDown() override { lintel::setLogWriter({}); }

    // Starts the channel and returns the port it really listens on. With SOCKET_PORT absent or 0
    // the system picks a free one, which keeps tests from colliding. The service name is mandatory
    // and is filled in here, replacing one the caller passed.
    quint16 start(QVariantMap configuration = {}) {
        configuration.insert(QStringLiteral("SOCKET_SERVICE_NAME"), ServiceType);
        int calls = 0;
        platform::OptionalError startError;
        channel->startWithConfiguration(configuration, [&](const platform::OptionalError& error) {
            ++calls;
            startError = error;
        });
        // The answer has to come before startWithConfiguration returns: there is no wait here, and
        // the block refers to local variables.
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(startError) << (startError ? startError->localizedDescription().toStdString() : "");
        return channel->asyncSocket()->localPort();
    }

    // Connects and sends the first message; waits until the channel has it.
    std::unique_ptr<Client> connectClient(quint16 port) {
        auto client = std::make_unique<Client>(port);
        EXPECT_TRUE(client->connected());
        const std::size_t before = heard.size();
        client->send(platform::keyedArchive(launchMessage()));
        // Two reports are due, the connection itself and then the launch message. Once both are
        // in, the delimiter is agreed and the caller may send framed messages, and indexes taken
        // from heard.size() are stable.
        EXPECT_TRUE(waitUntil([&] { return heard.size() >= before + 2; }));
        return client;
    }

    bool logged(const QString& text) {
        std::lock_guard lock(logMutex);
        return std::any_of(logLines.begin(), logLines.end(), [&](const QString& line) { return line.contains(text); });
    }

    // Leaves out the reports without a message, such as connections, errors and closes.
    std::size_t messagesHeard() const {
        return std::size_t(std::count_if(heard.begin(), heard.end(), [](const Heard& h) { return h.message.isValid(); }));
    }

    // Declared ahead of the channel, so the temporary home is in place before the channel is
    // constructed and outlasts it.
    testing_support::TemporaryHome home;
    std::shared_ptr<LTSocketChannel> channel = std::make_shared<LTSocketChannel>();
    std::vector<Heard> heard;
    std::mutex logMutex;
    QStringList logLines;
};

// --- the stream of a client, cut however TCP cuts it ---------------------------------

QList<QByteArray> readAll(const QList<QByteArray>& chunks, LTSocketStreamReader::Result* last = nullptr) {
    LTSocketStreamReader reader(LTSocketChannel::MaximumLaunchMessageLength, LTSocketChannel::MaximumMessageLength);
    QList<QByteArray> messages;
    LTSocketStreamReader::Result result = LTSocketStreamReader::Result::NeedMore;
    for (const QByteArray& chunk : chunks) {
        reader.append(chunk);
        QByteArray message;
        // One chunk may complete several messages, so the reader is asked until it has no more.
        // With "first + second" in a single chunk this loop runs twice before the next append.
        while ((result = reader.next(message)) == LTSocketStreamReader::Result::Message) {
            // The delimiter must be set between the first message and the next call of next(),
            // since the bytes of the second message may already be buffered. The channel, too,
            // learns its delimiter only from the first message.
            if (reader.awaitsFirstMessage())
                reader.setDelimiter(Delimiter.toUtf8());
            messages.append(message);
        }
        if (result == LTSocketStreamReader::Result::NotAnArchive)
            break;
    }
    if (last)
        *last = result;
    return messages;
}

// The last chunk is whatever remains: 10 bytes cut every 4 give chunks of 4, 4 and 2. The size
// must be positive, or the loop does not advance.
QList<QByteArray> cutEvery(const QByteArray& stream, qsizetype size) {
    QList<QByteArray> chunks;
    for (qsizetype at = 0; at < stream.size(); at += size)
        chunks.append(stream.mid(at, size));
    return chunks;
}

TEST(SocketStreamReader, EveryCutOfTheStreamGivesEachMessageOnce) {
    const QByteArray first = platform::keyedArchive(launchMessage());
    // The first message comes back as the bare archive, the later ones with their delimiter still
    // attached, so joining the expected messages gives exactly the stream.
    const QList<QByteArray> expected{first, framed(hostMessage(1)), framed(hostMessage(2)), framed(hostMessage(3))};
    const QByteArray stream = expected.join();

    for (qsizetype size : {qsizetype(1), qsizetype(2), qsizetype(7), qsizetype(31), qsizetype(64), stream.size()})
        EXPECT_EQ(readAll(cutEvery(stream, size)), expected) << "chunks of " << size;
    // Two chunks with the cut at each inner position, which covers cuts inside the archive's
    // trailer and inside every delimiter. The assertion stops at the first bad cut instead of
    // repeating the failure for the rest.
    for (qsizetype cut = 1; cut < stream.size(); ++cut)
        ASSERT_EQ(readAll({stream.left(cut), stream.mid(cut)}), expected) << "cut at " << cut;
}

TEST(SocketStreamReader, FindsTheEndOfAnXmlFirstMessage) {
    // Rewrites the binary archive as XML with the same content. XML has no trailer, so the reader
    // has to recognise the closing tag instead.
    const auto xml = platform::writePropertyList(
        platform::readPropertyList(platform::keyedArchive(launchMessage())).value(), platform::PlistFormat::Xml);
    ASSERT_TRUE(xml);
    ASSERT_TRUE(xml->endsWith("</plist>\n"));
    // The line break after the closing tag ends the first message wherever the stream is cut.
    const QByteArray stream = *xml + framed(hostMessage(1));
    // The line break belongs to neither message: it is cut from the first and must not appear at
    // the start of the second, even when it arrives in a later chunk.
    const QList<QByteArray> expected{xml->chopped(1), framed(hostMessage(1))};
    for (qsizetype cut = 1; cut < stream.size(); ++cut)
        ASSERT_EQ(readAll({stream.left(cut), stream.mid(cut)}), expected) << "cut at " << cut;
}

TEST(SocketStreamReader, RefusesAFirstMessageThatCannotBeAnArchive) {
    LTSocketStreamReader::Result result;
    EXPECT_TRUE(readAll({QByteArrayLiteral("hello")}, &result).isEmpty());
    EXPECT_EQ(result, LTSocketStreamReader::Result::NotAnArchive);

    // A binary list that never ends is given up once it passes the limit.
    LTSocketStreamReader reader(64, 64);
    reader.append(QByteArrayLiteral("bplist00") + QByteArray(100, '\x01'));
    QByteArray message;
    EXPECT_EQ(reader.next(message), LTSocketStreamReader::Result::NotAnArchive);
}

// "bplist00" and then 32-byte trailers one after the other, each consistent with
// an end e right after it: an offset table at offset 8 of e - 40 one-byte
// entries, which reach over every byte before the trailer. Every trailer is a
// place a first message could end, and reading the list up to it reads the
// whole prefix. The reader must look at each byte once.
TEST(SocketStreamReader, AFirstMessageOfBackToBackTrailersIsGivenUpInLinearTime) {
    QByteArray stream = QByteArrayLiteral("bplist00");
    while (stream.size() < LTSocketChannel::MaximumLaunchMessageLength) {
        // The end of the prefix once this trailer is added. In the first round the stream is 8
        // bytes, so the end is 40 and the table has 0 entries; in the second the end is 72 and 32
        // entries cover bytes 8 to 39, the whole first trailer.
        const quint64 end = quint64(stream.size()) + 32;
        QByteArray trailer(32, '\0');
        // In the binary property list format, bytes 6 and 7 give the size of an offset entry and
        // of an object reference, here one byte each. Three big-endian 64-bit numbers follow: the
        // object count, the top object and the position of the offset table.
        trailer[6] = 1;
        trailer[7] = 1;
        qToBigEndian<quint64>(end - 40, trailer.data() + 8);
        qToBigEndian<quint64>(0, trailer.data() + 16);
        qToBigEndian<quint64>(8, trailer.data() + 24);
        stream += trailer;
    }
    // The loop may stop exactly at the limit; these bytes carry the stream past it, so the reader
    // has to give up and cannot keep waiting for more.
    stream += QByteArray(64, '\0');

    // Processor time of this thread, not elapsed time, so a busy machine does not make the bound
    // fail.
    const auto before = testing_support::threadCpuTime();
    LTSocketStreamReader::Result result;
    EXPECT_TRUE(readAll(cutEvery(stream, 4096), &result).isEmpty());
    const auto spent = testing_support::threadCpuTime() - before;
    EXPECT_EQ(result, LTSocketStreamReader::Result::NotAnArchive);
    // Reading the prefix at every trailer took some twenty seconds.
    EXPECT_LT(spent, std::chrono::seconds(2));
}

TEST(SocketStreamReader, ALaterMessageEndsWithinItsLimitOrIsRefused) {
    const QByteArray first = platform::keyedArchive(launchMessage());
    const QByteArray delimiter = Delimiter.toUtf8();
    // A small limit for later messages only. The first message is still read under the channel's
    // own launch limit, so its length does not matter here.
    constexpr qsizetype Limit = 64;
    struct Case {
        const char* name;
        QList<QByteArray> chunks;  // after the first message
        LTSocketStreamReader::Result last;
        qsizetype messages;
    };
    // The limit includes the delimiter: 53 letters and the 11 bytes of the delimiter make exactly
    // 64. One more letter in front puts the end at byte 65, which is refused although the
    // delimiter is there.
    const QByteArray fits = QByteArray(Limit - delimiter.size(), 'a') + delimiter;
    const std::vector<Case> cases{
        {"exactly the limit", {fits}, LTSocketStreamReader::Result::NeedMore, 1},
        {"the limit in pieces", cutEvery(fits + fits, 5), LTSocketStreamReader::Result::NeedMore, 2},
        {"one byte short of an end", {QByteArray(Limit - 1, 'a')}, LTSocketStreamReader::Result::NeedMore, 0},
        {"no end within the limit", {QByteArray(Limit - 1, 'a'), "a"}, LTSocketStreamReader::Result::TooLong, 0},
        {"an end one byte late", {"a" + fits}, LTSocketStreamReader::Result::TooLong, 0},
        {"after a message that fits", {fits + QByteArray(Limit, 'b')}, LTSocketStreamReader::Result::TooLong, 1},
    };
    for (const Case& c : cases) {
        LTSocketStreamReader reader(LTSocketChannel::MaximumLaunchMessageLength, Limit);
        reader.append(first);
        QByteArray message;
        ASSERT_EQ(reader.next(message), LTSocketStreamReader::Result::Message);
        // The limit under test applies from here on, to the messages ended by this delimiter.
        reader.setDelimiter(delimiter);
        qsizetype messages = 0;
        auto result = LTSocketStreamReader::Result::NeedMore;
        for (const QByteArray& chunk : c.chunks) {
            reader.append(chunk);
            // After the last chunk, result holds the reader's final answer, so a refusal that
            // follows a good message is seen along with the count of messages before it.
            while ((result = reader.next(message)) == LTSocketStreamReader::Result::Message) {
                EXPECT_EQ(message, fits) << c.name;
                ++messages;
            }
        }
        EXPECT_EQ(result, c.last) << c.name;
        EXPECT_EQ(messages, c.messages) << c.name;
    }
}

// --- the channel on a real loopback socket -------------------------------------------

TEST_F(SocketChannelTest, MessagesCutAndJoinedAcrossWritesArriveOnceEachDecoded) {
    const quint16 port = start({{QStringLiteral("SOCKET_PORT"), platform::number(qint64(0))}});
    ASSERT_NE(port, 0);
    EXPECT_TRUE(waitUntil([&] { return logged(QStringLiteral("Bonjour Service Published: domain(local.) type(")); }));
    EXPECT_EQ(channel->netService()->port(), port);

    Client client(port);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 1; }));  // the connection itself
    EXPECT_FALSE(heard[0].message.isValid());
    EXPECT_FALSE(heard[0].error);

    const QByteArray first = platform::keyedArchive(launchMessage());
    const QByteArray one = framed(hostMessage(1)), two = framed(hostMessage(2)), three = framed(hostMessage(3)),
                     four = framed(hostMessage(4)), five = framed(hostMessage(5));
    client.send(first.left(10));
    client.send(first.mid(10) + one.left(3));  // the first message joined with part of the next
    client.send(one.mid(3));
    // All but the final line feed of the delimiter is sent, so the channel must hold the message
    // back until the next write brings that byte.
    client.send(two.left(two.size() - 1));     // cut inside the delimiter
    client.send(two.right(1) + three + four + five.left(20));
    client.send(five.mid(20));

    // One report for the connection, one for the launch message and five for the host messages.
    // Host message n is therefore at index n + 1.
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 7; })) << heard.size();
    EXPECT_EQ(heard[1].message, QVariant(launchMessage()));
    for (int number = 1; number <= 5; ++number) {
        EXPECT_EQ(heard[std::size_t(number) + 1].message, QVariant(hostMessage(number))) << number;
        EXPECT_FALSE(heard[std::size_t(number) + 1].error);
    }
    EXPECT_EQ(channel->delimiterString(), Delimiter);
    EXPECT_TRUE(logged(QStringLiteral("LogType=Lintel Type=Info -[LTSocketChannel socket:didReadData:withTag:]")));
    EXPECT_TRUE(logged(QStringLiteral("tag is SOCKET_TAG_LAUNCH")));
    EXPECT_TRUE(logged(QStringLiteral("Unarchiving message after removing delimiter")));
}

TEST_F(SocketChannelTest, RepliesCarryTheDelimiter) {
    const quint16 port = start();
    int handled = 0;
    const auto handler = [&](const QVariant& response, const platform::OptionalError& error) {
        ++handled;
        EXPECT_FALSE(response.isValid());
        EXPECT_FALSE(error);
    };
    // With no client connected the handler is still called once, at once and without an error, so
    // a caller cannot take it as proof of delivery.
    channel->sendData(platform::keyedArchive(hostMessage(0)), 7, handler);  // nobody to write to yet
    EXPECT_EQ(handled, 1);

    auto client = connectClient(port);
    const QByteArray reply = platform::keyedArchive(QVariantMap{{QStringLiteral("RESPONSE_CODE"), QStringLiteral("0")}});
    channel->sendData(reply, 7, handler);
    EXPECT_EQ(handled, 2);  // at once, before the write completes
    ASSERT_TRUE(client->waitForBytes(reply.size() + Delimiter.size()));
    EXPECT_EQ(client->received(), reply + Delimiter.toUtf8());
    EXPECT_TRUE(waitUntil([&] { return logged(QStringLiteral("didWriteDataWithTag:7")); }));
}

TEST_F(SocketChannelTest, ASecondClientIsDroppedAndUnheard) {
    const quint16 port = start();
    auto first = connectClient(port);
    const std::size_t heardBefore = heard.size();

    Client second(port);
    // The kernel accepts the handshake before the channel decides, so the second client does
    // connect; being refused shows up only as a close.
    ASSERT_TRUE(second.connected());
    second.send(platform::keyedArchive(launchMessage()));
    EXPECT_TRUE(second.waitForClose());
    EXPECT_TRUE(logged(QStringLiteral("Socket connection already exists, ignoring and disconnecting new socket connection")));

    first->send(framed(hostMessage(9)));
    ASSERT_TRUE(waitUntil([&] { return heard.size() == heardBefore + 1; }));
    EXPECT_EQ(heard.back().message, QVariant(hostMessage(9)));
    // One more turn of the event loop, so that a late report about the second client would be
    // counted by the next line.
    QCoreApplication::processEvents();
    EXPECT_EQ(heard.size(), heardBefore + 1);
    EXPECT_EQ(channel->connectedSockets().size(), 1);
}

TEST_F(SocketChannelTest, AFirstMessageWithoutAUsableDelimiterIsRefused) {
    const quint16 port = start();
    struct Case {
        const char* name;
        QByteArray bytes;
        QString logLine;
    };
    const std::vector<Case> cases{
        {"array", platform::keyedArchive(QVariantList{Delimiter}), QStringLiteral("Error: Unknown payload type. Type: NSArray")},
        {"no delimiter", platform::keyedArchive(QVariantMap{{QStringLiteral("ENV"), QStringLiteral("PROD")}}),
         QStringLiteral("Warning: delimiterString is missing")},
        {"empty delimiter", platform::keyedArchive(launchMessage(QString())), QStringLiteral("Warning: delimiterString is missing")},
        {"number delimiter", platform::keyedArchive(launchMessage(platform::number(qint64(4)))),
         QStringLiteral("Warning: delimiterString is missing")},
        {"not an archive", QByteArrayLiteral("GET / HTTP/1.1\r\n\r\n"), QStringLiteral("Error: Unknown payload type. Type: (null)")},
    };
    // The cases run one after another on the same listening channel, so each also shows that the
    // refusal before it left the channel ready for a new client.
    for (const Case& c : cases) {
        heard.clear();
        Client client(port);
        ASSERT_TRUE(client.connected()) << c.name;
        client.send(c.bytes);
        EXPECT_TRUE(client.waitForClose()) << c.name;
        // Waits for the connection, the refusal and the close to be reported, and for the channel
        // to let go of the socket. Only then can the next case connect without being dropped as a
        // second client.
        ASSERT_TRUE(waitUntil([&] { return heard.size() >= 3 && channel->connectedSockets().isEmpty(); })) << c.name;
        // Connected, refused with the error, then closed; the message itself is not applied.
        ASSERT_TRUE(heard[1].error) << c.name;
        EXPECT_EQ(heard[1].error->domain(), LTSocketChannel::ErrorDomain);
        EXPECT_EQ(heard[1].error->code(), LTSocketChannel::LaunchMessageError);
        EXPECT_EQ(messagesHeard(), 0u) << c.name;
        EXPECT_NE(channel->delimiterString(), Delimiter) << c.name;
        EXPECT_TRUE(logged(c.logLine)) << c.name;
    }
}

TEST_F(SocketChannelTest, AMessageThatDoesNotDecodeIsHandedOnAsNothingAndReadingGoesOn) {
    auto client = connectClient(start());
    const std::size_t before = heard.size();
    // The delimiter alone marks the end of a later message, so bytes that do not decode cost only
    // that message and the next one starts at the right place.
    client->send(QByteArrayLiteral("\xff\xfe not an archive") + Delimiter.toUtf8() + framed(hostMessage(2)));
    ASSERT_TRUE(waitUntil([&] { return heard.size() == before + 2; }));
    EXPECT_FALSE(heard[before].message.isValid());
    EXPECT_FALSE(heard[before].error);
    EXPECT_EQ(heard[before + 1].message, QVariant(hostMessage(2)));
    EXPECT_TRUE(logged(QStringLiteral("Error: Unable to unarchive message data. Data: {length = ")));
}

TEST_F(SocketChannelTest, AMessageThatNeverEndsClosesTheConnection) {
    auto client = connectClient(start());
    const std::size_t before = heard.size();
    // After one good message come 16777216 bytes without a delimiter, exactly the limit. The
    // client may not get all of them out, as its sending stops when the channel closes the
    // connection.
    client->send(framed(hostMessage(1)) + QByteArray(LTSocketChannel::MaximumMessageLength, 'x'));
    EXPECT_TRUE(client->waitForClose());
    // The good message, the error for the long one and the close, in that order.
    ASSERT_TRUE(waitUntil([&] { return heard.size() >= before + 3; }));
    EXPECT_EQ(heard[before].message, QVariant(hostMessage(1)));
    ASSERT_TRUE(heard[before + 1].error);
    EXPECT_EQ(heard[before + 1].error->code(), LTSocketChannel::MessageTooLongError);
    EXPECT_TRUE(channel->connectedSockets().isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("Error: A message did not end within 16777216 bytes; the connection was closed")));
}

TEST_F(SocketChannelTest, StopEndsTheClientAndTheNextOneMayConnect) {
    const quint16 port = start();
    auto client = connectClient(port);
    const std::size_t before = heard.size();

    std::vector<platform::OptionalError> stops;
    channel->stopWithBlock([&](const platform::OptionalError& error) { stops.push_back(error); });
    EXPECT_TRUE(client->waitForClose());
    ASSERT_TRUE(waitUntil([&] { return stops.size() == 1; }));
    EXPECT_FALSE(stops[0]);
    // Stopping a connected channel reports through the stop block alone; a listener that counts
    // closes gets nothing here.
    EXPECT_EQ(heard.size(), before);  // the stop block hears of it instead
    EXPECT_FALSE(channel->connectedAsyncSocket());

    // The same port is used without another start, so stopping ended the connection but not the
    // listening.
    auto next = connectClient(port);
    next->send(framed(hostMessage(3)));
    ASSERT_TRUE(waitUntil([&] { return heard.back().message == QVariant(hostMessage(3)); }));
}

TEST_F(SocketChannelTest, AClientThatClosesIsReportedWithTheError) {
    auto client = connectClient(start());
    const std::size_t before = heard.size();
    // Destroying the client closes its descriptor, and the channel sees the end of the stream.
    client.reset();
    ASSERT_TRUE(waitUntil([&] { return heard.size() == before + 1; }));
    EXPECT_FALSE(heard.back().message.isValid());
    ASSERT_TRUE(heard.back().error);
    EXPECT_EQ(heard.back().error->code(), platform::Socket::ClosedError);
    EXPECT_TRUE(channel->connectedSockets().isEmpty());
}

TEST_F(SocketChannelTest, PeersOfOtherUsersAreRefused) {
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    const quint16 port = start();
    // Built before the fork, because the child must not allocate memory: another thread may have
    // held the allocator's lock when the process was copied.
    const QByteArray first = platform::keyedArchive(launchMessage());

    const pid_t child = ::fork();
    if (child == 0) {
        // Only system calls from here on: this is a copy of a threaded process.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        // The exit codes tell the failures apart: 2 when the user could not be changed, 3 when the
        // connection failed, 4 when the channel did not close it. The group is changed before the
        // user, since a process that has given up root may no longer change it.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(3);
        (void)::write(fd, first.constData(), std::size_t(first.size()));
        // A bounded wait, so the child ends even if the channel never closes the connection.
        pollfd wait{fd, POLLIN, 0};
        ::poll(&wait, 1, int(Patience.count()));
        // Closed by the channel: an end of stream, or a reset when the close
        // found the first message still unread.
        char byte;
        const ssize_t got = ::read(fd, &byte, 1);
        ::_exit(got == 0 || (got < 0 && errno == ECONNRESET) ? 0 : 4);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    // The child waits for the channel, which needs this process's event loop. A blocking waitpid
    // would leave both waiting until the child's poll ran out.
    ASSERT_TRUE(waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The peer is refused before it counts as a connection, so not even the connection report is
    // made.
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(logged(QStringLiteral("Refusing socket from 127.0.0.1:")));
    EXPECT_TRUE(channel->connectedSockets().isEmpty());
}

TEST_F(SocketChannelTest, DestroyingTheChannelFreesItsSockets) {
    auto client = connectClient(start());
    // Weak pointers observe the sockets without keeping them alive. The check below that the
    // connection still exists matters, as an empty pointer would count as expired from the start.
    const std::weak_ptr<platform::Socket> listener = channel->asyncSocket();
    const std::weak_ptr<platform::Socket> connection = channel->connectedAsyncSocket();
    ASSERT_FALSE(connection.expired());
    channel.reset();
    // Before the main queue runs again: the reports of the closing sockets
    // waiting there do not keep them.
    EXPECT_TRUE(listener.expired());
    EXPECT_TRUE(connection.expired());
    EXPECT_TRUE(client->waitForClose());
}

TEST_F(SocketChannelTest, ConfigurationErrors) {
    const QString startText = QStringLiteral(
        "Configuration should be NSDictionary and keys: SOCKET_DELIMITER:NSString:nil, SOCKET_PORT:NSNumber:0, "
        "SOCKET_SERVICE_NAME:NSString:Mandatory, SOCKET_LISTEN_TAG:NSNumber:1");
    const QVariantMap valid{{QStringLiteral("SOCKET_SERVICE_NAME"), ServiceType}};
    // Starts from a valid configuration and replaces or adds one entry, so that entry is the only
    // possible reason for the refusal.
    auto with = [&](const QString& key, const QVariant& value) {
        QVariantMap configuration = valid;
        configuration.insert(key, value);
        return QVariant(configuration);
    };
    const std::vector<std::pair<const char*, QVariant>> cases{
        {"not a dictionary", QVariant(QVariantList{ServiceType})},
        {"no service name", QVariant(QVariantMap{})},
        {"service name a number", with(QStringLiteral("SOCKET_SERVICE_NAME"), platform::number(qint64(1)))},
        {"delimiter a number", with(QStringLiteral("SOCKET_DELIMITER"), platform::number(qint64(1)))},
        {"port a text", with(QStringLiteral("SOCKET_PORT"), QStringLiteral("8080"))},
        {"port out of range", with(QStringLiteral("SOCKET_PORT"), platform::number(qint64(70000)))},
        {"listen tag a text", with(QStringLiteral("SOCKET_LISTEN_TAG"), QStringLiteral("1"))},
    };
    // Every fault gets the same answer, code 0 and the full description of the keys, given once
    // and before the call returns. The port is checked for range as well as type: 70000 is a
    // number but above 65535.
    for (const auto& [name, configuration] : cases) {
        std::vector<platform::OptionalError> answers;
        channel->startWithConfiguration(configuration,
                                        [&](const platform::OptionalError& error) { answers.push_back(error); });
        ASSERT_EQ(answers.size(), 1u) << name;
        ASSERT_TRUE(answers[0]) << name;
        EXPECT_EQ(answers[0]->domain(), LTSocketChannel::ErrorDomain) << name;
        EXPECT_EQ(answers[0]->code(), 0) << name;
        EXPECT_EQ(answers[0]->localizedDescription(), startText) << name;
        EXPECT_EQ(channel->asyncSocket()->localPort(), 0) << name;  // not listening
    }

    std::vector<platform::OptionalError> updates;
    const auto record = [&](const platform::OptionalError& error) { updates.push_back(error); };
    // An update that succeeds does not call the block at all, unlike a start, which answers either
    // way. Only the update with a text for the tag is answered, with a description that names just
    // this key.
    channel->updateConfiguration(QVariantMap{{QStringLiteral("SOCKET_LISTEN_TAG"), platform::number(qint64(9))}}, record);
    EXPECT_TRUE(updates.empty());
    EXPECT_EQ(channel->portListenTag(), 9);
    channel->updateConfiguration(QVariantMap{{QStringLiteral("SOCKET_LISTEN_TAG"), QStringLiteral("9")}}, record);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]->localizedDescription(),
              QStringLiteral("Configuration should be NSDictionary and keys: SOCKET_LISTEN_TAG:NSNumber"));
}

TEST_F(SocketChannelTest, APortInUseIsAListenError) {
    const quint16 port = start();
    // A second channel in the same process; the first one keeps the port busy for the whole test.
    LTSocketChannel other;
    std::vector<platform::OptionalError> answers;
    other.startWithConfiguration(
        QVariantMap{{QStringLiteral("SOCKET_SERVICE_NAME"), ServiceType},
                    {QStringLiteral("SOCKET_PORT"), platform::number(qint64(port))}},
        [&](const platform::OptionalError& error) { answers.push_back(error); });
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(answers[0]->domain(), LTSocketChannel::ErrorDomain);
    EXPECT_EQ(answers[0]->code(), LTSocketChannel::ListenError);
    EXPECT_TRUE(logged(QStringLiteral("AcceptOnPort Error Status = Error Domain=com.corvana.Lintel.LTSocketChannel Code=2")));
}

TEST(CommunicationChannel, TheFactoryHandsOutOneInstancePerKnownIdentifier) {
    const auto socketChannel = LTCommunicationChannel::channelWithIdentifier(0);
    ASSERT_TRUE(socketChannel);
    EXPECT_EQ(LTCommunicationChannel::channelWithIdentifier(0), socketChannel);
    EXPECT_TRUE(std::dynamic_pointer_cast<LTSocketChannel>(socketChannel));
    // Of the identifiers tried here only 0 has a channel; the others give a null pointer, which
    // callers have to check for.
    for (int identifier : {1, 2, 3, 5, -1})
        EXPECT_FALSE(LTCommunicationChannel::channelWithIdentifier(identifier)) << identifier;
}

// --- the owner of a loopback peer ----------------------------------------------------

TEST(LoopbackPeer, FindsThePeersSocketInTheKernelTables) {
    // Listener 127.0.0.1:8080 (0x1F90) with a client at 127.0.0.1:40000 (0x9C40)
    // of user 1000; an old connection of the same ports in TIME_WAIT (uid 0); an
    // IPv6 client [::1]:40001 (0x9C41) of user 1001.
    const QByteArray v4 =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1\n"
        "   1: 0100007F:9C40 0100007F:1F90 06 00000000:00000000 03:00000000 00000000     0        0 0 3\n"
        "   2: 0100007F:9C40 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000        0 2 1\n"
        "   3: 0100007F:1F90 0100007F:9C40 01 00000000:00000000 00:00000000 00000000     0        0 3 1\n";
    // The kernel prints an IPv6 address as four 32-bit words in host byte order, so on a
    // little-endian machine the final 1 of the loopback address appears as 01000000. Ports are
    // plain hexadecimal.
    const QByteArray v6 =
        "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
        "tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000001000000:9C41 00000000000000000000000001000000:1F90 01 00000000:00000000 "
        "00:00000000 00000000  1001        0 4 1\n";

    // The endpoints are seen from the channel's side, own address first and peer second. The row
    // wanted is the peer's, where the two are swapped: local port 9C40, remote port 1F90. Taking
    // the first row with these ports would give user 0 from the TIME_WAIT entry, and the last row
    // is the channel's own end.
    const platform::TcpEndpoints ipv4{QStringLiteral("127.0.0.1"), 8080, QStringLiteral("127.0.0.1"), 40000};
    EXPECT_EQ(platform::socketOwnerInTable(v4, ipv4), 1000u);
    const platform::TcpEndpoints ipv6{QStringLiteral("::1"), 8080, QStringLiteral("::1"), 40001};
    EXPECT_EQ(platform::socketOwnerInTable(v6, ipv6), 1001u);
    // Port 40002 is 9C42 in hexadecimal and is in no row, so there is no owner to return.
    const platform::TcpEndpoints unknown{QStringLiteral("127.0.0.1"), 8080, QStringLiteral("127.0.0.1"), 40002};
    EXPECT_FALSE(platform::socketOwnerInTable(v4, unknown));

    // The peer's socket is open (established, held by a process); one whose
    // process closed it is orphaned (no inode) while its bytes still go out.
    EXPECT_EQ(platform::peerClosedInTable(v4, ipv4), false);
    // State 04 is FIN_WAIT1: the close has begun but is not yet acknowledged. The user is still
    // shown as 1000, so only the state and the inode of 0 tell that no process holds the socket.
    const QByteArray closed =
        "   1: 0100007F:9C40 0100007F:1F90 04 0040000:00000000 01:00000014 00000000  1000        0 0 1\n";
    EXPECT_EQ(platform::peerClosedInTable(closed, ipv4), true);
    // A peer missing from the table gives no answer, which is different from false, so a caller
    // can tell "not found" from "still open".
    EXPECT_EQ(platform::peerClosedInTable(v4, unknown), std::nullopt);
}

TEST(LoopbackPeer, APeerOfAnotherMachineIsRefused) {
    // The peer's address is outside the loopback range, so its owner cannot be found on this
    // machine. The result is an error with EACCES and not some default user id.
    const auto owner = platform::loopbackPeerUserId({QStringLiteral("127.0.0.1"), 8080, QStringLiteral("192.0.2.7"), 5});
    ASSERT_FALSE(owner);
    EXPECT_EQ(owner.error().code(), EACCES);
}

} // namespace
