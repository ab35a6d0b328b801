// The advisor's preferences: tags of stored values, changing one value,
// the list of another advisor, and the update request.

#include "app/shell/TSMainViewController.h"
#include "app/shell/TSPreferencesManager.h"
#include "app/shell/TSSAppDelegate.h"
#include "platform/Json.h"
#include "platform/UserDefaults.h"
#include "testing/TemporaryHome.h"

#include <gtest/gtest.h>

namespace {

using tessera::TSPreferencesManager;

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UserDefaults::resetStandardUserDefaults();
        tessera::TSMainViewController::resetSharedControllerForTesting();
        tessera::TSMainViewController::sharedController()->setAppDelegate(appDelegate);
        appDelegate->setPersonID(QStringLiteral("Z-1"));
        appDelegate->setPreferencesModifiedHandler([this] { ++marks; });
    }
    void TearDown() override {
        tessera::TSMainViewController::resetSharedControllerForTesting();
        platform::UserDefaults::resetStandardUserDefaults();
    }
    void store(const QVariantList& entries) {
        manager.saveTSPreferencesModelWithObject(QVariantMap{{QStringLiteral("preferences"), entries}});
    }
    static QVariantMap entry(const char* name, const char* value) {
        return {{QStringLiteral("name"), QLatin1String(name)}, {QStringLiteral("value"), QLatin1String(value)}};
    }
    std::optional<QString> value(int key) const { return manager.getTSPreferenceValueWithKey(key); }

    testing_support::TemporaryHome home;
    std::shared_ptr<tessera::TSSAppDelegate> appDelegate = std::make_shared<tessera::TSSAppDelegate>();
    TSPreferencesManager manager;
    int marks = 0;
};

TEST_F(PreferencesTest, TagsOfTheStoredValues) {
    struct Row {
        const char* direction;
        const char* colour;
        const char* quality;
        std::optional<QString> directionTag, colourTag, qualityTag;
    };
    const Row rows[] = {
        {"rIgHt", "106bff", "2", QStringLiteral("1201"), QStringLiteral("1213"), QStringLiteral("813")},
        {"Up", "FFFFFF", "0", QStringLiteral("1204"), QStringLiteral("1216"), QStringLiteral("811")},
        {"sideways", "123456", " 2", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.direction);
        store({entry("pointerDirection", row.direction), entry("pointerColor", row.colour), entry("displayQuality", row.quality)});
        EXPECT_EQ(manager.getTSPreferenceTagValueWithType(TSPreferencesManager::pointerDirectionPopUp), row.directionTag);
        EXPECT_EQ(manager.getTSPreferenceTagValueWithType(TSPreferencesManager::pointerColorPopUp), row.colourTag);
        EXPECT_EQ(manager.getTSPreferenceTagValueWithType(TSPreferencesManager::screenQualityPopUp), row.qualityTag);
    }
}

TEST_F(PreferencesTest, AChangeWritesTheFirstEntryOfItsNameAndTheTimeOfTheChange) {
    store({entry("pointerColor", "000000"), entry("pointerColor", "FFFFFF"), entry("lastUpdate", "2020-01-01T00:00:00")});
    EXPECT_EQ(value(TSPreferencesManager::pointerColor), QStringLiteral("000000")) << "the first entry of a name";

    manager.setTSPreferenceValue(QStringLiteral("000000"), TSPreferencesManager::pointerColor);
    EXPECT_EQ(value(TSPreferencesManager::lastUpdate), QStringLiteral("2020-01-01T00:00:00")) << "the same value changes nothing";
    EXPECT_EQ(marks, 0);

    manager.setTSPreferenceValue(QStringLiteral("106BFF"), TSPreferencesManager::pointerColor);
    EXPECT_EQ(value(TSPreferencesManager::pointerColor), QStringLiteral("106BFF"));
    const QString stamp = value(TSPreferencesManager::lastUpdate).value_or(QString());
    EXPECT_EQ(stamp.size(), 19);
    EXPECT_NE(stamp, QStringLiteral("2020-01-01T00:00:00"));
    EXPECT_EQ(marks, 1);

    // A key without an entry: only the time changes; no entry is added.
    manager.setTSPreferenceValue(QStringLiteral("Glass.aiff"), TSPreferencesManager::privacyMaskSound);
    EXPECT_FALSE(value(TSPreferencesManager::privacyMaskSound));
    EXPECT_EQ(marks, 2);
    EXPECT_EQ(manager.preferencesJSONArray()->size(), 3);
}

TEST_F(PreferencesTest, WithoutAListNothingIsFoundAndNothingIsSent) {
    EXPECT_FALSE(value(TSPreferencesManager::pointerColor));
    EXPECT_FALSE(manager.getTSPreferenceTagValueWithType(TSPreferencesManager::pointerColorPopUp));
    manager.setTSPreferenceValue(QStringLiteral("106BFF"), TSPreferencesManager::pointerColor);
    EXPECT_EQ(marks, 1);
    EXPECT_FALSE(platform::UserDefaults::standardUserDefaults()->objectForKey(QStringLiteral("KTSTesseraPreferences-Z-1")).isValid())
        << "nothing to change, nothing written";
    EXPECT_FALSE(manager.preferencesRequestParameters());

    // Another advisor's list is not this one's.
    store({entry("pointerColor", "000000")});
    appDelegate->setPersonID(QStringLiteral("Z-2"));
    EXPECT_FALSE(value(TSPreferencesManager::pointerColor));
    const auto stored = platform::parseJson(
        platform::UserDefaults::standardUserDefaults()->objectForKey(QStringLiteral("KTSTesseraPreferences-Z-1")).toByteArray());
    ASSERT_TRUE(stored);
    QVariantMap foreign = stored->toMap();
    foreign.insert(QStringLiteral("zuid"), QStringLiteral("Z-1"));
    platform::UserDefaults::standardUserDefaults()->setObject(platform::writeJson(foreign).value(),
                                                             QStringLiteral("KTSTesseraPreferences-Z-2"));
    EXPECT_FALSE(value(TSPreferencesManager::pointerColor)) << "a list whose zuid is another advisor's";
}

TEST_F(PreferencesTest, TheUpdateRequest) {
    store({entry("pointerColor", "000000"), QVariantMap{{QStringLiteral("name"), QStringLiteral("lastUpdate")}}});
    const auto request = manager.preferencesRequestParameters();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->value(QStringLiteral("api")), QVariant(QStringLiteral("1053"))) << "the api as text";
    const QVariantMap input = request->value(QStringLiteral("inputParams")).toMap();
    EXPECT_EQ(input.value(QStringLiteral("advisorZuid")), QVariant(QStringLiteral("Z-1")));
    const QVariantList sent = input.value(QStringLiteral("tesseraSettings")).toMap().value(QStringLiteral("preferences")).toList();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].toMap(), entry("pointerColor", "000000"));
    EXPECT_FALSE(sent[1].toMap().contains(QStringLiteral("value")));
}

} // namespace
