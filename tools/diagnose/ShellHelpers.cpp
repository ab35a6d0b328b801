#include "ShellHelpers.h"

#include "UnifiedLog.h"

#include "platform/Task.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr auto kTimestampPattern = "MMM_dd_yyy_HH_mm_ss";

// The platform's error output for a program that did not run to its end.
constexpr int kNotRunStatus = -1;

QString icuToQString(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The "C" locale has no month names of its own; ICU's POSIX locale matches it.
icu::Locale icuLocale(const QString& localeName) {
    if (localeName.isEmpty() || localeName == QLatin1String("C"))
        return icu::Locale("en_US_POSIX");
    return icu::Locale(localeName.toUtf8().constData());
}

bool itemExists(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool isRealFolder(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool removeItem(const QString& path) {
    if (isRealFolder(path))
        return QDir(path).removeRecursively();
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

// Walks the folder in pre-order; an entry removed here is not descended into.
void pruneFolder(const QString& root, const QString& relative, const QString& prefix, int days, const QDateTime& now) {
    const QString folder = relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QString entry = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
        const QString path = root + QLatin1Char('/') + entry;
        if (entry.startsWith(prefix)) {
            const QDateTime created = creationDate(path);
            if (!created.isValid()) {
                printLine(QStringLiteral("Exception"));
                continue;
            }
            if (wholeDaysBetween(created, now) > days) {
                deleteFileIfExists(path);
                continue;
            }
        }
        if (isRealFolder(path))
            pruneFolder(root, entry, prefix, days, now);
    }
}

} // namespace

ShellResult runShellCommand(const QString& programPath, bool joinStandardError, const QStringList& arguments) {
    const UnifiedLog log(kDiagnoseLogSubsystem, QStringLiteral("TesseraProfile"));
    log.log("Executing command:%{public}@ ", arguments);

    platform::Task::RunOptions options;
    options.standardError = joinStandardError ? platform::Task::Output::MergeWithStandardOutput : platform::Task::Output::Inherit;
    const auto result = platform::Task::run(programPath, arguments, kCommandTimeout, options);

    ShellResult shell;
    if (result) {
        shell.output = QString::fromUtf8(result->standardOutput);
        shell.status = result->termination.status;
    } else {
        shell.output = result.error().localizedDescription();
        shell.status = kNotRunStatus;
    }
    log.log("shell status:%{public}d", shell.status);
    log.log("shell output:%{public}@ ", shell.output);
    return shell;
}

ShellResult runArgumentList(const QStringList& commandList, bool echo) {
    if (echo)
        printLine(QStringLiteral("Command = ") + commandList.join(QLatin1Char(' ')));
    if (commandList.isEmpty())
        return {QString(), kNotRunStatus};
    return runShellCommand(commandList.first(), true, commandList.mid(1));
}

QString runTitledCommand(const QString& title, const QStringList& commandList, bool withHeader) {
    QString text;
    if (withHeader)
        text += QStringLiteral("\n\n") + title + QStringLiteral("\n\n") + commandList.join(QLatin1Char(' ')) + QStringLiteral("\n\n");
    if (!commandList.isEmpty())
        text += runShellCommand(commandList.first(), true, commandList.mid(1)).output;
    return text;
}

QString runTitledCommands(const QList<QStringList>& titledCommands, bool withHeaders) {
    QString text;
    for (const QStringList& command : titledCommands) {
        if (!command.isEmpty())
            text += runTitledCommand(command.first(), command.mid(1), withHeaders);
    }
    return text;
}

QString timestampString() {
    return timestampString(QDateTime::currentDateTime(), QLocale::system().name());
}

QString timestampString(const QDateTime& when, const QString& localeName) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(icu::UnicodeString::fromUTF8(kTimestampPattern), icuLocale(localeName), status);
    if (U_FAILURE(status))
        return when.toString(QStringLiteral("MMM_dd_yyyy_HH_mm_ss"));
    icu::UnicodeString text;
    formatter.format(static_cast<UDate>(when.toMSecsSinceEpoch()), text);
    return icuToQString(text);
}

void deleteFileIfExists(const QString& path) {
    if (!itemExists(path))
        return;
    if (!removeItem(path))
        printLine(QStringLiteral("Unable to delete existing file: %1").arg(path));
}

void deleteOldFiles(const QString& folder, const QString& prefix, int days) {
    deleteOldFiles(folder, prefix, days, QDateTime::currentDateTime());
}

void deleteOldFiles(const QString& folder, const QString& prefix, int days, const QDateTime& now) {
    if (!isRealFolder(folder))
        return;
    pruneFolder(folder, QString(), prefix, days, now);
}

qint64 wholeDaysBetween(const QDateTime& from, const QDateTime& to) {
    const QDateTime start = from.toLocalTime();
    const QDateTime end = to.toLocalTime();
    qint64 days = start.date().daysTo(end.date());
    if (days > 0 && start.addDays(days) > end)
        --days;
    else if (days < 0 && start.addDays(days) < end)
        ++days;
    return days;
}

QDateTime creationDate(const QString& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) != 0)
        return {};
    auto toDate = [](const struct statx_timestamp& stamp) {
        return QDateTime::fromMSecsSinceEpoch(stamp.tv_sec * 1000 + stamp.tv_nsec / 1'000'000);
    };
    const QDateTime modified = toDate(info.stx_mtime);
    if (!(info.stx_mask & STATX_BTIME))
        return modified;
    return std::min(toDate(info.stx_btime), modified);
}

void printLine(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void printError(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}
