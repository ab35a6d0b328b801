#include "libs/logging/LogFileAttributes.h"

#include "platform/FileMove.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tav {

namespace {

constexpr const char* CreatedAttribute = "user.tessera.created";
constexpr const char* ArchivedAttribute = "user.tessera.archived";
const QString RecordSuffix = QStringLiteral(".tessera-attributes");
const QByteArray CreatedKey = "created=";
const QByteArray ArchivedKey = "archived=1";

std::atomic<bool> useExtendedAttributes{true};
std::atomic<bool> useBirthTime{true};

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// Errors that mean "this file system keeps no extended attributes of ours".
bool isUnsupported(int error) {
    return error == ENOTSUP || error == EPERM;
}

QString recordPath(const QString& path) {
    const QFileInfo info(path);
    return info.path() + QLatin1String("/.") + info.fileName() + RecordSuffix;
}

// The record file: "created=<ms>" and "archived=1" lines.
struct Record {
    std::optional<qint64> created;
    bool archived = false;
};

Record readRecord(const QString& path) {
    Record record;
    QFile file(recordPath(path));
    if (!file.open(QIODevice::ReadOnly))
        return record;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(CreatedKey)) {
            bool ok = false;
            const qint64 ms = line.mid(CreatedKey.size()).toLongLong(&ok);
            if (ok)
                record.created = ms;
        } else if (line == ArchivedKey) {
            record.archived = true;
        }
    }
    return record;
}

bool writeRecord(const QString& path, const Record& record) {
    QByteArray text;
    if (record.created)
        text += CreatedKey + QByteArray::number(*record.created) + '\n';
    if (record.archived)
        text += ArchivedKey + '\n';
    QSaveFile file(recordPath(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text);
    return file.commit();
}

// An attribute read: its value, nothing when absent, or "unsupported".
struct AttributeValue {
    bool supported = true;
    std::optional<QByteArray> value;
};

AttributeValue readAttribute(const QString& path, const char* name) {
    if (!useExtendedAttributes)
        return {false, {}};
    char buffer[64];
    const ssize_t size = ::lgetxattr(encoded(path).constData(), name, buffer, sizeof buffer);
    if (size >= 0)
        return {true, QByteArray(buffer, size)};
    return {!isUnsupported(errno), {}};
}

// 1: written, 0: the file system refuses attributes, -1: other failure.
int writeAttribute(const QString& path, const char* name, const QByteArray& value) {
    if (!useExtendedAttributes)
        return 0;
    if (::lsetxattr(encoded(path).constData(), name, value.constData(), value.size(), 0) == 0)
        return 1;
    return isUnsupported(errno) ? 0 : -1;
}

std::optional<QDateTime> birthTime(const QString& path) {
    if (!useBirthTime)
        return std::nullopt;
    struct statx info {};
    if (::statx(AT_FDCWD, encoded(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info) != 0)
        return std::nullopt;
    if (!(info.stx_mask & STATX_BTIME))
        return std::nullopt;
    const qint64 ms = qint64(info.stx_btime.tv_sec) * 1000 + info.stx_btime.tv_nsec / 1'000'000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

bool exists(const QString& path) {
    struct stat info {};
    return ::lstat(encoded(path).constData(), &info) == 0;
}

} // namespace

std::optional<QDateTime> LogFileAttributes::creationDate(const QString& path) {
    if (!exists(path))
        return std::nullopt;
    const AttributeValue attribute = readAttribute(path, CreatedAttribute);
    std::optional<qint64> recorded;
    if (attribute.value) {
        bool ok = false;
        const qint64 ms = attribute.value->toLongLong(&ok);
        if (ok)
            recorded = ms;
    } else {
        recorded = readRecord(path).created;
    }
    if (recorded)
        return QDateTime::fromMSecsSinceEpoch(*recorded, Qt::UTC);
    return birthTime(path);
}

bool LogFileAttributes::setCreationDate(const QString& path, const QDateTime& date) {
    const QByteArray value = QByteArray::number(date.toMSecsSinceEpoch());
    const int written = writeAttribute(path, CreatedAttribute, value);
    if (written != 0)
        return written > 0;
    Record record = readRecord(path);
    record.created = date.toMSecsSinceEpoch();
    return writeRecord(path, record);
}

bool LogFileAttributes::isArchived(const QString& path) {
    const AttributeValue attribute = readAttribute(path, ArchivedAttribute);
    if (attribute.value)
        return true;
    return readRecord(path).archived;
}

bool LogFileAttributes::setArchived(const QString& path, bool archived) {
    if (!exists(path))
        return false;
    if (archived) {
        const int written = writeAttribute(path, ArchivedAttribute, QByteArray());
        if (written != 0)
            return written > 0;
    } else if (useExtendedAttributes) {
        ::lremovexattr(encoded(path).constData(), ArchivedAttribute);
    }
    Record record = readRecord(path);
    if (record.archived == archived)
        return true;
    record.archived = archived;
    return writeRecord(path, record);
}

bool LogFileAttributes::isRecordFile(const QString& fileName) {
    return fileName.startsWith(QLatin1Char('.')) && fileName.endsWith(RecordSuffix);
}

bool LogFileAttributes::removeItem(const QString& path) {
    struct stat info {};
    const QByteArray name = encoded(path);
    if (::lstat(name.constData(), &info) != 0)
        return false;
    // A link is removed itself; its target is never followed.
    const bool removed = S_ISDIR(info.st_mode) ? QDir(path).removeRecursively() : ::unlink(name.constData()) == 0;
    if (removed)
        QFile::remove(recordPath(path));
    return removed;
}

bool LogFileAttributes::moveItem(const QString& from, const QString& to) {
    if (!platform::moveWithoutReplacing(from, to))
        return false;
    if (QFile::exists(recordPath(from)))
        QFile::rename(recordPath(from), recordPath(to));
    return true;
}

void LogFileAttributes::setCapabilitiesForTesting(bool extendedAttributes, bool birthTime) {
    useExtendedAttributes = extendedAttributes;
    useBirthTime = birthTime;
}

} // namespace tav
