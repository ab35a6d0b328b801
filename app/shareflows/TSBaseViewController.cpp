#include "app/shareflows/TSBaseViewController.h"

#include "app/foundation/LocalizedText.h"
#include "app/logging/TSLogger.h"
#include "platform/AlertPresenter.h"

namespace tessera {

void TSBaseViewController::showClosingSheet() {
    TSLogger::logInfo(QStringLiteral("showClosingSheet()"));
    platform::Alert alert;
    alert.alertStyle = platform::AlertStyle::Critical;
    alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSClose")));
    alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_Continue")));
    // Return keeps the window and its session: closing is a click, not a slip.
    alert.defaultButton = 1;
    alert.messageText = localizedText(QStringLiteral("LOC_ClosewindowTitle"));
    alert.informativeText = localizedText(QStringLiteral("LOC_TSSCloseAllSessions"));
    QWidget* window = view_ ? view_->window() : nullptr;
    if (!window || !window->isVisible())
        return;
    platform::AlertPresenter::shared()->beginSheetModal(alert, window,
                                                        [this, alive = weak_.weakPtr()](int response) {
                                                            if (response == platform::AlertFirstButtonReturn && alive.get())
                                                                closeWindow();
                                                        });
}

void TSBaseViewController::closeWindow() {
    TSLogger::logInfo(QStringLiteral("closeWindow()"));
    if (view_ && view_->window())
        view_->window()->close();
}

} // namespace tessera
