#pragma once

// The hand-over of a console session key to the customer, as plain values:
// the chat template's two texts with the key filled in, the countries and
// languages of the customer's language choice, the host's chat event, the
// key e-mail request, the typed address, and the panels of each mode.

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace tessera::console {

// The chat template's parts joined for the chat panel (part 1 left out) and
// for the host's chat (in one line), then filled: "%@" the key, "%%" "%".
QString chatDisplayText(const QString& chatTemplate, const QString& key);
QString chatHostText(const QString& chatTemplate, const QString& key);
QString fillSessionKey(const QString& text, const QString& key);

// The locale the countries list is asked in, from the application's first
// preferred localization ("pt-BR" "pt_BR", "zh-Hans" "zh_CN", "ja" "ja_JP",
// "ko" "ko_KR", "fr" "fr_FR", else "en_US").
QString countriesRequestLocale(const QString& preferredLocalization);

// countries: country name to {language name: locale code}.
QStringList sortedCountries(const QVariantMap& countries);
// The country to select first: the United States' title when listed, else
// the first in order; none for no countries.
std::optional<QString> preselectedCountry(const QStringList& sorted, const QString& unitedStatesTitle);
QStringList sortedLanguages(const QVariantMap& countries, const QString& country);
// The last country (in the list's order) offering the locale code.
std::optional<QString> countryForLocaleCode(const QVariantMap& countries, const QString& localeCode);

// The request's information with what the host's "SHARE_SESSION_KEY" event carries.
QVariantMap addToChatUserInfo(QVariantMap requestInfo, const QString& hostText);
// Whether the host's reply to that event took the key: its own
// "RESPONSE_CODE" is 0 (a number, or its text).
bool hostTookTheKey(const QVariant& reply);

// The typed address trimmed, without control characters and white space, lower-cased.
QString normalizedEmailAddress(const QString& typed);

// The key e-mail request's input (operation 1014).
QVariantMap sendMailInput(const QString& tesseraId, const QString& locale, const QString& address, const QString& key,
                          const QVariantMap& hostDetails);

// The mode the key panel starts in.
enum class ShareMode { Chat = 100, Email = 200, Voice = 300 };
struct InitialMode {
    ShareMode mode = ShareMode::Chat;
    bool chatEnabled = true;
    bool voiceOnlyLayout = false;  // the chat button hidden, e-mail and voice in its place
    friend bool operator==(const InitialMode&, const InitialMode&) = default;
};
InitialMode initialShareMode(bool standaloneRequest, const QString& communicationType);

} // namespace tessera::console
