// The help entries: the help and feedback pages, the console's password
// reset page, the diagnostics companion or the diagnostics window, and the
// hooks between the remote diagnostics bridge and the agent.
#include "app/shell/TSSAppDelegate.h"
#include "app/shell/TSSAppDelegateImpl.h"

#include "app/NativeBridge/base/NBRequest.h"
#include "app/channels/TSCommunicationChannel.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSApplicationLine.h"
#include "app/signin/CompanionLaunchLink.h"
#include "app/signin/TSLiveMonitoringHandler.h"
#include "app/signin/TSUserSession.h"
#include "platform/AlertPresenter.h"
#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/ui/CloseShortcuts.h"
#include "platform/ui/UrlOpener.h"

#include <QUrl>

namespace tessera {

namespace {

// The article that retail advisors get.
const QString RetailHelpArticle = QStringLiteral("https://support.corvana.example/articles/tessera-feedback");

QString companionScheme() {
    return QUrl(TSSAppDelegate::windlassLaunchURL()).scheme();
}

void openOnMainQueue(const QUrl& link) {
    platform::Queue::main()->async([link] { TSSAppDelegate::openHelpLink(link); });
}

} // namespace

bool TSSAppDelegate::openHelpLink(const QUrl& link) {
    const QString scheme = link.scheme().toLower();
    const bool allowed = link.isValid() && (scheme == QLatin1String("https") || (!companionScheme().isEmpty() && scheme == companionScheme()));
    if (!allowed) {
        TS_LOG_INFO_IN("+[TSSAppDelegate openHelpLink:]", "Refused to open a link of scheme \"%@\"", link.scheme());
        return false;
    }
    return platform::ui::UrlOpener::open(link);
}

QString TSSAppDelegate::companionLaunchLink() {
    return tessera::companionLaunchLink();
}

void TSSAppDelegate::didClickTesseraHelp() {
    if (TSUserSession::currentSession()->isRetailUnit()) {
        platform::Queue::main()->async([] {
            platform::Alert alert;
            alert.messageText = localizedText(QStringLiteral("LOC_LumenorFeedbackTitle"));
            alert.informativeText = localizedText(QStringLiteral("LOC_LumenorFeedbackMessage"));
            alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_Open")));
            alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSSCancelLabelTitle")));
            platform::AlertPresenter::shared()->runModal(alert, [](int response) {
                if (response == platform::AlertFirstButtonReturn)
                    openOnMainQueue(QUrl(RetailHelpArticle));
            });
        });
        return;
    }
    const QString name = TSLiveMonitoringHandler::getInstance()->isLiveMonitoringInProgress() ? QStringLiteral("MARROWFAT_FEEDBACK_URL")
                                                                                             : QStringLiteral("FEEDBACK_URL");
    TSConfigurationManager::configurationForName(name, [](const QVariant& value, const platform::OptionalError&) {
        TS_LOG_DEBUG_IN("-[TSSAppDelegate didClickTesseraHelp:]_block_invoke", "Tessera Help clicked -> Returned FEEDBACK_URL %@", value);
        const QString page = platform::isString(value) ? value.toString() : QString();
        openOnMainQueue(QUrl(page.isEmpty() ? CommunityPage : page));
    });
}

void TSSAppDelegate::resetOutpostPassword() {
    const std::optional<QVariant> value = TSConfigurationManager::loadedValueForName(QStringLiteral("OUTPOST_PWD_RESET_URL"));
    const QString page = value && platform::isString(*value) ? value->toString() : QString();
    if (page.isEmpty() || !openHelpLink(QUrl(page)))
        TS_LOG_INFO_IN("-[TSSAppDelegate resetOutpostPassword:]", "Unable to open Outpost Reset Password URL - Exception:%@",
                    page.isEmpty() ? QStringLiteral("no address") : QStringLiteral("the address was not opened"));
}

void TSSAppDelegate::launchPlexaOrWindlass() {
    const char* const function = "-[TSSAppDelegate launchPlexaOrWindlass:]";
    const QVariantMap info = TSUserSession::currentSession()->info();
    if (platform::integerValue(info.value(QStringLiteral("windlassEnabled"))) == 1) {
        const QString link = companionLaunchLink();
        TS_LOG_INFO_IN(function, "%s Feedback URL: %@", function, link);
        if (openHelpLink(QUrl(link))) {
            TSEventManager::logEventWithEventId(3120, QStringLiteral("Tessera launched Windlass."));
            return;
        }
        TSEventManager::logEventWithEventId(
            3121, QStringLiteral("Tessera failed to launch Windlass as Windlass is not available in the Applications folder."));
        platform::Queue::main()->async([] {
            platform::Alert alert;
            alert.alertStyle = platform::AlertStyle::Informational;
            alert.messageText = localizedText(QStringLiteral("LOC_TSSWindlassUnavailable"));
            alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSSOKTitle")));
            platform::AlertPresenter::shared()->runModal(alert, nullptr);
        });
        return;
    }
    if (d_->diagnosticsWindow) {
        bringWindowForward(d_->diagnosticsWindow.get());
        return;
    }
    TSEventManager::logEventWithEventId(3121, QStringLiteral("Tessera failed to launch Windlass as Windlass access denied"));
    openPlexaWindow();
}

void TSSAppDelegate::openPlexaWindow() {
    if (d_->diagnosticsWindow) {
        d_->diagnosticsWindow->close();
        d_->diagnosticsWindow.reset();
    }
    std::function<std::unique_ptr<QWidget>()> make;
    {
        platform::MutexLock lock(d_->mutex);
        make = d_->diagnosticsHooks.makeDiagnosticsWindow;
    }
    if (!make)
        return;
    d_->diagnosticsWindow = make();
    if (!d_->diagnosticsWindow)
        return;
    // It carries no menu: its own keys close it, as the other small windows'.
    platform::ui::closeOnEscapeAndCloseKey(d_->diagnosticsWindow.get());
    bringWindowForward(d_->diagnosticsWindow.get());
    centreWindow(d_->diagnosticsWindow.get());
}

bool TSSAppDelegate::isUserHavePlexaAccess() const {
    const QVariantMap profile = TSUserSession::currentSession()->info().value(QStringLiteral("tesseraProfile")).toMap();
    const bool access = platform::boolValue(profile.value(QStringLiteral("plexaAccess")));
    if (access)
        TS_LOG_INFO_IN("-[TSSAppDelegate isUserHavePlexaAccess]", "%s", "Restricted access: Yes");
    return access;
}

void TSSAppDelegate::setDiagnosticsHooks(DiagnosticsHooks hooks) {
    platform::MutexLock lock(d_->mutex);
    d_->diagnosticsHooks = std::move(hooks);
}

QWidget* TSSAppDelegate::diagnosticsWindow() const {
    return d_->diagnosticsWindow.get();
}

void TSSAppDelegate::diagnosticsWindowDidClose(QWidget* window) {
    if (!window || d_->diagnosticsWindow.get() != window)
        return;
    d_->diagnosticsWindow.release()->deleteLater();
}

void TSSAppDelegate::startDiagnostics(const std::shared_ptr<const NBRequest>& request) {
    if (!request)
        return;
    TS_LOG_INFO_IN("-[TSSAppDelegate startDiagnostics:]", "NativeBridge:: Starting Diagnostics for tabId: %@", request->tabId());
    std::function<void(const std::shared_ptr<const NBRequest>&)> launch;
    {
        platform::MutexLock lock(d_->mutex);
        launch = d_->diagnosticsHooks.launchDiagnosticsUI;
    }
    if (launch)
        launch(request);
}

void TSSAppDelegate::closeDiagnosticsRow(const QString& tabId, const QString& suiteId) {
    TS_LOG_INFO_IN("-[TSSAppDelegate closeDiagnosticsRow:suiteId:]", "NativeBridge:: Closing Diagnostics for tabId: %@ suiteId: %@", tabId, suiteId);
    std::function<void(const QString&, const QString&)> close;
    {
        platform::MutexLock lock(d_->mutex);
        close = d_->diagnosticsHooks.closeDiagnosticsUI;
    }
    if (close)
        close(tabId, suiteId);
}

void TSSAppDelegate::didReceivedResponseWithDictionary(const QVariantMap& reply) {
    TS_LOG_INFO_IN("-[TSSAppDelegate didReceivedResponseWithDictionary:]", "NativeBridge:: Reply to TesseraAgent %@", reply);
    if (const auto channel = TSCommunicationChannel::channelWithIdentifier(1))
        channel->sendData(reply, [](const QVariant&, const platform::OptionalError&) {
            TS_LOG_DEBUG_IN("-[TSSAppDelegate didReceivedResponseWithDictionary:]_block_invoke", "NativeBridge:: Reply sent successfully");
        });
}

} // namespace tessera
