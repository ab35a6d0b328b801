/*
 * Runs Kelvane's recognizer over a picture and searches the lines it read for a stretch of a
 * number. kelvaneLines gives an empty list when there is no engine, when recognition fails and
 * when nothing is read, and holdsDigitsOf answers false for such a list.
 */
#include "testing/acceptance/KelvaneReading.h"

#include "ocr/IncrementalTextRecognizer.h"
#include "ocr/TesseractTextRecognitionService.h"

#include <QRegularExpression>

namespace acceptance {

QStringList kelvaneLines(const QImage& picture) {
    QStringList lines;
    kelvane::ocr::TesseractTextRecognitionService service(QString(), 1);
    const auto engine = std::static_pointer_cast<kelvane::ocr::IncrementalTextRecognizer>(service.makeEngine());
    if (!engine)
        return lines;
    const auto observations = engine->recognizeWhole(picture.convertToFormat(QImage::Format_Grayscale8), {});
    if (!observations)
        return lines;
    for (const auto& observation : *observations)
        if (!observation.candidates.empty())
            lines.append(observation.candidates.front().string());
    return lines;
}

bool holdsDigitsOf(const QStringList& lines, const QString& number) {
    static const QRegularExpression separators(QStringLiteral("[ -]"));
    const QString digits = QString(number).remove(separators);
    for (QString line : lines) {
        line.remove(separators);
        // A number of ten digits gives three windows, starting at 0, 1 and 2; one of fewer than
        // eight gives none, so the answer is false.
        for (qsizetype start = 0; start + 8 <= digits.size(); ++start)
            if (line.contains(digits.mid(start, 8)))
                return true;
    }
    return false;
}

} // namespace acceptance
