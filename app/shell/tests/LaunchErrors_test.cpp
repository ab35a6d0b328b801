// The alert of an error that ends the launch, by domain and code.

#include "app/foundation/LocalizedText.h"
#include "app/shell/TSSAppDelegate.h"
#include "platform/Bundle.h"
#include "testing/BuildPaths.h"

#include <gtest/gtest.h>

namespace {

using tessera::TSSAppDelegate;
using Action = TSSAppDelegate::LaunchErrorAlert::Action;

class LaunchErrorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Bundle::setMainForTesting(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES)));
    }
    void TearDown() override { platform::Bundle::setMainForTesting(QString()); }
    static QString text(const char* key) { return tessera::localizedText(QLatin1String(key)); }
};

TEST_F(LaunchErrorsTest, EachErrorItsAlert) {
    const QVariantMap versions{{"currentTesseraVer", "5.1"}, {"newTesseraVer", "5.2"}, {"minOSXVer", "14"}, {"currentOSXVer", "13"}};
    struct Row {
        platform::Error error;
        const char* message;  // a key; nullptr: the general title over the error's own text
        QStringList buttons;  // keys
        std::vector<Action> actions;
        bool queued;
        platform::AlertStyle style;
    };
    const auto quit = QStringList{QStringLiteral("LOC_TSQuitTitle")};
    const Row rows[] = {
        {platform::Error(QStringLiteral("NSURLErrorDomain"), -1009), "LOC_TSSServerCommunicationErrorTitle", quit, {Action::None}, false,
         platform::AlertStyle::Critical},
        {platform::Error(QStringLiteral("serverResponseErrorDomain"), 1012, versions), "LOC_TSSAppStoreMessageText",
         {QStringLiteral("LOC_TSSUpdateBtnLabel"), QStringLiteral("LOC_TSQuitTitle")}, {Action::OpenDownloadPage, Action::None}, false,
         platform::AlertStyle::Warning},
        {platform::Error(QStringLiteral("serverResponseErrorDomain"), 1010, versions), "LOC_TSOSXUpdateErrorTitle", quit, {Action::None},
         false, platform::AlertStyle::Critical},
        {platform::Error(QStringLiteral("serverResponseErrorDomain"), 1008), "LOC_TSStandaloneModePermissionTitle", quit, {Action::None},
         false, platform::AlertStyle::Critical},
        {platform::Error(QStringLiteral("serverResponseErrorDomain"), 4242, QStringLiteral("Refused by the service")), nullptr, quit,
         {Action::None}, false, platform::AlertStyle::Warning},
        {platform::Error(QStringLiteral("com.corvana.Halyard"), 1), "LOC_SerialNumberRequired", quit, {Action::None}, true,
         platform::AlertStyle::Critical},
        {platform::Error(QStringLiteral("com.corvana.Halyard"), 2), "LOC_ApplicationErrorAgentTitle",
         {QStringLiteral("LOC_TSClose"), QStringLiteral("LOC_TSDownload")}, {Action::None, Action::OpenDownloadPage}, false,
         platform::AlertStyle::Critical},
        {platform::Error(QStringLiteral("com.corvana.Halyard"), 3), "LOC_LockdownModeAlertMessageText", {QStringLiteral("LOC_TSClose")},
         {Action::None}, false, platform::AlertStyle::Critical},
        {platform::Error(QStringLiteral("com.corvana.Halyard"), 9, QStringLiteral("Odd")), nullptr, quit, {Action::None}, true,
         platform::AlertStyle::Critical},
        {platform::Error(QStringLiteral("elsewhere"), 1, QStringLiteral("Elsewhere")), nullptr, quit, {Action::None}, false,
         platform::AlertStyle::Warning},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error.domain().toStdString() + " " + std::to_string(row.error.code()));
        const auto chosen = TSSAppDelegate::launchErrorAlert(row.error, {false, false, false, QStringLiteral("Bastion")});
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->alert.messageText, text(row.message ? row.message : "LOC_ApplicationErrorTitle"));
        if (!row.message) {
            EXPECT_EQ(chosen->alert.informativeText, row.error.localizedDescription());
        }
        QStringList buttons;
        for (const QString& key : row.buttons)
            buttons << tessera::localizedText(key);
        EXPECT_EQ(chosen->alert.buttonTitles, buttons);
        EXPECT_EQ(chosen->buttonActions, row.actions);
        EXPECT_EQ(chosen->queued, row.queued);
        EXPECT_EQ(chosen->alert.alertStyle, row.style);
    }
}

TEST_F(LaunchErrorsTest, TheContextDecidesSomeAlerts) {
    const platform::Error versions(QStringLiteral("serverResponseErrorDomain"), 1012,
                                   QVariantMap{{"currentTesseraVer", "5.1"}, {"newTesseraVer", "5.2"}});
    EXPECT_EQ(TSSAppDelegate::launchErrorAlert(versions, {})->alert.informativeText,
              tessera::localizedFormat(QStringLiteral("LOC_TSSAppStoreInformationText"), QStringLiteral("5.1"), QStringLiteral("5.2")));

    // A refused standalone access of a host-started application shows nothing.
    const platform::Error standaloneRefused(QStringLiteral("serverResponseErrorDomain"), 1013);
    EXPECT_FALSE(TSSAppDelegate::launchErrorAlert(standaloneRefused, {false, false, false, QString()}));
    EXPECT_TRUE(TSSAppDelegate::launchErrorAlert(standaloneRefused, {true, false, false, QString()}));

    // Authentication: its own informative text, not the title twice.
    const platform::Error authentication(QStringLiteral("serverResponseErrorDomain"), 1011);
    const auto advisor = TSSAppDelegate::launchErrorAlert(authentication, {false, false, false, QString()});
    EXPECT_EQ(advisor->alert.informativeText, text("LOC_BastionTesseraAuthenticationFailedMessage"));
    EXPECT_NE(advisor->alert.informativeText, advisor->alert.messageText);
    EXPECT_EQ(TSSAppDelegate::launchErrorAlert(authentication, {false, true, false, QString()})->alert.informativeText,
              text("LOC_LumenorTesseraAuthenticationFailedMessage"));

    // The host's name in the host-mode refusal.
    const auto hostMode = TSSAppDelegate::launchErrorAlert(platform::Error(QStringLiteral("serverResponseErrorDomain"), 1007),
                                                           {false, false, false, QStringLiteral("Lumenor")});
    EXPECT_EQ(hostMode->alert.informativeText,
              tessera::localizedFormat(QStringLiteral("LOC_TSQuilletModePermissionMessage"), QStringLiteral("Lumenor")));

    // An unsupported system: Update, which opens the desktop's software
    // updater, only where the desktop has one.
    const platform::Error system(QStringLiteral("serverResponseErrorDomain"), 1010);
    const auto withUpdater = TSSAppDelegate::launchErrorAlert(system, {false, false, false, QString(), true});
    EXPECT_EQ(withUpdater->alert.buttonTitles, (QStringList{text("LOC_TSSUpdateBtnLabel"), text("LOC_TSQuitTitle")}));
    EXPECT_EQ(withUpdater->buttonActions, (std::vector<Action>{Action::OpenSoftwareUpdate, Action::None}));

    // The pilot environment's agent alert: Close only, and a fixed text.
    const auto pilot = TSSAppDelegate::launchErrorAlert(platform::Error(QStringLiteral("com.corvana.Halyard"), 2), {false, false, true, QString()});
    EXPECT_EQ(pilot->alert.buttonTitles, QStringList{text("LOC_TSClose")});
    EXPECT_EQ(pilot->alert.informativeText, tessera::localizedText(QStringLiteral("LOC_ContactAdministratorMessage")));
    EXPECT_TRUE(pilot->bringToFront);
}

} // namespace
