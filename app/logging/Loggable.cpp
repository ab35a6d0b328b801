#include "app/logging/Loggable.h"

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

QString loggableEvent(const QVariant& event) {
    static const platform::LogRules rules = [] {
        platform::LogRules withName = applicationRules();
        withName.customerKeys << QStringLiteral("name");
        return withName;
    }();
    return platform::loggable(event, rules);
}

} // namespace tessera
