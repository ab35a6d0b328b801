#include "app/views/MessageComposerRules.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSUtility.h"

#include <QTextBoundaryFinder>
#include <QUrl>

namespace tessera::MessageComposer {

namespace {

const QString UrlCharacters =
    QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=");

bool isSpaceOrTab(QChar c) {
    return c == u' ' || c == u'\t';
}

} // namespace

std::optional<QString> typeWord(int kind) {
    switch (kind) {
    case Message: return QStringLiteral("MESSAGE");
    case Url: return QStringLiteral("URL");
    case Clipboard: return QStringLiteral("CLIPBOARD");
    default: return std::nullopt;
    }
}

std::optional<int> kindOfTypeWord(const QString& word) {
    if (word == QLatin1String("MESSAGE"))
        return Message;
    if (word == QLatin1String("URL"))
        return Url;
    if (word == QLatin1String("CLIPBOARD"))
        return Clipboard;
    return std::nullopt;
}

bool isValidUrlString(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return UrlCharacters.contains(c); });
}

std::optional<QString> cleanedText(int kind, const QString& text) {
    QString cleaned;
    switch (kind) {
    case Url:
        for (const QChar c : text)
            if (!c.isSpace())
                cleaned.append(c);
        if (cleaned.isEmpty() || !isValidUrlString(cleaned))
            return std::nullopt;
        return cleaned;
    case Clipboard: {
        qsizetype start = 0;
        qsizetype end = text.size();
        while (start < end && isSpaceOrTab(text.at(start)))
            ++start;
        while (end > start && isSpaceOrTab(text.at(end - 1)))
            --end;
        cleaned = text.mid(start, end - start);
        break;
    }
    default:
        cleaned = text.trimmed();
        break;
    }
    if (cleaned.isEmpty())
        return std::nullopt;
    return cleaned;
}

QString trainingLink(const QString& text, const QString& organisationDomain, const QString& homePage) {
    const QString link = TSUtility::URLValidation(text);
    const QString host = QUrl(link).host().toLower();
    const QString domain = organisationDomain.toLower();
    if (!domain.isEmpty() && (host == domain || host.endsWith(QLatin1Char('.') + domain)))
        return link;
    return homePage;
}

qsizetype charCount(const QString& text) {
    qsizetype characters = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0)
        ++characters;
    return MaximumLength - characters;
}

QString limitedToField(const QString& text) {
    return text.size() > FieldLimit ? text.left(FieldLimit) : text;
}

bool counterIsRed(const QString& text) {
    return text.size() >= WarningLength;
}

bool sendEnabled(const SendState& state) {
    return state.text.size() <= MaximumLength && state.connected && state.messageSupport && !state.paused &&
           !state.text.isEmpty() && !state.channelBlocked && (state.kind != Url || isValidUrlString(state.text));
}

bool mayStartSend(const SendState& state, bool fromButtonOrReturn) {
    return state.messageSupport && !state.channelBlocked && !state.paused && state.text.size() <= MaximumLength &&
           state.connected && !state.text.isEmpty() && fromButtonOrReturn;
}

FlaggedAlert flaggedAlert(qint64 reason, const QString& serverMessage) {
    switch (reason) {
    case 6001:
        return {localizedText(QStringLiteral("LOC_FlaggedCommandTitle")), localizedText(QStringLiteral("LOC_FlaggedCommandAlert")),
                QStringLiteral("FlagCmd")};
    case 6002:
        return {localizedText(QStringLiteral("LOC_FlaggedCommandTitle")), serverMessage, QStringLiteral("FlagMsg")};
    case 6003:
        return {localizedText(QStringLiteral("LOC_URLSpamTitle")), localizedText(QStringLiteral("LOC_URLSpamAlert")),
                QStringLiteral("FlagURL")};
    default:
        return {localizedText(QStringLiteral("LOC_FlaggedCommandTitle")), localizedText(QStringLiteral("LOC_FlaggedCommandAlert")),
                QStringLiteral("FlagUnknown")};
    }
}

} // namespace tessera::MessageComposer
