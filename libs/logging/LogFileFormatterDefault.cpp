#include "libs/logging/LogFileFormatterDefault.h"

#include <chrono>

namespace tav {

namespace {

void putDigits(char* out, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
}

// Floor division, so that times before 1970 render correctly too.
qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

void LogDateFormatter::appendDate(qint64 millisecondsSince1970, std::string& out) {
    const qint64 second = floorDiv(millisecondsSince1970, 1000);
    const int millisecond = int(millisecondsSince1970 - second * 1000);
    if (second != cachedSecond_) {
        using namespace std::chrono;
        const qint64 day = floorDiv(second, 86400);
        const int secondOfDay = int(second - day * 86400);
        const year_month_day date{sys_days{days{day}}};
        // Four digits, as the pattern has them; years outside 0-9999 wrap.
        putDigits(cachedText_, (int(date.year()) % 10000 + 10000) % 10000, 4);
        cachedText_[4] = '-';
        putDigits(cachedText_ + 5, int(unsigned(date.month())), 2);
        cachedText_[7] = '-';
        putDigits(cachedText_ + 8, int(unsigned(date.day())), 2);
        cachedText_[10] = 'T';
        putDigits(cachedText_ + 11, secondOfDay / 3600, 2);
        cachedText_[13] = ':';
        putDigits(cachedText_ + 14, secondOfDay / 60 % 60, 2);
        cachedText_[16] = ':';
        putDigits(cachedText_ + 17, secondOfDay % 60, 2);
        cachedSecond_ = second;
    }
    char tail[9] = {',', 0, 0, 0, '+', '0', '0', '0', '0'};
    putDigits(tail + 1, millisecond, 3);
    out.append(cachedText_, 19);
    out.append(tail, sizeof tail);
}

QString LogDateFormatter::stringFromDate(const QDateTime& date) {
    std::string text;
    appendDate(date.toMSecsSinceEpoch(), text);
    return QString::fromStdString(text);
}

bool LogFileFormatterDefault::formatLogMessage(const LogMessage& message, std::string& line) {
    dateFormatter_.appendDate(message.timestamp, line);
    line += "  ";
    line += message.text;
    return true;
}

} // namespace tav
