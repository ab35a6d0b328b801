// The key hand-over's plain values: the chat template's two texts, the
// countries and languages, the host's chat event, the key e-mail, the typed
// address and the starting mode.

#include "app/console/KeySharing.h"

#include <gtest/gtest.h>

namespace {

using namespace tessera::console;

TEST(KeySharing, TheChatTemplatesTwoTexts) {
    const QString fourParts = QStringLiteral("Hello|Key:|Your key is %@ (%@), 100%% yours, 5% off|Bye");
    EXPECT_EQ(chatDisplayText(fourParts, "K-1"), QStringLiteral("Hello\n\nYour key is K-1 (K-1), 100% yours, 5% off\n\nBye"));
    EXPECT_EQ(chatHostText(fourParts, "K-1"), QStringLiteral("Hello [Key: Your key is K-1 (K-1), 100% yours, 5% off] Bye"));
    EXPECT_EQ(chatDisplayText("Just %@", "K"), QStringLiteral("Just K\n"));
    EXPECT_EQ(chatHostText("Just %@", "K"), QStringLiteral("Just K ["));
    EXPECT_EQ(chatDisplayText(fourParts, QString()), QStringLiteral("Hello\n\nYour key is  (), 100% yours, 5% off\n\nBye"))
        << "no key yet: the places stay empty";
    EXPECT_EQ(fillSessionKey("%d %s %", "K"), QStringLiteral("%d %s %")) << "nothing else is read";
}

TEST(KeySharing, CountriesAndLanguages) {
    const struct {
        const char* language;
        const char* locale;
    } locales[] = {{"pt-BR", "pt_BR"}, {"zh-Hans", "zh_CN"}, {"ja", "ja_JP"}, {"ko", "ko_KR"}, {"fr", "fr_FR"}, {"de", "en_US"}, {"", "en_US"}};
    for (const auto& row : locales)
        EXPECT_EQ(countriesRequestLocale(QLatin1String(row.language)), QLatin1String(row.locale)) << row.language;

    const QVariantMap countries{{"United States", QVariantMap{{"English", "en_US"}, {"Spanish", "es_US"}}},
                                {"canada", QVariantMap{{"French", "fr_CA"}, {"English", "en_CA"}}},
                                {"Belgium", QVariantMap{{"French", "fr_BE"}}},
                                {"Zeta", QVariantMap{{"English", "en_US"}}}};
    const QStringList sorted = sortedCountries(countries);
    EXPECT_EQ(sorted, (QStringList{"Belgium", "United States", "Zeta", "canada"})) << "case-sensitive order";
    EXPECT_EQ(preselectedCountry(sorted, "United States"), QStringLiteral("United States"));
    EXPECT_EQ(preselectedCountry(sorted, "Vereinigte Staaten"), QStringLiteral("Belgium"));
    EXPECT_EQ(preselectedCountry({}, "United States"), std::nullopt);
    EXPECT_EQ(sortedLanguages(countries, "canada"), (QStringList{"English", "French"}));
    EXPECT_TRUE(sortedLanguages(countries, "").isEmpty());
    EXPECT_EQ(countryForLocaleCode(countries, "en_US"), QStringLiteral("Zeta")) << "the last country offering it";
    EXPECT_EQ(countryForLocaleCode(countries, "xx_XX"), std::nullopt);
}

TEST(KeySharing, TheHostsChatEventAndTheKeyEmail) {
    const QVariantMap withInteraction = addToChatUserInfo({{"interactionId", "I-1"}, {"lsid", "L"}}, "text");
    EXPECT_EQ(withInteraction.value("QUILLETInteractionId"), "I-1");
    EXPECT_EQ(withInteraction.value("communicationMode"), "CHAT");
    EXPECT_EQ(withInteraction.value("SESSION_KEY_MSG"), "text");
    EXPECT_EQ(addToChatUserInfo({}, "").value("QUILLETInteractionId"), "NA");
    // The host's reply, in the host's protocol.
    const std::pair<QVariant, bool> replies[] = {
        {QVariantMap{{"RESPONSE_CODE", "0"}}, true},          {QVariantMap{{"RESPONSE_CODE", 0}}, true},
        {QVariantMap{{"RESPONSE_CODE", "1"}}, false},         {QVariantMap{{"RESPONSE_CODE", "zero"}}, false},
        {QVariantMap{{"responseCode", 0}}, false},            {QVariantMap{}, false},
        {QVariant(QStringLiteral("RESPONSE_CODE=0")), false},
    };
    for (const auto& [reply, took] : replies)
        EXPECT_EQ(hostTookTheKey(reply), took) << reply.toString().toStdString();

    EXPECT_EQ(normalizedEmailAddress("  Pat.Lee@Example.COM \t"), "pat.lee@example.com");
    const QVariantMap input = sendMailInput("4242", "fr_FR", "pat.lee@example.com", "K-1", {{"CUSTOMER_NAME", "Pat Lee"}});
    EXPECT_EQ(input, (QVariantMap{{"tesseraId", "4242"},
                                  {"locale", "fr_FR"},
                                  {"customerCorvanaId", "pat.lee@example.com"},
                                  {"outpostSessionKey", "K-1"},
                                  {"customerName", "Pat Lee"},
                                  {"customerFirstName", ""},
                                  {"customerLastName", ""}}));
}

TEST(KeySharing, TheStartingMode) {
    EXPECT_EQ(initialShareMode(true, "CHAT"), (InitialMode{ShareMode::Voice, false, false}));
    EXPECT_EQ(initialShareMode(false, "voice"), (InitialMode{ShareMode::Voice, false, true})) << "in any case";
    EXPECT_EQ(initialShareMode(false, "CHAT"), (InitialMode{ShareMode::Chat, true, false}));
    EXPECT_EQ(initialShareMode(false, ""), (InitialMode{ShareMode::Chat, true, false}));
}

} // namespace
