#pragma once

// The panel in which the user chooses where to save a file: a window-modal
// file dialog shown on a window (a sheet) or on its own. The shared
// presenter shows it; tests install a recording presenter that answers by
// script.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>
#include "platform/Mutex.h"

namespace platform::ui {

enum SavePanelResponse { SavePanelCancel = 0, SavePanelOK = 1 };

struct SavePanelRequest {
    QString suggestedName;
    QString directory;  // empty: the dialog's own choice
    QPointer<QWidget> window;  // the window the panel is a sheet of; none for a panel of its own
    // The kinds of file offered ("PNG image (*.png)"); the first is chosen and
    // its suffix added to a name typed without one. None: any file.
    QStringList nameFilters = {};
};

class SavePanel {
public:
    // The response, and the chosen file's path with an OK.
    using Completion = std::function<void(int response, const QString& path)>;

    virtual ~SavePanel() = default;
    // Shows the panel and returns at once; the completion runs once, on the
    // main thread, when the user answers.
    virtual void begin(const SavePanelRequest& request, Completion completion) = 0;

    static std::shared_ptr<SavePanel> shared();
    static std::shared_ptr<SavePanel> setShared(std::shared_ptr<SavePanel> panel);
};

// The file dialog.
class FileDialogSavePanel : public SavePanel {
public:
    void begin(const SavePanelRequest& request, Completion completion) override;
};

// Records every request and answers each with the next scripted answer
// (cancel when none is scripted), at once unless answers are held.
class RecordingSavePanel : public SavePanel {
public:
    void begin(const SavePanelRequest& request, Completion completion) override;
    void answerNextWith(int response, const QString& path = QString());
    void holdAnswers(bool hold);
    void answerHeld();
    std::vector<SavePanelRequest> requests() const;

private:
    mutable platform::Mutex mutex_;
    std::deque<std::pair<int, QString>> script_ TESSERA_GUARDED_BY(mutex_);
    std::vector<SavePanelRequest> requests_ TESSERA_GUARDED_BY(mutex_);
    std::vector<Completion> held_ TESSERA_GUARDED_BY(mutex_);
    bool hold_ TESSERA_GUARDED_BY(mutex_) = false;
};

} // namespace platform::ui
