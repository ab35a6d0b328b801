#include "app/foundation/TSUtilityAlerts.h"
#include "FoundationFakes.h"

#include "app/foundation/LocalizedText.h"
#include "platform/AlertPresenter.h"
#include "platform/Application.h"
#include "platform/Value.h"
#include "platform/ui/MessageBoxAlertPresenter.h"
#include "platform/ui/ToolTip.h"
#include "testing/ApplicationTexts.h"
#include "testing/BuildPaths.h"
#include "testing/Screenshots.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <thread>

using namespace tessera;
using foundation_testing::FoundationTest;
using foundation_testing::joined;
using platform::AlertStyle;

namespace {

class AlertsTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        platform::AlertPresenter::setShared(alerts);
        platform::Application::setTerminateHandlerForTesting([this] { ++terminations; });
        setLocalizedTextLookupForTesting([](const QString& key) { return QStringLiteral("[") + key + QStringLiteral("]"); });
    }
    void TearDown() override {
        setLocalizedTextLookupForTesting(nullptr);
        platform::Application::setTerminateHandlerForTesting(nullptr);
        platform::AlertPresenter::setShared(nullptr);
        FoundationTest::TearDown();
    }

    std::shared_ptr<platform::RecordingAlertPresenter> alerts = std::make_shared<platform::RecordingAlertPresenter>();
    int terminations = 0;
};

std::string describe(const platform::Alert& alert) {
    return QStringLiteral("%1 | %2 | %3 | %4")
        .arg(alert.buttonTitles.join(QLatin1Char(',')), alert.messageText, alert.informativeText)
        .arg(int(alert.alertStyle))
        .toStdString();
}

// A message box of the application's presenter, once it is on screen.
QMessageBox* openMessageBox() {
    for (int round = 0; round < 10; ++round) {
        QApplication::processEvents();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                return box;
    }
    return nullptr;
}

} // namespace

// Each alert is scheduled on the main queue and appears only when it runs,
// with the texts, buttons and style of its kind.
TEST_F(AlertsTest, ShowingMethods) {
    TSUtilityAlerts::showServerCommunicationErrorMessageWithTerminateAppOption(false, QStringLiteral("Ignored"));
    TSUtilityAlerts::showAlertWithTitle(QStringLiteral("Retry"), QStringLiteral("Upload failed"),
                                        QStringLiteral("Check the network."), AlertStyle::Informational);
    TSUtilityAlerts::showAlertWithTitle(QStringLiteral("Saved"), QStringLiteral("The report was saved."));
    EXPECT_TRUE(alerts->shown().empty());

    runMainQueue();
    const auto shown = alerts->shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(describe(shown[0].alert),
              "[LOC_TSQuitTitle] | [LOC_TSSServerCommunicationErrorTitle] | [LOC_TSSServerCommunicationErrorMsg] | 2");
    EXPECT_EQ(describe(shown[1].alert), "Retry | Upload failed | Check the network. | 1");
    EXPECT_EQ(describe(shown[2].alert), "[LOC_TSSOKTitle] | Saved | The report was saved. | 0");
    EXPECT_EQ(terminations, 0);
}

TEST_F(AlertsTest, ServerCommunicationAlertTerminatesOnceDismissedWhenAsked) {
    TSUtilityAlerts::showServerCommunicationErrorMessageWithTerminateAppOption(true);
    EXPECT_EQ(terminations, 0);
    runMainQueue();
    EXPECT_EQ(alerts->shown().size(), 1u);
    EXPECT_EQ(terminations, 1);
}

// Alerts asked for on other threads appear on the main thread, in order.
TEST_F(AlertsTest, AlertsFromOtherThreadsRunOnTheMainThreadInOrder) {
    std::thread worker([] {
        for (int i = 0; i < 3; ++i)
            TSUtilityAlerts::showAlertWithTitle(QString::number(i), QString());
    });
    worker.join();
    runMainQueue();
    const auto shown = alerts->shown();
    ASSERT_EQ(shown.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(shown[i].alert.messageText, QString::number(i));
}

// A presenter that keeps each alert open until the test answers it.
class HeldAlertPresenter : public platform::AlertPresenter {
public:
    void runModal(const platform::Alert& alert, Completion completion) override {
        open.push_back({alert.messageText, std::move(completion)});
    }
    void beginSheetModal(const platform::Alert& alert, QWidget*, Completion completion) override {
        runModal(alert, std::move(completion));
    }
    std::vector<std::pair<QString, Completion>> open;
};

TEST_F(AlertsTest, NextAlertWaitsUntilTheOneBeforeIsAnswered) {
    auto held = std::make_shared<HeldAlertPresenter>();
    platform::AlertPresenter::setShared(held);
    TSUtilityAlerts::showAlertWithTitle(QStringLiteral("first"), QString());
    TSUtilityAlerts::showServerCommunicationErrorMessageWithTerminateAppOption(true);
    TSUtilityAlerts::showAlertWithTitle(QStringLiteral("third"), QString());
    runMainQueue();
    ASSERT_EQ(held->open.size(), 1u);
    EXPECT_EQ(held->open[0].first, QStringLiteral("first"));

    held->open[0].second(platform::AlertFirstButtonReturn);
    runMainQueue();
    ASSERT_EQ(held->open.size(), 2u);
    EXPECT_EQ(terminations, 0);
    held->open[1].second(platform::AlertFirstButtonReturn);
    EXPECT_EQ(terminations, 1);
    runMainQueue();
    ASSERT_EQ(held->open.size(), 3u);
    EXPECT_EQ(held->open[2].first, QStringLiteral("third"));
    held->open[2].second(platform::AlertFirstButtonReturn);
    runMainQueue();
}

TEST_F(AlertsTest, PreparedAlertHasTwoButtonsEvenWithoutTitles) {
    const platform::Alert alert =
        TSUtilityAlerts::getAlertWithButtonTitles(QStringLiteral("Continue"), std::nullopt, std::nullopt, QStringLiteral("info"));
    EXPECT_EQ(alert.buttonTitles, QStringList({"Continue", ""}));
    EXPECT_EQ(alert.messageText, QString());
    EXPECT_EQ(alert.informativeText, QStringLiteral("info"));
    EXPECT_TRUE(alerts->shown().empty());
    EXPECT_EQ(joined(loggedMessages()), "START\nEND");
}

// The notice is recorded as event 3112 with the advisor's directory id, the
// empty text when there is none.
TEST_F(AlertsTest, InfoSecAlertLogsTheEventThenShowsTheNotice) {
    struct Row {
        QVariantMap info;
        QString reason;
    } rows[] = {
        {{{"tesseraId", QStringLiteral("9")}, {"advisorZuid", QStringLiteral("ZU-42")}}, QStringLiteral("ZUID of the advisor:ZU-42")},
        {{{"tesseraId", QStringLiteral("9")}}, QStringLiteral("ZUID of the advisor:")},
    };
    for (const Row& row : rows) {
        alerts->clear();
        signIn(row.info);
        TSUtilityAlerts::showInfoSecAlert();
        const QVariantMap params = channel->lastRequest().value("inputParams").toMap();
        EXPECT_EQ(platform::integerValue(channel->lastRequest().value("api")), 1011);
        EXPECT_EQ(platform::integerValue(params.value("eventId")), 3112);
        EXPECT_EQ(params.value("reasonText").toString(), row.reason);
        runMainQueue();
        ASSERT_EQ(alerts->shown().size(), 1u);
        EXPECT_EQ(describe(alerts->shown()[0].alert), "[LOC_TSSOKTitle] | [LOC_InfoSecTitle] | [LOC_InfoSecMessage] | 2");
    }
}

// The application's presenter: a message box opened without a nested event
// loop, answering with the pressed button's return code.
TEST_F(AlertsTest, MessageBoxPresenterAnswersWithTheButtonsReturnCode) {
    platform::ui::MessageBoxAlertPresenter presenter;
    platform::Alert alert;
    alert.messageText = QStringLiteral("Close Window?");
    alert.informativeText = QStringLiteral("All sessions end.");
    alert.alertStyle = AlertStyle::Critical;
    alert.addButtonWithTitle(QStringLiteral("Close"));
    alert.addButtonWithTitle(QStringLiteral("Cancel"));

    std::vector<int> responses;
    presenter.runModal(alert, [&](int response) { responses.push_back(response); });
    QMessageBox* box = openMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), alert.messageText);
    EXPECT_EQ(box->informativeText(), alert.informativeText);
    // A question, with the application's name as its title.
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    EXPECT_EQ(box->windowTitle(), QGuiApplication::applicationDisplayName());
    EXPECT_FALSE(box->windowTitle().isEmpty());
    ASSERT_EQ(box->buttons().size(), 2);
    // The desktop's order comes from the roles: the first is the default and
    // accepts, the last turns the alert down and is Escape's.
    EXPECT_EQ(box->buttonRole(box->buttons().first()), QMessageBox::AcceptRole);
    EXPECT_EQ(box->defaultButton(), box->buttons().first());
    EXPECT_EQ(box->buttonRole(box->buttons().last()), QMessageBox::RejectRole);
    EXPECT_EQ(box->escapeButton(), box->buttons().last());
    QAbstractButton* cancel = nullptr;
    for (QAbstractButton* button : box->buttons())
        if (button->text() == QStringLiteral("Cancel"))
            cancel = button;
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    QApplication::processEvents();
    EXPECT_EQ(responses, std::vector<int>({platform::AlertSecondButtonReturn}));
    EXPECT_EQ(openMessageBox(), nullptr);
}

// The advisor window's question before a session ends, as the advisor reads
// it, kept as a picture in both palettes.
TEST_F(AlertsTest, TheEndOfSessionQuestionAsTheAdvisorReadsIt) {
    const auto texts = testing_support::applicationTexts(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES)));
    platform::ui::MessageBoxAlertPresenter presenter;
    QWidget window;
    window.resize(640, 400);
    window.show();
    platform::Alert alert;
    alert.alertStyle = AlertStyle::Critical;
    alert.messageText = texts(QStringLiteral("LOC_TSSAlertEndScreenSharing"));
    alert.informativeText = texts(QStringLiteral("LOC_TSSCloseAllSessions"));
    alert.buttonTitles = {texts(QStringLiteral("LOC_EndSession")), texts(QStringLiteral("LOC_TSSCancelLabelTitle"))};
    alert.defaultButton = 1;
    std::vector<int> responses;
    presenter.beginSheetModal(alert, &window, [&](int response) { responses.push_back(response); });
    QMessageBox* box = openMessageBox();
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* button : box->buttons())
        EXPECT_FALSE(button->text().startsWith(QStringLiteral("LOC_"))) << button->text().toStdString();
    // A question whose first answer ends something: Return gives the safe one.
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    ASSERT_TRUE(box->defaultButton());
    EXPECT_EQ(box->defaultButton()->text(), texts(QStringLiteral("LOC_TSSCancelLabelTitle")));
    EXPECT_TRUE(testing_support::saveScreenshot(box, QStringLiteral("alerts/end-of-session")));
    presenter.endSheet(&window, platform::AlertSecondButtonReturn);
    QApplication::processEvents();
    EXPECT_EQ(responses, std::vector<int>({platform::AlertSecondButtonReturn}));
}

// A sheet ended by code answers with the code given, once, and closes.
TEST_F(AlertsTest, MessageBoxPresenterEndsASheetByCode) {
    platform::ui::MessageBoxAlertPresenter presenter;
    QWidget window;
    window.show();
    platform::Alert alert;
    alert.messageText = QStringLiteral("Update the case?");
    alert.addButtonWithTitle(QStringLiteral("Continue"));
    alert.addButtonWithTitle(QStringLiteral("Update"));
    std::vector<int> responses;
    presenter.beginSheetModal(alert, &window, [&](int response) { responses.push_back(response); });
    ASSERT_NE(openMessageBox(), nullptr);
    presenter.endSheet(&window, 678);
    QApplication::processEvents();
    EXPECT_EQ(responses, std::vector<int>({678}));
    EXPECT_EQ(openMessageBox(), nullptr);
    presenter.endSheet(&window, 678);  // none left
    EXPECT_EQ(responses.size(), 1u);
}

// An alert whose text comes as an accessory (a message with a live link):
// the text stands in the box's text column above its buttons, at a width a
// line reads at, with or without a message and an informative text, and
// keeps its place when the box lays itself out again for a new informative
// text. Without a message the text leads, beside the icon.
TEST_F(AlertsTest, AnAccessoryTextStandsAboveTheButtonsAtAReadableWidth) {
    const auto texts = testing_support::applicationTexts(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES)));
    const QString error = texts(QStringLiteral("LOC_SharedSettingsUnknownError"));
    const QString feedback = texts(QStringLiteral("LOC_SubmitFeedback"));
    ASSERT_FALSE(error.startsWith(QStringLiteral("LOC_")));
    struct Case {
        const char* name;
        QString message;
        QString informative;
        QString laterInformative;
    };
    const Case cases[] = {
        {"accessory-only", QString(), QString(), QString()},
        {"with-message", QStringLiteral("Shared settings could not start"), QString(), QString()},
        {"with-message-and-informative", QStringLiteral("Shared settings could not start"), QStringLiteral("Sign in again."), QString()},
        {"informative-added-later", QStringLiteral("Shared settings could not start"), QString(), QStringLiteral("Ends in 10 seconds.")},
    };
    platform::ui::MessageBoxAlertPresenter presenter;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        QWidget window;
        window.resize(900, 560);
        window.show();
        platform::Alert alert;
        alert.alertStyle = AlertStyle::Critical;
        alert.messageText = each.message;
        alert.informativeText = each.informative;
        alert.accessoryText = platform::AttributedString(error + u' ', platform::TextAttributes{});
        platform::TextAttributes link;
        link.color = platform::TextAttributes::Color::Blue;
        link.underline = true;
        link.link = QUrl(QStringLiteral("https://feedback.corvana.example/"));
        alert.accessoryText->append(platform::AttributedString(feedback, link));
        presenter.beginSheetModal(alert, &window, nullptr);
        QMessageBox* box = openMessageBox();
        ASSERT_NE(box, nullptr);
        if (!each.laterInformative.isEmpty()) {
            presenter.setInformativeText(&window, each.laterInformative);
            for (int round = 0; round < 5; ++round)
                QApplication::processEvents();
        }
        auto* accessory = box->findChild<QLabel*>(QStringLiteral("alertAccessory"));
        auto* buttons = box->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(accessory && buttons);
        const QRect text = accessory->contentsRect().translated(accessory->pos());
        const QRect row = buttons->geometry();
        EXPECT_TRUE(accessory->isVisible());
        EXPECT_TRUE(box->rect().contains(text)) << "the text runs out of the box";
        EXPECT_LE(text.bottom(), row.top()) << "the text is not above the buttons";
        // The error and its link take two lines at most: not a word a line.
        // At the size of the box's other texts.
        const QFontMetrics metrics = accessory->fontMetrics();
        EXPECT_LE(text.height(), 2 * metrics.lineSpacing() + 4) << "the text is " << text.width() << " wide";
        EXPECT_GE(text.width(), metrics.horizontalAdvance(error) / 2);
        // Under the message and the informative text, in their column.
        for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"})
            if (auto* above = box->findChild<QLabel*>(QLatin1String(name)); above && above->isVisible() && !above->text().isEmpty()) {
                EXPECT_LE(above->geometry().bottom(), text.top()) << name;
                EXPECT_EQ(above->geometry().left(), text.left()) << name;
            }
        EXPECT_TRUE(testing_support::saveScreenshot(box, QStringLiteral("alerts/accessory-") + QLatin1String(each.name)));
        presenter.endSheet(&window, platform::AlertFirstButtonReturn);
        QApplication::processEvents();
    }
}

TEST(ToolTipTest, ShownAtOnceOnlyForAViewInAWindow) {
    QLabel loose(QStringLiteral("loose"));
    loose.setToolTip(QStringLiteral("not shown"));
    platform::ui::forceShowToolTip(&loose);
    EXPECT_FALSE(QToolTip::isVisible());

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLabel(QStringLiteral("field"));
    field->setToolTip(QStringLiteral("Enter the case ID"));
    layout->addWidget(field);
    window.show();
    platform::ui::forceShowToolTip(field);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Enter the case ID"));
    QToolTip::hideText();
}
