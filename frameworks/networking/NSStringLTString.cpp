#include "NSStringLTString.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>

// Lower-case letters only: the predicate that applies it is case-sensitive.
const QString NSStringLTString::EmailPattern = QStringLiteral(
    R"re((?:[a-z0-9!#$%\&'*+/=?\^_`{|}~-]+(?:\.[a-z0-9!#$%\&'*+/=?\^_`{|}~-]+)*|"(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21\x23-\x5b\x5d-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])*")@(?:(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?|\[(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?|[a-z0-9-]*[a-z0-9]:(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21-\x5a\x53-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])+)\]))re");

namespace {

icu::UnicodeString unicode(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

// Compiled once; a RegexPattern may be shared by threads, each with its own matcher.
const icu::RegexPattern* emailPattern() {
    static const icu::RegexPattern* compiled = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError{};
        icu::RegexPattern* pattern =
            icu::RegexPattern::compile(unicode(NSStringLTString::EmailPattern), 0, parseError, status);
        return U_SUCCESS(status) ? pattern : nullptr;
    }();
    return compiled;
}

} // namespace

bool NSStringLTString::validateEmail(const QString& text) {
    const icu::RegexPattern* pattern = emailPattern();
    if (!pattern)
        return false;
    const icu::UnicodeString input = unicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status))
        return false;
    const bool whole = matcher->matches(status);
    return U_SUCCESS(status) && whole;
}
