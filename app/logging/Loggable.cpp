#include "app/logging/Loggable.h"

#include "app/logging/TSApplicationLine.h"
#include "platform/LogRedaction.h"

namespace tessera {

namespace {

// Besides what names itself a secret (every token): sign-in tickets and the
// lookups' session keys; and the customers, a training account among them.
platform::LogRules applicationRules() {
    return {
        {QStringLiteral("service_ticket"), QStringLiteral("service-ticket"), QStringLiteral("sessionId")},
        {QStringLiteral("customerCorvanaId"), QStringLiteral("CUSTOMER_CORVANA_ID"), QStringLiteral("lookupId"),
         QStringLiteral("customerZuid"), QStringLiteral("customerAlternateZuid"), QStringLiteral("NimbraId")},
    };
}

} // namespace

QString loggable(const QVariant& message) {
    static const platform::LogRules rules = applicationRules();
    return platform::loggable(message, rules);
}

QString maskedCustomerIdentifier(const QString& identifier) {
    return platform::maskedIdentifier(identifier);
}

QString customerIdentifierMaskedForDisplay(const QString& identifier) {
    TS_LOG_FUNCTION("+[QuarkUtil maskCustomerCorvanaIDWithCustomerID:]");
    TS_LOG_INFO("maskCustomerCorvanaID(customerID:)");
    return maskedCustomerIdentifier(identifier);
}

QVariant withCustomerIdentifiersMasked(const QVariant& payload) {
    return platform::maskingCustomers(payload, {QStringLiteral("customerCorvanaId"), QStringLiteral("CUSTOMER_CORVANA_ID")});
}

QString loggableEvent(const QVariant& event) {
    static const platform::LogRules rules = [] {
        platform::LogRules withName = applicationRules();
        withName.customerKeys << QStringLiteral("name");
        return withName;
    }();
    return platform::loggable(event, rules);
}

} // namespace tessera
