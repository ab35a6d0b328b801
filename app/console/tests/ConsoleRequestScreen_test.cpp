// The console request controller on its widgets, offscreen: every element
// the controller names is in the layout, and the walk from the key panel to
// the progress screen, the error view and back sizes the window as it goes.

#include "app/console/tests/ConsoleRequestTestSupport.h"

#include "app/console/ConsoleRequestScreen.h"
#include "platform/ui/Legibility.h"
#include "testing/Screenshots.h"

#include <QAccessible>
#include <QComboBox>
#include <QTextBrowser>

namespace {

using namespace console_testing;

TEST_F(ConsoleRequestTest, TheWidgetsCarryEveryElementAndTheWindowFollowsTheScreens) {
    configure({{"OUTPOST_SESSIONKEY_EXPIRY_INTERVAL", 1}});
    auto owned = std::make_unique<tessera::ConsoleRequestScreen>();
    tessera::ConsoleRequestScreen& screen = *owned;
    open(std::move(owned));
    screen.connectActions(controller);
    QWidget* window = screen.widget();
    window->resize(600, 520);
    window->show();

    connectWithKey();
    EXPECT_EQ(window->height(), Controller::KeyPanelHeight);
    EXPECT_TRUE(window->findChild<QWidget*>("outpostContainerView")->isVisible());
    EXPECT_FALSE(window->findChild<QWidget*>("progressView")->isVisible());

    // Every mode, the countries and a chat text, the key's expiry.
    webService->answerCode(0, {{"countries", QVariantMap{{"France", QVariantMap{{"French", "fr_FR"}}}}}}, 1056);
    run();
    EXPECT_EQ(window->findChild<QComboBox*>("countriesPopupButton")->currentText(), "France");
    // Heard by what it chooses, the country as its value.
    QAccessibleInterface* countries = QAccessible::queryAccessibleInterface(window->findChild<QComboBox*>("countriesPopupButton"));
    EXPECT_EQ(countries->text(QAccessible::Name), tessera::localizedText(QStringLiteral("LOC_OutpostCountryAccessibleName")));
    EXPECT_EQ(countries->text(QAccessible::Value), "France");
    for (int mode : {200, 300, 100})
        controller->selectCommunicationMode(mode);
    EXPECT_TRUE(window->findChild<QWidget*>("baseChatView")->isVisible());
    EXPECT_FALSE(window->findChild<QWidget*>("baseEmailView")->isVisible());
    EXPECT_TRUE(testing_support::saveScreenshot(window, QStringLiteral("console/key-panel-chat")));
    mainQueue->advance(std::chrono::minutes(1));
    controller->refreshSessionKey();
    run();
    webService->answerCode(0, {{"outpostSessionKey", "K-2"}, {"externalKey", "EXT-2"}, {"ssType", "RA"}}, 2001);
    run();

    // The progress screen with the key block moved onto it.
    controller->fetchSessionKeyDoneAction();
    run();
    EXPECT_TRUE(window->findChild<QWidget*>("outpostProgressStatusView")->isVisible());
    // The steps' captions, done and to come, stand out of the window.
    for (const char* caption : {"launchOutpostLabel", "shareSessionKeyLabel", "downloadStartedLabel", "customerLaunchingLabel",
                                "customerJoinedLabel"}) {
        const QPalette palette = window->findChild<QWidget*>(caption)->palette();
        EXPECT_GE(platform::ui::contrastRatio(palette.color(QPalette::WindowText), palette.color(QPalette::Window)), platform::ui::LeastContrast)
            << caption << " " << palette.color(QPalette::WindowText).name().toStdString();
    }
    EXPECT_FALSE(window->findChild<QWidget*>("outpostContainerView")->isVisible());
    EXPECT_EQ(window->findChild<QWidget*>("sessionKeyCoreView")->parentWidget()->objectName(), "outpostProgressStatusContainerView");
    // One New Key on the progress screen: its own, not the key block's too.
    const auto newKeys = [&] {
        int shown = 0;
        for (const char* name : {"sessionKeyButton", "progressNewKeyButton"})
            shown += window->findChild<QWidget*>(name)->isVisible() ? 1 : 0;
        return shown;
    };
    EXPECT_TRUE(window->findChild<QWidget*>("sessionKeyCoreView")->isVisible());
    EXPECT_EQ(newKeys(), 1);
    EXPECT_TRUE(window->findChild<QWidget*>("progressNewKeyButton")->isVisible());
    controller->currentSession()->setUserInfoValue("customerLaunchingState", "Success");
    run();
    EXPECT_EQ(screen.step(4).progressState, "Success");
    EXPECT_TRUE(testing_support::saveScreenshot(window, QStringLiteral("console/progress")));

    // The error view and back to the key panel.
    controller->enableTheErrorViewWithError(tessera::console::consoleError(tessera::console::EmailNotSent));
    run();
    EXPECT_EQ(window->height(), Controller::ErrorViewHeight);
    EXPECT_TRUE(window->findChild<QWidget*>("errorView")->isVisible());
    EXPECT_TRUE(testing_support::saveScreenshot(window, QStringLiteral("console/error")));
    // Its sentences and the link between them, each part a blank from the next.
    EXPECT_EQ(window->findChild<QTextBrowser*>("errorMessageField")->toPlainText(),
              tessera::localizedText("LOC_UnableToSendEmailMessage") + u' ' + tessera::localizedText("LOC_SessionCreationFailedMessage1")
                  + u' ' + tessera::localizedText("LOC_UnableToSendEmailMessage1"));
    controller->errorTryAgainAction(tessera::console::TryAgainTag);
    EXPECT_EQ(window->height(), Controller::KeyPanelHeight);
    EXPECT_FALSE(window->findChild<QWidget*>("errorView")->isVisible());

    // A new key from the progress screen: the key panel has its New Key back.
    controller->newKey();
    run();
    EXPECT_TRUE(window->findChild<QWidget*>("sessionKeyButton")->isVisibleTo(window->findChild<QWidget*>("sessionKeyCoreView")));
    // The console relaunched, the end.
    controller->launchRepConsole();
    controller->outpostCopyChat();
    controller->sendEmail();
    controller->executeOutpostEndSessionApiWithResponseHandler(nullptr);
    run();
    EXPECT_EQ(screen.missingElements(), QStringList());
}

} // namespace
