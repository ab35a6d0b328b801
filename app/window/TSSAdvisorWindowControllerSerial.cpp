// The sheet that asks the advisor to update the host's case when the
// customer's device reports another serial number than the host sent, or the
// host sent none.

#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TracewellReporterHelper.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/window/TSSAdvisorWindowControllerPrivate.h"
#include "libs/logging/LogFunctionName.h"
#include "platform/AlertPresenter.h"
#include "platform/Format.h"
#include "platform/Value.h"

namespace tessera {

namespace {

constexpr int DismissedByCode = 678;
const QString SerialUpdatedKey = QStringLiteral("isSerialNumberUpdatedForQuillet");
const QString DeviceSerialKey = QStringLiteral("SystemInfoSerialNumber");

// The host hears of the answer "continue" as the configuration says.
void continueCase(const std::weak_ptr<TSScreenSharingSession>& weakSession, bool missingSerial, const QVariant& value) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController showUpdateQuilletSheetForCustomerSerialNumberMismatch]_block_invoke");
    const auto session = weakSession.lock();
    if (!session)
        return;
    if (!missingSerial) {
        if (platform::boolValue(value))
            session->QuilletCustomerInfoUpdateEvent(2);
        return;
    }
    const QString setting = platform::stringValue(value);
    if (setting == QLatin1String("DEFAULT")) {
        TS_LOG_DEBUG("Serial Number Mismatch: Continue Case. Quillet is communicated with data, similar to serial number match.");
        session->QuilletCustomerInfoUpdateEvent(0);
    } else if (setting == QLatin1String("YES")) {
        TS_LOG_DEBUG("Serial Number Mismatch: Continue Case. Quillet is communicated with data for background Case update ");
        session->QuilletCustomerInfoUpdateEvent(2);
    } else {
        TS_LOG_DEBUG("Serial Number Mismatch: Continue Case. Quillet is not communicated anything");
    }
}

} // namespace

void TSSAdvisorWindowController::showUpdateQuilletSheetForCustomerSerialNumberMismatch() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController showUpdateQuilletSheetForCustomerSerialNumberMismatch]");
    const auto session = std::dynamic_pointer_cast<TSScreenSharingSession>(getActiveSession());
    const QVariantMap info = session ? session->userInfo() : QVariantMap();
    const QVariant hostSerial = info.value(SessionInfoKey::quilletSerialNo);
    const QString deviceSerial = platform::stringValue(info.value(DeviceSerialKey));
    const bool missing = !platform::isString(hostSerial) || hostSerial.toString().isEmpty();
    if (!missing && hostSerial.toString() == deviceSerial)
        return;
    const QString host = d_->application.mode->hostApp();
    platform::Alert alert;
    alert.alertStyle = platform::AlertStyle::Warning;
    alert.buttonTitles = {localizedText(QStringLiteral("LOC_ContinueCaseTitle")), localizedFormat(QStringLiteral("LOC_UpdateQuilletTitle"), host)};
    alert.messageText = localizedText(missing ? QStringLiteral("LOC_QuilletNoSerialTitle") : QStringLiteral("LOC_QuilletMismatchSerialTitle"));
    alert.informativeText = localizedFormat(missing ? QStringLiteral("LOC_QuilletNoSerialMessage") : QStringLiteral("LOC_QuilletMismatchSerialMessage"), host);
    d_->close->serialSheetShown();
    std::weak_ptr<TSScreenSharingSession> weakSession = session;
    beginSheet(alert, [weak = weak_from_this(), weakSession, missing, deviceSerial](int response) {
        TAV_LOG_FUNCTION("-[TSSAdvisorWindowController showUpdateQuilletSheetForCustomerSerialNumberMismatch]_block_invoke");
        const auto self = weak.lock();
        if (!self)
            return;
        if (response == platform::AlertFirstButtonReturn || response == platform::AlertSecondButtonReturn) {
            const bool update = response == platform::AlertSecondButtonReturn;
            struct Outcome {
                qint64 event;
                const char* message;
                const char* reporter;
            };
            const Outcome outcome = missing ? (update ? Outcome{2051, "Serial Number Empty: Update", "SerialNumberEmpty_ClickedOnUpdateQuillet"}
                                                     : Outcome{2052, "Serial Number Empty: Continue",
                                                               "SerialNumberEmpty_ClickedOnContinueCaseQuillet"})
                                            : (update ? Outcome{2053, "Serial Number Mismatch: Update",
                                                                "InvalidSerialNumber_ClickedOnUpdateQuillet"}
                                                      : Outcome{2054, "Serial Number Mismatch: Continue",
                                                                "InvalidSerialNumber_ClickedOnContinueCaseQuillet"});
            const auto active = self->getActiveSession();
            TSEventManager::logEventWithIdentifier(
                outcome.event,
                platform::number(platform::integerValue(active ? active->userInfo().value(SessionInfoKey::sessionId) : QVariant())),
                QString::fromLatin1(outcome.message));
            TracewellReporterHelper::reportEventWithUniqueID(
                QStringLiteral("TSSAdvisorWindowController.") + QString::fromLatin1(outcome.reporter),
                QStringLiteral("TSSAdvisorWindowController"), QString::fromLatin1(outcome.reporter));
            if (const auto session = weakSession.lock()) {
                if (update) {
                    session->QuilletCustomerInfoUpdateEvent(1);
                    session->setUserInfoValue(SerialUpdatedKey, QStringLiteral("Y"));
                    session->setUserInfoValue(SessionInfoKey::quilletSerialNo, deviceSerial);
                } else {
                    session->setUserInfoValue(SessionInfoKey::quilletSerialNo, deviceSerial);
                    TSConfigurationManager::configurationForName(
                        QStringLiteral("UPDATE_QUILLET_ON_CONTINUE_CASE"),
                        [weakSession, missing](const QVariant& value, const platform::OptionalError&) {
                            continueCase(weakSession, missing, value);
                        });
                    session->setUserInfoValue(SerialUpdatedKey, QStringLiteral("Y"));
                }
            }
        }
        if (!missing)
            self->window()->update();
    });
}

void TSSAdvisorWindowController::dismissUpdateQuilletSheet() {
    if (!d_->close->takeSerialSheetShown())
        return;
    platform::AlertPresenter::shared()->endSheet(ui().window.get(), DismissedByCode);
}

} // namespace tessera
