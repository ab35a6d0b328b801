#include "app/requestflow/RequestDetails.h"

#include "app/foundation/NSStringTSString.h"
#include "app/foundation/QuarkUtil.h"
#include "app/logging/TSApplicationLine.h"
#include "app/shareflows/CustomTextFieldView.h"
#include "platform/Queue.h"
#include "platform/Value.h"

#include <QRandomGenerator>
#include <QStringList>

namespace tessera {

namespace {

namespace Keys = BastionSessionDetailsKeys;

const char* const ScreenFunction = "TSOSSelectionViewController";

std::optional<QString> textEntry(const QVariantMap& map, const QString& key) {
    const QVariant value = map.value(key);
    if (!platform::isString(value))
        return std::nullopt;
    return value.toString();
}

} // namespace

RequestWindowFacts readRequestWindowFacts(RequestWindowState* window) {
    RequestWindowFacts facts;
    if (window)
        platform::Queue::main()->sync([window, &facts] { facts = window->requestWindowFacts(); });
    return facts;
}

std::optional<QString> formattedCorvanaId(const std::optional<CorvanaIDDetail>& detail) {
    TS_LOG_DEBUG_IN(ScreenFunction, "formattedCorvanaId()");
    if (!detail) {
        TS_LOG_ERROR_IN(ScreenFunction, "Customer corvana Id Error=Not Found");
        return std::nullopt;
    }
    return NSStringTSString::stringByReplacingControlCharacters(trimmingSpacesAndTabs(detail->customerCorvanaId)).toLower();
}

qint64 deviceCountForOS(const std::optional<CorvanaIDDetail>& detail, OS os) {
    if (!detail || !detail->devices)
        return 0;
    switch (os) {
    case OS::iOS:
        return detail->devices->iOS;
    case OS::macOS:
        return detail->devices->macOS;
    case OS::visionOS:
        return detail->devices->visionOS;
    }
    return 0;
}

bool checkNimbraIdExistIsValid(const std::optional<QString>& accounts, const QVariantMap& advisorProfile) {
    TS_LOG_INFO_IN(ScreenFunction, "checkNimbraIdExistIsValid(_:)");
    if (!accounts)
        return false;
    const QStringList parts = accounts->split(QLatin1Char(','));
    bool valid = false;
    const QVariant autoLogin = advisorProfile.value(QStringLiteral("autoLogin"));
    if (platform::isInteger(autoLogin) && platform::integerValue(autoLogin) == 1) {
        const QVariant email = advisorProfile.value(QStringLiteral("tesseraEmailId"));
        valid = platform::isString(email) && parts.contains(email.toString());
        if (valid)
            TS_LOG_INFO_IN(ScreenFunction, "AutoLoginStatus=%lld)", platform::integerValue(autoLogin));
    } else {
        const QVariant listed = advisorProfile.value(QStringLiteral("NimbraIds"));
        if (platform::isArray(listed))
            for (const QVariant& id : listed.toList())
                if (platform::isString(id) && parts.contains(id.toString())) {
                    valid = true;
                    break;
                }
    }
    TS_LOG_INFO_IN(ScreenFunction, "Customer Nimbra Id Validation Status=%@", valid ? QStringLiteral("true") : QStringLiteral("false"));
    return valid;
}

QString randomCaseID() {
    TS_LOG_INFO_IN(ScreenFunction, "randomCaseID()");
    QString id;
    while (id.size() < 6)
        id += QString::number(QRandomGenerator::global()->bounded(11));
    TS_LOG_INFO_IN(ScreenFunction, "randomCaseID() %@", id);
    return id;
}

QString caseIDForRequest(bool retailUnit, const std::optional<CorvanaIDDetail>& detail) {
    const QString random = randomCaseID();
    return retailUnit && detail ? detail->caseId : random;
}

QVariantMap detailsForScreenSharingRequest(const RequestDetailsInputs& inputs) {
    TS_LOG_INFO_IN(ScreenFunction, "detailsForScreenSharingRequest(with:)");
    const QVariantMap& host = inputs.window.hostRequest;
    const bool standaloneOrigin = inputs.standalone || (inputs.standaloneAccess && inputs.window.standaloneSessionFromQuillet);

    std::optional<QString> caseId, switchMode, interactionId, placeStationId, communicationType;
    if (standaloneOrigin) {
        if (inputs.retailUnit) {
            if (inputs.detail)
                caseId = inputs.detail->caseId;
        } else {
            caseId = randomCaseID();
        }
        switchMode = StandaloneDetails::normal;
        interactionId = StandaloneDetails::dead;
        placeStationId = StandaloneDetails::na;
        communicationType = StandaloneDetails::voice;
    } else {
        caseId = textEntry(host, Keys::caseId);
        switchMode = textEntry(host, Keys::switchMode);
        interactionId = textEntry(host, Keys::interactionId);
        placeStationId = textEntry(host, Keys::placeStationId);
        communicationType = textEntry(host, Keys::communicationType);
    }

    bool training = false;
    if (platform::isDictionary(inputs.window.trainingSessionInfo) && !inputs.window.trainingSessionInfo.toMap().isEmpty()) {
        const QVariantMap request = inputs.window.trainingSessionInfo.toMap();
        caseId = textEntry(request, Keys::caseId);
        communicationType = textEntry(request, Keys::communicationType);
        switchMode = textEntry(request, Keys::switchMode);
        interactionId = textEntry(request, Keys::interactionId);
        placeStationId = textEntry(request, Keys::placeStationId);
        const QVariant flag = request.value(Keys::isTrainingSession);
        training = platform::isBool(flag) && flag.toBool();
    }

    QString identifier = inputs.identifier.value_or(QString());
    QString type = StandaloneDetails::email;
    if (inputs.phoneNumberAccess && inputs.phoneNumber) {
        if (const auto phone = inputs.phoneNumber(identifier)) {
            identifier = *phone;
            type = StandaloneDetails::phoneNum;
        }
    }

    QVariantMap details;
    details.insert(Keys::type, type);
    details.insert(Keys::customerCorvanaId, identifier);
    details.insert(Keys::caseId, caseId.value_or(QString()));
    details.insert(Keys::switchMode, switchMode.value_or(QString()));
    details.insert(Keys::interactionId, interactionId.value_or(QString()));
    details.insert(Keys::placeStationId, placeStationId.value_or(QString()));
    details.insert(Keys::communicationType, communicationType.value_or(QString()));
    details.insert(Keys::primarySession, true);
    details.insert(Keys::ssOrigin, standaloneOrigin ? StandaloneDetails::standalone : StandaloneDetails::quillet);
    details.insert(Keys::isTrainingSession, training);
    details.insert(Keys::sessionType, inputs.window.trainingSessionInitiated ? StandaloneDetails::tr : StandaloneDetails::pw);
    details.insert(Keys::iOSSession, inputs.selectedOS == OS::macOS ? QStringLiteral("NO") : QStringLiteral("YES"));
    if (!standaloneOrigin)
        details.insert(Keys::serialNo, host.contains(Keys::serialNo) ? host.value(Keys::serialNo) : QVariant(QString()));
    details.insert(Keys::deviceCount, platform::number(inputs.deviceCount));
    details.insert(Keys::selfsureVerifiedCustomer, inputs.detail && inputs.detail->isSelfsureVerified);
    return details;
}

QVariantMap selfsureDetails(QVariantMap returnParams, const std::optional<CorvanaIDDetail>& detail, bool maskCustomerCorvanaID) {
    TS_LOG_DEBUG_IN(ScreenFunction, "processDetailsForSelfsure(details:)");
    if (!detail)
        return returnParams;
    const QString id = detail->customerCorvanaId;
    TS_LOG_INFO_IN(ScreenFunction, detail->isSelfsureVerified ? "Customer is Selfsure verified" : "Customer is Non Selfsure verified");
    returnParams.insert(SelfsureKeys::isVerified, detail->isSelfsureVerified);
    returnParams.insert(SelfsureKeys::maskCustomerCorvanaId,
                        maskCustomerCorvanaID ? QuarkUtil::maskCustomerCorvanaIDWithCustomerID(id) : id);
    returnParams.insert(SelfsureKeys::customerCorvanaId, id);
    return returnParams;
}

QVariantMap windowListWithEntry(const QVariant& windowList, const QString& windowIdentifier, const QVariantMap& details) {
    QVariantMap entry;
    if (const auto sessionId = textEntry(details, QStringLiteral("sessionId")))
        entry.insert(*sessionId, details);
    QVariantMap list = platform::isDictionary(windowList) ? windowList.toMap() : QVariantMap();
    QVariantList entries;
    const QVariant existing = list.value(windowIdentifier);
    if (platform::isArray(existing)) {
        entries = existing.toList();
        if (!std::all_of(entries.cbegin(), entries.cend(), [](const QVariant& item) { return platform::isDictionary(item); }))
            entries.clear();
    }
    entries.append(entry);
    list.insert(windowIdentifier, entries);
    return list;
}

} // namespace tessera
