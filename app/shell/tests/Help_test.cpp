// The help entries: the feedback pages, the console's password reset, the
// diagnostics companion or window, and the bridge's hooks to the agent.

#include "app/NativeBridge/base/NBRequest.h"
#include "app/foundation/LocalizedText.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/shell/tests/MainViewControllerTestSupport.h"
#include "platform/ui/UrlOpener.h"
#include "testing/Waiting.h"

namespace {

using namespace shell_testing;

class HelpTest : public MainViewControllerTest {
protected:
    void SetUp() override {
        MainViewControllerTest::SetUp();
        platform::ui::UrlOpener::startRecording();
        tessera::TSSAppDelegate::setWindlassLaunchURL(QStringLiteral("com.corvana.windlass://Tessera?TSVersion=%@&TSJobRole=%@"));
        tessera::TSSAppDelegate::DiagnosticsHooks hooks;
        hooks.makeDiagnosticsWindow = [this] {
            ++windowsMade;
            return std::make_unique<QWidget>();
        };
        hooks.launchDiagnosticsUI = [this](const tessera::NBRequestPtr& request) { launched.append(request->tabId()); };
        hooks.closeDiagnosticsUI = [this](const QString& tab, const QString& suite) { closedRows.append(tab + QLatin1Char('/') + suite); };
        appDelegate->setDiagnosticsHooks(hooks);
    }
    void TearDown() override {
        platform::ui::UrlOpener::stopRecording();
        tessera::TSSAppDelegate::setWindlassLaunchURL(QString());
        MainViewControllerTest::TearDown();
    }
    static std::vector<QUrl> openedOnceIdle() {
        bool drained = false;
        platform::Queue::main()->async([&drained] { drained = true; });
        EXPECT_TRUE(testing_support::waitUntil([&] { return drained; }));
        return platform::ui::UrlOpener::recorded();
    }
    // The addresses once `count` of them are open: a link may be opened from
    // an alert's answer or a configuration reply, a step after the request.
    static std::vector<QUrl> openedOnceThere(std::size_t count) {
        EXPECT_TRUE(testing_support::waitUntil([count] { return platform::ui::UrlOpener::recorded().size() >= count; }));
        return openedOnceIdle();
    }
    std::vector<qint64> eventIds() const {
        std::vector<qint64> ids;
        for (const QVariantMap& event : webService->requestsOf(1011))
            ids.push_back(event.value(QStringLiteral("inputParams")).toMap().value(QStringLiteral("eventId")).toLongLong());
        return ids;
    }

    int windowsMade = 0;
    QStringList launched;
    QStringList closedRows;
};

TEST_F(HelpTest, HelpOpensTheFeedbackPageOrTheCommunityPage) {
    signIn();
    loadConfiguration({{QStringLiteral("FEEDBACK_URL"), QStringLiteral("https://feedback.example/tessera")}});
    appDelegate->didClickTesseraHelp();
    EXPECT_EQ(openedOnceThere(1), std::vector<QUrl>{QUrl(QStringLiteral("https://feedback.example/tessera"))});
    EXPECT_TRUE(alerts->shown().empty());

    // A retail advisor gets the alert; Open opens the article, and no
    // feedback address is asked for.
    signIn({{QStringLiteral("advisorBusinessUnit"), QStringLiteral("KTRS")}});
    alerts->answerNextWith(platform::AlertFirstButtonReturn);
    appDelegate->didClickTesseraHelp();
    const auto opened = openedOnceThere(2);
    ASSERT_EQ(alerts->shown().size(), 1u);
    EXPECT_EQ(alerts->shown().front().alert.messageText, tessera::localizedText(QStringLiteral("LOC_LumenorFeedbackTitle")));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened.back().scheme(), QStringLiteral("https"));
}

TEST_F(HelpTest, OnlyHttpsAndTheCompanionsSchemeAreOpened) {
    signIn();
    // Before the configuration arrives the reset entry opens nothing.
    appDelegate->resetOutpostPassword();
    loadConfiguration({{QStringLiteral("OUTPOST_PWD_RESET_URL"), QStringLiteral("file:///etc/passwd")},
                       {QStringLiteral("FEEDBACK_URL"), QStringLiteral("javascript:alert(1)")}});
    appDelegate->resetOutpostPassword();
    appDelegate->didClickTesseraHelp();
    EXPECT_TRUE(openedOnceIdle().empty()) << "a file and a script link are refused";
    EXPECT_TRUE(tessera::TSSAppDelegate::openHelpLink(QUrl(QStringLiteral("com.corvana.windlass://Tessera"))));
    EXPECT_FALSE(tessera::TSSAppDelegate::openHelpLink(QUrl(QStringLiteral("http://plain.example/"))));
}

TEST_F(HelpTest, TheDiagnosticsEntryOpensTheCompanionOrTheWindow) {
    signIn({{QStringLiteral("windlassEnabled"), 1}, {QStringLiteral("advisorRoleDesc"), QStringLiteral("Senior Advisor")}});
    appDelegate->launchPlexaOrWindlass();
    ASSERT_EQ(openedOnceIdle().size(), 1u);
    const QString link = platform::ui::UrlOpener::recorded().front().toString(QUrl::FullyEncoded);
    EXPECT_TRUE(link.endsWith(QStringLiteral("TSJobRole=Senior%20Advisor"))) << link.toStdString();
    EXPECT_EQ(eventIds(), std::vector<qint64>{3120});

    // No application for the companion's scheme: event 3121 and the alert,
    // each time.
    platform::ui::UrlOpener::startRecording({QStringLiteral("com.corvana.windlass")});
    appDelegate->launchPlexaOrWindlass();
    appDelegate->launchPlexaOrWindlass();
    openedOnceIdle();
    EXPECT_EQ(eventIds(), (std::vector<qint64>{3120, 3121, 3121}));
    EXPECT_EQ(alerts->shown().size(), 2u);
    EXPECT_EQ(windowsMade, 0) << "the diagnostics window is not offered then";

    // Without the companion: the diagnostics window, once; later it comes forward.
    signIn({{QStringLiteral("windlassEnabled"), 0}});
    appDelegate->launchPlexaOrWindlass();
    QWidget* window = appDelegate->diagnosticsWindow();
    ASSERT_NE(window, nullptr);
    appDelegate->launchPlexaOrWindlass();
    EXPECT_EQ(windowsMade, 1);
    EXPECT_EQ(eventIds().size(), 4u) << "an open window comes forward without an event";
    appDelegate->openPlexaWindow();
    EXPECT_EQ(windowsMade, 2) << "a fresh window replaces the open one";
}

TEST_F(HelpTest, TheBridgesHooks) {
    appDelegate->startDiagnostics(std::make_shared<tessera::NBRequest>(QStringLiteral("12"), QStringLiteral("3"), QString(), QString(),
                                                                       QString(), QString(), QString(), QString(), QString(),
                                                                       QString(), QString(), 1, 5));
    appDelegate->closeDiagnosticsRow(QStringLiteral("12"), QStringLiteral("3"));
    EXPECT_EQ(launched, QStringList{"12"});
    EXPECT_EQ(closedRows, QStringList{"12/3"});
    const QVariantMap reply{{QStringLiteral("MESSAGE_ID"), 4001}, {QStringLiteral("TAB_ID"), QStringLiteral("12")}};
    appDelegate->didReceivedResponseWithDictionary(reply);
    ASSERT_FALSE(agent->sent().empty());
    EXPECT_EQ(agent->sent().back().toMap(), reply);
}

} // namespace
