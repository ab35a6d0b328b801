#include "frameworks/networking/storage/FolderArchive.h"

#include "platform/Format.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace ostromfs {

namespace {

enum ArchiveErrorCode { CannotWrite = 1, CannotRead = 2, EntryOutsideFolder = 3, LinkInArchive = 4 };

platform::Error archiveError(ArchiveErrorCode code, const QString& description) {
    return platform::Error(ArchiveErrorDomain, code, description);
}

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

QString zipErrorText(zip_t* archive) {
    return QString::fromUtf8(zip_strerror(archive));
}

} // namespace

bool isContainedPath(const QString& path) {
    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (components.isEmpty())
        return false;
    for (const QString& component : components) {
        if (component == QLatin1String("..") || component.contains(QChar(0)))
            return false;
    }
    return true;
}

platform::Expected<void> archiveFolder(const QString& folderPath, const QString& archivePath) {
    int code = 0;
    ZipHandle archive(zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!archive)
        return archiveError(CannotWrite, platform::format("The archive %@ cannot be written.", archivePath));
    const QDir folder(folderPath);
    QDirIterator entries(folderPath, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QByteArray name = folder.relativeFilePath(path).toUtf8();
        struct stat status {};
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
            return archiveError(CannotRead, platform::format("%@ cannot be read.", path));
        zip_int64_t index = -1;
        if (S_ISLNK(status.st_mode)) {
            // A link is stored as a link: its target text, with the link's mode.
            char target[4096];
            const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
            if (length < 0)
                return archiveError(CannotRead, platform::format("%@ cannot be read.", path));
            void* copy = std::malloc(size_t(std::max<ssize_t>(length, 1)));
            std::memcpy(copy, target, size_t(length));
            zip_source_t* source = zip_source_buffer(archive.get(), copy, zip_uint64_t(length), 1);
            if (!source)
                std::free(copy);
            else if ((index = zip_file_add(archive.get(), name.constData(), source, ZIP_FL_ENC_UTF_8)) < 0)
                zip_source_free(source);
        } else if (S_ISDIR(status.st_mode)) {
            index = zip_dir_add(archive.get(), name.constData(), ZIP_FL_ENC_UTF_8);
        } else if (S_ISREG(status.st_mode)) {
            zip_source_t* source = zip_source_file(archive.get(), QFile::encodeName(path).constData(), 0, -1);
            if (source)
                index = zip_file_add(archive.get(), name.constData(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0 && source)
                zip_source_free(source);
        } else {
            continue;  // sockets, devices and pipes are not archived
        }
        if (index < 0)
            return archiveError(CannotWrite, platform::format("%@ cannot be archived: %@", path, zipErrorText(archive.get())));
        zip_file_set_external_attributes(archive.get(), zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                         zip_uint32_t(status.st_mode) << 16);
    }
    zip_t* open = archive.release();
    if (zip_close(open) != 0) {
        const QString text = zipErrorText(open);
        zip_discard(open);
        return archiveError(CannotWrite, platform::format("The archive %@ cannot be written: %@", archivePath, text));
    }
    return {};
}

platform::Expected<void> extractArchive(const QString& archivePath, const QString& folderPath) {
    int code = 0;
    ZipHandle archive(zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &code));
    if (!archive)
        return archiveError(CannotRead, platform::format("%@ is not a readable archive.", archivePath));
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    struct Entry {
        zip_uint64_t index;
        QString name;
        bool folder;
        mode_t mode;
    };
    std::vector<Entry> entries;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* rawName = zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString name = rawName ? QString::fromUtf8(rawName) : QString();
        if (!rawName || name.startsWith(QLatin1Char('/')) || !isContainedPath(name))
            return archiveError(EntryOutsideFolder,
                                platform::format("The archive %@ names an item outside its folder: %@", archivePath, name));
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive.get(), zip_uint64_t(i), 0, &system, &attributes);
        const mode_t mode = system == ZIP_OPSYS_UNIX ? mode_t(attributes >> 16) : 0;
        if (S_ISLNK(mode))
            return archiveError(LinkInArchive, platform::format("The archive %@ holds a link: %@", archivePath, name));
        entries.push_back({zip_uint64_t(i), name, name.endsWith(QLatin1Char('/')) || S_ISDIR(mode), mode});
    }
    const QDir folder(folderPath);
    for (const Entry& entry : entries) {
        const QString target = folder.filePath(entry.name);
        if (entry.folder) {
            if (!QDir().mkpath(target))
                return archiveError(CannotWrite, platform::format("%@ cannot be created.", target));
            continue;
        }
        if (!QDir().mkpath(QFileInfo(target).path()))
            return archiveError(CannotWrite, platform::format("%@ cannot be created.", QFileInfo(target).path()));
        zip_file_t* source = zip_fopen_index(archive.get(), entry.index, 0);
        if (!source)
            return archiveError(CannotRead, platform::format("%@ cannot be read from the archive.", entry.name));
        const mode_t permissions = (entry.mode & 07777) ? (entry.mode & 0777) : 0644;
        const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              permissions);
        bool written = fd >= 0;
        char buffer[64 * 1024];
        while (written) {
            const zip_int64_t got = zip_fread(source, buffer, sizeof buffer);
            if (got < 0)
                written = false;
            if (got <= 0)
                break;
            written = ::write(fd, buffer, size_t(got)) == ssize_t(got);
        }
        zip_fclose(source);
        if (fd >= 0)
            ::close(fd);
        if (!written)
            return archiveError(CannotWrite, platform::format("%@ cannot be extracted.", entry.name));
    }
    return {};
}

} // namespace ostromfs
