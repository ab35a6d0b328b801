#include "pii/PatternFigures.h"

#include <algorithm>
#include <limits>

namespace kelvane {

namespace {

bool isFigure(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z'); }

// A recursive reading of the ICU syntax that patterns of personal data use.
class Reader {
public:
    explicit Reader(const QString& text) : text_(text) {}

    std::optional<int> whole() {
        const auto figures = alternatives();
        if (!figures || at_ != text_.size())
            return std::nullopt;
        return figures;
    }

private:
    // The fewest figures over the alternatives of a sequence.
    std::optional<int> alternatives() {
        std::optional<int> fewest;
        for (;;) {
            const auto figures = sequence();
            if (!figures)
                return std::nullopt;
            fewest = fewest ? std::min(*fewest, *figures) : *figures;
            if (at_ < text_.size() && text_[at_] == u'|') {
                ++at_;
                continue;
            }
            return fewest;
        }
    }

    std::optional<int> sequence() {
        long long total = 0;
        while (at_ < text_.size() && text_[at_] != u'|' && text_[at_] != u')') {
            const auto figures = atom();
            if (!figures)
                return std::nullopt;
            const auto times = quantifier();
            if (!times)
                return std::nullopt;
            total = std::min<long long>(total + static_cast<long long>(*figures) * *times, std::numeric_limits<int>::max());
        }
        return static_cast<int>(total);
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
            if (!ok || fewest < 0)
                return std::nullopt;
            at_ = close + 1;
        } else {
            return 1;
        }
        if (at_ < text_.size() && (text_[at_] == u'?' || text_[at_] == u'+'))
            ++at_;  // lazy or possessive: the same counts
        return fewest;
    }

    std::optional<int> atom() {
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
            const auto figures = alternatives();
            if (!figures || at_ >= text_.size() || text_[at_] != u')')
                return std::nullopt;
            ++at_;
            return zeroWidth ? 0 : *figures;
        }
        case u'[':
            return characterClass();
        case u'\\':
            return escape();
        case u'^':
        case u'$':
        case u'.':
            return 0;
        case u')':
        case u'|':
        case u'?':
        case u'*':
        case u'+':
        case u'{':
            return std::nullopt;
        default:
            return isFigure(c) ? 1 : 0;
        }
    }

    std::optional<int> escape() {
        if (at_ >= text_.size())
            return std::nullopt;
        const QChar c = text_[at_++];
        if (c == u'd')
            return 1;
        if (c.isDigit() || c == u'k' || c == u'p' || c == u'P' || c == u'Q' || c == u'x' || c == u'u' || c == u'N')
            return std::nullopt;  // back-references, properties, quoting, code points
        return 0;  // \b \B \s \S \w \W \D \t and escaped punctuation
    }

    // One when every character the class takes is a figure.
    std::optional<int> characterClass() {
        bool allFigures = true;
        if (at_ < text_.size() && text_[at_] == u'^') {
            allFigures = false;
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
                continue;
            }
            if (at_ + 1 < text_.size() && text_[at_] == u'-' && text_[at_ + 1] != u']') {
                const QChar last = text_[at_ + 1];
                at_ += 2;
                allFigures = allFigures && ((c >= u'0' && last <= u'9' && c <= last) || (c >= u'A' && last <= u'Z' && c <= last));
                continue;
            }
            allFigures = allFigures && isFigure(c);
        }
        if (at_ >= text_.size())
            return std::nullopt;
        ++at_;  // ]
        return allFigures ? 1 : 0;
    }

    const QString& text_;
    qsizetype at_ = 0;
};

} // namespace

std::optional<int> minimumFigures(const QString& regEx) {
    return Reader(regEx).whole();
}

} // namespace kelvane
