#include "platform/ui/UrlOpener.h"
#include "platform/Mutex.h"

#include <QDesktopServices>

#include <mutex>
#include <optional>

namespace platform::ui {

namespace {

platform::Mutex recordingMutex;

std::optional<std::vector<QUrl>> recording TESSERA_GUARDED_BY(recordingMutex);

QStringList& unhandled() {
    static QStringList schemes;
    return schemes;
}

} // namespace

bool UrlOpener::open(const QUrl& url) {
    if (!url.isValid())
        return false;
    {
        platform::MutexLock lock(recordingMutex);
        if (recording) {
            if (unhandled().contains(url.scheme()))
                return false;
            recording->push_back(url);
            return true;
        }
    }
    return QDesktopServices::openUrl(url);
}

void UrlOpener::startRecording(const QStringList& unhandledSchemes) {
    platform::MutexLock lock(recordingMutex);
    recording = std::vector<QUrl>();
    unhandled() = unhandledSchemes;
}

std::vector<QUrl> UrlOpener::recorded() {
    platform::MutexLock lock(recordingMutex);
    return recording.value_or(std::vector<QUrl>());
}

void UrlOpener::stopRecording() {
    platform::MutexLock lock(recordingMutex);
    recording.reset();
}

} // namespace platform::ui
