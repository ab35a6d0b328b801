#include "app/foundation/TSUtilityAlerts.h"

#include "app/foundation/FoundationNeighbours.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/SignedInAdvisor.h"
#include "app/foundation/TSEventIdentifiers.h"
#include "app/foundation/TSEventManager.h"
#include "app/logging/TSApplicationLine.h"
#include "platform/Application.h"
#include "platform/Queue.h"
#include "platform/Value.h"

#include <deque>

namespace tessera {

namespace {

struct PendingAlert {
    platform::Alert alert;
    bool terminateAfterwards = false;
};

// Alerts wait here, on the main thread, until the one before them has been
// answered: the presenter does not block, and they appear one after the other.
std::deque<PendingAlert>& pendingAlerts() {
    static std::deque<PendingAlert> alerts;
    return alerts;
}
bool alertShowing = false;

void showNextAlert() {
    if (alertShowing || pendingAlerts().empty())
        return;
    PendingAlert next = std::move(pendingAlerts().front());
    pendingAlerts().pop_front();
    alertShowing = true;
    platform::AlertPresenter::shared()->runModal(next.alert, [terminate = next.terminateAfterwards](int) {
        if (terminate)
            platform::Application::terminate();
        // The presenter may answer inside runModal: go on from the main queue.
        platform::Queue::main()->async([] {
            alertShowing = false;
            showNextAlert();
        });
    });
}

} // namespace

void TSUtilityAlerts::scheduleAlert(platform::Alert alert, bool terminateAfterwards) {
    platform::Queue::main()->async([alert = std::move(alert), terminateAfterwards] {
        pendingAlerts().push_back({alert, terminateAfterwards});
        showNextAlert();
    });
}

void TSUtilityAlerts::showServerCommunicationErrorMessageWithTerminateAppOption(bool terminate, const QString&) {
    platform::Alert alert;
    alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSQuitTitle")));
    alert.messageText = localizedText(QStringLiteral("LOC_TSSServerCommunicationErrorTitle"));
    alert.informativeText = localizedText(QStringLiteral("LOC_TSSServerCommunicationErrorMsg"));
    alert.alertStyle = platform::AlertStyle::Critical;
    scheduleAlert(std::move(alert), terminate);
}

void TSUtilityAlerts::showAlertWithTitle(const QString& buttonTitle, const QString& message,
                                         const QString& informativeMessage, platform::AlertStyle alertStyle) {
    TS_LOG_FUNCTION("+[TSUtility showAlertWithTitle:message:informativeMessage:alertStyle:]");
    TS_LOG_DEBUG("START");
    platform::Alert alert;
    alert.addButtonWithTitle(buttonTitle);
    alert.messageText = message;
    alert.informativeText = informativeMessage;
    alert.alertStyle = alertStyle;
    scheduleAlert(std::move(alert), false);
    TS_LOG_DEBUG("END");
}

platform::Alert TSUtilityAlerts::getAlertWithButtonTitles(const std::optional<QString>& firstTitle,
                                                          const std::optional<QString>& secondTitle,
                                                          const std::optional<QString>& message,
                                                          const std::optional<QString>& informativeMessage) {
    TS_LOG_FUNCTION("+[TSUtility getAlertWithButtonTitles:secondTitle:withMessage:informativeMessage:]");
    TS_LOG_DEBUG("START");
    platform::Alert alert;
    alert.addButtonWithTitle(firstTitle.value_or(QString()));
    alert.addButtonWithTitle(secondTitle.value_or(QString()));
    alert.messageText = message.value_or(QString());
    alert.informativeText = informativeMessage.value_or(QString());
    TS_LOG_DEBUG("END");
    return alert;
}

void TSUtilityAlerts::showAlertWithTitle(const QString& message, const QString& informativeMessage) {
    TS_LOG_FUNCTION("+[TSUtility showAlertWithTitle:Message:]");
    TS_LOG_DEBUG("START");
    platform::Alert alert;
    alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSSOKTitle")));
    alert.messageText = message;
    alert.informativeText = informativeMessage;
    scheduleAlert(std::move(alert), false);
    TS_LOG_DEBUG("END");
}

void TSUtilityAlerts::showInfoSecAlert() {
    const QVariant zuid = FoundationNeighbours::current().advisor->info().value(QStringLiteral("advisorZuid"));
    const QString advisorZuid = platform::isString(zuid) ? zuid.toString() : QString();
    TSEventManager::logEventWithEventId(rawValue(TSInfoSecConsult::alertShown),
                                        QStringLiteral("ZUID of the advisor:%1").arg(advisorZuid));
    showAlertWithTitle(localizedText(QStringLiteral("LOC_TSSOKTitle")), localizedText(QStringLiteral("LOC_InfoSecTitle")),
                       localizedText(QStringLiteral("LOC_InfoSecMessage")), platform::AlertStyle::Critical);
}

} // namespace tessera
