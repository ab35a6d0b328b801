#pragma once

// The request flow's error alerts: every failure of the Connect road comes
// through displayError, either as a ready message (a critical alert) or as an
// error whose code chooses a prepared alert (session blocked, identity account
// not usable, session creation failed). The alerts may carry one link in their
// text: a ticket page or the system settings.

#include "platform/AlertPresenter.h"
#include "platform/Error.h"
#include "platform/WeakPtr.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tessera {

// What the choice of an alert reads besides the error.
struct RequestFlowErrorContext {
    bool retailUnit = false;
    QVariantMap advisorProfile;
    std::optional<QString> loggedInNimbraID;
};

// The alert an error asks for.
struct RequestFlowErrorAlert {
    enum class Kind { None, Sheet, LinkedAlert, DefaultError };
    Kind kind = Kind::None;
    QString title;
    QString message;      // a sheet's message
    QString prefix;
    QString linkText;
    QString linkAddress;  // a linked alert's address
    QString linkKey;      // a default error's link: "TICKET_SUBMIT_URL" or a server value's name
    QString suffix;
    friend bool operator==(const RequestFlowErrorAlert&, const RequestFlowErrorAlert&) = default;
};
RequestFlowErrorAlert alertForRequestFlowError(const platform::Error& error, const RequestFlowErrorContext& context);

// The critical alert of a title and a text of prefix, link and suffix.
platform::Alert requestFlowErrorAlert(const std::optional<QString>& title, const std::optional<QString>& prefix,
                                      const std::optional<QString>& linkText, const std::optional<QString>& linkAddress,
                                      const std::optional<QString>& suffix);

// The screen's side of the alerts; each hook is the screen's.
class RequestFlowErrorPresenter {
public:
    // Where the advisor signs in to the identity account, in place of the
    // system settings' account pane: the identity messaging's account file,
    // opened with the desktop's handler of its kind.
    static QString accountSettingsAddress();

    std::function<void()> stopProgressIndicator;
    std::function<void(const QString& title, const QString& message)> showErrorSheet;
    // The screen's window; none runs the alert application-modally.
    std::function<QWidget*()> window;
    std::function<RequestFlowErrorContext()> context;

    // Any thread: the rest runs on the main queue. A message wins over an error.
    void displayError(const platform::OptionalError& error, const std::optional<QString>& message);
    void handleError(const platform::Error& error);
    // The link address: the ticket page for "TICKET_SUBMIT_URL", else a
    // server value that is there at once (empty otherwise).
    void defaultError(const QString& title, const QString& prefix, const QString& linkText, const QString& linkKey,
                      const QString& suffix);
    void showErrorAlert(const std::optional<QString>& title, const std::optional<QString>& prefix,
                        const std::optional<QString>& linkText, const std::optional<QString>& linkAddress,
                        const std::optional<QString>& suffix);
    static QString linkAddressForKey(const QString& linkKey);

private:
    // It lives on the main queue: what comes back to it from elsewhere finds it there through this, or finds it gone.
    platform::WeakPtrFactory<RequestFlowErrorPresenter> weak_{this};
};

} // namespace tessera
