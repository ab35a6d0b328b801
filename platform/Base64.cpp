#include "platform/Base64.h"

namespace platform {

namespace {

enum class Alphabet { Standard, Url };

bool inAlphabet(QChar c, Alphabet alphabet) {
    const char16_t u = c.unicode();
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
        return true;
    return alphabet == Alphabet::Standard ? (u == '+' || u == '/') : (u == '-' || u == '_');
}

// Only text that encoding can produce passes.
bool isWellFormed(QStringView text, Alphabet alphabet, bool paddingRequired) {
    qsizetype padding = 0;
    while (padding < text.size() && text[text.size() - 1 - padding] == QLatin1Char('='))
        ++padding;
    if (padding > 2)
        return false;
    const QStringView body = text.first(text.size() - padding);
    for (QChar c : body) {
        if (!inAlphabet(c, alphabet))
            return false;
    }
    if (padding > 0 || paddingRequired)
        return text.size() % 4 == 0;
    return body.size() % 4 != 1;
}

std::optional<QByteArray> decode(QStringView text, Alphabet alphabet, bool paddingRequired) {
    if (!isWellFormed(text, alphabet, paddingRequired))
        return std::nullopt;
    const auto options = (alphabet == Alphabet::Url ? QByteArray::Base64UrlEncoding : QByteArray::Base64Encoding)
                         | QByteArray::AbortOnBase64DecodingErrors;
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), options);
    if (!result)
        return std::nullopt;
    return *std::move(result);
}

} // namespace

QString base64Encode(const QByteArray& data) {
    return QString::fromLatin1(data.toBase64(QByteArray::Base64Encoding));
}

std::optional<QByteArray> base64Decode(QStringView text) {
    return decode(text, Alphabet::Standard, true);
}

QString base64UrlEncode(const QByteArray& data) {
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QByteArray> base64UrlDecode(QStringView text) {
    return decode(text, Alphabet::Url, false);
}

} // namespace platform
