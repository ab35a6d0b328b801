#pragma once

// How many figures (digits and capitals) any match of a pattern holds at
// least, so that lines that cannot hold that many need not be read. Counted
// over what every match must contain: a digit (\d, 0-9), a capital (A-Z) or a
// class of them counts one; separators, letters of either case, wildcards and
// zero-width assertions count none. Nothing when the pattern uses what this
// does not follow (back-references, nested quantifiers it cannot bound, an
// unbalanced group): then every line is read.

#include <QString>

#include <optional>

namespace kelvane {

std::optional<int> minimumFigures(const QString& regEx);

} // namespace kelvane
