/*
 * Turns the text of one literal into a QJsonValue by recursive descent, without running any
 * script. scriptModuleExport finds where the literal starts and hands the rest of the module to
 * scriptLiteral, which gives it to a LiteralReader used for one read. The reader moves a single
 * offset through the text; readValue picks a branch from the next character, and arrays and
 * objects call it again one level deeper. The first failure is kept in the reader's state and ends
 * each enclosing loop, and read turns it into an Error.
 */
#include "platform/contentanalysis/ScriptLiteral.h"

#include <QJsonArray>
#include <QJsonObject>

#include <charconv>
#include <cmath>

namespace platform {

namespace {

// Deeper nesting than any model description needs; it bounds the recursion.
constexpr int MaximumDepth = 64;

// Serves one read: the offset and the failure are never reset. It keeps a view of the text, so the
// bytes must outlive it, while the values it returns own their data.
class LiteralReader {
public:
    explicit LiteralReader(QByteArrayView text) : text_(text) {}

    // The reported offset is where reading stopped, counted from the start of this view. For a
    // module export that is the start of the literal, not of the module.
    Expected<QJsonValue> read(qsizetype* end) {
        QJsonValue value = readValue(0);
        if (failed_)
            return Error(QStringLiteral("com.corvana.platform.ScriptLiteral"), 1,
                         QStringLiteral("The script literal cannot be read: %1 at offset %2").arg(reason_).arg(at_));
        // Set on success only; a caller sees no change to its offset after an error.
        if (end)
            *end = at_;
        return value;
    }

private:
    // The value returned is a JSON null, the same as a literal null gives, so callers have to test
    // failed_ rather than the value. The first reason wins, so an outer level cannot overwrite
    // what an inner one found.
    QJsonValue fail(const char* reason) {
        if (!failed_) {
            failed_ = true;
            reason_ = QLatin1String(reason);
        }
        return {};
    }

    void skipBlanks() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++at_;
        }
    }

    // Blanks are passed even when the character is not there, so a failed take may still move the
    // offset. That lets callers try ',' and then '}' in turn.
    bool take(char c) {
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    // The character after the word must not continue a name: "null," is taken, "nullable" is not.
    // The offset moves only on a match, so the next word can be tried at the same place.
    bool takeWord(QByteArrayView word) {
        if (text_.sliced(at_).startsWith(word)) {
            const qsizetype after = at_ + word.size();
            if (after < text_.size() && isIdentifierPart(text_[after]))
                return false;
            at_ = after;
            return true;
        }
        return false;
    }

    static bool isIdentifierStart(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    }
    static bool isIdentifierPart(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    QJsonValue readValue(int depth) {
        // The outermost value has depth 0, so a value inside 64 nested arrays is still read and
        // one inside 65 is refused.
        if (depth > MaximumDepth)
            return fail("nested too deeply");
        skipBlanks();
        if (at_ >= text_.size())
            return fail("the text ends before a value");
        const char c = text_[at_];
        if (c == '{')
            return readObject(depth);
        if (c == '[')
            return readArray(depth);
        if (c == '"' || c == '\'')
            return readString();
        if (c == '-' || c == '.' || isDigit(c))
            return readNumber();
        if (c == '!') {
            if (at_ + 1 < text_.size() && (text_[at_ + 1] == '0' || text_[at_ + 1] == '1')) {
                // "!0" is true and "!1" is false, hence the comparison with '0'.
                const bool value = text_[at_ + 1] == '0';
                at_ += 2;
                return value;
            }
            return fail("a negation that is not !0 or !1");
        }
        if (takeWord("true"))
            return true;
        if (takeWord("false"))
            return false;
        if (takeWord("null"))
            return QJsonValue(QJsonValue::Null);
        return fail("not a literal");
    }

    QJsonValue readObject(int depth) {
        ++at_;  // {
        QJsonObject object;
        // An empty object is settled here, because the loop below expects a key first.
        if (take('}'))
            return object;
        while (!failed_) {
            skipBlanks();
            QString key;
            if (at_ < text_.size() && (text_[at_] == '"' || text_[at_] == '\'')) {
                key = readString().toString();
            } else if (at_ < text_.size() && isIdentifierStart(text_[at_])) {
                const qsizetype start = at_;
                while (at_ < text_.size() && isIdentifierPart(text_[at_]))
                    ++at_;
                key = QString::fromLatin1(text_.sliced(start, at_ - start));
            } else if (at_ < text_.size() && isDigit(text_[at_])) {
                // A bare numeric key is a run of digits kept as text: {1:"a"} gives the key "1". A
                // key such as 1.5 stops at the point and then fails for want of a colon.
                const qsizetype start = at_;
                while (at_ < text_.size() && isDigit(text_[at_]))
                    ++at_;
                key = QString::fromLatin1(text_.sliced(start, at_ - start));
            } else {
                return fail("an object key is missing");
            }
            // A quoted key may have failed inside readString; leaving now keeps its reason and
            // offset.
            if (failed_)
                break;
            if (!take(':'))
                return fail("a colon is missing after an object key");
            QJsonValue value = readValue(depth + 1);
            if (failed_)
                break;
            // A repeated key replaces the earlier value, so the last one counts. QJsonObject does
            // not keep the order in which keys were written.
            object.insert(key, value);
            if (take(',')) {
                if (take('}'))  // a trailing comma
                    return object;
                continue;
            }
            if (take('}'))
                return object;
            return fail("an object is not closed");
        }
        return {};
    }

    QJsonValue readArray(int depth) {
        ++at_;  // [
        QJsonArray array;
        if (take(']'))
            return array;
        while (!failed_) {
            QJsonValue value = readValue(depth + 1);
            if (failed_)
                break;
            array.append(value);
            // A comma must be followed by a value or the closing bracket, so [1,] has one element
            // and [1,,2] is refused.
            if (take(',')) {
                if (take(']'))  // a trailing comma
                    return array;
                continue;
            }
            if (take(']'))
                return array;
            return fail("an array is not closed");
        }
        return {};
    }

    static int hexValue(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Moves the offset only when all digits are valid, so an error points at the first digit of
    // the escape. At most four digits are asked for, and their largest value, 0xFFFF, fits one
    // UTF-16 unit.
    bool readHex(int digits, char16_t* unit) {
        if (at_ + digits > text_.size())
            return false;
        int value = 0;
        for (int i = 0; i < digits; ++i) {
            const int digit = hexValue(text_[at_ + i]);
            if (digit < 0)
                return false;
            value = value * 16 + digit;
        }
        at_ += digits;
        *unit = char16_t(value);
        return true;
    }

    // Copies plain bytes in runs and decodes escapes between them. Runs are cut only at the quote
    // or a backslash, which never occur inside a multi-byte UTF-8 sequence, so no character is
    // split before fromUtf8 sees it.
    QJsonValue readString() {
        const char quote = text_[at_++];
        QString value;
        qsizetype run = at_;  // start of the bytes not yet copied
        auto flush = [&](qsizetype upTo) {
            if (upTo > run)
                value += QString::fromUtf8(text_.sliced(run, upTo - run));
        };
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == quote) {
                flush(at_);
                ++at_;
                return value;
            }
            if (c == '\n' || c == '\r')
                return fail("a string runs past the end of its line");
            if (c != '\\') {
                ++at_;
                continue;
            }
            flush(at_);
            if (++at_ >= text_.size())
                break;
            const char escaped = text_[at_++];
            char16_t unit = 0;
            switch (escaped) {
            case 'n': value += u'\n'; break;
            case 't': value += u'\t'; break;
            case 'r': value += u'\r'; break;
            case 'b': value += u'\b'; break;
            case 'f': value += u'\f'; break;
            case 'v': value += u'\v'; break;
            case '0': value += QChar(u'\0'); break;
            case 'u':
                if (!readHex(4, &unit))
                    return fail("a \\u escape without four hexadecimal digits");
                value += QChar(unit);
                break;
            case 'x':
                if (!readHex(2, &unit))
                    return fail("a \\x escape without two hexadecimal digits");
                value += QChar(unit);
                break;
            // Other escaped characters stand for themselves, which covers the quotes, the
            // backslash and the slash.
            default: value += QChar(QLatin1Char(escaped)); break;
            }
            // The next run starts after the whole escape; without this the escape's own text would
            // be copied too.
            run = at_;
        }
        return fail("a string is not closed");
    }

    // Marks out the number by hand first, so that the accepted forms are decided here, then
    // converts it with from_chars, which does not depend on the locale.
    QJsonValue readNumber() {
        const qsizetype start = at_;
        if (text_[at_] == '-')
            ++at_;
        // Counts digits on both sides of the point: ".25" and "5." pass, while "-" and "." have
        // none and fail.
        qsizetype digits = 0;
        while (at_ < text_.size() && isDigit(text_[at_]))
            ++at_, ++digits;
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            while (at_ < text_.size() && isDigit(text_[at_]))
                ++at_, ++digits;
        }
        if (digits == 0)
            return fail("a number without digits");
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-'))
                ++at_;
            qsizetype exponent = 0;
            while (at_ < text_.size() && isDigit(text_[at_]))
                ++at_, ++exponent;
            if (exponent == 0)
                return fail("an exponent without digits");
        }
        // Refuses "12px", and also "0x10", where the digits end after the 0 and a name character
        // follows.
        if (at_ < text_.size() && isIdentifierPart(text_[at_]))
            return fail("a number runs into a name");
        // from_chars reads neither a leading "." nor "-."; give it "0.".
        std::string number(text_.data() + start, size_t(at_ - start));
        // ".25" has its point at 0 and becomes "0.25"; "-.5" has '-' before the point and becomes
        // "-0.5"; "1.5" is left alone.
        const size_t point = number.find('.');
        if (point != std::string::npos && (point == 0 || !isDigit(number[point - 1])))
            number.insert(point, 1, '0');
        double value = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        // The whole text must have been used and the result be finite, so 1e999 is an error rather
        // than an infinity.
        if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value))
            return fail("a number out of range");
        return value;
    }

    QByteArrayView text_;
    qsizetype at_ = 0;
    bool failed_ = false;
    QString reason_;
};

} // namespace

Expected<QJsonValue> scriptLiteral(QByteArrayView text, qsizetype* end) {
    return LiteralReader(text).read(end);
}

// Bundled code may contain "exports=" before something else, such as a function; those places are
// passed over and the search goes on. At the first one followed directly by a brace, bracket or
// quote the result is final, even if that literal fails to parse. Text after the literal is
// ignored.
Expected<QJsonValue> scriptModuleExport(QByteArrayView module) {
    static constexpr QByteArrayView marker("exports=");
    for (qsizetype from = 0;;) {
        const qsizetype found = module.indexOf(marker, from);
        if (found < 0)
            break;
        const qsizetype start = found + marker.size();
        if (start < module.size()) {
            const char c = module[start];
            if (c == '{' || c == '[' || c == '"' || c == '\'')
                return scriptLiteral(module.sliced(start));
        }
        from = start;
    }
    return Error(QStringLiteral("com.corvana.platform.ScriptLiteral"), 2,
                 QStringLiteral("The script module exports no literal"));
}

} // namespace platform
