#pragma once

// How many figures (digits and capitals) any match of a pattern holds at
// least in a row, with no lower-case letter between them, so that lines
// that cannot hold such a row need not be read. Counted over what every
// match must contain: a digit (\d, 0-9), a capital (A-Z) or a class of them
// counts one; separators and zero-width assertions count none and keep the
// row going; what may be a lower-case letter (a letter, a wildcard, \w, \S,
// \D, a class that takes one or a negated class) ends it. Nothing when the
// pattern uses what this does not follow (back-references, nested
// quantifiers it cannot bound, an unbalanced group): then every line is read.

#include <QString>

#include <optional>

namespace kelvane {

std::optional<int> minimumFigures(const QString& regEx);

} // namespace kelvane
