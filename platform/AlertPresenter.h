#pragma once

// Modal alerts in place of the platform's alert panels. An alert is plain data
// (texts, style, button titles); a presenter shows it and answers a completion
// with the return code of the button pressed: 1000 for the first button, 1001
// for the second, and so on. Nothing here blocks: the application's presenter
// opens a message box and answers when it closes; the recording presenter
// answers at once by script.

#include "platform/AttributedString.h"
#include "platform/Error.h"
#include "platform/Mutex.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QWidget;

namespace platform {

enum class AlertStyle { Warning = 0, Informational = 1, Critical = 2 };

inline constexpr int AlertFirstButtonReturn = 1000;
inline constexpr int AlertSecondButtonReturn = 1001;
inline constexpr int AlertThirdButtonReturn = 1002;

struct Alert {
    QString messageText;
    QString informativeText;
    AlertStyle alertStyle = AlertStyle::Warning;
    QStringList buttonTitles;  // in order; an alert without buttons gets "OK"
    // Text shown under the informative text (the accessory view), links live.
    std::optional<AttributedString> accessoryText;
    // The button Return presses (an index into buttonTitles): a question
    // whose first answer ends or loses something makes the safe one the default.
    int defaultButton = 0;

    void addButtonWithTitle(const QString& title) { buttonTitles.append(title); }
};

class AlertPresenter {
public:
    using Completion = std::function<void(int response)>;

    // The presenter of the process: the application installs its message-box
    // presenter at launch; until then a recording presenter answers.
    static std::shared_ptr<AlertPresenter> shared();
    static std::shared_ptr<AlertPresenter> setShared(std::shared_ptr<AlertPresenter> presenter);

    virtual ~AlertPresenter() = default;

    // Shows the alert modally for the application. Main thread.
    virtual void runModal(const Alert& alert, Completion completion) = 0;
    // Shows the alert as a sheet of the window. Main thread.
    virtual void beginSheetModal(const Alert& alert, QWidget* window, Completion completion) = 0;
    // Ends the sheets shown on the window, answering each with the response;
    // nothing when none is shown. Main thread.
    virtual void endSheet(QWidget* /*window*/, int /*response*/) {}
    // Changes the informative text of the sheets shown on the window (a
    // count-down, say); nothing when none is shown. Main thread.
    virtual void setInformativeText(QWidget* /*window*/, const QString& /*text*/) {}

    // Whether the window shows a sheet now. Main thread.
    virtual bool isShowingSheet(QWidget* /*window*/) const { return false; }
    // Shows the alert as a sheet of the window once the sheets it shows now
    // have ended; at once when it shows none. Main thread.
    void beginSheetModalAfterOpenSheets(const Alert& alert, QWidget* window, Completion completion);

    // The application's error panel: the error's description with an OK button.
    void presentError(const Error& error, std::function<void()> completion = nullptr);

    // The alert that presentError shows.
    static Alert alertForError(const Error& error);

protected:
    // Runs the work once the window's sheets have ended.
    virtual void whenSheetsEnd(QWidget* /*window*/, std::function<void()> work) { work(); }
};

// Records every alert and answers each with the next scripted response, or
// with the first button when the script is empty. Thread-safe.
class RecordingAlertPresenter : public AlertPresenter {
public:
    struct Shown {
        Alert alert;
        bool sheet = false;
        int response = 0;
    };

    void runModal(const Alert& alert, Completion completion) override;
    void beginSheetModal(const Alert& alert, QWidget* window, Completion completion) override;
    void endSheet(QWidget* window, int response) override;
    // The held sheets of the window take the text (in shown()).
    void setInformativeText(QWidget* window, const QString& text) override;

    bool isShowingSheet(QWidget* window) const override;
    void answerNextWith(int response);
    // While holding, sheets wait for endSheet or answerHeldSheets instead of
    // being answered at once.
    void holdSheets(bool hold);
    void answerHeldSheets(int response);
    std::size_t heldSheetCount() const;
    std::vector<Shown> shown() const;
    void clear();

protected:
    void whenSheetsEnd(QWidget* window, std::function<void()> work) override;

private:
    void record(const Alert& alert, bool sheet, const Completion& completion);
    // Runs the waiting work of windows that show no held sheet any more.
    void runWaitingWork();

    mutable platform::Mutex mutex_;
    std::deque<int> script_ TESSERA_GUARDED_BY(mutex_);
    std::vector<Shown> shown_ TESSERA_GUARDED_BY(mutex_);
    bool holdSheets_ TESSERA_GUARDED_BY(mutex_) = false;
    struct Held {
        QWidget* window;
        std::size_t shownIndex;
        Completion completion;
    };
    std::vector<Held> held_ TESSERA_GUARDED_BY(mutex_);
    std::vector<std::pair<QWidget*, std::function<void()>>> waiting_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace platform
