#include "platform/ui/Legibility.h"

#include <QPalette>

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

double luminance(const QColor& colour) {
    const auto channel = [](double value) { return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

QColor mixed(const QColor& from, const QColor& to, double share) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * share), float(from.greenF() + (to.greenF() - from.greenF()) * share),
                            float(from.blueF() + (to.blueF() - from.blueF()) * share));
}

} // namespace

double contrastRatio(const QColor& one, const QColor& other) {
    const double a = luminance(one);
    const double b = luminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor legibleOn(const QColor& background, const QColor& preferred) {
    if (contrastRatio(preferred, background) >= LeastContrast)
        return preferred;
    // A colour that has to change goes past the least: the smoothed edges of
    // small letters make them read lighter than their colour.
    constexpr double Aimed = 5.0;
    const QColor extreme = contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background) ? QColor(Qt::black) : QColor(Qt::white);
    for (int step = 1; step <= 20; ++step) {
        const QColor candidate = mixed(preferred, extreme, step / 20.0);
        if (contrastRatio(candidate, background) >= Aimed)
            return candidate;
    }
    return extreme;
}

void makePlaceholdersLegible(QPalette& palette) {
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor base = palette.color(group, QPalette::Base);
        // A placeholder is often the text's colour half transparent: what shows is it over the field.
        const QColor placeholder = palette.color(group, QPalette::PlaceholderText);
        const QColor shown = mixed(base, QColor::fromRgbF(placeholder.redF(), placeholder.greenF(), placeholder.blueF()), placeholder.alphaF());
        palette.setColor(group, QPalette::PlaceholderText, legibleOn(base, shown));
    }
}

void makeSelectionsAndLinksLegible(QPalette& palette) {
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        // A selection is often drawn lighter at its top than its colour:
        // text that does not stand out on it is black or white, whichever does.
        const QColor highlight = palette.color(group, QPalette::Highlight);
        if (contrastRatio(palette.color(group, QPalette::HighlightedText), highlight) < LeastContrast)
            palette.setColor(group, QPalette::HighlightedText,
                             contrastRatio(Qt::black, highlight) >= contrastRatio(Qt::white, highlight) ? QColor(Qt::black) : QColor(Qt::white));
        // A link stands on a field or on its window: it reads on both.
        QColor link = palette.color(group, QPalette::Link);
        for (const QPalette::ColorRole under : {QPalette::Base, QPalette::Window})
            link = legibleOn(palette.color(group, under), link);
        palette.setColor(group, QPalette::Link, link);
    }
}

} // namespace platform::ui
