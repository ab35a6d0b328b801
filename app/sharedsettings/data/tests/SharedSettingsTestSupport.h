#pragma once

// Support of the shared-settings tests: the channels' fixture (temporary home,
// fresh advisor session, shell and channel registry, an empty application
// bundle, the log) with the application's string table, the shared-settings
// state reset around each test, the foundation's web-service channel whose
// replies the test gives, and configurations made of a few settings.

#include "app/channels/tests/ChannelTestSupport.h"
#include "app/foundation/tests/FoundationFakes.h"

#include "app/foundation/TSUtility.h"
#include "app/sharedsettings/data/ConfigurationResponses.h"
#include "app/sharedsettings/data/SettingsFilter.h"
#include "app/sharedsettings/data/SharedSettingsConfigurationManager.h"

#include <QVariant>

#include <ostream>
#include <vector>

// Lets test failures show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace sharedsettings_testing {

// Attributes of a configured setting.
using Attributes = std::vector<std::pair<QString, QString>>;

inline tessera::KeyAttributeItem configuredSetting(const QString& key, const Attributes& attributes) {
    tessera::KeyAttributeItem setting{key, {}};
    for (const auto& [name, value] : attributes)
        setting.keyAttributeValue.append({name, value});
    return setting;
}

class SharedSettingsTest : public channels_testing::ChannelTest {
protected:
    void SetUp() override {
        ChannelTest::SetUp();
        // Texts are looked up once per process: the first lookup must find
        // the application's table.
        ASSERT_NO_FATAL_FAILURE(copyInterfaceTexts());
        resetSharedSettings();
    }
    void TearDown() override {
        resetSharedSettings();
        ChannelTest::TearDown();
    }

    static void resetSharedSettings() {
        tessera::SharedSettingsConfigurationManager::setShared(nullptr);
        tessera::SettingsFilter::resetEnableContentForTesting();
    }

    // Puts a group with the given settings into the configuration (a group
    // already there gets them appended).
    static void configure(const QString& group, const QList<tessera::KeyAttributeItem>& settings) {
        const auto manager = tessera::SharedSettingsConfigurationManager::shared();
        QList<tessera::GroupItem> groups = manager->settingsConfig();
        for (tessera::GroupItem& item : groups) {
            if (item.groupAttributeName == group) {
                item.groupAttributeValue.append(settings);
                manager->setSettingsConfig(groups);
                return;
            }
        }
        groups.append({group, settings});
        manager->setSettingsConfig(groups);
    }
    // Every key of the list shown (hidden "0") in the group.
    static void show(const QString& group, const QStringList& keys) {
        QList<tessera::KeyAttributeItem> settings;
        for (const QString& key : keys)
            settings.append(configuredSetting(key, {{"hidden", "0"}}));
        configure(group, settings);
    }

    // Channel 0: keeps each request until the test replies.
    std::shared_ptr<foundation_testing::FakeWebServiceChannel> webService =
        std::make_shared<foundation_testing::FakeWebServiceChannel>();
};

} // namespace sharedsettings_testing
