#include "ProfileDownloader.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

// filename*=charset'language'percent-encoded-name (RFC 6266), UTF-8 only.
std::optional<QString> extendedFilename(const QString& header) {
    static const QRegularExpression pattern(QStringLiteral("filename\\*\\s*=\\s*UTF-8'[^']*'([^;\\s]+)"), QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(header);
    if (!match.hasMatch())
        return std::nullopt;
    return QUrl::fromPercentEncoding(match.captured(1).toLatin1());
}

std::optional<QString> plainFilename(const QString& header) {
    static const QRegularExpression quoted(QStringLiteral("(?:^|;)\\s*filename\\s*=\\s*\"((?:[^\"\\\\]|\\\\.)*)\""), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression token(QStringLiteral("(?:^|;)\\s*filename\\s*=\\s*([^;\\s\"]+)"), QRegularExpression::CaseInsensitiveOption);
    if (const auto match = quoted.match(header); match.hasMatch()) {
        QString name = match.captured(1);
        name.replace(QRegularExpression(QStringLiteral("\\\\(.)")), QStringLiteral("\\1"));
        return name;
    }
    if (const auto match = token.match(header); match.hasMatch())
        return match.captured(1);
    return std::nullopt;
}

} // namespace

QString suggestedFilename(const QString& contentDisposition, const QString& url) {
    if (auto name = extendedFilename(contentDisposition); name && !name->isEmpty())
        return *name;
    if (auto name = plainFilename(contentDisposition); name && !name->isEmpty())
        return *name;
    const QString last = QUrl(url).fileName(QUrl::FullyDecoded);
    return last.isEmpty() ? QStringLiteral("Unknown") : last;
}
