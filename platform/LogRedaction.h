#pragma once

// The one rule set of every log line of the suite, for values that came from
// outside the process (a peer's message, a service's reply, a header
// dictionary, an error's user info). At any depth, in dictionaries and in the
// dictionaries inside arrays:
//  - an entry whose name speaks of a secret (namesSecret) reads "<<Redacted>>",
//    whatever its value (a dictionary or an array is replaced whole);
//  - an entry named as a customer's identifier (namesCustomer) whose value is
//    text shows it masked (maskedIdentifier);
//  - a configuration entry {"name": <a name that speaks of a secret>,
//    "value": ...} shows its value as "<<Redacted>>".
// description() (Value.h), and so "%@" of platform::format, applies these
// rules to every container it prints; loggable() also bounds the text to
// MaximumLoggedCharacters. Text that is not inside a container is shown as it
// is: a caller never logs a secret as a bare text.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace platform {

// Whether a key or header name marks its value as a secret: it holds (in any
// case, its "_", "-" and blanks left aside) one of "token", "authorization",
// "cookie", "password", "secret", "ticket" or "sessionkey" (a console's
// session key: the customer's way into the session), or it is "sessionId" in
// any case (a customer lookup's session).
bool namesSecret(const QString& name);
// Whether a key names a customer's identifier or name (in any case):
// "customerCorvanaId", "CUSTOMER_CORVANA_ID", "lookupId", "customerZuid",
// "customerAlternateZuid", "NimbraId", "customerName", "CUSTOMER_NAME".
bool namesCustomer(const QString& name);

// A copy of the value with the rules applied; `moreCustomerKeys` are further
// names whose text is masked (a server event's "name" is its customer's).
QVariant loggableValue(const QVariant& value, const QStringList& moreCustomerKeys = {});

// The value's description with the rules applied, bounded.
QString loggable(const QVariant& value, const QStringList& moreCustomerKeys = {});

// A body for the log: JSON with the rules applied; any other text as it is.
QString redactedJsonText(const QByteArray& body);

inline constexpr qsizetype MaximumLoggedCharacters = 4096;

// The text as a log line shows it: whole when short enough, else its
// beginning and how long it was.
QString boundedForLog(const QString& text);

// A customer's identifier as logs show it: an e-mail address keeps its
// first character and its domain, anything else its last two characters;
// the rest is one "x" per character. Short ones stay as they are.
QString maskedIdentifier(const QString& identifier);

} // namespace platform
