#pragma once

// The search of a run's files for the secrets the run handed out: a file as
// its reader sees it (an archive opened, and every archive inside it, to any
// depth), each secret found with the line that holds it, and a process list
// read for the run's own processes only.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>

namespace acceptance {

// A secret as it may be written: a text, or any text of a pattern.
struct Secret {
    QString what;
    QRegularExpression pattern;

    static Secret literal(const QString& what, const QString& text) {
        return {what, QRegularExpression(QRegularExpression::escape(text))};
    }
};

// One thing a reader of a file sees: the file's bytes, or an entry of an
// archive in it ("<file>!<entry>!<entry>...").
struct Readable {
    QString name;
    QByteArray bytes;
};

// The file and, when it is a zip, gzip or tar archive, each of its entries,
// opened again where an entry is one, to any depth. An archive that cannot
// be opened is read as the bytes it is; what would unpack past
// MostUnpackedBytes is left out and named, so that a bomb cannot hide a run's
// files behind it.
QList<Readable> readableContents(const QString& name, const QByteArray& bytes);
inline constexpr qint64 MostUnpackedBytes = qint64(512) * 1024 * 1024;

// A line for each secret the text holds: "<name>: <what> in clear (<match>): <its line>".
QString secretsIn(const QString& name, const QString& text, const QList<Secret>& secrets);

// The lines of a process list (those below a "PID TTY STAT TIME COMMAND"
// heading, as "ps ax" writes them) as the scan judges them: a line of a process that is not the run's (another
// run's, another user's) is left out; a line of one of the run's processes
// stays, but for the world's own programs of the run what the world gave
// them (`given`: their command lines) is not the system's writing and is
// taken out of their line. Every other line stays as it is.
QString processListAsJudged(const QString& text, const QSet<qint64>& runsProcesses, const QHash<qint64, QString>& given);

} // namespace acceptance
