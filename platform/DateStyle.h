#pragma once

// Dates as the user's locale writes them in the platform's short date style
// and medium time style ("12/17/26, 3:04:05 PM" in English), and back.

#include <QDateTime>
#include <QString>

#include <optional>

namespace platform {

QString shortDateMediumTimeText(const QDateTime& date);
// The long date style and the medium time style ("Thursday, December 17,
// 2026, 3:04:05 PM" in English).
QString longDateMediumTimeText(const QDateTime& date);
// None for a text that does not read as such a date.
std::optional<QDateTime> dateFromShortDateMediumTimeText(const QString& text);

} // namespace platform
