// The search of a run's files for its secrets: a secret in a log inside a
// zip inside a gzip inside a tar inside a zip is found and named by where it
// lies; a process list is judged for the run's processes alone, and the
// command lines the world gave its own programs are not the system's writing.

#include "testing/acceptance/SecretScan.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zip.h>
#include <zlib.h>

namespace {

using namespace acceptance;

// Packs one file into a zip on disk and returns its bytes. The checks are EXPECT because an ASSERT
// can't be used in a function that returns a value.
QByteArray zipOf(const QString& name, const QByteArray& content) {
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("a.zip")));
    int error = 0;
    zip_t* archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_TRUE(archive);
    // With 0 as the last argument libzip neither copies nor frees the buffer, so content must stay
    // alive until zip_close, which is what reads it and writes the archive.
    zip_source_t* source = zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0);
    EXPECT_GE(zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_OVERWRITE), 0);
    EXPECT_EQ(zip_close(archive), 0);
    QFile file(QString::fromLocal8Bit(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // The bytes are read before the folder goes out of scope, which deletes the archive with it.
    return file.readAll();
}

QByteArray gzipOf(const QByteArray& content) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(int(deflateBound(&stream, uLong(content.size()))) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.constData()));
    stream.avail_in = uInt(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    // One call is enough: the output has room for deflateBound's worst case, so Z_FINISH reaches
    // the end of the stream.
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Builds a tar of one file by hand. The name must be ASCII and at most 100 bytes: its length is
// counted in characters, and a longer one would run into the mode at offset 100.
QByteArray tarOf(const QString& name, const QByteArray& content) {
    QByteArray header(512, '\0');
    header.replace(0, name.size(), name.toUtf8());
    header.replace(100, 7, "0000644");
    // The size is eleven octal digits, and the zero byte after them ends the field: 1000 bytes
    // become 00000001750.
    const QByteArray size = QByteArray::number(content.size(), 8).rightJustified(11, '0');
    header.replace(124, 11, size);
    header[156] = '0';
    header.replace(257, 5, "ustar");
    QByteArray tar = header + content;
    // Content is filled up to a whole 512-byte block: 1000 bytes get 24 more. The outer remainder
    // keeps an exact multiple from getting a whole empty block.
    tar.append(QByteArray((512 - content.size() % 512) % 512, '\0'));
    // Two zero blocks mark the end of a tar.
    tar.append(QByteArray(1024, '\0'));
    return tar;
}

TEST(SecretScan, ASecretInArchivesInsideArchivesIsFoundWhereItLies) {
    const QList<Secret> secrets{Secret::literal(QStringLiteral("the customer's name"), QStringLiteral("Casey Customer"))};
    // Long enough to be compressed at every level: the name shows only unpacked.
    const QByteArray log = QByteArray("12:1  2026-12-29  a line of the log\n").repeated(200) +
                           "12:1  2026-12-29  joined: name = \"Casey Customer\"\n";
    const QByteArray nested = zipOf(QStringLiteral("outer/logs.tar.gz"),
                                    gzipOf(tarOf(QStringLiteral("inner.zip"), zipOf(QStringLiteral("Tessera.log"), log))));
    QString found;
    // Latin-1 turns each byte into one character, so binary contents pass through without loss.
    for (const Readable& readable : readableContents(QStringLiteral("archive.zip"), nested))
        found += secretsIn(readable.name, QString::fromLatin1(readable.bytes), secrets);
    // The whole text is compared, so the harmless lines and the packed layers must add no finding.
    // The gzip stores no file name: "logs.tar" comes from the entry's own name without ".gz".
    EXPECT_EQ(found.toStdString(), QStringLiteral("archive.zip!outer/logs.tar.gz!logs.tar!inner.zip!Tessera.log: the customer's name in clear "
                                    "(Casey Customer): 12:1  2026-12-29  joined: name = \"Casey Customer\"\n").toStdString());

    // Bytes that only look like an archive are read as they are.
    QString plain;
    // These four bytes open a zip entry, but no archive follows them.
    for (const Readable& readable : readableContents(QStringLiteral("x"), QByteArray("PK\x03\x04 Casey Customer")))
        plain += secretsIn(readable.name, QString::fromLatin1(readable.bytes), secrets);
    EXPECT_TRUE(plain.startsWith(QStringLiteral("x: the customer's name in clear"))) << plain.toStdString();
}

TEST(SecretScan, AProcessListIsJudgedForTheRunsOwnProcesses) {
    const QString list = QStringLiteral("Process Info...\n"
                                        "    PID TTY      STAT   TIME COMMAND\n"
                                        "     10 ?        S      0:00 /usr/bin/other --account c@x\n"
                                        "     20 ?        Sl     0:01 /home/run/Tessera -launchToken <<Redacted>> c@x\n"
                                        "     30 ?        S      0:00 /build/testing/device --account c@x --listen\n"
                                        "\n"
                                        "     40 ?        S      0:00 not a process line below the list\n");
    // Processes 20 and 30 are the run's; for 30 the map gives the start of the command line that
    // the test world chose.
    const QString judged = processListAsJudged(list, {20, 30}, {{30, QStringLiteral("/build/testing/device --account c@x")}});
    EXPECT_FALSE(judged.contains(QStringLiteral("/usr/bin/other"))) << "another run's process";
    EXPECT_TRUE(judged.contains(QStringLiteral("/home/run/Tessera -launchToken <<Redacted>> c@x"))) << "the system's process";
    // Only what follows the given command line is left after the process number; it keeps its
    // leading space, hence two spaces.
    EXPECT_TRUE(judged.contains(QStringLiteral("30  --listen"))) << judged.toStdString();
    EXPECT_FALSE(judged.contains(QStringLiteral("--account c@x --listen"))) << "what the world gave its device";
    // The blank line ends the list, so 40 stays although it is not among the run's processes.
    EXPECT_TRUE(judged.contains(QStringLiteral("40 ?        S      0:00 not a process line"))) << "after the list, lines stay";
    EXPECT_TRUE(judged.startsWith(QStringLiteral("Process Info...\n    PID TTY")));
}

} // namespace
