#include "testing/acceptance/Contrast.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <vector>

namespace acceptance {

double relativeLuminance(const QColor& colour) {
    const auto channel = [](double value) { return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrastRatio(const QColor& one, const QColor& other) {
    const double a = relativeLuminance(one);
    const double b = relativeLuminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

WordContrast contrastOf(const QImage& picture, const Word& word) {
    WordContrast found{word, QColor(), QColor(), 1};
    const QRect box = word.box.intersected(picture.rect());
    if (box.isEmpty())
        return found;
    // What lies under the letters: the colour most of the box has.
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ++counts[picture.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    found.background = QColor::fromRgb(background);
    // The letters: the strongest colour of their strokes, past the stray
    // pixels (a focus ring's corner) that the box may hold.
    std::vector<std::pair<double, QRgb>> strokes;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.key() != background)
            for (int n = 0; n < it.value(); ++n)
                strokes.emplace_back(contrastRatio(QColor::fromRgb(it.key()), found.background), it.key());
    if (strokes.empty())
        return found;
    std::sort(strokes.begin(), strokes.end());
    const auto& letters = strokes[std::size_t(double(strokes.size() - 1) * 0.95)];
    found.letters = QColor::fromRgb(letters.second);
    found.ratio = letters.first;
    return found;
}

QList<WordContrast> wordsBelow(const QImage& picture, double least) {
    QList<WordContrast> low;
    const QImage opaque = picture.convertToFormat(QImage::Format_RGB32);
    for (const Word& word : AdvisorScreen::read(opaque)) {
        const auto letters = std::count_if(word.text.cbegin(), word.text.cend(), [](QChar c) { return c.isLetterOrNumber(); });
        if (letters < 2)
            continue;
        const WordContrast contrast = contrastOf(opaque, word);
        if (contrast.ratio < least)
            low.append(contrast);
    }
    return low;
}

} // namespace acceptance
