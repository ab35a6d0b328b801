// Archives of downloaded folders: extracting never crashes and never writes
// outside the folder it extracts into.
#include "frameworks/networking/storage/FolderArchive.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QTemporaryDir folder;
    const QString archive = folder.filePath(QStringLiteral("in.zip"));
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    const QString target = folder.filePath(QStringLiteral("out"));
    QDir().mkpath(target);
    (void)ostromfs::extractArchive(archive, target);
    // Only the archive and the target are in the folder; nothing is a link.
    const QStringList top = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (top != QStringList({QStringLiteral("in.zip"), QStringLiteral("out")}))
        std::abort();
    QDirIterator entries(target, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        entries.next();
        if (entries.fileInfo().isSymLink())
            std::abort();
    }
    return 0;
}
