/*
 * Builds a screenshot's file names, writes its PNG, and keeps track per session of the copies
 * given to the host until they are taken or erased. The names come from one start time, so the
 * upload and the host copy of a screenshot share their stamp. A host copy is entered with
 * keepHostCopy and leaves through hostTook or eraseHostCopies; those of an earlier process are in
 * no list and are found by their file name instead.
 */
#include "app/window/AdvisorScreenshots.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSLogger.h"
#include "platform/SecureErase.h"
#include "platform/Value.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QLocale>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTimeZone>

#include <mutex>

namespace tessera {

namespace {

QString textOrEmpty(const QVariant& value) {
    return platform::isString(value) ? value.toString() : QString();
}

// Has to match the hostCopy pattern in names: if only one of them changes, leftover copies are no
// longer found.
bool isHostCopy(const QString& name) {
    return name.startsWith(QLatin1String("SCREENSHOT_tmp_")) && name.endsWith(QLatin1String(".png"));
}

} // namespace

// An identifier that is not a string leaves its field empty but keeps the underscores, so the
// fields stay in place.
AdvisorScreenshots::Names AdvisorScreenshots::names(const QDateTime& start, const QVariant& tesseraId, const QVariant& sessionId) {
    Names names;
    names.stamp = QLocale(QStringLiteral("en-US")).toString(start.toTimeZone(QTimeZone::utc()), QStringLiteral("yyyyMMddHHmmss"));
    names.screenshotName =
        QStringLiteral("%1_%2_%3_PNG").arg(textOrEmpty(tesseraId), textOrEmpty(sessionId), names.stamp);
    names.uploadFile = QStringLiteral("SCREENSHOT_%1.png").arg(names.screenshotName);
    names.hostCopy = QStringLiteral("SCREENSHOT_tmp_%1.png").arg(names.screenshotName);
    names.suggestedName = QLocale().toString(start.toLocalTime(), localizedText(QStringLiteral("LOC_ScreenshotTitle")));
    return names;
}

QString AdvisorScreenshots::savedPath(const QString& chosen) {
    return chosen.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? chosen : chosen + QStringLiteral(".png");
}

bool AdvisorScreenshots::writePng(const QImage& image, const QString& path) {
    // Encoded in memory first: a full disk then fails our own write, not the
    // encoder's, whose complaint goes to standard error (the log) in pieces.
    QByteArray png;
    QBuffer buffer(&png);
    QImageWriter writer(&buffer, "png");
    QSaveFile file(path);
    // The permissions are narrowed before the first byte is written, so the picture is at no time
    // readable by others.
    if (!buffer.open(QIODevice::WriteOnly) || !writer.canWrite() || !file.open(QIODevice::WriteOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        TSLogger::logError(QStringLiteral("Failed to create CGImageDestination for ") + path);
        return false;
    }
    // Nothing appears under path until commit succeeds. On an earlier return QSaveFile drops its
    // temporary file, and a file already at path stays as it was.
    if (!writer.write(image) || file.write(png) != png.size() || !file.commit()) {
        TSLogger::logError(QStringLiteral("Failed to write image to ") + path);
        return false;
    }
    return true;
}

bool AdvisorScreenshots::diskIsFull(const QString& folder) {
    // Less than a screenshot's worth (a few megabytes) is no room.
    constexpr qint64 Room = qint64(8) << 20;
    const QStorageInfo volume(folder);
    // A volume that can't be read counts as not full.
    return volume.isValid() && volume.bytesAvailable() < Room;
}

void AdvisorScreenshots::eraseLeftoverHostCopies() {
    static std::once_flag once;
    std::call_once(once, [] { eraseHostCopiesIn(TSUtility::getMetaDataFolder()); });
}

int AdvisorScreenshots::eraseHostCopiesIn(const QString& folderPath) {
    const QDir folder(folderPath);
    int erased = 0;
    for (const QString& name : folder.entryList(QDir::Files | QDir::System))
        if (isHostCopy(name) && platform::overwriteAndUnlink(folder.filePath(name)))
            ++erased;
    return erased;
}

QDateTime AdvisorScreenshots::now() const {
    return clock_ ? clock_() : QDateTime::currentDateTime();
}

void AdvisorScreenshots::keepHostCopy(const QString& sessionId, const QString& path) {
    hostCopies_[sessionId].append(path);
}

void AdvisorScreenshots::hostTook(const QString& sessionId, const QString& path) {
    // Looked up with find, because operator[] would add an empty list for an unknown session.
    const auto copies = hostCopies_.find(sessionId);
    if (copies == hostCopies_.end())
        return;
    copies->removeAll(path);
    if (copies->isEmpty())
        hostCopies_.erase(copies);
}

void AdvisorScreenshots::eraseHostCopies(const QString& sessionId) {
    // take removes the session's entry as it hands over the list, so a second call finds nothing
    // to erase.
    for (const QString& path : hostCopies_.take(sessionId))
        platform::overwriteAndUnlink(path);
}

} // namespace tessera
