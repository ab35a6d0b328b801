#pragma once

// What a log line shows of a value that came from outside the process (a
// peer's message, a service's reply, a header dictionary): secrets kept out
// (values whose names speak of tokens, authorization, cookies, passwords or
// secrets read "<<Redacted>>"), customers' identifiers masked at any depth,
// and at most MaximumLoggedCharacters of it, the rest told as a count. Every
// peer-provided value in a log line goes through here.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace platform {

// Whether a header or key name marks its value as a secret (any case).
bool namesSecret(const QString& name);

// A copy of a value in which, at any depth, every dictionary entry whose name
// marks a secret reads "<<Redacted>>" (for header dictionaries and JSON).
QVariant redactingSecrets(const QVariant& value);

// A body for the log: JSON with its secret values redacted; any other text as
// it is.
QString redactedJsonText(const QByteArray& body);

inline constexpr qsizetype MaximumLoggedCharacters = 4096;

// The text as a log line shows it: whole when short enough, else its
// beginning and how long it was.
QString boundedForLog(const QString& text);

// A customer's identifier as logs show it: an e-mail address keeps its
// first character and its domain, anything else its last two characters;
// the rest is one "x" per character. Short ones stay as they are.
QString maskedIdentifier(const QString& identifier);

// A copy of a value in which, at any depth, the text of every dictionary
// entry of one of the customer keys is masked.
QVariant maskingCustomers(const QVariant& value, const QStringList& customerKeys);

struct LogRules {
    QStringList hiddenKeys;    // besides the secrets, their values read "<<Redacted>>"
    QStringList customerKeys;  // their text values show masked
};

// The value's description with its secrets and the rules' keys hidden and
// its customers masked, bounded.
QString loggable(const QVariant& value, const LogRules& rules);

} // namespace platform
