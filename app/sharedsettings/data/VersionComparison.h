#pragma once

// Comparison of version texts as the platform's numeric string search orders
// them: runs of decimal digits compare by their value ("10.15" after "9.3",
// "14.2.1" after "14.2"), every other character by its code, case-sensitive,
// without locale; a text that is a prefix of the other comes first, so the
// empty text is below every non-empty version.

#include <QString>

namespace tessera {

// Negative, zero or positive as a orders before, with or after b.
int compareVersionText(const QString& a, const QString& b);

} // namespace tessera
