#include "app/logging/Loggable.h"

#include "app/logging/TSApplicationLine.h"
#include "platform/LogRedaction.h"

namespace tessera {

QString loggable(const QVariant& message) {
    return platform::loggable(message);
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
    return platform::loggableValue(payload);
}

QString loggableEvent(const QVariant& event) {
    return platform::loggable(event, {QStringLiteral("name")});
}

} // namespace tessera
