#include "app/sharedsettings/data/VersionComparison.h"

namespace tessera {

namespace {

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The digit run starting at `at`, without its leading zeros; `at` moves past it.
QStringView digitRun(const QString& text, qsizetype& at) {
    while (at < text.size() && text.at(at) == u'0' && at + 1 < text.size() && isAsciiDigit(text.at(at + 1)))
        ++at;
    const qsizetype start = at;
    while (at < text.size() && isAsciiDigit(text.at(at)))
        ++at;
    return QStringView(text).mid(start, at - start);
}

} // namespace

int compareVersionText(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a.at(i)) && isAsciiDigit(b.at(j))) {
            const QStringView left = digitRun(a, i);
            const QStringView right = digitRun(b, j);
            // Without leading zeros the longer run is the larger number.
            if (left.size() != right.size())
                return left.size() < right.size() ? -1 : 1;
            if (const int order = left.compare(right); order != 0)
                return order < 0 ? -1 : 1;
            continue;
        }
        if (a.at(i) != b.at(j))
            return a.at(i) < b.at(j) ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

} // namespace tessera
