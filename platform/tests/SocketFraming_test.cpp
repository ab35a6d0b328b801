// Finding where bare binary property lists end in a stream: archives written
// by the platform and by our archiver, split, coalesced, large and damaged.
#include "platform/SocketFraming.h"

#include "platform/KeyedArchive.h"
#include "platform/PropertyList.h"
#include "testing/SharedFixtures.h"

#include <QDir>
#include <QFile>
#include <QVariantList>
#include <QVariantMap>

#include <cstdio>

#include <gtest/gtest.h>

using platform::BinaryPlistFrame;
using platform::BinaryPlistFrameFinder;
using platform::findBinaryPlistFrame;
using Status = platform::BinaryPlistFrame::Status;

namespace {

// The archives the platform wrote (read where they lie, when they lie beside
// the clone), then archives of our own: small, with two-byte references and
// offsets, and one large data value.
QList<QByteArray> sampleArchives() {
    // The fixture folder is optional: when it is missing, the helper either fails the test or
    // prints a note, and the three archives built below are appended in both cases. Callers can
    // therefore count on at least three.
    QList<QByteArray> archives;
    const auto real = testing_support::sharedFixtureFolder(QStringLiteral("keyed-archives/real"));
    if (!real.missing.empty()) {
        if (testing_support::sharedFixturesRequired())
            ADD_FAILURE() << real.missing;
        else
            std::printf("%s: only our own archives are framed\n", real.missing.c_str());
    } else {
        for (const QFileInfo& info : QDir(real.path).entryInfoList({QStringLiteral("*.bplist")}, QDir::Files, QDir::Name)) {
            QFile file(info.filePath());
            if (file.open(QIODevice::ReadOnly))
                archives.append(file.readAll());
        }
    }
    archives.append(platform::keyedArchive(QVariantMap{{"MESSAGE_ID", QVariant::fromValue<qint64>(2001)},
                                                       {"DELIMITER", QString::fromUtf8("§END§")}}));
    // 3000 distinct strings are more objects than a one-byte reference can number (256), and their
    // text pushes offsets past one byte as well.
    QVariantList many;
    for (int i = 0; i < 3000; ++i)
        many.append(QStringLiteral("entry %1").arg(i));
    archives.append(platform::keyedArchive(QVariantMap{{"EVENT_PARAM", many}}));
    archives.append(platform::keyedArchive(QVariantMap{{"blob", QByteArray(3 << 20, '\0')}}));
    return archives;
}

BinaryPlistFrame complete(qint64 length) {
    return {Status::Complete, length, {}};
}

// The length is compared only for a complete frame. For the other states it is left unchecked, so
// a finder may put any value there; the reason is printed when the status differs.
void expectFrame(const BinaryPlistFrame& actual, const BinaryPlistFrame& expected) {
    EXPECT_EQ(actual.status, expected.status) << actual.reason.toStdString();
    if (expected.status == Status::Complete) {
        EXPECT_EQ(actual.length, expected.length);
    }
}

} // namespace

TEST(BinaryPlistFrameFinder, AWholeArchiveIsOneFrameOfItsOwnLength) {
    const QList<QByteArray> archives = sampleArchives();
    ASSERT_GE(archives.size(), 3);
    for (const QByteArray& archive : archives) {
        SCOPED_TRACE(archive.size());
        ASSERT_TRUE(archive.startsWith("bplist00"));
        expectFrame(findBinaryPlistFrame(archive), complete(archive.size()));
    }
}

TEST(BinaryPlistFrameFinder, ASplitArchiveIsIncompleteUntilItsLastByte) {
    for (const QByteArray& archive : sampleArchives()) {
        SCOPED_TRACE(archive.size());
        // Every byte on its own for the small ones, pieces of a socket read for the large.
        const qsizetype step = archive.size() < 20000 ? 1 : 65536;
        // One finder sees ever longer prefixes of the same stream, so whatever it keeps from an
        // earlier call must still hold when more bytes have come.
        BinaryPlistFrameFinder finder;
        // The loop stops short of the full size, which keeps `first(received)` in range and leaves
        // the whole archive to the last call. An archive of 150000 bytes is offered as 65536, then
        // 131072, then all of it.
        for (qsizetype received = step; received < archive.size(); received += step) {
            const BinaryPlistFrame frame = finder.find(QByteArrayView(archive).first(received));
            ASSERT_EQ(frame.status, Status::Incomplete) << received << ": " << frame.reason.toStdString();
        }
        expectFrame(finder.find(archive), complete(archive.size()));
    }
}

TEST(BinaryPlistFrameFinder, CoalescedArchivesComeApartOneFrameAtATime) {
    const QList<QByteArray> archives = sampleArchives();
    QByteArray stream;
    for (const QByteArray& archive : archives)
        stream += archive;
    // Twenty bytes reach past the eight-byte header, so the rest is recognisable as an archive and
    // has to be reported as incomplete, not as corrupt.
    stream += archives.first().left(20);  // the start of one more

    BinaryPlistFrameFinder finder;
    for (const QByteArray& archive : archives) {
        SCOPED_TRACE(archive.size());
        expectFrame(finder.find(stream), complete(archive.size()));
        ASSERT_EQ(stream.left(archive.size()), archive);
        // The finder looks for a frame at the start of the bytes it is given. Once the frame is
        // cut off, its progress belongs to bytes that are gone, hence the reset before the next
        // search.
        stream.remove(0, archive.size());
        finder.reset();
    }
    expectFrame(finder.find(stream), {Status::Incomplete, 0, {}});
}

TEST(BinaryPlistFrameFinder, DamagedOrHostileBytesAreRefused) {
    const QByteArray archive = platform::keyedArchive(QVariantMap{{"MESSAGE_ID", "2001"}});
    const auto withByte = [&](qsizetype at, char byte) {
        QByteArray damaged = archive;
        damaged[at] = byte;
        return damaged;
    };
    // The explicit lengths here and below matter: built from a plain C string, the count would end
    // at its first zero byte.
    QByteArray hugeCount("bplist00\x4f\x13", 10);  // a data object that claims 2^60 bytes
    hugeCount += QByteArray("\x10\x00\x00\x00\x00\x00\x00\x00", 8) + QByteArray(64, 'x');
    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 maxLength;
    };
    // Each limit is chosen so that the named damage is what gets refused. In the trailer case the
    // limit equals the bytes supplied, archive size plus 200, so length alone cannot be the cause;
    // the last case allows one byte less than the archive has.
    const Case cases[] = {
        {"an XML property list", QByteArray("<?xml version=\"1.0\"?><plist/>"), 1000},
        {"a later format", QByteArray("bplist01") + archive.mid(8), 1000},
        {"the start of something else", QByteArray("bpl!"), 1000},
        {"an object kind the format lacks", withByte(8, '\x7a') + QByteArray(100, '\0'), 1000},
        {"a count no frame can hold", hugeCount, 1 << 20},
        {"a trailer that names no table", archive.left(archive.size() - 8) + QByteArray(8, '\xff') + QByteArray(200, 'z'),
         archive.size() + 200},
        {"an archive longer than allowed", archive, archive.size() - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BinaryPlistFrame frame = findBinaryPlistFrame(c.bytes, c.maxLength);
        EXPECT_EQ(frame.status, Status::Corrupt);
        EXPECT_FALSE(frame.reason.isEmpty());
    }
    // An archive whose table is damaged is not taken for a frame at its trailer.
    const qsizetype table = archive.size() - 32 - 10;
    // Ten bytes before the 32-byte trailer lies the offset table. Either incomplete or corrupt is
    // accepted here; what must not happen is a frame that ends at the intact trailer.
    EXPECT_NE(findBinaryPlistFrame(withByte(table, '\x7f')).status, Status::Complete);
}
