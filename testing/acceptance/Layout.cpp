/*
 * Judges from the words' boxes whether a person could read them. linesOf sorts the words by left
 * edge, chains them into lines with sideBySide and orders the lines from the top; layoutFaults
 * looks for narrow columns among those lines and for overlaps among the words, and linesBeside
 * picks lines by the rows they stand in. Nothing is kept between calls.
 */
#include "testing/acceptance/Layout.h"

#include <algorithm>

namespace acceptance {

namespace {

bool sideBySide(const QRect& one, const QRect& other) {
    const int lower = std::min(one.height(), other.height());
    // QRect's bottom and right are its last pixels, hence the + 1 here and the - 1 in the gap.
    // Words 12 px high at tops 204 and 208 share rows 208 to 215, which is 8, and 16 is not below
    // 12, so they pass.
    const int shared = std::min(one.bottom(), other.bottom()) - std::max(one.top(), other.top()) + 1;
    if (shared * 2 < lower)
        return false;
    // Boxes that overlap sideways give a negative gap and so count as side by side too.
    const int gap = std::max(other.left() - one.right(), one.left() - other.right()) - 1;
    return gap <= 2 * lower;
}

} // namespace

QString Line::text() const {
    QStringList texts;
    for (const Word& word : words)
        texts << word.text;
    return texts.join(u' ');
}

QList<Line> linesOf(const QList<Word>& words) {
    QList<Word> sorted = words;
    // Sorted by left edge, so that a line grows rightwards and comparing with its last word is
    // enough.
    std::sort(sorted.begin(), sorted.end(), [](const Word& one, const Word& other) { return one.box.left() < other.box.left(); });
    QList<Line> lines;
    for (const Word& word : sorted) {
        // The line whose last word it follows.
        auto joined = std::find_if(lines.begin(), lines.end(), [&](const Line& line) { return sideBySide(line.words.last().box, word.box); });
        if (joined == lines.end()) {
            lines.append(Line{{word}, word.box});
        } else {
            joined->words.append(word);
            joined->box |= word.box;
        }
    }
    std::sort(lines.begin(), lines.end(), [](const Line& one, const Line& other) {
        return one.box.top() != other.box.top() ? one.box.top() < other.box.top() : one.box.left() < other.box.left();
    });
    return lines;
}

QStringList layoutFaults(const QList<Word>& words) {
    QStringList faults;
    const QList<Line> lines = linesOf(words);
    // Lines of one word, each under the one before: a column.
    QList<bool> inColumn(lines.size(), false);
    for (qsizetype first = 0; first < lines.size(); ++first) {
        if (inColumn[first] || lines[first].words.size() != 1)
            continue;
        QList<qsizetype> column{first};
        // The lines come sorted by top, so the first one too far down ends the search. One that
        // fails the other tests is only passed over, so a neighbouring pane's lines do not break a
        // column. With 12 px words at tops 186 and 206, 206 is within 197 + 24 and below the
        // centre at 191.
        for (qsizetype next = first + 1; next < lines.size(); ++next) {
            const QRect above = lines[column.last()].box;
            const QRect below = lines[next].box;
            if (below.top() > above.bottom() + 2 * above.height())
                break;
            if (lines[next].words.size() == 1 && std::abs(below.left() - above.left()) <= above.height() / 2 &&
                below.top() > above.center().y())
                column.append(next);
        }
        if (column.size() < 3)
            continue;
        QStringList texts;
        for (const qsizetype index : column) {
            // Marked only once reported, so that the same column is not reported again from its
            // second line.
            inColumn[index] = true;
            texts << lines[index].text();
        }
        faults << QStringLiteral("a column one word wide at (%1,%2): %3")
                      .arg(lines[first].box.left())
                      .arg(lines[first].box.top())
                      .arg(texts.join(QStringLiteral(" / ")));
    }
    // Compared word by word, because overlapping words may have been joined into one line.
    for (qsizetype one = 0; one < words.size(); ++one)
        for (qsizetype other = one + 1; other < words.size(); ++other)
            if (words[one].box.intersects(words[other].box))
                faults << QStringLiteral("\"%1\" and \"%2\" drawn over each other at (%3,%4)")
                              .arg(words[one].text, words[other].text)
                              .arg(words[one].box.left())
                              .arg(words[one].box.top());
    return faults;
}

QList<Line> linesBeside(const QList<Word>& words, const QRect& part) {
    QList<Line> beside;
    // A line that reaches into the part is dropped whole, with its words outside it. For a part in
    // rows 115 to 364, a line in rows 111 to 122 still counts.
    for (const Line& line : linesOf(words))
        if (!part.intersects(line.box) && line.box.bottom() >= part.top() && line.box.top() <= part.bottom())
            beside << line;
    return beside;
}

} // namespace acceptance
