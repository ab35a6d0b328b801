// The live-monitoring progress window as the application installs it.

#include "app/foundation/LocalizedText.h"
#include "app/signin/TSLiveMonitoringAutoRegistrationWindow.h"
#include "testing/ApplicationTexts.h"
#include "testing/BuildPaths.h"
#include "testing/Screenshots.h"

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <gtest/gtest.h>

namespace tessera {
namespace {

TEST(ProgressWindowTest, TheInstalledWindowShowsItsMessageWhileRegistering) {
    // The texts a person reads: the window is pictured.
    setLocalizedTextLookupForTesting(testing_support::applicationTexts(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES))));
    TSLiveMonitoringAutoRegistrationWindow::install();
    const auto controller = TSLiveMonitoringAutoRegistrationWindowController::initWithWindowNibName(
        TSLiveMonitoringAutoRegistrationWindowController::WindowNibName);
    TSLiveMonitoringAutoRegistrationWindowController::setFactory(nullptr);
    const auto window = std::dynamic_pointer_cast<TSLiveMonitoringAutoRegistrationWindow>(controller);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->window()->objectName(), "TSLiveMonitoringAutoRegistrationWindowController");

    window->showWindow();
    window->makeKeyAndOrderFront();
    EXPECT_TRUE(window->window()->isVisible());
    QWidget* container = window->autoRegistrationContainerView();
    ASSERT_TRUE(container);
    EXPECT_EQ(container->objectName(), "autoRegistrationContainerView");
    const auto* message = container->findChild<QLabel*>(QStringLiteral("autoRegistrationMessage"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), localizedText(TSLiveMonitoringAutoRegistrationWindow::MessageKey));
    const auto* busy = container->findChild<QProgressBar*>(QStringLiteral("autoRegistrationProgress"));
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->maximum(), 0) << "a busy indicator";
    EXPECT_TRUE(testing_support::saveScreenshot(window->window(), QStringLiteral("live-monitoring/registering")));

    window->close();
    EXPECT_FALSE(window->window()->isVisible());
    setLocalizedTextLookupForTesting(nullptr);
}

} // namespace
} // namespace tessera
