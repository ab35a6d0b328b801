#pragma once

// What a log line shows of a value that came from outside the process (a
// peer's message, a service's reply): its description, with secrets hidden
// and customers' identifiers masked at any depth, and at most
// MaximumLoggedCharacters of it, the rest told as a count. Every peer-provided
// value in a log line goes through here.

#include <QString>
#include <QStringList>
#include <QVariant>

namespace platform {

inline constexpr qsizetype MaximumLoggedCharacters = 4096;

// The text as a log line shows it: whole when short enough, else its
// beginning and how long it was.
QString boundedForLog(const QString& text);

// A customer's identifier as logs show it: an e-mail address keeps its
// first character and its domain, anything else its last two characters;
// the rest is one "x" per character. Short ones stay as they are.
QString maskedIdentifier(const QString& identifier);

struct LogRules {
    QStringList hiddenKeys;    // their values show as "<<Redacted>>"
    QStringList customerKeys;  // their text values show masked
};

// The value's description under the rules, bounded.
QString loggable(const QVariant& value, const LogRules& rules);

} // namespace platform
