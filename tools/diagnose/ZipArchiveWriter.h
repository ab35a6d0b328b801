#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// Zip archives in the shared temporary folder, made as "zip -r -X" makes them:
// every file and folder stored under its absolute path without the leading "/",
// folders with everything beneath them. Symbolic links and special files are not
// followed or stored, so that a link planted in a shared folder cannot pull
// another file into the archive.
class ZipArchiveWriter {
public:
    // Adds the items to the archive at `archivePath`, creating it when missing and
    // replacing entries of the same name when it exists. Items that do not exist
    // are skipped. Fails when none exists, when a file cannot be read (the
    // readable ones are still written), or when the archive cannot be written.
    static platform::Expected<void> addItems(const QString& archivePath, const QStringList& items);

    // Writes a new archive holding the given named contents.
    static platform::Expected<void> writeContents(const QString& archivePath, const QList<std::pair<QString, QByteArray>>& contents);
};
