#include "platform/AlertPresenter.h"

#include <algorithm>

#include "platform/SharedInstance.h"
#include "platform/Mutex.h"

namespace platform {

namespace {

SharedInstance<AlertPresenter>& sharedAlertPresenterInstance() {
    static SharedInstance<AlertPresenter> instance(
        []() -> std::shared_ptr<AlertPresenter> { return std::make_shared<RecordingAlertPresenter>(); });
    return instance;
}

} // namespace

std::shared_ptr<AlertPresenter> AlertPresenter::shared() {
    return sharedAlertPresenterInstance().get();
}

std::shared_ptr<AlertPresenter> AlertPresenter::setShared(std::shared_ptr<AlertPresenter> presenter) {
    return sharedAlertPresenterInstance().set(std::move(presenter));
}

Alert AlertPresenter::alertForError(const Error& error) {
    Alert alert;
    alert.messageText = error.localizedDescription();
    alert.informativeText = error.userInfo().value(QStringLiteral("NSLocalizedRecoverySuggestion")).toString();
    alert.alertStyle = AlertStyle::Warning;
    alert.addButtonWithTitle(QStringLiteral("OK"));
    return alert;
}

void AlertPresenter::presentError(const Error& error, std::function<void()> completion) {
    runModal(alertForError(error), [completion = std::move(completion)](int) {
        if (completion)
            completion();
    });
}

void AlertPresenter::beginSheetModalAfterOpenSheets(const Alert& alert, QWidget* window, Completion completion) {
    if (!isShowingSheet(window)) {
        beginSheetModal(alert, window, std::move(completion));
        return;
    }
    whenSheetsEnd(window, [this, alert, window, completion = std::move(completion)]() mutable {
        beginSheetModalAfterOpenSheets(alert, window, std::move(completion));
    });
}

bool RecordingAlertPresenter::isShowingSheet(QWidget* window) const {
    platform::MutexLock lock(mutex_);
    return std::any_of(held_.begin(), held_.end(), [window](const Held& held) { return held.window == window; });
}

void RecordingAlertPresenter::whenSheetsEnd(QWidget* window, std::function<void()> work) {
    platform::MutexLock lock(mutex_);
    waiting_.emplace_back(window, std::move(work));
}

void RecordingAlertPresenter::runWaitingWork() {
    std::vector<std::function<void()>> ready;
    {
        platform::MutexLock lock(mutex_);
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            const bool open = std::any_of(held_.begin(), held_.end(), [&](const Held& held) { return held.window == it->first; });
            if (open) {
                ++it;
                continue;
            }
            ready.push_back(std::move(it->second));
            it = waiting_.erase(it);
        }
    }
    for (const auto& work : ready)
        work();
}

void RecordingAlertPresenter::runModal(const Alert& alert, Completion completion) {
    record(alert, false, completion);
}

void RecordingAlertPresenter::beginSheetModal(const Alert& alert, QWidget* window, Completion completion) {
    {
        platform::MutexLock lock(mutex_);
        if (holdSheets_) {
            shown_.push_back({alert, true, 0});
            held_.push_back({window, shown_.size() - 1, std::move(completion)});
            return;
        }
    }
    record(alert, true, completion);
}

void RecordingAlertPresenter::endSheet(QWidget* window, int response) {
    std::vector<Held> ending;
    {
        platform::MutexLock lock(mutex_);
        for (auto it = held_.begin(); it != held_.end();) {
            if (it->window != window) {
                ++it;
                continue;
            }
            shown_[it->shownIndex].response = response;
            ending.push_back(std::move(*it));
            it = held_.erase(it);
        }
    }
    for (const Held& held : ending)
        if (held.completion)
            held.completion(response);
    runWaitingWork();
}

void RecordingAlertPresenter::setInformativeText(QWidget* window, const QString& text) {
    platform::MutexLock lock(mutex_);
    for (const Held& held : held_)
        if (held.window == window)
            shown_[held.shownIndex].alert.informativeText = text;
}

void RecordingAlertPresenter::holdSheets(bool hold) {
    platform::MutexLock lock(mutex_);
    holdSheets_ = hold;
}

void RecordingAlertPresenter::answerHeldSheets(int response) {
    std::vector<Held> ending;
    {
        platform::MutexLock lock(mutex_);
        ending.swap(held_);
        for (const Held& held : ending)
            shown_[held.shownIndex].response = response;
    }
    for (const Held& held : ending)
        if (held.completion)
            held.completion(response);
    runWaitingWork();
}

std::size_t RecordingAlertPresenter::heldSheetCount() const {
    platform::MutexLock lock(mutex_);
    return held_.size();
}

void RecordingAlertPresenter::record(const Alert& alert, bool sheet, const Completion& completion) {
    int response = AlertFirstButtonReturn;
    {
        platform::MutexLock lock(mutex_);
        if (!script_.empty()) {
            response = script_.front();
            script_.pop_front();
        }
        shown_.push_back({alert, sheet, response});
    }
    if (completion)
        completion(response);
}

void RecordingAlertPresenter::answerNextWith(int response) {
    platform::MutexLock lock(mutex_);
    script_.push_back(response);
}

std::vector<RecordingAlertPresenter::Shown> RecordingAlertPresenter::shown() const {
    platform::MutexLock lock(mutex_);
    return shown_;
}

void RecordingAlertPresenter::clear() {
    platform::MutexLock lock(mutex_);
    held_.clear();
    shown_.clear();
    script_.clear();
    waiting_.clear();
}

} // namespace platform
