#pragma once

// The application's common modal alerts, as class methods of TSUtility (which
// derives from this class): a server-communication failure that may end the
// application, a general alert with a chosen style, a prepared two-button
// alert that the caller runs itself, a plain alert with an OK button, and the
// information-security notice.
//
// The showing methods may be called from any thread: each schedules the alert
// on the main queue and returns at once; alerts appear one after the other in
// the order scheduled, through platform::AlertPresenter.

#include "platform/AlertPresenter.h"

#include <QString>

#include <optional>

namespace tessera {

class TSUtilityAlerts {
public:
    // One critical alert with the quit button; once dismissed, the application
    // terminates when asked to. The button title argument is not used.
    static void showServerCommunicationErrorMessageWithTerminateAppOption(bool terminate,
                                                                          const QString& terminateButtonTitle = QString());
    // One button bearing the title, the message, the informative text and the style.
    static void showAlertWithTitle(const QString& buttonTitle, const QString& message,
                                   const QString& informativeMessage, platform::AlertStyle alertStyle);
    // A new alert with exactly two buttons, not shown; a missing text becomes
    // the empty text. The caller presents it and reads the answer
    // (AlertFirstButtonReturn for the first button).
    static platform::Alert getAlertWithButtonTitles(const std::optional<QString>& firstTitle,
                                                    const std::optional<QString>& secondTitle,
                                                    const std::optional<QString>& message,
                                                    const std::optional<QString>& informativeMessage);
    // One "OK" button, the message and the informative text, default style.
    static void showAlertWithTitle(const QString& message, const QString& informativeMessage);
    // Logs event 3112 with the advisor's directory id, then shows the
    // information-security notice.
    static void showInfoSecAlert();

protected:
    TSUtilityAlerts() = default;

private:
    static void scheduleAlert(platform::Alert alert, bool terminateAfterwards);
};

} // namespace tessera
