#include "app/requestflow/TSTamarackHandler.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/foundation/LocalizedText.h"
#include "app/logging/Loggable.h"
#include "app/logging/TSApplicationLine.h"
#include "app/signin/TSUserSession.h"
#include "platform/Value.h"

#include <QDateTime>

namespace tessera {

namespace {

const QString Domain = QStringLiteral("com.corvana.Tessera.app");
const QString InputParams = QStringLiteral("inputParams");
const QString ReturnParams = QStringLiteral("returnParams");
const QString ConsentStatus = QStringLiteral("consentStatus");

QString lookupTypeCode(qint32 type) {
    switch (type) {
    case TSTamarackHandler::CorvanaID: return QStringLiteral("CORVANAID");
    case TSTamarackHandler::DirectoryID: return QStringLiteral("ZUID");
    default: return QStringLiteral("ANI");
    }
}

QString consentTypeCode(qint32 type) {
    switch (type) {
    case TSTamarackHandler::Revoke: return QStringLiteral("REVOKE");
    case TSTamarackHandler::ForceCheck: return QStringLiteral("FORCE_CHECK");
    default: return QStringLiteral("CHECK");
    }
}

// A value read from a dictionary: absent stays absent.
void copyIfPresent(QVariantMap& to, const QString& key, const QVariantMap& from, const QString& fromKey) {
    const auto found = from.constFind(fromKey);
    if (found != from.cend())
        to.insert(key, *found);
}

QVariantMap envelope(qint64 api, QVariantMap inputs) {
    inputs.insert(QStringLiteral("tesseraId"), TSUserSession::currentSession()->info().value(QStringLiteral("tesseraId")));
    return {{QStringLiteral("api"), platform::number(api)}, {InputParams, inputs}};
}

qint64 responseCode(const QVariantMap& reply) {
    return platform::integerValue(reply.value(QStringLiteral("responseCode")));
}

// The error of a reply that did not give what was asked.
platform::Error failure(const QVariant& reply, const platform::OptionalError& channelError) {
    const QVariantMap answer = reply.toMap();
    if (!reply.isValid() || answer.isEmpty()) {
        const QString message = channelError ? channelError->localizedDescription() : localizedText(QStringLiteral("LOC_TSConnFailedTryAgain"));
        return platform::Error(Domain, -1, {{QStringLiteral("Message"), message}, {QStringLiteral("Title"), QString()},
                                            {platform::Error::LocalizedDescriptionKey, message}});
    }
    const QString message = platform::stringValue(answer.value(QStringLiteral("responseMessage")));
    return platform::Error(Domain, responseCode(answer), {{QStringLiteral("Message"), message}, {QStringLiteral("Title"), QString()},
                                                          {platform::Error::LocalizedDescriptionKey, message}});
}

void logReply(const char* function, const char* what, const QVariant& reply) {
    TS_LOG_INFO_IN(function, "%s responseCode=%@", what,
                   reply.isValid() ? platform::stringValue(reply.toMap().value(QStringLiteral("responseCode"))) : QStringLiteral("none"));
}

} // namespace

std::shared_ptr<TSTamarackHandler> TSTamarackHandler::getInstance() {
    static const auto instance = std::make_shared<TSTamarackHandler>();
    return instance;
}

void TSTamarackHandler::reset() {
    platform::MutexLock lock(mutex_);
    lookupType_ = PhoneNumber;
    customerInfo_.clear();
    sessionInfo_.clear();
    chain_ = 0;
}

// --- requests ------------------------------------------------------------------------------------------------------

QVariantMap TSTamarackHandler::generateCustomerLookupPayload(const QString& lookupId, const QString& caseId) const {
    platform::MutexLock lock(mutex_);
    const QVariantMap request = envelope(1025, {{QStringLiteral("lookupId"), lookupId},
                                                {QStringLiteral("lookupType"), lookupTypeCode(lookupType_)},
                                                {QStringLiteral("caseId"), caseId},
                                                {QStringLiteral("interactionId"), QStringLiteral("26678681213")},
                                                {QStringLiteral("caseType"), QStringLiteral("QUILLET")},
                                                {QStringLiteral("simulateIVR"), appType_ == 0 ? QStringLiteral("YES") : QStringLiteral("NO")}});
    TS_LOG_INFO_IN("-[TSTamarackHandler generateCustomerLookupPayload:withCaseID:]", "Customer Lookup Payload=%@", loggable(request));
    return request;
}

QVariantMap TSTamarackHandler::generateRequestConsertRequiredPayload(const QString& reasonText) const {
    platform::MutexLock lock(mutex_);
    QVariantMap inputs;
    copyIfPresent(inputs, QStringLiteral("sessionId"), sessionInfo_, QStringLiteral("sessionId"));
    inputs.insert(QStringLiteral("consentRequest"), QStringLiteral("FETCH_DEVICE_INFO"));
    inputs.insert(QStringLiteral("consentType"), consentTypeCode(consentType_));
    copyIfPresent(inputs, QStringLiteral("simulateIVR"), sessionInfo_, QStringLiteral("simulateIVR"));
    copyIfPresent(inputs, QStringLiteral("ivrToken"), sessionInfo_, QStringLiteral("ivrToken"));
    copyIfPresent(inputs, QStringLiteral("customerZuid"), customerInfo_, QStringLiteral("zuId"));
    copyIfPresent(inputs, QStringLiteral("customerAlternateZuid"), customerInfo_, QStringLiteral("alternateZuId"));
    inputs.insert(QStringLiteral("reasonText"), reasonText);
    const QVariantMap request = envelope(1026, inputs);
    TS_LOG_INFO_IN("-[TSTamarackHandler generateRequestConsertRequiredPayload:]", "Request Consert Required Payload=%@", loggable(request));
    return request;
}

QVariantMap TSTamarackHandler::generateFetchDeviceInfoRequestPayload() const {
    platform::MutexLock lock(mutex_);
    QVariantMap inputs;
    copyIfPresent(inputs, QStringLiteral("sessionId"), sessionInfo_, QStringLiteral("sessionId"));
    copyIfPresent(inputs, QStringLiteral("lintelDataToken"), sessionInfo_, QStringLiteral("lintelDataToken"));
    copyIfPresent(inputs, QStringLiteral("customerAlternateZuid"), customerInfo_, QStringLiteral("alternateZuId"));
    copyIfPresent(inputs, QStringLiteral("customerZuid"), customerInfo_, QStringLiteral("zuId"));
    const QVariantMap request = envelope(1027, inputs);
    TS_LOG_INFO_IN("-[TSTamarackHandler generateFetchDeviceInfoRequestPayload]", "Generate LMToken Payload=%@", loggable(request));
    return request;
}

QVariantMap TSTamarackHandler::generateConsentStatusPayload() const {
    platform::MutexLock lock(mutex_);
    QVariantMap inputs;
    copyIfPresent(inputs, QStringLiteral("customerAlternateZuid"), customerInfo_, QStringLiteral("alternateZuId"));
    return envelope(1028, inputs);
}

void TSTamarackHandler::getCustomerLookup(qint32 lookupType, qint32 appType, const QString& lookupId, const QString& caseId,
                                          LookupHandler handler) {
    {
        platform::MutexLock lock(mutex_);
        lookupType_ = lookupType;
        appType_ = appType;
    }
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!channel) {
        if (handler)
            handler(std::nullopt, std::nullopt, failure(QVariant(), std::nullopt));
        return;
    }
    const std::weak_ptr<TSTamarackHandler> weak = weak_from_this();
    channel->sendData(generateCustomerLookupPayload(lookupId, caseId), [weak, handler](const QVariant& reply, const platform::OptionalError& error) {
        logReply("-[TSTamarackHandler getCustomerLookup:withAppType:withLookupID:withCaseID:withResponseHandler:]_block_invoke",
                 "Customer Lookup Response:", reply);
        const auto self = weak.lock();
        const auto answerWith = [&handler](const std::optional<QVariantMap>& customer, const std::optional<QVariantList>& consent,
                                           const platform::OptionalError& failed) {
            if (handler)
                handler(customer, consent, failed);
        };
        const QVariantMap answer = reply.toMap();
        const QVariant returned = answer.value(ReturnParams);
        if (!self || !reply.isValid() || responseCode(answer) != 0 || returned.typeId() != QMetaType::QVariantMap) {
            answerWith(std::nullopt, std::nullopt, failure(reply, error));
            return;
        }
        const QVariantMap params = returned.toMap();
        if (!platform::boolValue(params.value(QStringLiteral("customerFound")))) {
            answerWith(std::nullopt, std::nullopt,
                    platform::Error(Domain, NoRecordsFound,
                                    {{QStringLiteral("Message"), QStringLiteral("No Records Found")}, {QStringLiteral("Title"), QString()},
                                     {QStringLiteral("Button"), QStringList{localizedText(QStringLiteral("LOC_TSSOKTitle"))}},
                                     {platform::Error::LocalizedDescriptionKey, QStringLiteral("No Records Found")}}));
            return;
        }
        QVariantMap customer;
        {
            platform::MutexLock lock(self->mutex_);
            self->customerInfo_ = params.value(QStringLiteral("customerInfo")).toMap();
            QVariantMap session;
            copyIfPresent(session, QStringLiteral("ivrToken"), params, QStringLiteral("ivrToken"));
            copyIfPresent(session, QStringLiteral("sessionId"), params, QStringLiteral("sessionId"));
            session.insert(QStringLiteral("lookupType"), lookupTypeCode(self->lookupType_));
            session.insert(QStringLiteral("simulateIVR"), self->appType_ == 0 ? QStringLiteral("YES") : QStringLiteral("NO"));
            self->sessionInfo_ = session;
            customer = self->customerInfo_;
        }
        // Consent details that are not a list, or an empty one, are none.
        const QVariant details = params.value(QStringLiteral("consentDetails"));
        std::optional<QVariantList> consent;
        if (details.typeId() == QMetaType::QVariantList && !details.toList().isEmpty())
            consent = details.toList();
        answerWith(customer, consent, std::nullopt);
    });
}

void TSTamarackHandler::getCustomerConsentWithType(qint32 consentType, const QString& reasonText, ConsentHandler handler) {
    {
        platform::MutexLock lock(mutex_);
        consentType_ = consentType;
    }
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!channel) {
        if (handler)
            handler(std::nullopt, failure(QVariant(), std::nullopt));
        return;
    }
    const std::weak_ptr<TSTamarackHandler> weak = weak_from_this();
    channel->sendData(generateRequestConsertRequiredPayload(reasonText),
                      [weak, handler, consentType](const QVariant& reply, const platform::OptionalError& error) {
                          logReply("-[TSTamarackHandler getCustomerConsentWithType:withResonText:withHandler:]_block_invoke",
                                   "CustomerConsent:", reply);
                          const auto self = weak.lock();
                          const QVariantMap answer = reply.toMap();
                          const QVariant returned = answer.value(ReturnParams);
                          if (!self || !reply.isValid() || responseCode(answer) != 0 || returned.typeId() != QMetaType::QVariantMap) {
                              if (handler)
                                  handler(std::nullopt, failure(reply, error));
                              return;
                          }
                          QVariantMap consent = returned.toMap();
                          std::optional<quint64> chain;
                          {
                              platform::MutexLock lock(self->mutex_);
                              if (consentType != Revoke) {
                                  self->currentEpocTime_ = self->now();
                                  // A new chain: an earlier one stops at its next step.
                                  chain = ++self->nextChain_;
                                  self->chain_ = *chain;
                              } else {
                                  consent.insert(ConsentStatus, QStringLiteral("Revoked"));
                              }
                              self->consentInfo_ = consent;
                          }
                          if (chain)
                              self->schedulePoll(*chain);
                          if (handler)
                              handler(consent, std::nullopt);
                      });
}

void TSTamarackHandler::getDeviceInfoWithHandler(DeviceHandler handler) {
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!channel) {
        if (handler)
            handler(std::nullopt, failure(QVariant(), std::nullopt));
        return;
    }
    const std::weak_ptr<TSTamarackHandler> weak = weak_from_this();
    channel->sendData(generateFetchDeviceInfoRequestPayload(), [weak, handler](const QVariant& reply, const platform::OptionalError& error) {
        logReply("-[TSTamarackHandler getDeviceInfoWithHandler:]_block_invoke", "Device Info:", reply);
        const auto self = weak.lock();
        const QVariantMap answer = reply.toMap();
        const QVariant devices = answer.value(ReturnParams).toMap().value(QStringLiteral("deviceDetails"));
        if (!self || !reply.isValid() || responseCode(answer) != 0 || devices.typeId() != QMetaType::QVariantList) {
            if (handler)
                handler(std::nullopt, failure(reply, error));
            return;
        }
        {
            platform::MutexLock lock(self->mutex_);
            self->deviceInfo_ = devices.toList();
        }
        if (handler)
            handler(devices.toList(), std::nullopt);
    });
}

// --- polling and pushed updates ------------------------------------------------------------------------------------

void TSTamarackHandler::schedulePoll(quint64 chain) {
    const std::weak_ptr<TSTamarackHandler> weak = weak_from_this();
    pollQueue()->after(PollInterval, [weak, chain] {
        if (const auto self = weak.lock())
            self->concentPolling(chain);
    });
}

void TSTamarackHandler::concentPolling(quint64 chain) {
    {
        platform::MutexLock lock(mutex_);
        if (chain != chain_)
            return;
        if (platform::stringValue(consentInfo_.value(ConsentStatus)) != QLatin1String("PENDING")) {
            chain_ = 0;
            return;
        }
    }
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!channel)
        return;
    const std::weak_ptr<TSTamarackHandler> weak = weak_from_this();
    channel->sendData(generateConsentStatusPayload(), [weak, chain](const QVariant& reply, const platform::OptionalError&) {
        logReply("-[TSTamarackHandler concentPolling]_block_invoke", "returnedData", reply);
        const auto self = weak.lock();
        if (!self)
            return;
        const QVariantMap answer = reply.toMap();
        self->pollQueue()->async([self, chain, answer] { self->applyPoll(chain, answer); });
    });
}

void TSTamarackHandler::applyPoll(quint64 chain, const QVariantMap& reply) {
    bool again = false;
    {
        platform::MutexLock lock(mutex_);
        if (chain != chain_)
            return;
        const QVariant returned = reply.value(ReturnParams);
        if (returned.typeId() != QMetaType::QVariantMap) {
            chain_ = 0;
            return;
        }
        const QVariant detailsValue = returned.toMap().value(QStringLiteral("consentDetails"));
        const QVariantList details = detailsValue.typeId() == QMetaType::QVariantList ? detailsValue.toList() : QVariantList();
        if (details.isEmpty()) {
            again = true;
        } else {
            const QVariantMap detail = details.first().toMap();
            const double actionTime = platform::doubleValue(detail.value(QStringLiteral("actionTime")));
            if (actionTime <= currentEpocTime_ && consentType_ != Check) {
                again = true;
            } else {
                // The customer's answer, granted or not, is shown; the chain ends.
                const QString status = platform::stringValue(detail.value(ConsentStatus));
                consentInfo_.insert(ConsentStatus, status);
                if (status == QLatin1String("YES")) {
                    copyIfPresent(consentInfo_, QStringLiteral("devicePasscodeEnabled"), detail, QStringLiteral("devicePasscodeEnabled"));
                    copyIfPresent(consentInfo_, QStringLiteral("eventType"), detail, QStringLiteral("eventType"));
                    copyIfPresent(consentInfo_, QStringLiteral("clientId"), detail, QStringLiteral("clientId"));
                    copyIfPresent(sessionInfo_, QStringLiteral("lintelDataToken"), detail, QStringLiteral("lintelDataToken"));
                }
                chain_ = 0;
            }
        }
    }
    if (again)
        schedulePoll(chain);
}

void TSTamarackHandler::updateConsentResponse(const QVariantMap& update) {
    const std::weak_ptr<TSTamarackHandler> weak = weak_from_this();
    pollQueue()->async([weak, update] {
        const auto self = weak.lock();
        if (!self)
            return;
        platform::MutexLock lock(self->mutex_);
        for (const char* key : {"consentStatus", "devicePasscodeEnabled", "eventType", "clientId"}) {
            if (update.contains(QLatin1String(key)))
                self->consentInfo_.insert(QLatin1String(key), update.value(QLatin1String(key)));
            else
                self->consentInfo_.remove(QLatin1String(key));
        }
        for (const char* key : {"firstName", "lastName"})
            copyIfPresent(self->customerInfo_, QLatin1String(key), update, QLatin1String(key));
        if (update.contains(QStringLiteral("lintelDataToken")))
            self->sessionInfo_.insert(QStringLiteral("lintelDataToken"), update.value(QStringLiteral("lintelDataToken")));
        else
            self->sessionInfo_.remove(QStringLiteral("lintelDataToken"));
    });
}

// --- state -----------------------------------------------------------------------------------------------------------

qint32 TSTamarackHandler::lookupType() const {
    platform::MutexLock lock(mutex_);
    return lookupType_;
}
qint32 TSTamarackHandler::appType() const {
    platform::MutexLock lock(mutex_);
    return appType_;
}
qint32 TSTamarackHandler::consentType() const {
    platform::MutexLock lock(mutex_);
    return consentType_;
}
QVariantMap TSTamarackHandler::customerInfo() const {
    platform::MutexLock lock(mutex_);
    return customerInfo_;
}
QVariantMap TSTamarackHandler::sessionInfo() const {
    platform::MutexLock lock(mutex_);
    return sessionInfo_;
}
QVariantMap TSTamarackHandler::consentInfo() const {
    platform::MutexLock lock(mutex_);
    return consentInfo_;
}
QVariantList TSTamarackHandler::deviceInfo() const {
    platform::MutexLock lock(mutex_);
    return deviceInfo_;
}
double TSTamarackHandler::currentEpocTime() const {
    platform::MutexLock lock(mutex_);
    return currentEpocTime_;
}
bool TSTamarackHandler::isPolling() const {
    platform::MutexLock lock(mutex_);
    return chain_ != 0;
}

void TSTamarackHandler::setPollQueueForTesting(platform::QueuePtr queue) {
    platform::MutexLock lock(mutex_);
    pollQueue_ = std::move(queue);
}

void TSTamarackHandler::setClockForTesting(std::function<double()> millisecondsSinceEpoch) {
    platform::MutexLock lock(mutex_);
    clock_ = std::move(millisecondsSinceEpoch);
}

platform::QueuePtr TSTamarackHandler::pollQueue() const {
    platform::MutexLock lock(mutex_);
    return pollQueue_ ? pollQueue_ : platform::Queue::main();
}

double TSTamarackHandler::now() const {
    return clock_ ? clock_() : double(QDateTime::currentMSecsSinceEpoch());
}

} // namespace tessera
