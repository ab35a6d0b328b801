#include "platform/ui/SavePanel.h"
#include "platform/SharedInstance.h"

#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>

namespace platform::ui {

namespace {

SharedInstance<SavePanel>& sharedPanel() {
    static SharedInstance<SavePanel> instance([]() -> std::shared_ptr<SavePanel> {
        return std::make_shared<FileDialogSavePanel>();
    });
    return instance;
}

} // namespace

std::shared_ptr<SavePanel> SavePanel::shared() {
    return sharedPanel().get();
}

std::shared_ptr<SavePanel> SavePanel::setShared(std::shared_ptr<SavePanel> panel) {
    return sharedPanel().set(std::move(panel));
}

void FileDialogSavePanel::begin(const SavePanelRequest& request, Completion completion) {
    auto* dialog = new QFileDialog(request.window);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!request.directory.isEmpty())
        dialog->setDirectory(request.directory);
    if (!request.nameFilters.isEmpty()) {
        dialog->setNameFilters(request.nameFilters);
        dialog->selectNameFilter(request.nameFilters.first());
        // "PNG image (*.png)": "png".
        const QString first = request.nameFilters.first();
        const qsizetype dot = first.indexOf(QStringLiteral("*."));
        if (dot >= 0)
            dialog->setDefaultSuffix(first.mid(dot + 2).section(QRegularExpression(QStringLiteral("[ );]")), 0, 0));
    }
    dialog->selectFile(request.suggestedName);
    if (request.window)
        dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion](int result) {
        const QString path = result == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
        if (completion)
            completion(result == QDialog::Accepted ? SavePanelOK : SavePanelCancel, path);
    });
    dialog->open();
}

void RecordingSavePanel::begin(const SavePanelRequest& request, Completion completion) {
    std::pair<int, QString> answer{SavePanelCancel, QString()};
    {
        platform::MutexLock lock(mutex_);
        requests_.push_back(request);
        if (hold_) {
            held_.push_back(std::move(completion));
            return;
        }
        if (!script_.empty()) {
            answer = script_.front();
            script_.pop_front();
        }
    }
    if (completion)
        completion(answer.first, answer.second);
}

void RecordingSavePanel::answerNextWith(int response, const QString& path) {
    platform::MutexLock lock(mutex_);
    script_.emplace_back(response, path);
}

void RecordingSavePanel::holdAnswers(bool hold) {
    platform::MutexLock lock(mutex_);
    hold_ = hold;
}

void RecordingSavePanel::answerHeld() {
    std::vector<Completion> held;
    std::vector<std::pair<int, QString>> answers;
    {
        platform::MutexLock lock(mutex_);
        held.swap(held_);
        for (std::size_t i = 0; i < held.size(); ++i) {
            if (script_.empty()) {
                answers.emplace_back(SavePanelCancel, QString());
            } else {
                answers.push_back(script_.front());
                script_.pop_front();
            }
        }
    }
    for (std::size_t i = 0; i < held.size(); ++i)
        if (held[i])
            held[i](answers[i].first, answers[i].second);
}

std::vector<SavePanelRequest> RecordingSavePanel::requests() const {
    platform::MutexLock lock(mutex_);
    return requests_;
}

} // namespace platform::ui
