#pragma once

// The tool's shell and naming helpers: child processes run to their end, the time
// stamp that names one collection, and file removal. All block the calling thread.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>

struct ShellResult {
    QString output;
    int status = 0;
};

// Runs a program with its arguments and waits for it; standard output is
// collected, standard error too when `joinStandardError` (otherwise it goes to
// the tool's own). A program that cannot be started or outlives the time-out
// gives status -1 and the error's description as output.
ShellResult runShellCommand(const QString& programPath, bool joinStandardError, const QStringList& arguments);

// `commandList` is the program path followed by its arguments. With `echo`,
// prints "Command = " and the list joined with blanks first.
ShellResult runArgumentList(const QStringList& commandList, bool echo);

// With `withHeader`: "\n\n<title>\n\n<program and arguments joined by blanks>\n\n",
// then the command's output (standard error joined).
QString runTitledCommand(const QString& title, const QStringList& commandList, bool withHeader);
// Each element: title, program path, arguments.
QString runTitledCommands(const QList<QStringList>& titledCommands, bool withHeaders);

// "MMM_dd_yyy_HH_mm_ss" in the user's locale and time zone, e.g. "Mar_03_2025_09_05_07".
QString timestampString();
QString timestampString(const QDateTime& when, const QString& localeName);

// Removes the file or folder (with its contents) at the path, if any; prints
// "Unable to delete existing file: <path>" when that fails.
void deleteFileIfExists(const QString& path);

// Removes, in the folder and beneath it, the entries whose path relative to the
// folder begins with `prefix` and that were created more than `days` whole
// calendar days before `now`.
void deleteOldFiles(const QString& folder, const QString& prefix, int days);
void deleteOldFiles(const QString& folder, const QString& prefix, int days, const QDateTime& now);

// Whole calendar days from `from` to `to` in local time (a part of a day counts as nothing).
qint64 wholeDaysBetween(const QDateTime& from, const QDateTime& to);

// The item's creation date. Linux file systems cannot set a birth time, so like the
// platform (where moving the modification date back moves the creation date too)
// it is the earlier of the birth and modification times. Invalid when unreadable.
QDateTime creationDate(const QString& path);

// One line on standard output, flushed so that a reader of the pipe sees it at once.
void printLine(const QString& line);
// Text on standard error, as it stands.
void printError(const QString& text);

// Longest a platform program may run before it is stopped.
inline constexpr std::chrono::minutes kCommandTimeout{10};
