#include "platform/PhoneNumberDetector.h"

#include <QRegularExpression>

namespace platform {

std::vector<PhoneNumberMatch> phoneNumberMatches(const QString& text) {
    static const QRegularExpression candidate(QStringLiteral(R"((?<![\w+])\+?\(?\d[\d \-.()]*\d(?!\w))"));
    std::vector<PhoneNumberMatch> matches;
    for (auto it = candidate.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString found = match.captured();
        qsizetype digits = 0;
        for (const QChar c : found)
            digits += c.isDigit() ? 1 : 0;
        if (digits >= 7 && digits <= 15 && found.count(u'(') == found.count(u')'))
            matches.push_back({match.capturedStart(), match.capturedLength()});
    }
    return matches;
}

} // namespace platform
