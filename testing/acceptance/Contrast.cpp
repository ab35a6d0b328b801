#include "testing/acceptance/Contrast.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <vector>

namespace acceptance {

namespace {

// How many pixels of the box have each colour.
QHash<QRgb, int> colourCounts(const QImage& picture, const QRect& box) {
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ++counts[picture.pixel(x, y) | 0xff000000u];
    return counts;
}

QRgb commonest(const QHash<QRgb, int>& counts) {
    QRgb colour = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            colour = it.key();
        }
    return colour;
}

} // namespace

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
    found.background = QColor::fromRgb(commonest(colourCounts(picture, box)));
    // The letters lie inside what is under them: a pixel counts when the
    // background is on both sides of it, along its row and its column, in the
    // box and a little around it (the reader's boxes are tight). What the box
    // holds at its edges (a frame, the darker list beside a selected row) is
    // no part of the word, however strongly it stands out. A button's gradient
    // is all background.
    constexpr int Around = 3;
    constexpr double StillBackground = 1.2;
    const QRect around = box.adjusted(-Around, -Around, Around, Around).intersected(picture.rect());
    const int width = around.width();
    const int height = around.height();
    QHash<QRgb, double> ratios;
    const auto ratioOf = [&](QRgb pixel) {
        auto known = ratios.find(pixel);
        if (known == ratios.end())
            known = ratios.insert(pixel, contrastRatio(QColor::fromRgb(pixel), found.background));
        return *known;
    };
    std::vector<double> ratio(std::size_t(width) * std::size_t(height));
    std::vector<int> rowFirst(height, width), rowLast(height, -1), columnFirst(width, height), columnLast(width, -1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double each = ratioOf(picture.pixel(around.left() + x, around.top() + y) | 0xff000000u);
            ratio[std::size_t(y) * std::size_t(width) + std::size_t(x)] = each;
            if (each < StillBackground) {
                rowFirst[y] = std::min(rowFirst[y], x);
                rowLast[y] = std::max(rowLast[y], x);
                columnFirst[x] = std::min(columnFirst[x], y);
                columnLast[x] = std::max(columnLast[x], y);
            }
        }
    std::vector<std::pair<double, QRgb>> strokes;
    for (int y = 0; y < height; ++y)
        for (int x = rowFirst[y] + 1; x < rowLast[y]; ++x) {
            const double each = ratio[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            if (each >= StillBackground && columnFirst[x] < y && y < columnLast[x] && box.contains(around.topLeft() + QPoint(x, y)))
                strokes.emplace_back(each, picture.pixel(around.left() + x, around.top() + y) | 0xff000000u);
        }
    if (strokes.empty())
        return found;
    // The letters: the strongest colour of their strokes (the cores of thin
    // letters are few beside their smoothed edges), past a stray pixel.
    std::sort(strokes.begin(), strokes.end());
    const auto& letters = strokes[std::size_t(double(strokes.size() - 1) * 0.99)];
    found.letters = QColor::fromRgb(letters.second);
    found.ratio = letters.first;
    return found;
}

QList<WordContrast> wordsBelow(const QImage& picture, double least) {
    QList<WordContrast> low;
    const QImage opaque = picture.convertToFormat(QImage::Format_RGB32);
    QList<Word> words = AdvisorScreen::read(opaque);
    // The reader sees the picture in grey, where letters of about the
    // brightness of what lies under them are lost (dark blue on a dark
    // window, white on a light-blue selection): each of its colours is read
    // alone too, and a word found only there is measured as well.
    for (const int shift : {16, 8, 0}) {
        QImage channel(opaque.size(), QImage::Format_Grayscale8);
        for (int y = 0; y < opaque.height(); ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(opaque.constScanLine(y));
            uchar* to = channel.scanLine(y);
            for (int x = 0; x < opaque.width(); ++x)
                to[x] = uchar((from[x] >> shift) & 0xff);
        }
        for (const Word& found : AdvisorScreen::read(channel))
            if (std::none_of(words.cbegin(), words.cend(), [&](const Word& known) { return known.box.intersects(found.box); }))
                words.append(found);
    }
    for (const Word& word : words) {
        const auto letters = std::count_if(word.text.cbegin(), word.text.cend(), [](QChar c) { return c.isLetterOrNumber(); });
        if (letters < 3)
            continue;
        // A box with no letters in it is the reader's mistake, not a word.
        const WordContrast contrast = contrastOf(opaque, word);
        if (contrast.letters.isValid() && contrast.ratio < least)
            low.append(contrast);
    }
    return low;
}

double strongestChange(const QImage& one, const QImage& other, const QRect& part) {
    const QRect inside = part.intersected(one.rect()).intersected(other.rect());
    double most = 1;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            most = std::max(most, contrastRatio(one.pixelColor(x, y), other.pixelColor(x, y)));
    return most;
}

double strongestAgainstItsBackground(const QImage& picture, const QRect& part) {
    const QHash<QRgb, int> counts = colourCounts(picture, part.intersected(picture.rect()));
    const QRgb background = commonest(counts);
    double strongest = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        strongest = std::max(strongest, contrastRatio(QColor::fromRgb(it.key()), QColor::fromRgb(background)));
    return strongest;
}

} // namespace acceptance
