// The small windows: About's texts and its release notes, the
// restricted-access text for the two restrictions, and the keyboard
// shortcuts page.

#include "app/session/tests/SessionTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "app/sharedsettings/SharedSettingsUserSession.h"
#include "app/views/TSAboutWindowController.h"
#include "app/views/TSRestrictedAccessWindowController.h"
#include "app/views/TSSKeyboardShortcutMenu.h"
#include "platform/PropertyList.h"
#include "platform/ui/UrlOpener.h"
#include "testing/ApplicationTexts.h"
#include "testing/BuildPaths.h"
#include "testing/Screenshots.h"

#include <QFile>
#include <QLabel>
#include <QTextBrowser>

namespace {

using namespace session_testing;

// Fixture for windows that read the main bundle or the shared settings session. Tests write into
// the bundle under bundleDir, so no installed application is needed.
class SmallWindowsTest : public SessionTest {
protected:
    // The shared settings session outlives a single test, so it is reset here; otherwise a profile
    // set by one test would reach the next.
    void TearDown() override {
        tessera::SharedSettingsUserSession::resetSharedForTesting();
        SessionTest::TearDown();
    }
    QString contents() const { return bundleDir.filePath(QStringLiteral("Tessera.app/Contents")); }
    // Replaces the whole Info.plist, so a key left out of values is gone afterwards. The ASSERT
    // returns from this helper only: if the write fails, the bundle is not set again but the
    // calling test goes on.
    void info(const QVariantMap& values) {
        ASSERT_TRUE(platform::writePropertyListFile(contents() + QStringLiteral("/Info.plist"), values, platform::PlistFormat::Xml));
        // The bundle is read again.
        platform::Bundle::setMainForTesting(bundleDir.filePath(QStringLiteral("Tessera.app")));
    }
};

TEST_F(SmallWindowsTest, AboutShowsTheBundlesNameAndVersion) {
    info({{QStringLiteral("CFBundleName"), QStringLiteral("Tessera")}, {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.0")},
          {QStringLiteral("CFBundleVersion"), QStringLiteral("4107")}});
    tessera::TSAboutWindowController about;
    EXPECT_EQ(about.appNameLabel()->text(), QStringLiteral("Tessera"));
    EXPECT_EQ(about.appVersionLabel()->text(), QStringLiteral("Version 1.0 (build 4107)"));

    // CFBundleName is now the number 7. The label must come out empty, not as "7", while the
    // version text still follows its own keys. The same controller is loaded again, so the old
    // name must also be cleared.
    info({{QStringLiteral("CFBundleName"), 7}, {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("3.2")},
          {QStringLiteral("CFBundleVersion"), QStringLiteral("4107")}});
    about.viewDidLoad();
    EXPECT_EQ(about.appNameLabel()->text(), QString()) << "a name that is not text";
    EXPECT_EQ(about.appVersionLabel()->text(), QStringLiteral("Version 3.2 (build 4107)"));

    // From here opened addresses are collected for comparison. The first click comes before any
    // sign-in in this test, the second after signing in with the unit KTRS; comparing the vectors
    // checks the order and the number of openings too.
    platform::ui::UrlOpener::startRecording();
    about.releaseNotesBtnClicked();
    signIn({{QStringLiteral("advisorBusinessUnit"), QStringLiteral("KTRS")}});
    about.releaseNotesBtnClicked();
    EXPECT_EQ(platform::ui::UrlOpener::recorded(), (std::vector<QUrl>{QUrl(tessera::TSAboutWindowController::ReleaseNotes),
                                                                      QUrl(tessera::TSAboutWindowController::RetailReleaseNotes)}));
    platform::ui::UrlOpener::stopRecording();
}

TEST_F(SmallWindowsTest, TheRestrictedAccessTextFollowsBothRestrictions) {
    // One row per combination of the two restrictions; a null key stands for the text the window
    // shows when neither applies.
    struct Case {
        bool screenSharing;
        bool sharedSettings;
        const char* key;
    };
    // The texts a person reads: the window is pictured.
    tessera::setLocalizedTextLookupForTesting(testing_support::applicationTexts(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES))));
    const Case cases[] = {{true, true, "LOC_RectrictedAccessForScreenSharingAndSharedSettings"},
                          {true, false, "LOC_RectrictedAccessForScreenSharing"},
                          {false, true, "LOC_RectrictedAccessForSharedSettings"},
                          {false, false, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key ? c.key : "none");
        // Both restrictions use the key restrictedAccess but come from different places: screen
        // sharing from tesseraProfile at sign-in, shared settings from the profile set on the
        // shared session. Both are set before the window is made, because its title is read
        // straight after construction.
        signIn({{QStringLiteral("tesseraProfile"), QVariantMap{{QStringLiteral("restrictedAccess"), c.screenSharing}}}});
        tessera::SharedSettingsUserSession::shared()->setProfile({{QStringLiteral("restrictedAccess"), c.sharedSettings}});
        tessera::TSRestrictedAccessWindowController window(QStringLiteral("TSRestrictedAccessWindow"));
        const QString text = window.labelTitle()->text();
        if (c.screenSharing && c.sharedSettings) {
            EXPECT_TRUE(testing_support::saveScreenshot(window.window(), QStringLiteral("restricted-access/window")));
        }
        if (c.key)
            EXPECT_EQ(text, tessera::localizedText(QLatin1String(c.key)));
        else
            EXPECT_EQ(text, QStringLiteral("Your access to Tessera is restricted.")) << "the window's own text";
    }
    // The lookup is global, so it is put back for later tests. The loop uses EXPECT, not ASSERT,
    // so a wrong text does not skip this line.
    tessera::setLocalizedTextLookupForTesting(nullptr);
}

TEST_F(SmallWindowsTest, TheKeyboardShortcutsPageComesFromTheBundle) {
    const QString page = contents() + QStringLiteral("/Resources/KeyboardShortcutLists.html");
    // QFile::copy neither overwrites a file nor creates folders, so it succeeds only if Resources
    // exists in the test bundle and holds no such page yet. The copy comes before the menu is
    // made, which is checked right after construction.
    ASSERT_TRUE(QFile::copy(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES "/KeyboardShortcutLists.html")), page));
    tessera::TSSKeyboardShortcutMenu shortcuts;
    // The address must be that of the copy in the bundle, which shows that the page was not loaded
    // from the folder beside the test program.
    EXPECT_EQ(shortcuts.keyboardShortcutContentView()->source(), QUrl::fromLocalFile(page));
    EXPECT_TRUE(shortcuts.keyboardShortcutContentView()->toPlainText().contains(QStringLiteral("Keyboard shortcuts")));
    EXPECT_TRUE(shortcuts.keyboardShortcutContentView()->toPlainText().contains(QStringLiteral("F6, Shift+F6")))
        << "the keys that move the keyboard between the customer's screen and the toolbar";
}

} // namespace
