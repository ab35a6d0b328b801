// The preferences window: its General and Sound tabs over the stored
// preferences, and the one update it sends when it closes after a change.

#include "app/foundation/LocalizedText.h"
#include "app/shell/TSPreferencesManager.h"
#include "app/shell/TSPreferencesWindowController.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/shell/tests/MainViewControllerTestSupport.h"
#include "platform/UserDefaults.h"
#include "platform/ui/SystemSound.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

using namespace shell_testing;
using tessera::TSPreferencesManager;

class PreferencesWindowTest : public MainViewControllerTest {
protected:
    void SetUp() override {
        MainViewControllerTest::SetUp();
        appDelegate->setPersonID(QStringLiteral("Z-1"));
        platform::SystemSound::setPlayerForTesting([this](const QString& name) { played.append(name); });
        // The sound folders: the user's data folder first, then the system's.
        qputenv("XDG_DATA_HOME", sounds.filePath(QStringLiteral("user")).toUtf8());
        qputenv("XDG_DATA_DIRS", sounds.filePath(QStringLiteral("system")).toUtf8());
        for (const char* file : {"user/sounds/Ping.oga", "system/sounds/theme/Ping.oga", "system/sounds/theme/bell.wav",
                                 "system/sounds/Zap.ogg", "system/sounds/readme.txt"}) {
            const QString path = sounds.filePath(QLatin1String(file));
            QDir().mkpath(QFileInfo(path).path());
            QFile created(path);
            ASSERT_TRUE(created.open(QIODevice::WriteOnly));
        }
    }
    void TearDown() override {
        platform::SystemSound::setPlayerForTesting(nullptr);
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_DATA_DIRS");
        MainViewControllerTest::TearDown();
    }
    void store(const QVariantList& entries) {
        appDelegate->preferencesManager()->saveTSPreferencesModelWithObject(QVariantMap{{QStringLiteral("preferences"), entries}});
    }
    static QVariantMap entry(const char* name, const char* value) {
        return {{QStringLiteral("name"), QLatin1String(name)}, {QStringLiteral("value"), QLatin1String(value)}};
    }
    static void choose(QComboBox* box, int index) {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    std::optional<QString> stored(int key) const { return appDelegate->preferencesManager()->getTSPreferenceValueWithKey(key); }
    tessera::TSPreferencesWindowController* window() const {
        return static_cast<tessera::TSPreferencesWindowController*>(appDelegate->preferencesWindow());
    }

    QTemporaryDir sounds;
    QStringList played;
};

TEST_F(PreferencesWindowTest, SentOnceOnCloseWhenModified) {
    store({entry("pointerDirection", "left"), entry("pointerColor", "FC2B2D"), entry("displayQuality", "2")});
    // Opened and closed without a change: nothing is sent.
    appDelegate->showPreferences();
    window()->close();
    EXPECT_TRUE(webService->requestsOf(1053).empty());
    EXPECT_EQ(appDelegate->preferencesWindow(), nullptr) << "the delegate forgot the closed window";

    // A change and a change back: two effective changes, one update.
    appDelegate->showPreferences();
    auto* general = window()->generalTab();
    EXPECT_FALSE(window()->isModified());
    choose(general->btnScreenQuality(), 0);
    choose(general->btnScreenQuality(), 2);
    EXPECT_TRUE(window()->isModified());
    window()->close();
    EXPECT_EQ(webService->requestsOf(1053).size(), 1u);

    // Reselecting the stored value changes nothing.
    appDelegate->showPreferences();
    choose(window()->generalTab()->btnScreenQuality(), 2);
    EXPECT_FALSE(window()->isModified());
    window()->close();
    EXPECT_EQ(webService->requestsOf(1053).size(), 1u);
}

TEST_F(PreferencesWindowTest, GeneralTabSelectsByIdentifierAndTintsTheSwatches) {
    store({entry("pointerDirection", "down"), entry("pointerColor", "106bff"), entry("displayQuality", "3")});
    tessera::TSGeneralPreferencesViewController general;
    general.setPreferencesManager(appDelegate->preferencesManager());
    EXPECT_EQ(general.btnPointerDirection()->currentData(general.IdentifierRole), QStringLiteral("down"));
    EXPECT_EQ(general.btnPointerDirectionColor()->currentIndex(), -1) << "identifiers are compared exactly";
    EXPECT_EQ(general.btnScreenQuality()->currentData(general.TagRole), 814);

    choose(general.btnPointerDirectionColor(), general.btnPointerDirectionColor()->findData(1213, general.TagRole));
    EXPECT_EQ(stored(TSPreferencesManager::pointerColor), QStringLiteral("106BFF"));

    // Each swatch is the template tinted with its tag's colour.
    const auto swatchCentre = [&](int tag) {
        const int index = general.btnPointerDirectionColor()->findData(tag, general.TagRole);
        return general.btnPointerDirectionColor()->itemIcon(index).pixmap(16, 16).toImage().pixelColor(8, 8);
    };
    EXPECT_EQ(swatchCentre(1211), QColor(200, 38, 6));
    EXPECT_EQ(swatchCentre(1213), QColor(27, 173, 248));
    EXPECT_EQ(swatchCentre(1216), QColor(Qt::white));
}

TEST_F(PreferencesWindowTest, SoundTabListsInstalledSoundsAndMuteDrivesThePopUps) {
    store({entry("systemNotificationSound", "bell.wav"), entry("systemNotificationMuted", "true"),
           entry("privacyMaskSound", "Zap.ogg"), entry("privacyMaskMuted", "maybe")});
    tessera::TSSoundPreferencesViewController sound;
    sound.setPreferencesManager(appDelegate->preferencesManager());
    sound.viewDidLoad();
    // Plain character order, a name found twice listed twice, the text file left out.
    EXPECT_EQ(sound.dicNotificationSoundFile().values(), (QStringList{"Ping.oga", "Ping.oga", "Zap.ogg", "bell.wav"}));
    EXPECT_EQ(sound.dicNotificationSoundFile().firstKey(), 1221);
    EXPECT_EQ(sound.btnTesseraNotification()->itemText(0), QStringLiteral("Ping"));
    EXPECT_EQ(sound.btnTesseraNotification()->currentData(tessera::TSGeneralPreferencesViewController::TagRole), 1224);
    EXPECT_TRUE(sound.btnMuteTesseraNotification()->isChecked());
    EXPECT_FALSE(sound.btnTesseraNotification()->isEnabled());
    EXPECT_EQ(sound.btnPrivacyMask()->currentText(), QStringLiteral("Zap"));
    EXPECT_TRUE(sound.btnPrivacyMask()->isEnabled()) << "a mute value other than true or false leaves the controls";
    // The two boxes read "Mute" alike; a screen reader tells them apart.
    const auto heard = [](QWidget* box) { return QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name); };
    EXPECT_EQ(heard(sound.btnMuteTesseraNotification()), tessera::localizedText(QStringLiteral("LOC_PreferencesMuteNotificationName")));
    EXPECT_EQ(heard(sound.btnMutePrivacyMask()), tessera::localizedText(QStringLiteral("LOC_PreferencesMutePrivacyMaskName")));

    sound.btnMuteTesseraNotification()->click();
    EXPECT_TRUE(sound.btnTesseraNotification()->isEnabled());
    EXPECT_EQ(stored(TSPreferencesManager::systemNotificationMuted), QStringLiteral("false"));

    // Picking plays the sound; the stored one again plays but stores nothing new.
    choose(sound.btnTesseraNotification(), 0);
    EXPECT_EQ(stored(TSPreferencesManager::systemNotificationSound), QStringLiteral("Ping.oga"));
    choose(sound.btnPrivacyMask(), 2);
    EXPECT_EQ(played, (QStringList{"Ping.oga", "Zap.ogg"}));
}

TEST_F(PreferencesWindowTest, StoredPreferencesThatDoNotParseChangeNothing) {
    const QString key = QStringLiteral("KTSTesseraPreferences-Z-1");
    ASSERT_TRUE(platform::UserDefaults::standardUserDefaults()->setObject(QByteArray("{not json"), key));
    appDelegate->showPreferences();
    auto* general = window()->generalTab();
    EXPECT_EQ(general->btnScreenQuality()->currentIndex(), 0) << "the window's own selection";
    choose(general->btnScreenQuality(), 3);
    window()->close();
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->objectForKey(key).toByteArray(), QByteArray("{not json"));
    EXPECT_TRUE(webService->requestsOf(1053).empty()) << "no list to send";
}

} // namespace
