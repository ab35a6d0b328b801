#include "platform/ui/UrlOpener.h"

#include <QDesktopServices>

#include <mutex>
#include <optional>

namespace platform::ui {

namespace {

std::mutex recordingMutex;

std::optional<std::vector<QUrl>>& recording() {
    static std::optional<std::vector<QUrl>> urls;
    return urls;
}

} // namespace

bool UrlOpener::open(const QUrl& url) {
    if (!url.isValid())
        return false;
    {
        std::lock_guard lock(recordingMutex);
        if (recording()) {
            recording()->push_back(url);
            return true;
        }
    }
    return QDesktopServices::openUrl(url);
}

void UrlOpener::startRecording() {
    std::lock_guard lock(recordingMutex);
    recording() = std::vector<QUrl>();
}

std::vector<QUrl> UrlOpener::recorded() {
    std::lock_guard lock(recordingMutex);
    return recording().value_or(std::vector<QUrl>());
}

void UrlOpener::stopRecording() {
    std::lock_guard lock(recordingMutex);
    recording().reset();
}

} // namespace platform::ui
