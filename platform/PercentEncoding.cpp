#include "platform/PercentEncoding.h"

#include <QSet>
#include <QStringDecoder>

namespace platform {

namespace {

bool isAsciiAlphanumeric(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// ASCII letters and digits plus the listed symbols.
CharacterSet asciiSet(const char* symbols) {
    const QString extra = QString::fromLatin1(symbols);
    return CharacterSet([extra](char32_t c) { return isAsciiAlphanumeric(c) || (c < 0x80 && extra.contains(QChar(c))); });
}

QSet<char32_t> codePoints(QStringView characters) {
    QSet<char32_t> points;
    for (char32_t c : characters.toUcs4())
        points.insert(c);
    return points;
}

int hexValue(char16_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

void appendEscape(QString& text, unsigned char byte) {
    static constexpr char digits[] = "0123456789ABCDEF";
    text.append(QLatin1Char('%'));
    text.append(QLatin1Char(digits[byte >> 4]));
    text.append(QLatin1Char(digits[byte & 0xF]));
}

} // namespace

CharacterSet CharacterSet::urlUserAllowed() {
    return asciiSet("!$&'()*+,-.;=_~");
}

CharacterSet CharacterSet::urlPasswordAllowed() {
    return asciiSet("!$&'()*+,-.;=_~");
}

CharacterSet CharacterSet::urlHostAllowed() {
    return asciiSet("!$&'()*+,-.:;=[]_~");
}

CharacterSet CharacterSet::urlPathAllowed() {
    return asciiSet("!$&'()*+,-./:=@_~");
}

CharacterSet CharacterSet::urlQueryAllowed() {
    return asciiSet("!$&'()*+,-./:;=?@_~");
}

CharacterSet CharacterSet::urlFragmentAllowed() {
    return asciiSet("!$&'()*+,-./:;=?@_~");
}

CharacterSet CharacterSet::unreserved() {
    return asciiSet("-._~");
}

CharacterSet CharacterSet::alphanumerics() {
    return CharacterSet([](char32_t c) {
        switch (QChar::category(c)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
            return true;
        default:
            return false;
        }
    });
}

CharacterSet CharacterSet::of(QStringView characters) {
    return CharacterSet([points = codePoints(characters)](char32_t c) { return points.contains(c); });
}

CharacterSet CharacterSet::allExcept(QStringView characters) {
    return of(characters).inverted();
}

CharacterSet CharacterSet::inverted() const {
    return CharacterSet([inner = contains_](char32_t c) { return !inner(c); });
}

CharacterSet CharacterSet::removing(QStringView characters) const {
    return CharacterSet([inner = contains_, points = codePoints(characters)](char32_t c) {
        return inner(c) && !points.contains(c);
    });
}

std::optional<QString> percentEncoded(QStringView text, const CharacterSet& allowed) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        char32_t c = unit.unicode();
        qsizetype length = 1;
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(unit, text[i + 1]);
            length = 2;
        } else if (unit.isSurrogate()) {
            return std::nullopt;
        }
        const QStringView character = text.sliced(i, length);
        i += length - 1;
        if (allowed.contains(c)) {
            result.append(character);
            continue;
        }
        for (const char byte : character.toUtf8())
            appendEscape(result, static_cast<unsigned char>(byte));
    }
    return result;
}

std::optional<QString> percentDecoded(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('%')) {
            qsizetype start = i;
            while (i + 1 < text.size() && text[i + 1] != QLatin1Char('%'))
                ++i;
            bytes.append(text.sliced(start, i - start + 1).toUtf8());
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1].unicode());
        const int low = hexValue(text[i + 2].unicode());
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

} // namespace platform
