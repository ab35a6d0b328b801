/*
 * Opens archives into the files they hold and searches text for secrets. readableContents works
 * through a growing list, telling zip, gzip and tar by their bytes rather than their names, and
 * one budget of unpacked bytes is shared by all it opens. secretsIn and processListAsJudged work
 * on text alone: the first reports matches, the second reduces a process list to what the run
 * answers for. Neither calls the other, so the caller joins the steps.
 */
#include "testing/acceptance/SecretScan.h"

#include <QStringList>

#include <zip.h>
#include <zlib.h>

#include <cstring>
#include <memory>

namespace acceptance {

namespace {

bool isZip(const QByteArray& bytes) {
    // The second mark is that of an archive without entries, which starts with its end record.
    return bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06");
}

bool isGzip(const QByteArray& bytes) {
    return bytes.startsWith("\x1f\x8b");
}

bool isTar(const QByteArray& bytes) {
    // The mark stands at offset 257 of the first 512-byte header. A tar without it is not opened
    // and stays as plain bytes.
    return bytes.size() >= 512 && bytes.mid(257, 5) == "ustar";
}

// Each entry of a zip archive, at most `budget` bytes in all; false when
// it is none that libzip reads.
bool zipEntries(const QByteArray& bytes, qint64& budget, QList<Readable>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip reads from `bytes` directly, so it must
    // outlive the archive.
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        // Opening takes over the source only when it succeeds; after a failure it is still ours to
        // free.
        if (source)
            zip_source_free(source);
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count && budget > 0; ++i) {
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        // An entry that cannot be opened is passed over, and the rest are still read.
        if (!file)
            continue;
        QByteArray content;
        char block[64 * 1024];
        zip_int64_t read = 0;
        // The budget is tested before each block and can end below zero, so it is compared with >
        // 0 and not with 0. An entry cut short by it is still added with what was read.
        while (budget > 0 && (read = zip_fread(file, block, sizeof block)) > 0) {
            content.append(block, qsizetype(read));
            budget -= read;
        }
        zip_fclose(file);
        entries.append({QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0)), content});
    }
    zip_discard(archive);  // frees the source too
    return true;
}

// A gzip stream's content (its members one after the other), at most
// `budget` bytes; none when it does not inflate.
std::optional<QByteArray> gunzipped(const QByteArray& bytes, qint64& budget) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // format.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    QByteArray content;
    char block[64 * 1024];
    int status = Z_OK;
    while (budget > 0) {
        stream.next_out = reinterpret_cast<Bytef*>(block);
        stream.avail_out = sizeof block;
        status = inflate(&stream, Z_NO_FLUSH);
        const qint64 produced = qint64(sizeof block - stream.avail_out);
        content.append(block, qsizetype(produced));
        budget -= produced;
        // A gzip file may be several streams in a row. The reset keeps the input position, so the
        // next round goes on right behind the member that ended.
        if (status == Z_STREAM_END && stream.avail_in > 0) {
            inflateReset(&stream);  // the next member
            continue;
        }
        if (status != Z_OK)
            break;
    }
    inflateEnd(&stream);
    // What was inflated before an error is kept, so a damaged or cut-off file is still searched as
    // far as it goes. A valid stream of an empty file gives empty content, not nothing.
    if (status != Z_STREAM_END && status != Z_OK && content.isEmpty())
        return std::nullopt;
    return content;
}

// The regular files of a tar archive, at most `budget` bytes in all.
void tarEntries(const QByteArray& bytes, qint64& budget, QList<Readable>& entries) {
    qsizetype at = 0;
    while (at + 512 <= bytes.size() && budget > 0) {
        const QByteArray header = bytes.mid(at, 512);
        // A block of zeros marks the end of the archive.
        if (header.count('\0') == 512)
            break;
        const QString name = QString::fromUtf8(header.mid(345, 155).constData()) + QString::fromUtf8(header.left(100).constData());
        bool ok = false;
        // The size is written in octal digits: "00000001274" is 700. Going through constData()
        // ends the field at its first NUL.
        const qint64 size = QByteArray(header.mid(124, 12).constData()).trimmed().toLongLong(&ok, 8);
        if (!ok || size < 0)
            break;
        const char kind = header.at(156);
        // Both kinds mean a regular file, NUL being the older form. Other entries are not added,
        // but their size still counts in the step to the next header.
        if (kind == '0' || kind == '\0') {
            const QByteArray content = bytes.mid(at + 512, qsizetype(std::min(size, budget)));
            budget -= content.size();
            entries.append({name, content});
        }
        // Content is padded to full blocks: a size of 700 takes 1024 bytes, so with its header the
        // next entry is 1536 further on.
        at += 512 + qsizetype((size + 511) / 512 * 512);
    }
}

} // namespace

QList<Readable> readableContents(const QString& name, const QByteArray& bytes) {
    QList<Readable> found{{name, bytes}};
    qint64 budget = MostUnpackedBytes;
    // Each readable in turn; the entries of an archive join the end of the list.
    for (qsizetype next = 0; next < found.size() && budget > 0; ++next) {
        // A copy, because appending to `found` below may move its elements and leave a reference
        // dangling.
        const Readable current = found[next];
        QList<Readable> entries;
        if (isZip(current.bytes)) {
            zipEntries(current.bytes, budget, entries);
        } else if (isGzip(current.bytes)) {
            // Named as the file it unpacks to ("a.tar.gz" holds "a.tar").
            const QString base = current.name.section(u'!', -1).section(u'/', -1);
            if (const auto content = gunzipped(current.bytes, budget))
                entries.append({base.endsWith(QLatin1String(".gz")) ? base.chopped(3) : base, *content});
        } else if (isTar(current.bytes)) {
            tarEntries(current.bytes, budget, entries);
        }
        // The chain of names shows the way in: "a.tar.gz" gives "a.tar.gz!a.tar", whose entry "x"
        // becomes "a.tar.gz!a.tar!x". The archive itself stays in the list as raw bytes.
        for (const Readable& entry : entries)
            found.append({current.name + u'!' + entry.name, entry.bytes});
    }
    return found;
}

QString secretsIn(const QString& name, const QString& text, const QList<Secret>& secrets) {
    QString problems;
    for (const Secret& secret : secrets) {
        // Only the first match of each secret is reported, so one line stands for it however often
        // it occurs.
        const QRegularExpressionMatch match = secret.pattern.match(text);
        if (!match.hasMatch())
            continue;
        // Without a line break before the match lastIndexOf gives -1, and the line starts at 0.
        // The line shown is cut at 300 characters.
        const qsizetype lineStart = text.lastIndexOf(u'\n', match.capturedStart()) + 1;
        problems += QStringLiteral("%1: %2 in clear (%3): %4\n")
                        .arg(name, secret.what, match.captured(), text.mid(lineStart, 300).section(u'\n', 0, 0));
    }
    return problems;
}

QString processListAsJudged(const QString& text, const QSet<qint64>& runsProcesses, const QHash<qint64, QString>& given) {
    static const QRegularExpression heading(QStringLiteral("^\\s*PID\\s+TTY\\s+STAT\\s+TIME\\s+COMMAND\\s*$"));
    static const QRegularExpression processLine(QStringLiteral("^\\s*(\\d+)\\s+\\S+\\s+\\S+\\s+\\d+:\\d+\\s+(.*)$"));
    if (!text.contains(QLatin1String("COMMAND")))
        return text;  // no list in it (most files)
    QStringList judged;
    bool inList = false;  // below the list's heading, until a line of another shape
    for (const QString& line : text.split(u'\n')) {
        const QRegularExpressionMatch match = inList ? processLine.match(line) : QRegularExpressionMatch();
        if (!match.hasMatch()) {
            // Any line that is not a process line is kept and tested as a heading, so a list ends
            // at the first foreign line and a later heading in the same text starts another.
            inList = heading.match(line).hasMatch();
            judged.append(line);
            continue;
        }
        const qint64 process = match.captured(1).toLongLong();
        if (!runsProcesses.contains(process))
            continue;
        QString command = match.captured(2);
        if (const auto world = given.constFind(process); world != given.cend() && !world->isEmpty())
            command.replace(*world, QString());
        // Only the process id and the command remain: "812 ? Ss 0:00 prog -x" becomes "812 prog
        // -x", and if "-x" was given to process 812, "812 prog " is left.
        judged.append(match.captured(1) + u' ' + command);
    }
    return judged.join(u'\n');
}

} // namespace acceptance
