#pragma once

// Creation dates and the "archived" mark of log files, on every file system.
//
// Creation date: the recorded creation time when there is one (written by the
// loggers when they create a file, and by tests), otherwise the file system's
// birth time (statx), otherwise none. The archived mark and the recorded time
// are extended attributes ("user.tessera.archived", "user.tessera.created");
// where the file system refuses extended attributes they go to a hidden record
// file beside the entry (".<name>.tessera-attributes"), which listings skip
// (isRecordFile) and which removeItem/moveItem carry along.

#include <QDateTime>
#include <QString>

#include <optional>

namespace tav {

class LogFileAttributes {
public:
    static std::optional<QDateTime> creationDate(const QString& path);
    // Records the creation time; false when neither an attribute nor a record
    // file could be written.
    static bool setCreationDate(const QString& path, const QDateTime& date);

    static bool isArchived(const QString& path);
    static bool setArchived(const QString& path, bool archived);

    // True for the hidden record files of this class.
    static bool isRecordFile(const QString& fileName);

    // Removes a file or a folder with its contents, and the entry's record file.
    static bool removeItem(const QString& path);
    // Renames without replacing an existing entry; the record file follows.
    static bool moveItem(const QString& from, const QString& to);

    // Tests: behave as on a file system without extended attributes and/or
    // without birth times.
    static void setCapabilitiesForTesting(bool extendedAttributes, bool birthTime);

private:
    LogFileAttributes() = delete;
};

} // namespace tav
