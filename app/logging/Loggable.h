#pragma once

// What the application's log lines show of a message or reply from outside:
// the log rules of the whole suite applied (platform/LogRedaction.h: its
// sign-in tickets, tokens and session keys hidden, its customers' identifiers
// masked), and no more than platform::MaximumLoggedCharacters.

#include <QString>
#include <QVariant>

namespace tessera {

QString loggable(const QVariant& message);

// The same for a server event, whose "name" is a customer's (a console
// session's customer who joined).
QString loggableEvent(const QVariant& event);

// A customer's account identifier masked with "x" (platform::maskedIdentifier),
// for a log line; for the screen, the same with its two lines logged.
QString maskedCustomerIdentifier(const QString& identifier);
QString customerIdentifierMaskedForDisplay(const QString& identifier);
// A payload as a log line shows it, unbounded: the log rules applied.
QVariant withCustomerIdentifiersMasked(const QVariant& payload);

} // namespace tessera
