#include "app/sharedsettings/window/SharedSettingsOSSelectionViewModel.h"

#include "app/foundation/LocalizedText.h"
#include "app/logging/TSApplicationLine.h"
#include "app/sharedsettings/window/SharedSettingsErrorTexts.h"
#include "app/shareflows/TSBaseShareSessionModel.h"
#include "app/foundation/ApplicationMode.h"
#include "platform/Value.h"
#include "platform/ui/Legibility.h"

#include <QPalette>

namespace tessera {
namespace {

constexpr const char* OSSelection = "SharedSettingsOSSelectionViewModel";

void paint(QWidget* box, const QColor& colour) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, colour);
    box->setPalette(palette);
    box->setAutoFillBackground(true);
}

} // namespace

void SharedSettingsOSSelectionViewModel::configureSessionRequest(const std::shared_ptr<TSBaseShareModel>& sessionRequest) {
    setSessionRequest(sessionRequest);
}

void SharedSettingsOSSelectionViewModel::select(OS os, QWidget* chosen, QWidget* other, const char* operation) {
    setSelectedOS(os);
    if (!chosen || !other)
        return;
    // The selection's colour, darkened where white would not read on it.
    paint(chosen, platform::ui::legibleOn(Qt::white, chosen->palette().color(QPalette::Highlight)));
    paint(other, Qt::transparent);
    const auto session = getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN(OSSelection, "%sActive session not found.", operation);
        return;
    }
    session->setCustomerSessionInfoValue(QStringLiteral("iOSSession"), os == OS::iOS ? QStringLiteral("YES") : QStringLiteral("NO"));
}

void SharedSettingsOSSelectionViewModel::selectMacOSView(QWidget* macOSView, QWidget* iOSView) {
    select(OS::macOS, macOSView, iOSView, "selectMacOSView(macOSView:iOSView:)");
}

void SharedSettingsOSSelectionViewModel::selectiOSView(QWidget* macOSView, QWidget* iOSView) {
    select(OS::iOS, iOSView, macOSView, "selectiOSView(macOSView:iOSView:)");
}

void SharedSettingsOSSelectionViewModel::validateMandatoryParametersAndInitializeView(const Screen& screen) {
    setShareType(QStringLiteral("SST"));
    if (const auto error = getAdvisorProfile()) {
        if (const auto text = checkAdvisorAuthorizationStatus(error, screen.view))
            showErrorInSheet(sharedsettings_errors::sheetTitle(error->code()), text, screen.view);
    } else {
        const QVariant autoLogin = advisorProfileValue(QStringLiteral("autoLogin"));
        if (platform::isInteger(autoLogin) && autoLogin.toLongLong() == 1) {
            if (const auto text = getErrorFromAutoRegistration())
                showErrorInSheet(std::nullopt, text, screen.view);
        }
    }
    // The screen's choice of this appearance stays.
    if (selectedOS() == OS::macOS)
        selectMacOSView(screen.macOSView, screen.iOSView);
    else
        selectiOSView(screen.macOSView, screen.iOSView);
}

void SharedSettingsOSSelectionViewModel::handleSigningInStatus(const QString&) {}

std::optional<platform::AttributedString>
SharedSettingsOSSelectionViewModel::authorizationErrorText(qint64 code, std::optional<qint64> autoLogin,
                                                           const std::optional<QStringList>& configuredIds) {
    const auto data = sharedsettings_errors::authorizationErrorData(
        sharedsettings_errors::ErrorTable::OSSelection, code,
        {autoLogin, configuredIds, advisorProfileValue(QStringLiteral("NimbraIds")), getLoggedinNimbraID(), diagnosticsCompanionLink(),
         mode_->hostApp()});
    if (!data)
        return std::nullopt;
    return getErrorStringUsingShareType(*data);
}

} // namespace tessera
