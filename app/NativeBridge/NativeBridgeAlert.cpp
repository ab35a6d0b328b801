/*
 * Passes the bridge's ready-made alert texts to one general show(), which takes a flag on the
 * caller's thread, queues the modal run on the main queue and gives the flag back once the alert
 * is answered. The flag is held from request to answer, so time spent waiting in the queue counts
 * as well.
 */
#include "app/NativeBridge/NativeBridgeAlert.h"

#include "app/NativeBridge/base/BaseViewModel.h"
#include "app/NativeBridge/base/NativeBridgeLogger.h"

#include "platform/Format.h"
#include "platform/Queue.h"

namespace tessera {

// Made on first use and never deleted, so the blocks queued by show(), which hold a bare this,
// stay valid until the process ends.
NativeBridgeAlert& NativeBridgeAlert::shared() {
    static NativeBridgeAlert* const alert = new NativeBridgeAlert;
    return *alert;
}

NativeBridgeAlert::NativeBridgeAlert() {
    NB_LOG(NativeBridgeLogLevel::debug, QStringLiteral("init()"), QStringLiteral("init()"));
}

NativeBridgeAlert::~NativeBridgeAlert() {
    NB_LOG(NativeBridgeLogLevel::debug, QStringLiteral("deinit"), QStringLiteral("deinit"));
}

void NativeBridgeAlert::show(platform::AlertStyle alertStyle, const QString& messageText, const QString& informativeText,
                             const QStringList& buttonTitles, std::function<void(int response)> completion) {
    bool expected = false;
    // Test and set are one atomic step: when two threads ask together, one goes on and the other
    // gets NotShown on its own thread, before show() returns.
    if (!isAlertPresented_.compare_exchange_strong(expected, true)) {
        if (completion)
            completion(NotShown);
        return;
    }
    platform::Alert alert;
    alert.alertStyle = alertStyle;
    alert.buttonTitles = buttonTitles;
    alert.messageText = messageText;
    alert.informativeText = informativeText;
    platform::Queue::main()->async([this, alert, completion = std::move(completion)] {
        platform::AlertPresenter::shared()->runModal(alert, [this, completion](int response) {
            // Cleared before the completion runs, so that a completion may show a follow-up alert;
            // were it still set, that alert would be dropped.
            isAlertPresented_.store(false);
            const QString function = QStringLiteral("show(alertStyle:messageText:informativeText:buttonTitles:completionHandler:)");
            if (response == platform::AlertSecondButtonReturn)
                NB_LOG(NativeBridgeLogLevel::info, QStringLiteral("Alert dismissed."), function);
            else
                NB_LOG(NativeBridgeLogLevel::debug, QStringLiteral("Alert: Default"), function);
            if (completion)
                completion(response);
        });
    });
}

namespace {

// The order matters: show() logs the second button as a dismissal, so Close has to stay second.
QStringList tryAgainAndClose() {
    const auto texts = BaseViewModel::shared();
    return {texts->alertTryAgain(), texts->alertClose()};
}

} // namespace

void NativeBridgeAlert::showNetworkUnavailableAlert() {
    const auto texts = BaseViewModel::shared();
    show(platform::AlertStyle::Informational, texts->alertNetworkUnavailable(), texts->alertNetworkUnavailable(), tryAgainAndClose());
}

void NativeBridgeAlert::showNetworkDisconnectedAlert() {
    const auto texts = BaseViewModel::shared();
    show(platform::AlertStyle::Informational, texts->alertNetworkDisconnected(), texts->alertNetworkUnavailable(), tryAgainAndClose());
}

void NativeBridgeAlert::showCorvanaNetworkUnavailableAlert() {
    const auto texts = BaseViewModel::shared();
    show(platform::AlertStyle::Informational, texts->alertCorvanaNetworkUnavailable(), texts->alertNetworkUnavailable(), tryAgainAndClose());
}

void NativeBridgeAlert::showServiceErrorAlert(ServiceError service, const platform::Error& error, const std::function<void(bool)>& completion) {
    const auto texts = BaseViewModel::shared();
    const QString informative =
        platform::format(texts->alertNetworkUnavailable().toUtf8().constData(), rawValue(service), error.localizedDescription());
    show(platform::AlertStyle::Informational, texts->alertServiceError(), informative, tryAgainAndClose());
    // Runs on the caller's thread without waiting for a button, and also when show() dropped the
    // alert.
    if (completion)
        completion(false);
}

} // namespace tessera
