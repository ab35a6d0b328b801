#include "app/requestflow/DeviceListRetrieval.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/logging/TSApplicationLine.h"
#include "app/signin/TSUserSession.h"
#include "platform/Queue.h"
#include "platform/Value.h"

namespace tessera {

namespace {

const char* const Function = "TSScreenSharingRequestWindowController.getDeviceList(completionHandler:)";

} // namespace

QVariantMap DeviceListRetrieval::payload(const QVariantMap& hostSession) {
    // A missing source leaves its key out.
    const QVariantMap inputs = platform::DictionaryBuilder()
                                   .set(QStringLiteral("caseId"), hostSession.value(QStringLiteral("CASEID")))
                                   .set(QStringLiteral("selfsureToken"), hostSession.value(QStringLiteral("SELFSURE_TOKEN")))
                                   .set(QStringLiteral("interactionId"), hostSession.value(QStringLiteral("INTERACTION_ID")))
                                   .set(QStringLiteral("caseType"), QStringLiteral("TESSERA"))
                                   .set(QStringLiteral("tesseraId"), TSUserSession::currentSession()->info().value(QStringLiteral("tesseraId")))
                                   .set(QStringLiteral("customerCorvanaId"), hostSession.value(QStringLiteral("CUSTOMER_CORVANA_ID")));
    return {{QStringLiteral("api"), platform::number(qint64(1031))}, {QStringLiteral("inputParams"), inputs}};
}

DeviceListRetrieval::Outcome DeviceListRetrieval::readReply(const QVariant& reply) {
    Outcome outcome;
    if (reply.typeId() != QMetaType::QVariantMap)
        return outcome;
    const QVariant returned = reply.toMap().value(QStringLiteral("returnParams"));
    if (returned.typeId() != QMetaType::QVariantMap)
        return outcome;
    const QVariantMap params = returned.toMap();
    const QVariant consentValue = params.value(QStringLiteral("consentDetails"));
    if (consentValue.typeId() != QMetaType::QVariantList || consentValue.toList().isEmpty())
        return outcome;
    TS_LOG_INFO_IN(Function, "%s Response Consent Array Count=%lld", "getDeviceList(completionHandler:)",
                   qint64(consentValue.toList().size()));
    bool anyStatus = false;
    for (const QVariant& entry : consentValue.toList()) {
        const QVariant status = entry.toMap().value(QStringLiteral("consentStatus"));
        if (!platform::isString(status))
            continue;
        outcome.consentStatus = status.toString();
        anyStatus = true;
    }
    // One list per reply: the devices once, however many consent entries.
    const QVariant devices = params.value(QStringLiteral("deviceDetails"));
    if (anyStatus && devices.typeId() == QMetaType::QVariantList) {
        TS_LOG_INFO_IN(Function, "%s Response Device Details Array Count=%lld", "getDeviceList(completionHandler:)",
                       qint64(devices.toList().size()));
        for (const QVariant& entry : devices.toList())
            outcome.devices.push_back(Device::fromDeviceListEntry(entry.toMap()));
    }
    return outcome;
}

void DeviceListRetrieval::getDeviceList(const QVariantMap& hostSession, AppendDevices appendDevices, Completion completion) {
    TS_LOG_INFO_IN(Function, "%s", "getDeviceList(completionHandler:)");
    const QVariantMap request = payload(hostSession);
    const QVariantMap inputs = request.value(QStringLiteral("inputParams")).toMap();
    TS_LOG_INFO_IN(Function, "Fetch Device List: CASE_ID=%@, INTERACTION_ID=%@",
                   inputs.contains(QStringLiteral("caseId")) ? platform::stringValue(inputs.value(QStringLiteral("caseId"))) : QStringLiteral("No Case Id"),
                   inputs.contains(QStringLiteral("interactionId")) ? platform::stringValue(inputs.value(QStringLiteral("interactionId")))
                                                                    : QStringLiteral("No INTERACTION Id"));
    const auto finish = [appendDevices, completion](const Outcome& outcome, const platform::OptionalError& error) {
        platform::Queue::main()->async([appendDevices, completion, outcome, error] {
            if (!outcome.devices.empty() && appendDevices)
                appendDevices(outcome.devices);
            if (completion)
                completion(outcome.consentStatus, error);
        });
    };
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!channel) {
        finish({}, platform::Error(QStringLiteral("com.corvana.Tessera.app"), -1, QStringLiteral("No web-service channel")));
        return;
    }
    channel->sendData(request, [finish](const QVariant& reply, const platform::OptionalError& error) {
        if (error) {
            TS_LOG_ERROR_IN(Function, "Get Device List Failed with Error=%@", error->localizedDescription());
            finish({}, error);
            return;
        }
        // The reply names the customer's devices and consent: only its code is logged.
        TS_LOG_INFO_IN(Function, "Get Device List Response=responseCode %@",
                       platform::stringValue(reply.toMap().value(QStringLiteral("responseCode"))));
        finish(readReply(reply), std::nullopt);
    });
}

} // namespace tessera
