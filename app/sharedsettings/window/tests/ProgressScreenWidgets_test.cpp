// The progress screen on its widgets, offscreen: every element the screen
// names is in the layout, the steps draw, and the error area's buttons act
// by their tags.

#include "app/Tessera/composition/SharedSettingsComposition.h"
#include "app/sharedsettings/data/tests/ShareFlowTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "app/sharedsettings/window/SharedSettingsInitiateViewController.h"
#include "app/sharedsettings/window/SharedSettingsProgressScreen.h"
#include "app/shareflows/ProgressViewModel.h"
#include "platform/ui/Legibility.h"
#include "testing/Screenshots.h"

#include <QApplication>
#include <QStyle>

#include <QAccessible>
#include <QLabel>
#include <QLayout>
#include <QRegularExpression>
#include <QPushButton>

namespace {

using namespace shareflow_testing;

class ProgressScreenWidgetsTest : public ShareFlowTest {};

TEST_F(ProgressScreenWidgetsTest, TheWidgetsCarryEveryElementAndTheErrorAreaActs) {
    const auto customer = prepareRequest({{"CUSTOMER_CORVANA_ID", "kim@example.com"}, {"iOSSession", "NO"}});
    auto owned = std::make_unique<tessera::SharedSettingsProgressScreen>();
    tessera::SharedSettingsProgressScreen& screen = *owned;
    const auto controller = tessera::SharedSettingsProgressViewController::create(
        std::move(owned), tessera::composition::sharedSettingsApplication(tessera::TSMainViewController::sharedController()));
    screen.connectActions(controller);
    controller->sharedSettingsProgressViewModel()->setSessionRequest(request);
    QWidget* window = screen.widget();
    // The steps' captions are filled from the start: no count is shown as its format.
    const auto noFormatShows = [window] {
        for (const QLabel* label : window->findChildren<QLabel*>())
            EXPECT_FALSE(label->text().contains(QRegularExpression(QStringLiteral("%(@|l?d)"))))
                << label->objectName().toStdString() << ": " << label->text().toStdString();
    };
    noFormatShows();
    window->show();
    controller->viewDidLoad();
    controller->viewDidAppear();
    mainQueue->runUntilIdle();
    EXPECT_EQ(screen.stepState(1), "Success");
    noFormatShows();

    customer->progressViewDetailsModel()->setDeviceCount("2");
    controller->updateDeviceCountUI();
    customer->progressViewDetailsModel()->setValidatedDeviceCount("1");
    customer->progressViewDetailsModel()->setDeviceFoundFlag("YES");
    customer->progressViewDetailsModel()->setTcAccepted("YES");
    mainQueue->runUntilIdle();
    EXPECT_EQ(screen.stepState(2), "Success");
    EXPECT_EQ(screen.stepState(3), "Success");
    EXPECT_EQ(screen.stepState(4), "Success");
    EXPECT_FALSE(screen.text("lblDeviceSessionInfoMessage").isEmpty());
    // A done step's label is bold in the text colour; one still to come plain and grey.
    const auto* done = window->findChild<QLabel*>("lblInviteAndAccept");
    const auto* waiting = window->findChild<QLabel*>("lblCustomerSessionStatus");
    ASSERT_TRUE(done && waiting);
    EXPECT_TRUE(done->font().bold());
    EXPECT_EQ(done->font().pointSize(), 10);
    EXPECT_EQ(done->palette().color(QPalette::WindowText), window->palette().color(QPalette::WindowText));
    EXPECT_FALSE(waiting->font().bold());
    EXPECT_EQ(waiting->font().pointSize(), 10);
    // Greyed, apart from a done step's text (how legible: AStepToComeReadsInEitherPalette).
    EXPECT_NE(waiting->palette().color(QPalette::Disabled, QPalette::WindowText), done->palette().color(QPalette::WindowText));

    controller->presentSessionError(platform::Error("RemoteUserDisconnected", 1, QStringLiteral("The customer left.")));
    mainQueue->runUntilIdle();
    EXPECT_TRUE(window->findChild<QWidget*>("errorOptionsView")->isVisible());
    EXPECT_EQ(window->size(), QSize(1020, 615));
    EXPECT_EQ(window->findChild<QPushButton*>("errorRetryButton")->text(), tessera::localizedText("LOC_TSReConnect"));
    auto* end = window->findChild<QPushButton*>("errorEndSessionButton");
    EXPECT_EQ(end->text(), tessera::localizedText("LOC_EndSession"));
    end->click();
    mainQueue->runUntilIdle();
    EXPECT_FALSE(window->isVisible());  // the end closes the window
    EXPECT_EQ(screen.missingElements(), QStringList());
}

// A step to come is greyed, and still reads at 4.5:1 on the window, in the
// light palette and in a dark one.
TEST_F(ProgressScreenWidgetsTest, AStepToComeReadsInEitherPalette) {
    const QPalette before = QApplication::palette();
    for (const QPalette& palette : {QApplication::style()->standardPalette(), testing_support::darkPalette()}) {
        SCOPED_TRACE(palette.color(QPalette::Window).name().toStdString());
        QApplication::setPalette(palette);
        tessera::SharedSettingsProgressScreen screen;
        screen.setStepLabelDone(1, false);
        auto* caption = screen.widget()->findChild<QLabel*>(QStringLiteral("lblCustomerIdValidated"));
        ASSERT_TRUE(caption);
        const QColor text = caption->palette().color(QPalette::Disabled, QPalette::WindowText);
        EXPECT_GE(platform::ui::contrastRatio(text, palette.color(QPalette::Window)), 4.5) << text.name().toStdString();
    }
    QApplication::setPalette(before);
}

TEST_F(ProgressScreenWidgetsTest, TheRightPaneShowsOneScreenAndTheLeftPaneStays) {
    tessera::SharedSettingsInitiateViewController content;
    QWidget panel;
    content.leftContainer()->layout()->addWidget(&panel);
    QWidget first;
    QWidget second;
    content.showOnRight(&first);
    content.showOnRight(&second);
    EXPECT_EQ(second.parentWidget(), content.rightContainer());
    EXPECT_EQ(first.parentWidget(), nullptr);
    EXPECT_EQ(panel.parentWidget(), content.leftContainer());
    EXPECT_EQ(content.leftContainer()->accessibleName(), tessera::localizedText("LOC_CustomerGroup"));
    EXPECT_EQ(content.rightContainer()->accessibleName(), tessera::localizedText("LOC_RequestGroup"));
    // Assistive technology hears both panes as groups.
    for (QWidget* pane : {content.leftContainer(), content.rightContainer()}) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(pane);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->role(), QAccessible::Grouping) << pane->objectName().toStdString();
        EXPECT_EQ(accessible->text(QAccessible::Name), pane->accessibleName());
    }
    content.leftContainer()->layout()->removeWidget(&panel);
    panel.setParent(nullptr);
    content.showOnRight(nullptr);
}

} // namespace
