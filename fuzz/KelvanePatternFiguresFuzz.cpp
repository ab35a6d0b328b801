// Patterns of personal data from the server's configuration: reading how
// many figures their matches hold in a row never crashes, and never says more
// than a match holds. The input is a pattern, a line feed, and a text to match
// it in; every match the platform's expressions find in the text holds at
// least the figures counted in a row that no other letter interrupts.
#include "pii/PIIRecognitionHdlr.h"
#include "pii/PatternFigures.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = input.indexOf(u'\n');
    const QString pattern = split < 0 ? input : input.left(split);
    const QString text = split < 0 ? QString() : input.mid(split + 1);
    const auto figures = kelvane::minimumFigures(pattern);
    if (!figures)
        return 0;
    if (*figures < 0)
        std::abort();
    const auto found = kelvane::PIIRecognitionHdlr::matches(pattern, {text});
    for (const QString& match : found.value_or(QStringList())) {
        int row = 0;
        int longest = 0;
        for (const QChar c : match) {
            if (c.isDigit() || (c >= u'A' && c <= u'Z'))
                longest = std::max(longest, ++row);
            else if (c.isLetter())
                row = 0;
        }
        if (longest < *figures)
            std::abort();
    }
    return 0;
}
