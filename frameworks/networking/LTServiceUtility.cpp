#include "LTServiceUtility.h"

#include "LintelBuildLog.h"

#include "platform/Paths.h"
#include "platform/SecureErase.h"
#include "platform/SystemRelease.h"
#include "platform/Task.h"
#include "platform/Value.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMimeDatabase>
#include <QRegularExpression>

#include <chrono>

namespace {

const QString RemoveTool = QStringLiteral("/bin/rm");
constexpr auto RemoveWaitLimit = std::chrono::minutes(5);

bool wholeTextMatches(const QVariant& object, const QString& pattern) {
    if (!platform::isString(object))
        return false;
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
    return expression.match(object.toString()).hasMatch();
}

bool existsAt(const QString& path) {
    // A dangling link is still something at the path.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

} // namespace

std::optional<QString> LTServiceUtility::getFileType(const QString& path) {
    const QString expanded = platform::Paths::expandingTildeInPath(path);
    if (expanded.isEmpty() || !QFileInfo::exists(expanded))
        return std::nullopt;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(expanded);
    // The platform's words for the kinds the system's own files have, which
    // its settings name; other kinds keep the system's description.
    static const QMap<QString, QString> platformDescriptions{{QStringLiteral("video/quicktime"), QStringLiteral("QuickTime movie")},
                                                             {QStringLiteral("image/png"), QStringLiteral("PNG image")}};
    const QString description = platformDescriptions.value(type.name(), type.comment());
    if (description.isEmpty())
        return std::nullopt;
    return description;
}

int LTServiceUtility::versionNumberOfRelease(const QString& release) {
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = numbers.match(release);
    if (!match.hasMatch())
        return 0;
    return match.captured(1).toInt() * 10000 + match.captured(2).toInt() * 100 + match.captured(3).toInt();
}

int LTServiceUtility::getOSVersion() {
    return versionNumberOfRelease(platform::platformRelease());
}

bool LTServiceUtility::secureErase(const QString& path) {
    return secureErase(path, getOSVersion());
}

bool LTServiceUtility::secureErase(const QString& path, int osVersion) {
    if (osVersion > SecureEraseByRemovalAbove) {
        // "--": a path is never read as an option.
        const auto removed = platform::Task::run(RemoveTool, {QStringLiteral("-f"), QStringLiteral("--"), path},
                                                 std::chrono::duration_cast<std::chrono::milliseconds>(RemoveWaitLimit));
        if (!removed)
            lintel::buildInfoLog("+[LTServiceUtility secureErase:]", __LINE__, removed.error().localizedDescription());
    } else if (const auto erased = platform::overwriteAndUnlink(path); !erased) {
        lintel::buildInfoLog("+[LTServiceUtility secureErase:]", __LINE__, erased.error().localizedDescription());
    }
    return !existsAt(path);
}

bool LTServiceUtility::validateObjectAsNumber(const QVariant& object) {
    return wholeTextMatches(object, QStringLiteral("[0-9]*"));
}

bool LTServiceUtility::validateObjectAsDate(const QVariant& object) {
    return wholeTextMatches(object, QStringLiteral("[0-9]{14}"));
}

bool LTServiceUtility::move(const QString& path, const QString& toFolder) {
    if (!existsAt(toFolder) && !QDir().mkpath(toFolder))
        return false;
    const QString destination = QDir(toFolder).filePath(QFileInfo(path).fileName());
    return QFile::rename(path, destination);
}
