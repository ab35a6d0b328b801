#pragma once

// The application's alerts: a message box per alert, opened without a nested
// event loop; the completion runs on the main thread when a button is pressed.

#include "platform/AlertPresenter.h"

namespace platform::ui {

class MessageBoxAlertPresenter : public AlertPresenter {
public:
    // Application-modal.
    void runModal(const Alert& alert, Completion completion) override;
    // Window-modal on the window; application-modal without one.
    void beginSheetModal(const Alert& alert, QWidget* window, Completion completion) override;
    void endSheet(QWidget* window, int response) override;
    void setInformativeText(QWidget* window, const QString& text) override;
    bool isShowingSheet(QWidget* window) const override;

protected:
    void whenSheetsEnd(QWidget* window, std::function<void()> work) override;
};

} // namespace platform::ui
