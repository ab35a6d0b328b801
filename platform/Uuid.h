#pragma once

#include <QString>

namespace platform {

// A new random UUID in the platform's text form: 36 characters, upper-case
// hexadecimal digits in groups of 8-4-4-4-12 joined by hyphens.
QString uuidString();

} // namespace platform
