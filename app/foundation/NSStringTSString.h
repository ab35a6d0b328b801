#pragma once

// The application's text operations: customer-identifier tests, version
// comparison, field filters, whitespace and control-character removal, the
// filling of the advisor's details into configured texts, and the shell
// command of a text. Character classes are tested per UTF-16 code unit.

#include "platform/Error.h"
#include "platform/PercentEncoding.h"

#include <QString>

namespace tessera {

struct NSStringTSString {
    // The whole text matches the networking framework's e-mail pattern,
    // case-sensitively.
    static bool validateEmail(const QString& text);
    // Not empty, and only characters of "0123456789+)(-#".
    static bool isPhoneNumberString(const QString& text);

    // Release texts compared part by part at "." (a part's leading number;
    // missing parts count as 0): -1 ascending, 0 same, 1 descending.
    static int compareToVersion(const QString& receiver, const QString& other);

    // Field filters: each replaces the text in place by its filtered form and
    // returns true; the error is never written.
    static bool validateForAlphaNumeric(QString* text, platform::OptionalError* error = nullptr);
    static bool validateForNumeric(QString* text, platform::OptionalError* error = nullptr);
    static bool validateForAlphanumericWithSpecialCharacters(QString* text, const QString& specialCharacters,
                                                             platform::OptionalError* error = nullptr);
    // The text without the characters of the set.
    static QString scanString(const QString& text, const platform::CharacterSet& set);

    static QString removeWhitespaceAndNewlineCharacterSet(const QString& text);
    // Control characters become blanks, then every whitespace and newline
    // character goes.
    static QString stringByReplacingControlCharacters(const QString& text);
    // "px_prov_name", "px_site_name", "px_prov_role", "px_macos_ver" and
    // "px_ts_ver" replaced by the advisor's details, each percent-encoded as a
    // URL query value.
    static QString stringByReplacingUserParameters(const QString& text);

    // Runs the text with "/bin/sh -c" and gives its standard output, the
    // launch error's description when it cannot start, or a null text when the
    // output is not UTF-8. Blocks until the end of the output (at most
    // TSUtility::CommandTimeLimit).
    static QString runAsCommand(const QString& commandLine);

    // The platform's character classes.
    static platform::CharacterSet alphanumericCharacterSet();
    static platform::CharacterSet decimalDigitCharacterSet();
    static platform::CharacterSet controlCharacterSet();
    static platform::CharacterSet whitespaceAndNewlineCharacterSet();
};

} // namespace tessera
