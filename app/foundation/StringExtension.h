#pragma once

// Text helpers of the newer views' code: character filters, the e-mail
// pattern check, dotted version comparison, white-space and control-character
// removal, the telephone-number test and the shell commands the application
// itself runs. Each logs its own name at information level first (the control
// characters' twin logs nothing).
// Any thread calls them; a FixedCommand is a plain value.

#include "platform/PercentEncoding.h"

#include <QString>

#include <cstddef>
#include <optional>

namespace tessera {

// The text with every whitespace and newline character removed.
QString removeWhitespaceAndNewlineCharacterSet(const QString& text);

// The text without the characters of the set, walked by code point; the
// empty text without a set.
QString scanString(const QString& text, const std::optional<platform::CharacterSet>& drop);
// Keep letters, marks and numbers of every script (and the extra characters).
bool validateForAlphaNumeric(QString& text);
void validateForNumeric(QString& text);
bool validateForAlphanumeric(QString& text, const std::optional<QString>& specialCharacters);

// The whole text is an address by the application's e-mail pattern (capital
// letters fail).
bool validateEmail(const QString& text);
// Dotted versions compared position by position as decimal integers with an
// optional sign (anything else, or a component too large, counts as 0): -1,
// 0 or 1; 0 against no version.
int compareToVersion(const QString& receiver, const std::optional<QString>& other);
// The whole text is one telephone number.
bool isPhoneNumber(const QString& text);
// Control characters become blanks, then every whitespace and newline
// character goes.
std::optional<QString> replacingControlCharacters(const QString& text);

// A shell command line written into the program itself: only a string
// literal makes one, so no text from outside reaches the shell.
class FixedCommand {
public:
    template <std::size_t N>
    consteval FixedCommand(const char (&text)[N]) : text_(text) {}
    const char* text() const { return text_; }

private:
    const char* text_;
};

// Runs the command with "/bin/sh -c" and gives its standard output as UTF-8
// text; none when it is not UTF-8 or the shell cannot start. Blocks until
// the output ends (at most the foundation's command time limit).
std::optional<QString> runAsCommand(FixedCommand command);

} // namespace tessera
