#pragma once

// How well the words of a window stand out of what lies under them, as
// contrast ratios are reckoned ((L1 + 0.05) / (L2 + 0.05) of the relative
// luminances, 1:1 to 21:1): for each word a person reads in a picture, the
// colour of its letters against the colour most of its box has.

#include "testing/acceptance/AdvisorScreen.h"

#include <QColor>
#include <QImage>
#include <QList>

namespace acceptance {

double relativeLuminance(const QColor& colour);
double contrastRatio(const QColor& one, const QColor& other);

struct WordContrast {
    Word word;
    QColor letters;
    QColor background;
    double ratio = 1;
};

// The contrast of the word in the picture.
WordContrast contrastOf(const QImage& picture, const Word& word);
// The words of the picture (of three letters or more: the reader makes words
// of two out of icons) whose contrast is below `least`.
QList<WordContrast> wordsBelow(const QImage& picture, double least = 4.5);

// What shows that a control is chosen or has the keyboard, reckoned as the
// desktop reckons non-text contrast (3:1 at least): the strongest contrast
// between the same pixel of two pictures inside the part (a focus ring
// against what it replaced), and the strongest contrast of the part's pixels
// against the colour most of the part has (an outline against what it stands on).
double strongestChange(const QImage& one, const QImage& other, const QRect& part);
double strongestAgainstItsBackground(const QImage& picture, const QRect& part);

} // namespace acceptance
