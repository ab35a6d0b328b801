// The advisor window's screenshot: the names from a fixed time, the save
// panel's answers, the files written, the web-service events and the host's
// copy with its event and its erasing.

#include "AdvisorWindowTestSupport.h"

#include "app/foundation/TSUtility.h"
#include "platform/ManualQueue.h"
#include "platform/ui/SavePanel.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QTimeZone>
#include <QToolButton>

using namespace window_testing;
using testing_support::waitUntil;

namespace {

const QDateTime Start(QDate(2024, 3, 2), QTime(14, 3, 5), QTimeZone::utc());

TEST(ScreenshotNames, AreBuiltFromTheAdvisorTheSessionAndTheStartInGmt) {
    const auto names = tessera::TSSAdvisorWindowController::screenshotNames(Start.toTimeZone(QTimeZone(3600)), QStringLiteral("42"),
                                                                           QStringLiteral("7"));
    EXPECT_EQ(names.screenshotName, QStringLiteral("42_7_20240302140305_PNG"));
    EXPECT_EQ(names.uploadFile, QStringLiteral("SCREENSHOT_42_7_20240302140305_PNG.png"));
    EXPECT_EQ(names.hostCopy, QStringLiteral("SCREENSHOT_tmp_42_7_20240302140305_PNG.png"));
    // A missing or non-text value leaves its field empty.
    EXPECT_EQ(tessera::TSSAdvisorWindowController::screenshotNames(Start, QStringLiteral("42"), QVariant()).screenshotName,
              QStringLiteral("42__20240302140305_PNG"));
    EXPECT_EQ(tessera::TSSAdvisorWindowController::screenshotNames(Start, 42, QStringLiteral("7")).screenshotName,
              QStringLiteral("_7_20240302140305_PNG"));
    EXPECT_EQ(tessera::TSSAdvisorWindowController::savedScreenshotPath(QStringLiteral("/d/shot")), QStringLiteral("/d/shot.png"));
    EXPECT_EQ(tessera::TSSAdvisorWindowController::savedScreenshotPath(QStringLiteral("/d/shot.png")), QStringLiteral("/d/shot.png"));
}

// Channel 1 answering every message, as a host that acknowledges.
class AnsweringHostLink : public HostLink {
public:
    void sendData(const QVariant& payload, ReplyHandler handler) override {
        HostLink::sendData(payload, nullptr);
        if (handler)
            handler(QVariantMap{{QStringLiteral("STATUS"), QStringLiteral("OK")}}, std::nullopt);
    }
};

class AdvisorWindowScreenshotTest : public AdvisorWindowTest {
protected:
    void SetUp() override {
        AdvisorWindowTest::SetUp();
        platform::ui::SavePanel::setShared(panel);
        window->setScreenshotClockForTesting([] { return Start; });
        window->window()->show();
    }
    void TearDown() override {
        platform::ui::SavePanel::setShared(nullptr);
        AdvisorWindowTest::TearDown();
    }

    QString metaData(const QString& name) const { return QDir(tessera::TSUtility::getMetaDataFolder()).filePath(name); }
    QList<QVariantMap> hostEvents() { return hostEventsOfType(QStringLiteral("SCREENSHOT_UPDATE_EVENT")); }
    // Takes a screenshot and waits for the panel.
    bool screenshotUpToThePanel() {
        const std::size_t before = panel->requests().size();
        window->captureScreenShot();
        return waitUntil([&] { return panel->requests().size() == before + 1; });
    }
    bool panelAnswered() {
        panel->answerHeld();
        return drainMainQueue();
    }

    std::shared_ptr<platform::ui::RecordingSavePanel> panel = std::make_shared<platform::ui::RecordingSavePanel>();
    const QString upload = QStringLiteral("SCREENSHOT_4242_100_20240302140305_PNG.png");
    const QString hostCopy = QStringLiteral("SCREENSHOT_tmp_4242_100_20240302140305_PNG.png");
};

TEST_F(AdvisorWindowScreenshotTest, WithoutASessionViewOnlyTheFlagIsReset) {
    window->captureScreenShot();
    ASSERT_TRUE(drainMainQueue());
    EXPECT_FALSE(window->isScreenShotButtonSelected());
    EXPECT_TRUE(panel->requests().empty());
}

TEST_F(AdvisorWindowScreenshotTest, SavedTheWindowGoesToTheChosenFileTheUploadFolderAndTheHost) {
    const auto sessions = openTabs(1);
    sessions[0]->setUserInfoValue(QStringLiteral("interactionId"), QStringLiteral("INT-7"));
    panel->holdAnswers(true);
    ASSERT_TRUE(screenshotUpToThePanel());
    EXPECT_TRUE(window->isScreenShotButtonSelected());
    EXPECT_FALSE(window->addButtonPopup()->isEnabled());
    const platform::ui::SavePanelRequest request = panel->requests().back();
    EXPECT_EQ(request.window, window->window());
    EXPECT_EQ(request.directory, QDir(home.path() + QStringLiteral("/home")).filePath(QStringLiteral("Desktop")));
    EXPECT_EQ(request.nameFilters, QStringList{QStringLiteral("PNG image (*.png)")}) << "the panel offers PNG";

    const QString chosen = home.filePath(QStringLiteral("shot"));
    panel->answerNextWith(platform::ui::SavePanelOK, chosen);
    ASSERT_TRUE(panelAnswered());
    EXPECT_FALSE(window->isScreenShotButtonSelected());
    EXPECT_FALSE(QImage(chosen + QStringLiteral(".png")).isNull());
    EXPECT_FALSE(QImage(metaData(upload)).isNull());
    EXPECT_TRUE(QFile::exists(metaData(hostCopy)));
    EXPECT_TRUE(waitUntil([&] { return webService->eventTexts(1003, 2005) == QStringList{QStringLiteral("Remote screenshot taken")}; }));

    const QList<QVariantMap> events = hostEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].value(QStringLiteral("MESSAGE_ID")), QStringLiteral("1002"));
    EXPECT_EQ(events[0].value(QStringLiteral("TXN_ID")), QStringLiteral("INT-7"));
    const QVariantMap parameters = events[0].value(QStringLiteral("EVENT_PARAM")).toMap();
    EXPECT_EQ(parameters.value(QStringLiteral("filePath")), metaData(hostCopy));
    EXPECT_EQ(platform::integerValue(parameters.value(QStringLiteral("fileSize"))), QFileInfo(metaData(hostCopy)).size());
    EXPECT_EQ(parameters.value(QStringLiteral("LSID")), QStringLiteral("LS-1"));

    // The host did not answer: its copy stays until the session ends.
    EXPECT_TRUE(QFile::exists(metaData(hostCopy)));
    window->removeActiveSessionViewController();
    EXPECT_FALSE(QFile::exists(metaData(hostCopy)));
    EXPECT_TRUE(QFile::exists(metaData(upload))) << "the upload service's file stays";
}

TEST_F(AdvisorWindowScreenshotTest, TheHostsAnswerErasesItsCopy) {
    tessera::TSCommunicationChannel::setChannelForTesting(1, std::make_shared<AnsweringHostLink>());
    openTabs(1);
    panel->answerNextWith(platform::ui::SavePanelOK, home.filePath(QStringLiteral("shot.png")));
    ASSERT_TRUE(screenshotUpToThePanel());
    ASSERT_TRUE(drainMainQueue());
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("shot.png"))));
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("shot.png.png"))));
    EXPECT_TRUE(QFile::exists(metaData(upload)));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(metaData(hostCopy)); }));
}

TEST_F(AdvisorWindowScreenshotTest, ACancelledPanelOrAnUnwritableUploadFile) {
    openTabs(1);
    // Cancelled: nothing written, nothing sent, the buttons back.
    panel->answerNextWith(platform::ui::SavePanelCancel);
    ASSERT_TRUE(screenshotUpToThePanel());
    ASSERT_TRUE(drainMainQueue());
    EXPECT_FALSE(window->isScreenShotButtonSelected());
    EXPECT_FALSE(QFile::exists(metaData(upload)));
    EXPECT_TRUE(hostEvents().isEmpty());
    EXPECT_EQ(webService->requestCount(1003), 0);

    // The upload and host copies cannot be written (what is in their way
    // stands for a full disk): 2044, and the advisor is told that the
    // screenshot is not with the session's records yet.
    const auto timers = platform::ManualQueue::create(QStringLiteral("window timers"));
    tessera::TSBaseAdvisorWindowController::setTimerQueueForTesting(timers);
    ASSERT_TRUE(QDir().mkpath(metaData(upload)));
    ASSERT_TRUE(QDir().mkpath(metaData(hostCopy)));
    panel->answerNextWith(platform::ui::SavePanelOK, home.filePath(QStringLiteral("second")));
    ASSERT_TRUE(screenshotUpToThePanel());
    ASSERT_TRUE(drainMainQueue());
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("second.png"))));
    EXPECT_TRUE(waitUntil([&] { return webService->eventTexts(1003, 2044) == QStringList{QStringLiteral("Remote screenshot failed")}; }));
    EXPECT_TRUE(webService->eventTexts(1003, 2005).isEmpty());
    EXPECT_TRUE(hostEvents().isEmpty());
    EXPECT_FALSE(window->isScreenShotButtonSelected());
    const auto shown = alerts->shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().alert.messageText, tessera::localizedText(QStringLiteral("LOC_TSScreenshotNotStoredTitle")));

    // Nothing is written while it cannot be; once it can, both copies are
    // written, the upload is taken (2005) and the host hears of its copy.
    timers->advance(tessera::AdvisorScreenshots::UnwrittenRetryInterval);
    EXPECT_TRUE(webService->eventTexts(1003, 2005).isEmpty());
    ASSERT_TRUE(QDir(metaData(upload)).removeRecursively());
    ASSERT_TRUE(QDir(metaData(hostCopy)).removeRecursively());
    timers->advance(tessera::AdvisorScreenshots::UnwrittenRetryInterval);
    EXPECT_TRUE(QFileInfo(metaData(upload)).isFile());
    EXPECT_TRUE(waitUntil([&] { return webService->eventTexts(1003, 2005) == QStringList{QStringLiteral("Remote screenshot taken")}; }));
    EXPECT_TRUE(waitUntil([&] { return hostEvents().size() == 1; }));
    timers->advance(tessera::AdvisorScreenshots::UnwrittenRetryInterval);
    EXPECT_EQ(webService->eventTexts(1003, 2005).size(), 1) << "written once";
    tessera::TSBaseAdvisorWindowController::setTimerQueueForTesting(nullptr);
}

TEST_F(AdvisorWindowScreenshotTest, LeftoverHostCopiesAreErasedAndNothingElse) {
    const QString folder = home.filePath(QStringLiteral("leftovers"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList names{QStringLiteral("SCREENSHOT_tmp_1_2_3_PNG.png"), QStringLiteral("SCREENSHOT_1_2_3_PNG.png"),
                            QStringLiteral("other.png")};
    for (const QString& name : names) {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png");
    }
    EXPECT_EQ(tessera::TSSAdvisorWindowController::eraseHostScreenshotsIn(folder), 1);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), (QStringList{QStringLiteral("SCREENSHOT_1_2_3_PNG.png"), QStringLiteral("other.png")}));
}

} // namespace
