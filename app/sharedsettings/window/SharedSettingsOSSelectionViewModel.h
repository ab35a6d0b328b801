#pragma once

// The view model of the shared-settings window's operating-system choice:
// the advisor's choice between the customer's iOS and macOS devices with its
// highlighted box, the advisor's profile checked each time the screen shows
// (with its error sheet), and the shared-settings wording of the advisor's
// authorization errors.

#include "app/foundation/ApplicationMode.h"
#include "app/sharedsettings/data/TSBaseViewModel.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace tessera {

class SharedSettingsOSSelectionViewModel : public TSBaseViewModel {
public:
    // The mode names the host in the authorization errors.
    explicit SharedSettingsOSSelectionViewModel(std::shared_ptr<const ApplicationMode> mode) : mode_(std::move(mode)) {}

    // The screen as the view model sees it: its window's content and its two
    // boxes.
    struct Screen {
        QWidget* view = nullptr;
        QWidget* macOSView = nullptr;
        QWidget* iOSView = nullptr;
    };

    // Box styles, kept for the screen's layout.
    const QColor borderColor{201, 198, 197};
    const QColor borderActiveColor{148, 181, 236};
    const double borderWidth = 1.0;
    const double borderActiveWidth = 2.5;
    const double cornerRadius = 0;
    const double cornerActiveRadius = 5.0;

    void configureSessionRequest(const std::shared_ptr<TSBaseShareModel>& sessionRequest);
    // The advisor chose a system: the chosen box highlighted, the other
    // cleared, and the active session's "iOSSession" written ("NO" or "YES").
    void selectMacOSView(QWidget* macOSView, QWidget* iOSView);
    void selectiOSView(QWidget* macOSView, QWidget* iOSView);
    // Each time the screen has appeared: the profile's error sheet, if any,
    // and iOS chosen.
    void validateMandatoryParametersAndInitializeView(const Screen& screen);
    // The sign-in status the screen observes; no state asks for anything.
    void handleSigningInStatus(const QString& status);

    // The shared-settings and screen-sharing wording of an authorization
    // error; the share type picks one.
    std::optional<platform::AttributedString> authorizationErrorText(qint64 code, std::optional<qint64> autoLogin,
                                                                     const std::optional<QStringList>& configuredIds) override;

private:
    void select(OS os, QWidget* chosen, QWidget* other, const char* operation);

    const std::shared_ptr<const ApplicationMode> mode_;
};

} // namespace tessera
