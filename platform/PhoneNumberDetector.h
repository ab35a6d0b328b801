#pragma once

// Telephone numbers found in a text, in place of the platform's data
// detector: an optional "+", then digits with blanks, hyphens, dots and
// brackets between them, 7 to 15 digits in all.

#include <QString>

#include <vector>

namespace platform {

struct PhoneNumberMatch {
    qsizetype start = 0;
    qsizetype length = 0;
    friend bool operator==(const PhoneNumberMatch&, const PhoneNumberMatch&) = default;
};

std::vector<PhoneNumberMatch> phoneNumberMatches(const QString& text);

} // namespace platform
