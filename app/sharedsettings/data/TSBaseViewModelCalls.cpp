// The web-service calls of a share session: event log (api 5006), terminate
// (5010), device list (1031) and the two initiate forms (5004, 5005).

#include "app/sharedsettings/data/TSBaseViewModel.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/TSTWSChannel.h"
#include "app/foundation/FoundationSupport.h"
#include "app/foundation/QuarkUtil.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSLogger.h"
#include "app/sharedsettings/data/AdvisorInfo.h"
#include "app/shareflows/ShareFlowText.h"
#include "app/shareflows/TSBaseShareModel.h"
#include "app/shareflows/TSBaseShareSessionModel.h"
#include "app/signin/TSUserSession.h"
#include "frameworks/networking/LTUtility.h"
#include "platform/Value.h"


namespace tessera {

namespace {

namespace Keys = BastionSessionDetailsKeys;

const QString InputParams = QStringLiteral("inputParams");
const QString Api = QStringLiteral("api");

QVariantMap sessionInfo() {
    return TSUserSession::currentSession()->info();
}

// The info's text under the key; absent when it is not text.
QVariant infoText(const QVariantMap& info, const QString& key) {
    const QVariant value = info.value(key);
    return platform::isString(value) ? value : QVariant();
}

QString orEmpty(const QVariant& value) {
    return value.isValid() ? value.toString() : QString(QStringLiteral(""));
}

// The details' text under the key, or the empty text.
QString detailsValue(const QVariantMap& details, const QString& key) {
    const QVariant value = details.value(key);
    return platform::isString(value) ? value.toString() : QStringLiteral("");
}

QVariant optionalText(const std::optional<QString>& text) {
    return text ? QVariant(*text) : QVariant();
}

std::shared_ptr<TSTWSChannel> webServiceChannel() {
    return std::dynamic_pointer_cast<TSTWSChannel>(TSCommunicationChannel::channelWithIdentifier(0));
}

platform::Error stopped(TSBaseViewModel::StoppedCode code, const QString& reason) {
    return platform::Error(TSBaseViewModel::StoppedDomain, code, reason);
}

// A list whose every entry is a dictionary; empty otherwise.
QList<QVariantMap> dictionaries(const QVariant& value) {
    if (!platform::isArray(value))
        return {};
    QList<QVariantMap> list;
    for (const QVariant& entry : value.toList()) {
        if (!platform::isDictionary(entry))
            return {};
        list.append(entry.toMap());
    }
    return list;
}

// The api 5004 shape of a place-station value that names both "SIP" and
// "Optional": the second and fourth quoted pieces joined by "_". A value too
// short for that stays as it is.
QString placeStationFor5004(const QString& value) {
    if (!value.contains(QLatin1String("SIP")) || !value.contains(QLatin1String("Optional")))
        return value;
    const QStringList pieces = value.split(QLatin1Char('"'), Qt::SkipEmptyParts);
    return pieces.size() >= 4 ? pieces.at(1) + QLatin1Char('_') + pieces.at(3) : value;
}

// The customer identifier and its kind, a phone number's identity-service form
// when the advisor may use phone numbers.
void applyPhoneRule(const QVariantMap& details, QVariantMap& input) {
    if (!TSUtility::isPhoneNumberAccessEnabledForAdvisor().value_or(false))
        return;
    const QVariant identifier = details.value(Keys::customerCorvanaId);
    if (!platform::isString(identifier))
        return;
    if (const std::optional<QString> phone = LTUtility::sharedUtility().getPhoneNumberCorvanaIDFromIXSAPI(identifier.toString())) {
        input.insert(QStringLiteral("customerCorvanaId"), *phone);
        input.insert(QStringLiteral("type"), StandaloneDetails::phoneNum);
    }
}

QString sourceOf(const QVariantMap& details) {
    const QVariant origin = details.value(Keys::ssOrigin);
    return platform::isString(origin) && origin.toString() == StandaloneDetails::quillet ? QStringLiteral("Bastion")
                                                                                        : StandaloneDetails::standalone;
}

} // namespace

QVariantMap TSBaseViewModel::getEventPayload(int eventId, const QString& eventMessage, EventType eventType) const {
    const auto session = getActiveSession();
    if (!session) {
        TSLogger::logInfo(QStringLiteral("getEventPayload(with:eventMessage:eventType:)Active session not found."));
        return {};
    }
    const QVariantMap info = sessionInfo();
    platform::DictionaryBuilder input;
    input.set(QStringLiteral("businessUnit"), infoText(info, QStringLiteral("advisorBusinessUnit")))
        .set(QStringLiteral("advisorSiteName"), infoText(info, QStringLiteral("advisorSiteName")))
        .set(QStringLiteral("eventId"), platform::number(qint64(eventId)))
        .set(QStringLiteral("eventText"), eventMessage);
    if (eventType == EventType::session) {
        const auto initiation = session->sessionInitiationDetails();
        if (initiation && initiation->sessionDetails) {
            input.set(QStringLiteral("sstId"), initiation->sessionDetails->sstId.value_or(QStringLiteral("")))
                .set(QStringLiteral("sstSessionId"), initiation->sessionDetails->sstSessionId.value_or(QStringLiteral("")));
        }
        input.set(QStringLiteral("advisorZuid"), orEmpty(infoText(info, QStringLiteral("advisorZuid"))));
    } else {
        const auto request = sessionRequest();
        if (const auto advisor = request ? request->advisorInfo() : nullptr) {
            const AdvisorInfoFields fields = advisor->fields();
            input.set(QStringLiteral("sstId"), fields.sstID.value_or(QStringLiteral("")))
                .set(QStringLiteral("advisorZuid"), fields.sstAdvisorZuid.value_or(QStringLiteral("")));
        }
    }
    return {{Api, QStringLiteral("5006")}, {InputParams, input.map()}};
}

void TSBaseViewModel::callTerminateAPI(const std::optional<QString>& reasonCode, const std::optional<QString>& reason,
                                       ReplyCompletion completion) {
    const auto request = sessionRequest();
    const auto advisor = request ? request->advisorInfo() : nullptr;
    const std::optional<AdvisorInfoFields> fields = advisor ? std::optional(advisor->fields()) : std::nullopt;
    if (!fields || !fields->sstID) {
        if (completion)
            completion(QVariant(), stopped(MissingDetails, QStringLiteral("No advisor record with an sstId")));
        return;
    }
    const auto session = getActiveSession();
    if (!session) {
        TSLogger::logInfo(QStringLiteral("callTerminateAPI(_:reason:with:)Active session not found."));
        if (completion)
            completion(QVariant(), stopped(NoActiveSession, QStringLiteral("Active session not found.")));
        return;
    }
    const QVariantMap info = sessionInfo();
    const QVariantMap details = session->customerSessionInfo();
    platform::DictionaryBuilder input;
    if (const auto initiation = session->sessionInitiationDetails(); initiation && initiation->sessionDetails)
        input.set(QStringLiteral("sstSessionId"), initiation->sessionDetails->sstSessionId.value_or(QStringLiteral("")));
    const QString address = TSUtility::getLocalIPAddress();
    input.set(QStringLiteral("advisorZuid"), orEmpty(infoText(info, QStringLiteral("advisorZuid"))))
        .set(QStringLiteral("sstId"), *fields->sstID)
        .set(QStringLiteral("eventId"), QStringLiteral("0"))
        .set(QStringLiteral("reason"), reason.value_or(QStringLiteral("Advisor ended the session")))
        .set(QStringLiteral("callerAppName"), QStringLiteral("SST"))
        .set(QStringLiteral("sessionType"), StandaloneDetails::pw)
        .set(QStringLiteral("reuseLaunchToken"), QStringLiteral("NO"))
        .set(QStringLiteral("clientIpAddress"), address.isEmpty() ? QVariant() : QVariant(address))
        .set(QStringLiteral("reasonCode"), reasonCode.value_or(QStringLiteral("100")))
        .set(QStringLiteral("advisorSiteName"), optionalText(fields->advisorSiteName))
        .set(QStringLiteral("businessUnit"), optionalText(fields->businessUnit))
        .set(QStringLiteral("lsid"), infoText(details, Keys::lsid));
    const QVariantMap envelope{{Api, QStringLiteral("5010")}, {InputParams, input.map()}};
    TSLogger::logInfo(QStringLiteral("Shared Settings Terminate API Request=") + payloadForLog(envelope));
    const auto channel = webServiceChannel();
    if (!channel) {
        if (completion)
            completion(QVariant(), stopped(NoWebServiceChannel, QStringLiteral("No web-service channel")));
        return;
    }
    channel->sendData(envelope, [completion = std::move(completion)](const QVariant& reply, const platform::OptionalError& error) {
        if (error) {
            const QString line = QStringLiteral("Shared Settings Terminate API failed with Error=") + platform::description(*error);
            TSLogger::logInfo(line);
            detail::consoleLog(line);
        } else if (platform::isDictionary(reply)) {
            TSLogger::logInfo(QStringLiteral("Shared Settings Terminate API Response=") + payloadForLog(reply));
        }
        if (completion)
            completion(reply, error);
    });
}

void TSBaseViewModel::getDeviceList(ValueCompletion completion) {
    TSLogger::logInfo(QStringLiteral("getDeviceList(completionHandler:)"));
    const auto session = getActiveSession();
    if (!session) {
        TSLogger::logInfo(QStringLiteral("getDeviceList(completionHandler:)Active session not found."));
        if (completion)
            completion(std::nullopt, stopped(NoActiveSession, QStringLiteral("Active session not found.")));
        return;
    }
    const auto request = sessionRequest();
    const auto advisor = request ? request->advisorInfo() : nullptr;
    const std::optional<AdvisorInfoFields> fields = advisor ? std::optional(advisor->fields()) : std::nullopt;
    const QVariantMap details = session->customerSessionInfo();
    const QVariantMap input = platform::DictionaryBuilder()
                                  .set(QStringLiteral("advisorSiteName"), fields ? optionalText(fields->advisorSiteName) : QVariant())
                                  .set(QStringLiteral("businessUnit"), fields ? optionalText(fields->businessUnit) : QVariant())
                                  .set(QStringLiteral("caseId"), detailsValue(details, Keys::caseId))
                                  .set(QStringLiteral("selfsureToken"), detailsValue(details, QStringLiteral("SELFSURE_TOKEN")))
                                  .set(QStringLiteral("interactionId"), detailsValue(details, Keys::interactionId))
                                  .set(QStringLiteral("caseType"), QStringLiteral("TESSERA"))
                                  .set(QStringLiteral("tesseraId"), sessionInfo().value(QStringLiteral("tesseraId")))
                                  .set(QStringLiteral("customerCorvanaId"), detailsValue(details, Keys::customerCorvanaId))
                                  .set(QStringLiteral("sessionType"), QStringLiteral("SST"));
    const QVariantMap envelope{{Api, platform::number(qint64(1031))}, {InputParams, input}};
    TSLogger::logInfo(QStringLiteral("Get Device List from= CASE_ID=") + input.value(QStringLiteral("caseId")).toString() +
                      QStringLiteral(", INTERACTION_ID=") + input.value(QStringLiteral("interactionId")).toString());
    TSLogger::logInfo(QStringLiteral("Get Device List payload ==  ") + payloadForLog(input));
    const auto channel = webServiceChannel();
    if (!channel) {
        if (completion)
            completion(std::nullopt, stopped(NoWebServiceChannel, QStringLiteral("No web-service channel")));
        return;
    }
    channel->sendData(envelope, [session, completion = std::move(completion)](const QVariant& reply,
                                                                             const platform::OptionalError& error) {
        if (error) {
            TSLogger::logError(QStringLiteral("Get Device List Failed with Error=") + platform::description(*error));
            if (completion)
                completion(std::nullopt, error);
            return;
        }
        const QVariant returnParams = platform::isDictionary(reply) ? reply.toMap().value(QStringLiteral("returnParams")) : QVariant();
        const QVariantMap params = platform::isDictionary(returnParams) ? returnParams.toMap() : QVariantMap();
        const QList<QVariantMap> consents = dictionaries(params.value(QStringLiteral("consentDetails")));
        TSLogger::logInfo(QStringLiteral("getDeviceList(completionHandler:) Response Consent Array Count=") +
                          QString::number(consents.size()));
        std::optional<QString> status;
        for (const QVariantMap& consent : consents) {
            if (const QVariant value = consent.value(QStringLiteral("consentStatus")); platform::isString(value)) {
                status = value.toString();
                break;
            }
        }
        if (!status) {
            if (completion)
                completion(std::nullopt, std::nullopt);
            return;
        }
        if (const QVariant deviceDetails = params.value(QStringLiteral("deviceDetails")); platform::isArray(deviceDetails)) {
            const QList<QVariantMap> entries = dictionaries(deviceDetails);
            if (entries.size() == deviceDetails.toList().size()) {
                TSLogger::logInfo(QStringLiteral("getDeviceList(completionHandler:) Response Device Details Array Count=") +
                                  QString::number(entries.size()));
                // Built afresh from each reply, so that asking again lists
                // each device once.
                QList<Device> devices;
                for (const QVariantMap& entry : entries)
                    devices.append(Device::fromDeviceListEntry(entry));
                session->setDevices(devices);
            }
        }
        if (completion)
            completion(status, std::nullopt);
    });
}

QVariantMap TSBaseViewModel::initiateSessionPayload(const std::shared_ptr<TSBaseShareSessionModel>& activeSession,
                                                    const QString& fromId, const QString& businessUnit) const {
    const auto request = sessionRequest();
    const auto advisor = request ? request->advisorInfo() : nullptr;
    const std::optional<AdvisorInfoFields> fields = advisor ? std::optional(advisor->fields()) : std::nullopt;
    const QVariantMap details = activeSession->customerSessionInfo();
    const CorvanaIDDetail customer = activeSession->corvanaIDDetail();
    const OS os = selectedOS();
    QVariant deviceCount;
    if (customer.devices) {
        const qint64 count = os == OS::macOS ? customer.devices->macOS
                             : os == OS::visionOS ? customer.devices->visionOS
                                                  : customer.devices->iOS;
        deviceCount = QString::number(count);
    }
    const QVariant zuid = sessionInfo().value(QStringLiteral("advisorZuid"));
    QVariantMap input = platform::DictionaryBuilder()
                            .set(QStringLiteral("sstId"), fields ? QVariant(fields->sstID.value_or(QStringLiteral(""))) : QVariant())
                            .set(QStringLiteral("advisorSiteName"), fields ? optionalText(fields->advisorSiteName) : QVariant())
                            .set(QStringLiteral("lsid"), QStringLiteral(""))
                            .set(QStringLiteral("caseId"), detailsValue(details, Keys::caseId))
                            .set(QStringLiteral("interactionId"), detailsValue(details, Keys::interactionId))
                            .set(QStringLiteral("communicationMode"), detailsValue(details, Keys::communicationType))
                            .set(QStringLiteral("customerCorvanaId"), detailsValue(details, Keys::customerCorvanaId))
                            .set(QStringLiteral("placeStationId"), placeStationFor5004(detailsValue(details, Keys::placeStationId)))
                            .set(QStringLiteral("mode"), detailsValue(details, Keys::switchMode))
                            .set(QStringLiteral("source"), sourceOf(details))
                            .set(QStringLiteral("caseComponent"), detailsValue(details, Keys::component))
                            .set(QStringLiteral("caseIssue"), detailsValue(details, Keys::issue))
                            .set(QStringLiteral("caseProduct"), detailsValue(details, Keys::problem))
                            .set(QStringLiteral("fromId"), fromId)
                            .set(QStringLiteral("osType"), os == OS::macOS ? QStringLiteral("macOS") : QStringLiteral("iOS"))
                            .set(QStringLiteral("advisorZuid"), zuid.isValid() ? zuid : QVariant(QStringLiteral("")))
                            .set(QStringLiteral("type"), StandaloneDetails::email)
                            .set(QStringLiteral("sessionType"), QStringLiteral("SST"))
                            .set(QStringLiteral("businessUnit"), businessUnit)
                            .set(QStringLiteral("deviceCount"), deviceCount)
                            .set(QStringLiteral("selfsureVerifiedCustomer"), customer.isSelfsureVerified);
    applyPhoneRule(details, input);
    return {{Api, QStringLiteral("5004")}, {InputParams, input}};
}

QVariantMap TSBaseViewModel::initiateSessionNewPayload(const std::shared_ptr<TSBaseShareSessionModel>& activeSession,
                                                       const QString& fromId, const QString& businessUnit) const {
    const auto request = sessionRequest();
    const auto advisor = request ? request->advisorInfo() : nullptr;
    const std::optional<AdvisorInfoFields> fields = advisor ? std::optional(advisor->fields()) : std::nullopt;
    const QVariantMap details = activeSession->customerSessionInfo();
    QString placeStation = detailsValue(details, Keys::placeStationId);
    placeStation.remove(QStringLiteral("Optional(\"")).remove(QStringLiteral("\")"));
    QVariantMap input = platform::DictionaryBuilder()
                            .set(QStringLiteral("lsid"), detailsValue(details, Keys::lsid))
                            .set(QStringLiteral("caseId"), detailsValue(details, Keys::caseId))
                            .set(QStringLiteral("interactionId"), detailsValue(details, Keys::interactionId))
                            .set(QStringLiteral("communicationMode"), detailsValue(details, Keys::communicationType))
                            .set(QStringLiteral("customerCorvanaId"), detailsValue(details, Keys::customerCorvanaId))
                            .set(QStringLiteral("fromId"), fromId)
                            .set(QStringLiteral("type"), StandaloneDetails::email)
                            .set(QStringLiteral("source"), sourceOf(details))
                            .set(QStringLiteral("sessionType"), QStringLiteral("SST"))
                            .set(QStringLiteral("businessUnit"), businessUnit)
                            .set(QStringLiteral("sstId"), fields ? QVariant(fields->sstID.value_or(QStringLiteral(""))) : QVariant())
                            .set(QStringLiteral("advisorSiteName"), fields ? optionalText(fields->advisorSiteName) : QVariant())
                            .set(QStringLiteral("mode"), detailsValue(details, Keys::switchMode))
                            .set(QStringLiteral("placeStationId"), placeStation)
                            .set(QStringLiteral("activeSSTSessionId"), detailsValue(details, QStringLiteral("sstSessionId")))
                            .set(QStringLiteral("locale"), TSUtility::preferredBundleLocalization());
    applyPhoneRule(details, input);
    return {{Api, QStringLiteral("5005")}, {InputParams, input}};
}

void TSBaseViewModel::executeInitiateSessionAPI(DictionaryCompletion completion) {
    executeInitiate(false, std::move(completion));
}

void TSBaseViewModel::executeInitiateSessionNewAPI(DictionaryCompletion completion) {
    executeInitiate(true, std::move(completion));
}

void TSBaseViewModel::executeInitiate(bool newForm, DictionaryCompletion completion) {
    const QString name = newForm ? QStringLiteral("executeInitiateSessionNewAPI(completion:)")
                                 : QStringLiteral("executeInitiateSessionAPI(completion:)");
    TSLogger::logInfo(name);
    const auto stop = [&](StoppedCode code, const char* reason) {
        TSLogger::logInfo(name + QString::fromLatin1(reason));
        if (completion)
            completion(std::nullopt, stopped(code, QString::fromLatin1(reason)));
    };
    const QVariantMap info = sessionInfo();
    const QVariant fromId = info.value(QStringLiteral("fromId"));
    const QVariant businessUnit = info.value(QStringLiteral("advisorBusinessUnit"));
    const auto session = getActiveSession();
    if (!sessionRequest())
        return stop(MissingDetails, "Session Request not found.");
    if (!platform::isString(fromId))
        return stop(MissingDetails, "Nimbra ID not found.");
    if (!platform::isString(businessUnit))
        return stop(MissingDetails, "Business Unit not found.");
    if (!session)
        return stop(NoActiveSession, "Active session not found.");

    QString account = fromId.toString();
    if (newForm && account.isEmpty()) {
        TSLogger::logInfo(QStringLiteral("executeInitiateSessionNewAPI(completion:)fromId is empty"));
        account = QuarkUtil::getTesseraEmailId();
    }
    const QVariantMap envelope = newForm ? initiateSessionNewPayload(session, account, businessUnit.toString())
                                         : initiateSessionPayload(session, account, businessUnit.toString());
    TSLogger::logInfo((newForm ? QStringLiteral("SST_New_Initiate_API_Request=") : QStringLiteral("SST_Initiate_API_Request=")) +
                      payloadForLog(envelope));
    const auto channel = webServiceChannel();
    if (!channel)
        return stop(NoWebServiceChannel, "No web-service channel.");
    channel->sendData(envelope, [name, newForm, completion = std::move(completion)](const QVariant& reply,
                                                                                   const platform::OptionalError& error) {
        TSLogger::logInfo((newForm ? QStringLiteral("SST New initiate session response=") : QStringLiteral("SST initiate session response=")) +
                          payloadForLog(reply));
        if (error) {
            TSLogger::logInfo(QStringLiteral("SST initiate session Status=failed Error=") + platform::description(*error));
            if (completion)
                completion(std::nullopt, error);
            return;
        }
        if (!platform::isDictionary(reply)) {
            TSLogger::logInfo(QStringLiteral("SST initiate session Status=failed Error=(null)"));
            if (completion)
                completion(std::nullopt, std::nullopt);
            return;
        }
        const QVariantMap map = reply.toMap();
        const QVariant code = map.value(QStringLiteral("responseCode"));
        const QVariant message = map.value(QStringLiteral("responseMessage"));
        const qint64 responseCode = platform::isInteger(code) ? code.toLongLong() : -1;
        const platform::Error failure(QStringLiteral(""), responseCode,
                                      QVariantMap{{QStringLiteral("responseMessage"),
                                                   platform::isString(message) ? message.toString() : QStringLiteral("")}});
        const QVariant returnParams = map.value(QStringLiteral("returnParams"));
        if (responseCode == 0 && platform::isDictionary(returnParams)) {
            TSLogger::logDebug(name + QStringLiteral(" Returned Params: ") + payloadForLog(returnParams));
            if (completion)
                completion(map, std::nullopt);
            return;
        }
        if (completion)
            completion(std::nullopt, failure);
    });
}

} // namespace tessera
