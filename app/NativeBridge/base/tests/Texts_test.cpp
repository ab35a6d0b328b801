#include "app/NativeBridge/base/BaseViewModel.h"
#include "app/NativeBridge/base/LanguageManager.h"
#include "app/NativeBridge/base/NativeBridgeConstants.h"
#include "app/NativeBridge/base/NativeBridgeUtility.h"
#include "app/NativeBridge/http/tests/LogCapture.h"

#include "platform/Bundle.h"
#include "platform/Json.h"
#include "platform/PropertyList.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "testing/BuildPaths.h"
#include "testing/TemporaryHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tessera;
using tessera::test_support::LogCapture;

namespace {

const QVariantMap EnglishTexts{{"common.title", "Diagnostics for %@ (%@)"},
                               {"common.status", "Status"},
                               {"diagnostics.completed", "Diagnostics completed"},
                               {"common.info.diagnostics.info.notificationFailed", "Line one\\nLine two"},
                               {"alert.ok.button", "OK"}};

QByteArray translations(const QVariantMap& map) {
    return platform::writeJson(QVariantMap{{"translationMap", map},
                                           {"responseStatus", QVariantMap{{"code", platform::number(qint64(0))}, {"message", "ok"},
                                                                          {"errorCode", platform::number(qint64(0))}}},
                                           {"locale", "en_US"}})
        .value();
}

class TextsTest : public ::testing::Test {
protected:
    testing_support::TemporaryHome home;
    LogCapture log;
    QString bundle = home.filePath(QStringLiteral("Tessera.app"));

    void SetUp() override {
        QDir().mkpath(bundle);
        platform::Bundle::setMainForTesting(bundle);
        platform::UserDefaults::resetStandardUserDefaults();
        selectLanguage(QStringLiteral("en-US"));
        writeTable(QVariantMap{{"en_US", EnglishTexts}, {"fr_FR", QVariantMap{{"common.status", "Statut"}}}});
    }
    // The defaults are written while the home is still there: a write left for
    // the end of the process would find it gone.
    void TearDown() override {
        platform::Bundle::setMainForTesting(QString());
        platform::UserDefaults::resetStandardUserDefaults();
    }

    void selectLanguage(const QString& language) {
        platform::UserDefaults::standardUserDefaults()->setObject(QVariantList{language}, NativeBridgeConstants::preferredLanguagesKey);
    }
    void writeTable(const QVariant& table) {
        ASSERT_TRUE(platform::writePropertyListFile(bundle + QStringLiteral("/Localized.plist"), table, platform::PlistFormat::Xml));
    }
    // A shared model made now, as at the first use in a process.
    std::shared_ptr<BaseViewModel> freshSharedModel() {
        BaseViewModel::setShared(nullptr);
        return BaseViewModel::shared();
    }
    void receive(const QVariantMap& map) {
        const auto reply = platform::decodeJson<AppTranslatorResponse>(translations(map));
        ASSERT_TRUE(reply);
        LanguageManager::shared().updateTranslations(*reply);
    }
};

} // namespace

TEST_F(TextsTest, TheServersTextsComeFirstThenTheBuiltInTableThenTheKey) {
    const auto model = freshSharedModel();
    EXPECT_EQ(model->title(), QStringLiteral("Diagnostics for %@ (%@)"));
    EXPECT_EQ(model->success(), QStringLiteral("common.success"));
    EXPECT_EQ(model->alertOk(), QStringLiteral("OK"));
    EXPECT_EQ(model->alertClose(), QStringLiteral("alert.close.button"));
    // Built-in texts are taken as stored.
    EXPECT_EQ(model->diagnosticsSession_info_notificationFailed(), QStringLiteral("Line one\\nLine two"));

    receive({{"commom", QVariantMap{{"common.title", "Server title"}, {"common.failed", ""}, {"common.success", "Two\\nlines"}}},
             {"common", QVariantMap{{"common.status", "ignored"}}},
             {"alert", QVariantMap{{"alert.close.button", "Close"}}}});
    struct Case {
        QString text;
        const char* expected;
    };
    const Case cases[] = {
        {model->title(), "Server title"},
        {model->status(), "Status"},              // the section lacks it: built-in
        {model->failed(), ""},                    // an empty server text stays empty
        {model->success(), "Two\nlines"},         // backslash-n becomes a line break
        {model->diagnosticsCompleted(), "Diagnostics completed"},  // no status section: built-in
        {model->alertClose(), "Close"},
        {model->alertOk(), "OK"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, QString::fromUtf8(c.expected));

    // A later map replaces the whole earlier one.
    receive({{"commom", QVariantMap{{"common.status", "Etat"}}}});
    EXPECT_EQ(model->alertClose(), QStringLiteral("alert.close.button"));
    EXPECT_EQ(model->title(), QStringLiteral("Diagnostics for %@ (%@)"));
    EXPECT_EQ(model->status(), QStringLiteral("Etat"));
}

TEST_F(TextsTest, ABuiltInTableIsTakenWholeForTheSelectedLanguageOnly) {
    struct Case {
        const char* name;
        QVariant table;  // invalid: no table file
        QString language;
        const char* status;
    };
    const Case cases[] = {
        {"French", QVariantMap{{"en_US", EnglishTexts}, {"fr_FR", QVariantMap{{"common.status", "Statut"}}}}, QStringLiteral("fr-CA"), "Statut"},
        {"no Korean table", QVariantMap{{"en_US", EnglishTexts}}, QStringLiteral("ko-KR"), "common.status"},
        {"a number among the texts", QVariantMap{{"en_US", EnglishTexts}, {"fr_FR", QVariantMap{{"common.status", platform::number(qint64(1))}}}},
         QStringLiteral("en-US"), "common.status"},
        {"no table", QVariant(), QStringLiteral("en-US"), "common.status"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(bundle + QStringLiteral("/Localized.plist"));
        if (c.table.isValid())
            writeTable(c.table);
        selectLanguage(c.language);
        EXPECT_EQ(freshSharedModel()->status(), QLatin1String(c.status));
    }

    QFile broken(bundle + QStringLiteral("/Localized.plist"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a property list");
    broken.close();
    EXPECT_EQ(freshSharedModel()->status(), QStringLiteral("common.status"));
    EXPECT_TRUE(log.contains(QStringLiteral("[loadLanguageData(for:)] Error reading plist: ")));
}

TEST_F(TextsTest, TranslationRepliesDecodeByTheirSectionRules) {
    struct Case {
        const char* name;
        QByteArray json;
        bool decodes;
    };
    const QByteArray status = R"("responseStatus":{"code":0,"message":"ok","errorCode":0})";
    const Case cases[] = {
        {"an empty map", R"({"translationMap":{},)" + status + R"(,"locale":"en_US"})", true},
        {"no map", "{" + status + R"(,"locale":"en_US"})", false},
        {"no error message", R"({"translationMap":{},"responseStatus":{"code":0,"message":"ok","errorCode":0},"locale":"x"})", true},
        {"no error code", R"({"translationMap":{},"responseStatus":{"code":0,"message":"ok"},"locale":"x"})", false},
        {"a text that is a number", R"({"translationMap":{"alert":{"alert.ok.button":1}},)" + status + R"(,"locale":"x"})", false},
        {"a null text and an unknown key", R"({"translationMap":{"alert":{"alert.ok.button":null,"alert.other":1}},)" + status + R"(,"locale":"x"})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = platform::decodeJson<AppTranslatorResponse>(c.json);
        EXPECT_EQ(reply.ok(), c.decodes);
    }
    const auto empty = platform::decodeJson<AppTranslatorResponse>(cases[0].json);
    EXPECT_FALSE(empty->translationMap.alert || empty->translationMap.commom || empty->translationMap.diagnosticsStatus);

    AlertModel onlyOk;
    onlyOk.ok = QStringLiteral("OK");
    EXPECT_EQ(onlyOk.toJson(), (QVariantMap{{"alert.ok.button", "OK"}}));
    EXPECT_EQ(NBTranslationMap::codingKey(QStringLiteral("common")), std::nullopt);
    EXPECT_EQ(CommonModel::codingKey(QStringLiteral("common.title.diagnosticsSession")), CommonModel::CodingKeys::diagnosticsSession_title);
}

TEST_F(TextsTest, TheCachedReplyOfTheSelectedLanguageIsHandedOverAgain) {
    const auto model = freshSharedModel();
    selectLanguage(QStringLiteral("fr-FR"));
    NativeBridgeUtility::savedLocalizationDataCameFromAPI(translations({{"commom", QVariantMap{{"common.status", "Statut"}}}}));
    EXPECT_TRUE(log.contains(QStringLiteral("savedLocalizationDataCameFromAPI: Success, AppTranslatorResponse data saved in UserDefaults for fr_FR")));

    selectLanguage(QStringLiteral("ja-JP"));
    NativeBridgeUtility::loadLastSavedLocalizationDataCameFromAPI();
    EXPECT_TRUE(log.contains(QStringLiteral("loadLastSavedLocalizationDataCameFromAPI: data not found in UserDefaults")));
    EXPECT_FALSE(model->baseModel());

    NativeBridgeUtility::savedLocalizationDataCameFromAPI("{not json");
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->objectForKey(QStringLiteral("ja_JP")).toByteArray(), QByteArray("{not json"));
    NativeBridgeUtility::loadLastSavedLocalizationDataCameFromAPI();
    EXPECT_TRUE(log.contains(QStringLiteral("loadLastSavedLocalizationDataCameFromAPI: Error decoding data: ")));

    selectLanguage(QStringLiteral("fr-FR"));
    NativeBridgeUtility::loadLastSavedLocalizationDataCameFromAPI();
    EXPECT_EQ(model->status(), QStringLiteral("Statut"));
}

TEST(ShippedTexts, EveryTextIsInTheBuiltInTableOfEveryLanguage) {
    platform::Bundle::setMainForTesting(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES)));
    QStringList keys;
#define NB_KEY_OF(member, accessor, key) keys.append(QStringLiteral(key));
    NB_COMMON_TEXTS(NB_KEY_OF)
    NB_DIAGNOSTICS_TEXTS(NB_KEY_OF)
    NB_ALERT_TEXTS(NB_KEY_OF)
#undef NB_KEY_OF
    for (const QString& language : {QStringLiteral("en_US"), QStringLiteral("fr_FR"), QStringLiteral("zh_CN"), QStringLiteral("ja_JP"),
                                    QStringLiteral("ko_KR"), QStringLiteral("pt_BR")}) {
        BaseViewModel model;
        model.loadLanguageData(language);
        ASSERT_TRUE(model.localizedLanguageData()) << language.toStdString();
        EXPECT_EQ(model.localizedLanguageData()->size(), keys.size());
        for (const QString& key : keys)
            EXPECT_NE(model.localizedString(key), key) << language.toStdString() << " " << key.toStdString();
        // The formats take the arguments their screens give them.
        EXPECT_EQ(model.localizedString(QStringLiteral("common.title")).count(QStringLiteral("%@")), 2);
        EXPECT_EQ(model.localizedString(QStringLiteral("common.info.diagnostics.info.macOSdiagnosticsNotEligible")).count(QStringLiteral("%@")), 1);
    }
    platform::Bundle::setMainForTesting(QString());
}
