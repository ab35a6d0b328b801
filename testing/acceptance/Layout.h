#pragma once

// Whether the text of a picture is laid out so that a person reads it: the
// words read in it (AdvisorScreen::read) gathered into lines, and what keeps
// them from reading: a paragraph squeezed into a column one word wide, and
// words drawn over each other.

#include "testing/acceptance/AdvisorScreen.h"

#include <QList>
#include <QRect>
#include <QStringList>

namespace acceptance {

// Words side by side: their rows overlap by half the lower word's height at
// least and no more than twice that height lies between them.
struct Line {
    QList<Word> words;  // left to right
    QRect box;
    QString text() const;
};

// The lines of the words, top to bottom (left to right within a row).
QList<Line> linesOf(const QList<Word>& words);

// What keeps the words from reading, a sentence each: three lines or more of
// one word each, one under the next, left edges together (a column one word
// wide); two words whose boxes overlap.
QStringList layoutFaults(const QList<Word>& words);

// The lines outside the part that stand in the rows it takes: what a panel
// laid over the picture in that part sits among.
QList<Line> linesBeside(const QList<Word>& words, const QRect& part);

} // namespace acceptance
