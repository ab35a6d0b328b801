#include "pii/PatternFigures.h"

#include <algorithm>
#include <limits>

namespace kelvane {

namespace {

bool isFigure(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z'); }

// What every match of a part of a pattern holds, as fewest figures: in all,
// when nothing in it can be a lower-case letter ("whole"); otherwise before
// its first such letter, after its last and in the longest row anywhere.
struct Row {
    bool whole = true;
    long long all = 0;     // whole
    long long before = 0;  // otherwise
    long long after = 0;
    long long most = 0;

    static Row figures(long long count) { return Row{true, count}; }
    static Row letter() { return Row{false}; }
    long long longest() const { return whole ? all : most; }
    // A whole part as the others: its figures both before and after.
    Row broken() const { return whole ? Row{false, 0, all, all, all} : *this; }
};

Row followedBy(const Row& a, const Row& b) {
    if (a.whole && b.whole)
        return Row::figures(a.all + b.all);
    const Row x = a.broken();
    const Row y = b.broken();
    Row row{false};
    row.before = a.whole ? a.all + y.before : x.before;
    row.after = b.whole ? x.after + b.all : y.after;
    row.most = std::max({x.most, y.most, x.after + y.before, row.before, row.after});
    return row;
}

Row eitherOf(const Row& a, const Row& b) {
    if (a.whole && b.whole)
        return Row::figures(std::min(a.all, b.all));
    const Row x = a.broken();
    const Row y = b.broken();
    return Row{false, 0, std::min(x.before, y.before), std::min(x.after, y.after), std::min(x.most, y.most)};
}

// A part at least `times` times over.
Row repeated(const Row& row, int times) {
    if (times == 0)
        return eitherOf(Row::figures(0), row);
    if (row.whole)
        return Row::figures(row.all * times);
    return times == 1 ? row : followedBy(row, row);
}

// A recursive reading of the ICU syntax that patterns of personal data use.
class Reader {
public:
    explicit Reader(const QString& text) : text_(text) {}

    std::optional<int> whole() {
        const auto row = alternatives();
        if (!row || at_ != text_.size())
            return std::nullopt;
        return static_cast<int>(std::min<long long>(row->longest(), std::numeric_limits<int>::max()));
    }

private:
    // The fewest over the alternatives of a sequence.
    std::optional<Row> alternatives() {
        std::optional<Row> fewest;
        for (;;) {
            const auto row = sequence();
            if (!row)
                return std::nullopt;
            fewest = fewest ? eitherOf(*fewest, *row) : *row;
            if (at_ < text_.size() && text_[at_] == u'|') {
                ++at_;
                continue;
            }
            return fewest;
        }
    }

    std::optional<Row> sequence() {
        Row total;
        while (at_ < text_.size() && text_[at_] != u'|' && text_[at_] != u')') {
            const auto row = atom();
            if (!row)
                return std::nullopt;
            const auto times = quantifier();
            if (!times)
                return std::nullopt;
            total = followedBy(total, repeated(*row, *times));
            total.all = std::min<long long>(total.all, std::numeric_limits<int>::max());
        }
        return total;
    }

    // The fewest repetitions the quantifier after an atom allows (1 without one).
    std::optional<int> quantifier() {
        if (at_ >= text_.size())
            return 1;
        int fewest = 1;
        const QChar c = text_[at_];
        if (c == u'?' || c == u'*') {
            fewest = 0;
            ++at_;
        } else if (c == u'+') {
            ++at_;
        } else if (c == u'{') {
            const qsizetype close = text_.indexOf(u'}', at_);
            if (close < 0)
                return std::nullopt;
            const QString bounds = text_.mid(at_ + 1, close - at_ - 1);
            bool ok = false;
            fewest = bounds.section(u',', 0, 0).toInt(&ok);
            if (!ok || fewest < 0 || fewest > 1000)
                return std::nullopt;
            at_ = close + 1;
        } else {
            return 1;
        }
        if (at_ < text_.size() && (text_[at_] == u'?' || text_[at_] == u'+'))
            ++at_;  // lazy or possessive: the same counts
        return fewest;
    }

    std::optional<Row> atom() {
        const QChar c = text_[at_++];
        switch (c.unicode()) {
        case u'(': {
            bool zeroWidth = false;
            if (text_.mid(at_, 2) == QLatin1String("?:")) {
                at_ += 2;
            } else if (text_.mid(at_, 2) == QLatin1String("?=") || text_.mid(at_, 2) == QLatin1String("?!")) {
                at_ += 2;
                zeroWidth = true;
            } else if (text_.mid(at_, 3) == QLatin1String("?<=") || text_.mid(at_, 3) == QLatin1String("?<!")) {
                at_ += 3;
                zeroWidth = true;
            } else if (at_ < text_.size() && text_[at_] == u'?') {
                return std::nullopt;  // flags, named groups: not followed
            }
            const auto row = alternatives();
            if (!row || at_ >= text_.size() || text_[at_] != u')')
                return std::nullopt;
            ++at_;
            return zeroWidth ? Row::figures(0) : *row;
        }
        case u'[':
            return characterClass();
        case u'\\':
            return escape();
        case u'^':
        case u'$':
            return Row::figures(0);
        case u'.':
            return Row::letter();
        case u')':
        case u'|':
        case u'?':
        case u'*':
        case u'+':
        case u'{':
            return std::nullopt;
        default:
            if (isFigure(c))
                return Row::figures(1);
            return c.isLetter() ? Row::letter() : Row::figures(0);
        }
    }

    std::optional<Row> escape() {
        if (at_ >= text_.size())
            return std::nullopt;
        const QChar c = text_[at_++];
        if (c == u'd')
            return Row::figures(1);
        if (c.isDigit() || c == u'k' || c == u'p' || c == u'P' || c == u'Q' || c == u'x' || c == u'u' || c == u'N')
            return std::nullopt;  // back-references, properties, quoting, code points
        if (c == u'w' || c == u'S' || c == u'D')
            return Row::letter();
        return Row::figures(0);  // \b \B \s \W \t and escaped punctuation
    }

    // A figure when every character the class takes is one; a letter when it
    // may take a lower-case letter; otherwise a separator.
    std::optional<Row> characterClass() {
        bool allFigures = true;
        bool letters = false;
        if (at_ < text_.size() && text_[at_] == u'^') {
            allFigures = false;
            letters = true;
            ++at_;
        }
        bool first = true;
        while (at_ < text_.size() && (text_[at_] != u']' || first)) {
            first = false;
            QChar c = text_[at_++];
            if (c == u'[')
                return std::nullopt;  // nested sets
            if (c == u'\\') {
                if (at_ >= text_.size())
                    return std::nullopt;
                const QChar escaped = text_[at_++];
                allFigures = allFigures && escaped == u'd';
                letters = letters || escaped == u'w' || escaped == u'S' || escaped == u'D' || escaped == u'p' || escaped == u'P';
                continue;
            }
            if (at_ + 1 < text_.size() && text_[at_] == u'-' && text_[at_ + 1] != u']') {
                const QChar last = text_[at_ + 1];
                at_ += 2;
                const bool figureRange = (c >= u'0' && last <= u'9' && c <= last) || (c >= u'A' && last <= u'Z' && c <= last);
                allFigures = allFigures && figureRange;
                letters = letters || !figureRange;
                continue;
            }
            allFigures = allFigures && isFigure(c);
            letters = letters || (c.isLetter() && !isFigure(c));
        }
        if (at_ >= text_.size())
            return std::nullopt;
        ++at_;  // ]
        if (allFigures)
            return Row::figures(1);
        return letters ? Row::letter() : Row::figures(0);
    }

    const QString& text_;
    qsizetype at_ = 0;
};

} // namespace

std::optional<int> minimumFigures(const QString& regEx) {
    return Reader(regEx).whole();
}

} // namespace kelvane
