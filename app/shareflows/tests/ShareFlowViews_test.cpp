// The share-flow foundation's small values and views: status and event
// types, text helpers, error texts and sheets, the validated field and its
// popover, the tab header, the rounded panel, the dashed line, the idle
// window, the popup and the closing sheet.

#include "testing/ApplicationTexts.h"
#include "testing/BuildPaths.h"
#include "testing/Screenshots.h"
#include "app/sharedsettings/data/tests/ShareFlowTestSupport.h"

#include "app/foundation/Fonts.h"
#include "app/foundation/LocalizedText.h"
#include "app/shareflows/CustomTextFieldView.h"
#include "app/shareflows/DashedLine.h"
#include "app/shareflows/PopupViewController.h"
#include "app/shareflows/ShareFlowText.h"
#include "app/shareflows/TSBaseViewController.h"
#include "app/shell/TSIdleWindowAlert.h"
#include "app/foundation/SharedSettingsLocalizations.h"
#include "app/shareflows/TSSessionHeaderView.h"
#include "app/shell/TSMainViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Popover.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>

namespace {

using namespace shareflow_testing;
using tessera::CustomTextFieldView;

using testing_support::screenshotPath;

void pressReturn(QWidget* widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// The widget drawn over a transparent picture (its own drawing only, without
// a window background), saved for a person to look at.
QImage grabbed(QWidget& widget, const QString& name) {
    QImage canvas(widget.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    widget.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
    const QImage image = canvas.convertToFormat(QImage::Format_ARGB32);
    image.save(screenshotPath(QStringLiteral("share-flow-views/") + name, QStringLiteral("light")));
    return image;
}

class ShareFlowViewsTest : public ShareFlowTest {};

TEST(ShareFlowTypes, RawValuesConvertExactly) {
    EXPECT_EQ(tessera::eventTypeFromRawValue(QStringLiteral("User")), tessera::EventType::user);
    EXPECT_EQ(tessera::eventTypeFromRawValue(QStringLiteral("Session")), tessera::EventType::session);
    EXPECT_FALSE(tessera::eventTypeFromRawValue(QStringLiteral("user")));
    EXPECT_EQ(tessera::signingInStatusFromRawValue(QStringLiteral("SigningInProgress")), tessera::SigningInStatus::Progress);
    EXPECT_EQ(tessera::signingInStatusFromRawValue(QStringLiteral("HideProgressView")), tessera::SigningInStatus::HideProgressView);
    EXPECT_FALSE(tessera::signingInStatusFromRawValue(QStringLiteral("Progress")));
    for (auto status : {tessera::SigningInStatus::Success, tessera::SigningInStatus::Progress, tessera::SigningInStatus::Failure})
        EXPECT_EQ(tessera::signingInStatusFromRawValue(tessera::rawValue(status)), status);
    EXPECT_EQ(tessera::osFromRawValue(3), tessera::OS::visionOS);
    EXPECT_FALSE(tessera::osFromRawValue(0));
    EXPECT_FALSE(tessera::osFromRawValue(4));
}

TEST(ShareFlowText, BlankTestsAndLogForm) {
    EXPECT_TRUE(tessera::isBlank(QString()));
    EXPECT_TRUE(tessera::isBlank(QStringLiteral(" \t\n\u00a0")));
    EXPECT_FALSE(tessera::isBlank(QStringLiteral(" a ")));
    EXPECT_TRUE(tessera::isNilOrBlank(std::nullopt));
    EXPECT_FALSE(tessera::isNilOrBlank(QStringLiteral("x")));
    EXPECT_GT(tessera::sizeUsingFont(QStringLiteral("wide text"), tessera::Fonts::system()).width(),
              tessera::sizeUsingFont(QStringLiteral("w"), tessera::Fonts::system()).width());

    const QString line = tessera::payloadForLog(QVariantMap{
        {"api", number(1031)},
        {"inputParams", QVariantMap{{"selfsureToken", "abc123"}, {"customerCorvanaId", "customer@corvana.example"}, {"authToken", "t0k"}}}});
    EXPECT_FALSE(line.contains("abc123"));
    EXPECT_FALSE(line.contains("t0k"));
    EXPECT_TRUE(line.contains("cxxxxxxx@corvana.example"));
}

TEST_F(ShareFlowViewsTest, TheActiveSessionIsTheOneAtTheSelectedIndex) {
    EXPECT_FALSE(viewModel->getActiveSession()) << "no request";
    prepareRequest({{"n", 1}});
    request->addSession({{"n", 2}});
    for (const auto& [index, expected] : std::vector<std::pair<qsizetype, int>>{{0, 1}, {1, 2}, {2, 0}, {-1, 0}}) {
        request->setSelectedModelIndex(index);
        const auto session = viewModel->getActiveSession();
        EXPECT_EQ(session ? session->customerSessionInfo().value("n").toInt() : 0, expected) << index;
        EXPECT_EQ(viewModel->currentSession(), session);
    }
    EXPECT_EQ(tessera::TSBaseViewModel::standaloneSessionDetails(),
              (QVariantMap{{"type", "EMAIL"}, {"CUSTOMER_CORVANA_ID", ""}, {"CASEID", ""}, {"SWITCH_MODE", "NORMAL"},
                           {"INTERACTION_ID", "DEAD"}, {"PLACE_STATION_ID", "NA"}, {"COMMUNICATION_TYPE", "VOICE"},
                           {"SS_ORIGIN", "STANDALONE"}, {"iOSSession", "NO"}}));
}

TEST_F(ShareFlowViewsTest, ErrorTextsFollowTheShareTypeAndSheetsNeedAWindow) {
    const tessera::ErrorStringBasedOnShareType data{
        QStringLiteral("Screen XXXX now."), tessera::Hyperlink{QStringLiteral("help"), QStringLiteral("https://help.corvana.example")},
        std::nullopt, QStringLiteral("Settings"), tessera::Hyperlink{QStringLiteral("feedback"), QStringLiteral("https://f.corvana.example")},
        QStringLiteral(".")};
    struct Case {
        std::optional<QString> type;
        std::optional<QString> text;
    };
    const Case cases[] = {{QStringLiteral("SSR"), QStringLiteral("Screen help now.")},
                          {QStringLiteral("SST"), QStringLiteral("Settings feedback .")},
                          {QStringLiteral("sst"), std::nullopt},
                          {std::nullopt, std::nullopt}};
    for (const Case& c : cases) {
        viewModel->setShareType(c.type);
        const auto text = viewModel->getErrorStringUsingShareType(data);
        ASSERT_EQ(text.has_value(), c.text.has_value());
        if (text) {
            EXPECT_EQ(text->string(), *c.text);
        }
    }
    viewModel->setShareType(QStringLiteral("SST"));
    EXPECT_EQ(viewModel->getErrorStringUsingShareType({})->string(), QStringLiteral("")) << "all fields absent: empty";

    std::vector<QVariant> titles;
    platform::NotificationCenter::defaultCenter().addObserver(QStringLiteral("UpdateCancelAndTryAgainButtonTitle"), nullptr,
                                                              [&titles](const platform::Notification& n) { titles.push_back(n.object); });
    viewModel->updateButtonsTitles(std::nullopt, QStringLiteral("Cancel"));
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles.front().toMap().value("cancel"), QVariant(QStringLiteral("Cancel")));
    EXPECT_TRUE(platform::isNull(titles.front().toMap().value("tryAgain")));

    // A sheet shows on the screen's window, from the main queue; a screen in
    // no window shows none.
    QWidget hidden;
    viewModel->showErrorInSheet(QStringLiteral("Title"), std::nullopt, &hidden);
    viewModel->showErrorInSheet(QStringLiteral("Title"), std::nullopt, nullptr);
    QWidget window;
    auto* screen = new QWidget(&window);
    window.show();
    viewModel->showErrorInSheet(std::nullopt, viewModel->getErrorStringUsingShareType(data), screen);
    EXPECT_TRUE(alerts->shown().empty());
    mainQueue->runUntilIdle();
    ASSERT_EQ(alerts->shown().size(), 1u);
    EXPECT_TRUE(alerts->shown().front().sheet);
    EXPECT_EQ(alerts->shown().front().alert.messageText, QStringLiteral(""));
    EXPECT_EQ(alerts->shown().front().alert.accessoryText->string(), QStringLiteral("Settings feedback ."));
}

TEST(CustomTextFieldView, EmailCheckMatchesTheWholeText) {
    const std::pair<const char*, bool> cases[] = {
        {"ann.lee+tag@corvana.example", true},
        {"Ann_Lee%1@Mail.Corvana.Example", true},
        {"a@b.c", false},
        {"a@b.abcdefghij", true},
        {"a@b.c1", false},
        {" a@b.co", false},
        {"a@b.co ", false},
        {"", false},
        {"a@b@c.co", false},
        {"a@..--.co", true},
        {"a..b@c.co", true},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(tessera::isValidEmail(QString::fromLatin1(text)), valid) << text;
    const QString longest = QStringLiteral("a@b.") + QString(64, u'x');
    EXPECT_TRUE(tessera::isValidEmail(longest));
    EXPECT_FALSE(tessera::isValidEmail(longest + u'x'));

    EXPECT_EQ(tessera::trimmingSpacesAndTabs(QStringLiteral(" \tann@corvana.example\t ")), QStringLiteral("ann@corvana.example"));
    EXPECT_EQ(tessera::trimmingSpacesAndTabs(QStringLiteral(" ann@corvana.example\n")), QStringLiteral("ann@corvana.example\n"));
}

class RecordingFieldDelegate : public tessera::CustomTextFieldViewDelegate {
public:
    void verifyInputClicked(const QString& text) override { texts.append(text); }
    QStringList texts;
};

TEST_F(ShareFlowViewsTest, TheFieldConfirmsTrimmedTextEvenWithItsButtonDisabled) {
    CustomTextFieldView field;
    field.resize(300, 30);
    field.show();
    EXPECT_FALSE(field.verifyButton()->isEnabled()) << "starts with the grey, disabled arrow";
    EXPECT_EQ(field.trailing(), (CustomTextFieldView::Trailing{0, 30, -25}));

    field.textField()->setText(QStringLiteral("  ann@corvana.example\t"));
    pressReturn(field.textField());  // no delegate: only the log line
    EXPECT_TRUE(loggedMessages().contains("verifyButtonClicked()"));

    const auto delegate = std::make_shared<RecordingFieldDelegate>();
    field.setDelegate(delegate);
    pressReturn(field.textField());
    EXPECT_EQ(delegate->texts, QStringList{QStringLiteral("ann@corvana.example")});

    // The view model enables the button for a valid identifier.
    field.textField()->setText(QStringLiteral(" Ann@Corvana.Example "));
    viewModel->validateEmail(&field);
    EXPECT_TRUE(field.verifyButton()->isEnabled());
    field.verifyButton()->click();
    EXPECT_EQ(delegate->texts.size(), 2);
    field.textField()->setText(QStringLiteral("not an address"));
    viewModel->validateEmail(&field);
    EXPECT_FALSE(field.verifyButton()->isEnabled());
}

TEST_F(ShareFlowViewsTest, TheTrailingAreaBorderAndPopover) {
    QWidget window;
    auto* field = new CustomTextFieldView(&window);
    field->setGeometry(10, 10, 300, 30);
    window.resize(320, 60);
    window.show();
    const QImage plain = grabbed(*field, QStringLiteral("custom-field-plain"));
    EXPECT_EQ(QColor::fromRgba(plain.pixel(150, 0)), CustomTextFieldView::gridColor());

    field->enableVerifyButton();
    grabbed(*field, QStringLiteral("custom-field-verify-enabled"));
    field->setImage(QImage(16, 16, QImage::Format_ARGB32));
    EXPECT_EQ(field->trailing(), (CustomTextFieldView::Trailing{30, 0, -25}));
    EXPECT_TRUE(field->statusImage()->isVisible());
    EXPECT_FALSE(field->verifyButton()->isVisible());
    field->setButtonImage(std::nullopt);
    EXPECT_TRUE(field->statusImage()->isVisible()) << "no image leaves the trailing area as it was";
    field->setImage(std::nullopt);
    EXPECT_EQ(field->trailing().textFieldTrailing, 0);
    EXPECT_EQ(field->trailing().imageWidth, 30) << "the widths stay";

    field->showErrorBorder(Qt::red);
    const QImage error = grabbed(*field, QStringLiteral("custom-field-error"));
    EXPECT_EQ(QColor::fromRgba(error.pixel(150, 0)), QColor(Qt::red));
    field->resetBorder();
    EXPECT_EQ(field->layerBorderColor(), CustomTextFieldView::gridColor());
    EXPECT_EQ(field->borderColor(), QColor(Qt::red)) << "the property keeps the error colour";

    // The popover is as tall as the message needs at the field's width, plus 8.
    field->showPopover(QStringLiteral("Short"));
    ASSERT_TRUE(field->popover()->contentWidget());
    const int oneLine = field->popover()->contentWidget()->height();
    QLabel probe;
    probe.setFont(tessera::Fonts::system());
    EXPECT_EQ(oneLine, tessera::PopupViewController::requiredHeight(&probe, QStringLiteral("Short"), 300) + 8);
    field->showPopover(QString(40, u'w') + QStringLiteral(" ") + QString(40, u'w') + QStringLiteral(" ") + QString(40, u'w'));
    EXPECT_GT(field->popover()->contentWidget()->height(), oneLine);
    EXPECT_TRUE(field->popover()->isShown());
    field->closePopover();
    EXPECT_FALSE(field->popover()->isShown());
    // Shown again after a close: only the new message comes up.
    field->showPopover(QStringLiteral("Again"));
    EXPECT_TRUE(field->popover()->isShown());
    field->closePopover();

    // The message leaves the keyboard to the field: what the advisor types next goes there.
    field->showPopover(QStringLiteral("Not a valid identifier"));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the message took the keyboard";
    // A click elsewhere closes it, once, and reaches what was clicked.
    int closed = 0;
    field->popover()->onClosed = [&closed] { ++closed; };
    const QPointF elsewhere(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, elsewhere, window.mapToGlobal(elsewhere), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
    EXPECT_FALSE(field->popover()->isShown());
    EXPECT_EQ(closed, 1);
}

TEST(TSSessionHeaderView, SelectedHeadersCarryTheArrowInTheBottomStrip) {
    QWidget window;  // a window always paints its background
    tessera::TSSessionHeaderView header(&window);
    header.resize(120, 60);
    header.setSelectedColor(QColor(0, 0, 255));
    header.setUnselectedColor(QColor(0, 255, 0));
    const QImage selected = grabbed(header, QStringLiteral("session-header-selected"));
    const QColor body = QColor::fromRgba(selected.pixel(60, 20));
    EXPECT_EQ(body.alpha(), 191) << "alpha 0.75";
    EXPECT_GE(body.blue(), 250);
    EXPECT_GT(QColor::fromRgba(selected.pixel(60, 50)).alpha(), 0) << "the arrow";
    EXPECT_EQ(QColor::fromRgba(selected.pixel(20, 55)).alpha(), 0) << "beside the arrow the strip is empty";

    header.setIsSelected(false);
    const QImage unselected = grabbed(header, QStringLiteral("session-header-unselected"));
    EXPECT_GE(QColor::fromRgba(unselected.pixel(60, 20)).green(), 250);
    EXPECT_EQ(QColor::fromRgba(unselected.pixel(60, 50)).alpha(), 0) << "no arrow";

    header.setBorderWidth(2);
    header.setBorderColor(QColor(255, 0, 0));
    const QImage outlined = grabbed(header, QStringLiteral("session-header-outlined"));
    EXPECT_GT(QColor::fromRgba(outlined.pixel(60, 0)).red(), 30) << "the outline, under the body's fill";
    EXPECT_EQ(QColor::fromRgba(outlined.pixel(60, 3)).red(), 0);
    EXPECT_GE(QColor::fromRgba(outlined.pixel(60, 20)).green(), 250) << "the body keeps its colour";

    header.viewDidChangeEffectiveAppearance();
    EXPECT_EQ(header.selectedColor(), header.palette().color(QPalette::Active, QPalette::Highlight));
}

TEST(TSRoundedView, TheBorderAppearsOnceAColourIsAssigned) {
    tessera::TSRoundedView view;
    view.resize(40, 40);
    EXPECT_FALSE(view.hasLayerStyle());
    EXPECT_EQ(QColor(view.grab().toImage().pixel(0, 20)), QColor(Qt::white));
    view.setBorderColor(Qt::black);
    EXPECT_TRUE(view.hasLayerStyle());
    EXPECT_LT(QColor(view.grab().toImage().pixel(0, 20)).lightness(), 200);
}

TEST(DashedLine, DrawnOnceInTheLastColour) {
    QWidget view;
    view.resize(100, 20);
    tessera::addDashedLine(&view, Qt::red);
    tessera::addDashedLine(&view, Qt::blue);
    EXPECT_EQ(view.findChildren<QWidget*>().size(), 1);
    const QImage image = view.grab().toImage();
    bool blue = false;
    for (int x = 0; x < 12; ++x)
        blue = blue || QColor::fromRgba(image.pixel(x, 19)).blue() > 200;
    EXPECT_TRUE(blue);
    EXPECT_NE(QColor::fromRgba(image.pixel(50, 5)), QColor(Qt::blue)) << "only along the bottom edge";

    // Laid out later, the line follows the view's new bottom edge.
    view.resize(300, 40);
    const QImage larger = view.grab().toImage();
    bool far = false;
    for (int x = 280; x < 300; ++x)
        far = far || QColor::fromRgba(larger.pixel(x, 39)).blue() > 200;
    EXPECT_TRUE(far) << "across the whole width";
}

TEST_F(ShareFlowViewsTest, TheIdleWindowNamesWhatTheAdvisorMayUse) {
    using Texts = tessera::TSIdleWindowAlert::Texts;
    using Holder = tessera::SharedSettingsLocalizations;
    const QString Host = QStringLiteral("Halyard");
    struct Case {
        const char* name;
        bool sharedSettings;
        QVariant profile;
        std::optional<Texts> texts;
    };
    const Case cases[] = {
        {"both", true, QVariantMap{{"tesseraAccess", "YES"}},
         Texts{tessera::formattedText(Holder::Idle_Window_Detail_Both(), Host), Holder::Idle_Window_Title_Both()}},
        {"shared settings only", true, QVariantMap{{"tesseraAccess", "NO"}},
         Texts{tessera::formattedText(Holder::Idle_Window_Detail_SharedSettings(), Host), Holder::Idle_Window_Title_SharedSettings()}},
        {"screen sharing", false, QVariantMap{{"tesseraAccess", "NO"}}, Texts{tessera::formattedText(Holder::Idle_Window_Detail(), Host), Holder::Idle_Window_Title()}},
        {"no access value", true, QVariantMap{}, std::nullopt},
        {"access as a number", true, QVariantMap{{"tesseraAccess", number(1)}}, std::nullopt},
        {"no profile", true, QVariant(), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(tessera::TSIdleWindowAlert::textsFor(c.sharedSettings, c.profile, Host) == c.texts) << c.name;
        }

    setProfile({{"tesseraAccess", "YES"}});
    const auto coordinator = tessera::TSMainViewController::sharedController();
    coordinator->setHostApp(QString());
    tessera::setLocalizedTextLookupForTesting(testing_support::applicationTexts(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES))));
    tessera::TSIdleWindowAlert idle(coordinator);
    // Without a host application the text still reads as a sentence.
    EXPECT_EQ(idle.lblDetailText()->text(), tessera::localizedText(QStringLiteral("LOC_Idle_Window_Detail"))
                                                .replace(QStringLiteral("%@"), tessera::localizedText(QStringLiteral("LOC_Idle_Window_AnyHostApplication"))));
    EXPECT_EQ(idle.window()->windowTitle(), tessera::localizedText(QStringLiteral("LOC_Idle_Window_Title")));
    EXPECT_TRUE(testing_support::saveScreenshot(idle.window(), QStringLiteral("idle-window/screen-sharing")));
    // It names the host of the coordinator it was made with, and none once
    // there is no coordinator.
    coordinator->setHostApp(QStringLiteral("Lumenor"));
    const tessera::TSIdleWindowAlert named(coordinator);
    EXPECT_EQ(named.lblDetailText()->text(),
              tessera::localizedText(QStringLiteral("LOC_Idle_Window_Detail")).replace(QStringLiteral("%@"), QStringLiteral("Lumenor")));
    const tessera::TSIdleWindowAlert unnamed(nullptr);
    EXPECT_EQ(unnamed.lblDetailText()->text(), idle.lblDetailText()->text());
    tessera::setLocalizedTextLookupForTesting(nullptr);
}

TEST(PopupViewController, ShowsItsTitleWhenItsViewAppears) {
    tessera::PopupViewController popup;
    QWidget* view = popup.view();
    view->resize(200, 30);
    popup.setPopupTitle(QStringLiteral("First"));
    view->show();
    EXPECT_EQ(popup.label()->text(), QStringLiteral("First"));
    EXPECT_EQ(popup.label()->geometry(), QRect(0, -5, 200, 30));
    EXPECT_EQ(popup.label()->alignment(), Qt::AlignCenter);
    popup.setPopupTitle(QStringLiteral("Second"));
    EXPECT_EQ(popup.label()->text(), QStringLiteral("First")) << "until the next appearance";
    view->hide();
    view->show();
    EXPECT_EQ(popup.label()->text(), QStringLiteral("Second"));
    EXPECT_EQ(view->findChildren<QLabel*>().size(), 1);

    tessera::PopupViewController untitled;
    untitled.view()->show();
    EXPECT_EQ(untitled.label()->text(), QStringLiteral(""));
}

TEST_F(ShareFlowViewsTest, TheClosingSheetClosesTheWindowOnlyOnClose) {
    QWidget window;
    auto* view = new QWidget(&window);
    window.show();
    tessera::TSBaseViewController controller(view);

    alerts->answerNextWith(platform::AlertSecondButtonReturn);
    controller.showClosingSheet();
    ASSERT_EQ(alerts->shown().size(), 1u);
    const platform::Alert sheet = alerts->shown().front().alert;
    EXPECT_EQ(sheet.buttonTitles, (QStringList{tessera::localizedText("LOC_TSClose"), tessera::localizedText("LOC_Continue")}));
    EXPECT_EQ(sheet.alertStyle, platform::AlertStyle::Critical);
    EXPECT_EQ(sheet.defaultButton, 1) << "Return keeps the window";
    EXPECT_TRUE(window.isVisible()) << "Continue keeps the window";

    alerts->answerNextWith(platform::AlertFirstButtonReturn);
    controller.showClosingSheet();
    EXPECT_FALSE(window.isVisible());

    tessera::TSBaseViewController alone(new QWidget());
    alone.showClosingSheet();
    EXPECT_EQ(alerts->shown().size(), 2u) << "a view in no window shows nothing";
    delete alone.view();
}

} // namespace
