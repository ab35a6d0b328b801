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

QStringList& unhandled() {
    static QStringList schemes;
    return schemes;
}

} // namespace

bool UrlOpener::open(const QUrl& url) {
    if (!url.isValid())
        return false;
    {
        std::lock_guard lock(recordingMutex);
        if (recording()) {
            if (unhandled().contains(url.scheme()))
                return false;
            recording()->push_back(url);
            return true;
        }
    }
    return QDesktopServices::openUrl(url);
}

void UrlOpener::startRecording(const QStringList& unhandledSchemes) {
    std::lock_guard lock(recordingMutex);
    recording() = std::vector<QUrl>();
    unhandled() = unhandledSchemes;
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
