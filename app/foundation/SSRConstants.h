#pragma once

// Constants that the screen-sharing request flow shares with the older code,
// which uses the same values as literals.

#include <QString>

namespace tessera {

struct SSRConstants {
    SSRConstants() = delete;

    // A session's list of messages sent to the customer, in its user information.
    static inline const QString messageListKey = QStringLiteral("MessageList");
    static inline const QString messageStatusKey = QStringLiteral("messageStatus");
    static inline const QString messageTextKey = QStringLiteral("messageText");
    static inline const QString messageTimeKey = QStringLiteral("messageTime");
    static inline const QString messageTypeKey = QStringLiteral("messageType");

    // "flaggedReason" codes of the message check; never sent as event identifiers.
    static constexpr int flaggedCommandReason = 6001;
    static constexpr int flaggedMessageReason = 6002;
    static constexpr int flaggedURLReason = 6003;

    // The server configuration value with the address of the ticket page.
    static inline const QString ticketSubmitURLConfigName = QStringLiteral("TICKET_SUBMIT_URL");

    // User notifications: actions, categories and request identifiers.
    static inline const QString openActionIdentifier = QStringLiteral("openActionNotification");
    static inline const QString dismissActionIdentifier = QStringLiteral("dismissActionNotification");
    static inline const QString joinActionIdentifier = QStringLiteral("joinActionNotification");
    static inline const QString cancelActionIdentifier = QStringLiteral("cancelActionNotification");
    static inline const QString viewActionIdentifier = QStringLiteral("viewActionNotification");
    static inline const QString openCategoryIdentifier = QStringLiteral("openCategoryNotification");
    static inline const QString joinCategoryIdentifier = QStringLiteral("joinCategoryNotification");
    static inline const QString viewCategoryIdentifier = QStringLiteral("viewCategoryNotification");
    static inline const QString dismissCategoryIdentifier = QStringLiteral("dismissCategoryNotification");
    static inline const QString joinRequestIdentifier = QStringLiteral("joinRequestIdentifierNotification");
    static inline const QString openRequestIdentifier = QStringLiteral("openRequestIdentifierNotification");
    static inline const QString defaultRequestIdentifier = QStringLiteral("defaultRequestIdentifierNotification");
};

} // namespace tessera
