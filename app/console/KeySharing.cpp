#include "app/console/KeySharing.h"

#include "app/foundation/NSStringTSString.h"
#include "libs/launchagent/HostMessage.h"
#include "platform/Value.h"

#include <algorithm>

namespace tessera::console {

QString fillSessionKey(const QString& text, const QString& key) {
    QString filled;
    filled.reserve(text.size() + key.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('%') && i + 1 < text.size()) {
            if (text.at(i + 1) == QLatin1Char('@')) {
                filled += key;
                ++i;
                continue;
            }
            if (text.at(i + 1) == QLatin1Char('%')) {
                filled += QLatin1Char('%');
                ++i;
                continue;
            }
        }
        filled += text.at(i);
    }
    return filled;
}

QString chatDisplayText(const QString& chatTemplate, const QString& key) {
    const QStringList parts = chatTemplate.split(QLatin1Char('|'));
    QString text = parts.value(0) + QLatin1Char('\n');
    if (parts.size() > 1)
        text += QLatin1Char('\n');
    if (parts.size() > 2)
        text += parts.at(2) + QStringLiteral("\n\n");
    for (qsizetype i = 3; i < parts.size(); ++i)
        text += parts.at(i);
    return fillSessionKey(text, key);
}

QString chatHostText(const QString& chatTemplate, const QString& key) {
    const QStringList parts = chatTemplate.split(QLatin1Char('|'));
    QString text = parts.value(0) + QStringLiteral(" [");
    if (parts.size() > 1)
        text += parts.at(1) + QLatin1Char(' ');
    if (parts.size() > 2)
        text += parts.at(2) + QStringLiteral("] ");
    for (qsizetype i = 3; i < parts.size(); ++i)
        text += parts.at(i);
    return fillSessionKey(text, key);
}

QString countriesRequestLocale(const QString& preferredLocalization) {
    static const QVariantMap locales{{QStringLiteral("pt-BR"), QStringLiteral("pt_BR")}, {QStringLiteral("zh-Hans"), QStringLiteral("zh_CN")},
                                     {QStringLiteral("ja"), QStringLiteral("ja_JP")},    {QStringLiteral("ko"), QStringLiteral("ko_KR")},
                                     {QStringLiteral("fr"), QStringLiteral("fr_FR")}};
    return locales.value(preferredLocalization, QStringLiteral("en_US")).toString();
}

QStringList sortedCountries(const QVariantMap& countries) {
    QStringList names = countries.keys();
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseSensitive) < 0; });
    return names;
}

std::optional<QString> preselectedCountry(const QStringList& sorted, const QString& unitedStatesTitle) {
    if (sorted.contains(unitedStatesTitle))
        return unitedStatesTitle;
    if (sorted.isEmpty())
        return std::nullopt;
    return sorted.first();
}

QStringList sortedLanguages(const QVariantMap& countries, const QString& country) {
    if (country.isEmpty())
        return {};
    return sortedCountries(countries.value(country).toMap());
}

std::optional<QString> countryForLocaleCode(const QVariantMap& countries, const QString& localeCode) {
    std::optional<QString> found;
    for (auto country = countries.cbegin(); country != countries.cend(); ++country) {
        const QVariantMap languages = country.value().toMap();
        for (auto language = languages.cbegin(); language != languages.cend(); ++language)
            if (platform::stringValue(language.value()) == localeCode)
                found = country.key();
    }
    return found;
}

QVariantMap addToChatUserInfo(QVariantMap requestInfo, const QString& hostText) {
    const QVariant interaction = requestInfo.value(QStringLiteral("interactionId"));
    requestInfo.insert(QStringLiteral("QUILLETInteractionId"), interaction.isValid() ? interaction : QVariant(QStringLiteral("NA")));
    requestInfo.insert(QStringLiteral("communicationMode"), QStringLiteral("CHAT"));
    requestInfo.insert(QStringLiteral("SESSION_KEY_MSG"), hostText);
    return requestInfo;
}

bool hostTookTheKey(const QVariant& reply) {
    if (!platform::isDictionary(reply))
        return false;
    const QVariant code = reply.toMap().value(hostmessage::ResponseCodeKey);
    if (platform::isNumber(code))
        return platform::integerValue(code) == 0;
    return platform::isString(code) && code.toString().trimmed() == QLatin1String("0");
}

QString normalizedEmailAddress(const QString& typed) {
    return NSStringTSString::stringByReplacingControlCharacters(typed.trimmed()).toLower();
}

QVariantMap sendMailInput(const QString& tesseraId, const QString& locale, const QString& address, const QString& key,
                          const QVariantMap& hostDetails) {
    const auto text = [&hostDetails](const char* name) {
        const QVariant value = hostDetails.value(QLatin1String(name));
        return value.isValid() ? platform::stringValue(value) : QString();
    };
    return {{QStringLiteral("tesseraId"), tesseraId},
            {QStringLiteral("locale"), locale},
            {QStringLiteral("customerCorvanaId"), address},
            {QStringLiteral("outpostSessionKey"), key},
            {QStringLiteral("customerName"), text("CUSTOMER_NAME")},
            {QStringLiteral("customerFirstName"), text("CUSTOMER_FIRST_NAME")},
            {QStringLiteral("customerLastName"), text("CUSTOMER_LAST_NAME")}};
}

InitialMode initialShareMode(bool standaloneRequest, const QString& communicationType) {
    if (standaloneRequest)
        return {ShareMode::Voice, false, false};
    if (communicationType.toUpper() == QLatin1String("VOICE"))
        return {ShareMode::Voice, false, true};
    return {ShareMode::Chat, true, false};
}

} // namespace tessera::console
