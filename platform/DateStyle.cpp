#include "platform/DateStyle.h"

#include <QLocale>

namespace platform {

namespace {

// The medium time style: the locale's short time with its seconds.
QString mediumTimeFormat(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("ss"))) {
        const qsizetype minutes = format.indexOf(QLatin1String("mm"));
        if (minutes >= 0)
            format.insert(minutes + 2, QStringLiteral(":ss"));
    }
    return format;
}

QString shortDateMediumTimeFormat(const QLocale& locale) {
    return locale.dateFormat(QLocale::ShortFormat) + QStringLiteral(", ") + mediumTimeFormat(locale);
}

} // namespace

QString shortDateMediumTimeText(const QDateTime& date) {
    const QLocale locale;
    return locale.toString(date.toLocalTime(), shortDateMediumTimeFormat(locale));
}

QString longDateMediumTimeText(const QDateTime& date) {
    const QLocale locale;
    return locale.toString(date.toLocalTime(), locale.dateFormat(QLocale::LongFormat) + QStringLiteral(", ") + mediumTimeFormat(locale));
}

std::optional<QDateTime> dateFromShortDateMediumTimeText(const QString& text) {
    const QLocale locale;
    QDateTime date = locale.toDateTime(text, shortDateMediumTimeFormat(locale));
    if (!date.isValid())
        return std::nullopt;
    // A two-digit year was written in this century.
    if (date.date().year() < 2000)
        date = date.addYears(100);
    return date;
}

} // namespace platform
