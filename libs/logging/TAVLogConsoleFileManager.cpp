#include "libs/logging/TAVLogConsoleFileManager.h"

#include "platform/Bundle.h"
#include "platform/Format.h"
#include "platform/Value.h"

#include <QDate>
#include <QDir>
#include <QRegularExpression>
#include <QFileInfo>

#include <algorithm>

namespace tav {

QString TAVLogConsoleFileManager::bundleName() {
    const QVariant name = platform::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleName"));
    // Without a name no file would ever count as a log file, and each
    // message would start a new one.
    if (!platform::isString(name) || name.toString().isEmpty())
        return processName();
    return name.toString();
}

QString TAVLogConsoleFileManager::createNewLogFile(const QDateTime& now) {
    const QString folder = logsDirectory() + QLatin1Char('/');
    const QString name = bundleName();
    const QDate day = now.toLocalTime().date();
    const long year = day.year(), month = day.month(), dayOfMonth = day.day();
    // The day's files are numbered in the order they were made: the next
    // takes a number above every one there, so that a name freed by the
    // removal of an old file never goes to a new one.
    const QString dayBase = platform::format("%@%4ld%02ld%02ld", name, year, month, dayOfMonth);
    long next = 0;
    const QRegularExpression numbered(QStringLiteral("^%1(?:-(\\d{1,9}))?\\.log$").arg(QRegularExpression::escape(dayBase)));
    for (const QString& existing : QDir(folder).entryList(QDir::Files)) {
        const QRegularExpressionMatch match = numbered.match(existing);
        if (match.hasMatch())
            next = std::max(next, match.captured(1).isEmpty() ? 1L : match.captured(1).toLong() + 1);
    }
    const auto pathFor = [&](long n) {
        return n == 0 ? folder + dayBase + QStringLiteral(".log") : folder + platform::format("%@-%ld.log", dayBase, n);
    };
    QString path = pathFor(next);
    for (long n = next + 1; !createEmptyFile(path, now); ++n) {
        if (!QFileInfo::exists(path))
            return QString();
        path = pathFor(n);
    }
    if (keepsNextFile_.exchange(false))
        keepAlways(path);
    if (removesOldFiles_)
        deleteOldLogFiles();
    return path;
}

void TAVLogConsoleFileManager::keepAtMost(unsigned files, const QString& runStart) {
    if (runStart.isEmpty())
        keepsNextFile_ = true;
    else
        keepAlways(runStart);
    removesOldFiles_ = true;
    setMaximumNumberOfLogFiles(files);
}

bool TAVLogConsoleFileManager::isLogFile(const QString& fileName) const {
    return fileName.startsWith(bundleName()) && fileName.endsWith(QStringLiteral(".log"));
}

} // namespace tav
