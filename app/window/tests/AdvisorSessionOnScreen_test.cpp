// A session tab recorded by the recording framework itself: the window is a
// real X11 window on a server without a screen, captured, encoded and sent
// to the stand-in recording service.

#include "AdvisorWindowTestSupport.h"

#include "frameworks/recording/tests/NarwhalTestSupport.h"
#include "testing/MediaProbe.h"
#include "testing/recording/RecordingServiceStandIn.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWindow>

using namespace window_testing;
using testing_support::RecordingServiceStandIn;
using testing_support::waitUntil;
using namespace std::chrono_literals;

namespace {

// Starting the X11 capture and the encoder takes a while on a loaded machine.
constexpr std::chrono::milliseconds Long = 30s;

class AdvisorSessionOnScreenTest : public AdvisorWindowTest {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        AdvisorWindowTest::SetUp();
        platform::PasswellFramework::setShared(passwell);
        platform::DistributedNotificationCenter::setShared(center);
        webService->setReplyForApi(999, {{"responseCode", platform::number(qint64(0))}, {"returnParams", QVariantMap{{"qsrToken", "T-1"}}}});
    }
    void TearDown() override {
        AdvisorWindowTest::TearDown();
        platform::DistributedNotificationCenter::setShared(nullptr);
        platform::PasswellFramework::setShared(nullptr);
    }

    // The last segment of the recording once it and all before it are in.
    std::optional<RecordingServiceStandIn::Upload> finalUpload() {
        std::optional<RecordingServiceStandIn::Upload> found;
        service.waitUntil([&](const RecordingServiceStandIn& s) {
            for (const auto& upload : s.uploads()) {
                if (upload.fields.value(QStringLiteral("lastFile")) == QLatin1String("true") && upload.answeredStatus == 200)
                    found = upload;
            }
            if (!found)
                return false;
            const QVariantMap session =
                QJsonDocument::fromJson(found->fields.value(QStringLiteral("sessionMetaData")).toUtf8()).object().toVariantMap();
            return s.segments(found->recordingUUID).size() >= session.value(QStringLiteral("TotalNoOfSegments")).toInt() - 1;
        });
        return found;
    }

    RecordingServiceStandIn service;
    narwhal_test::FrameworkSettings settings{service.resourceURL()};
    std::shared_ptr<platform::FakeDistributedNotificationCenter> center =
        std::make_shared<platform::FakeDistributedNotificationCenter>();
    std::shared_ptr<platform::FakePasswellFramework> passwell = std::make_shared<platform::FakePasswellFramework>(nullptr, center);
};

TEST_F(AdvisorSessionOnScreenTest, TheTabsWindowIsRecordedWithTheSessionsTimes) {
    openTabs(1);
    const auto tab = window->getActiveContentViewController();
    ASSERT_TRUE(tab);
    window->window()->resize(640, 400);
    window->window()->show();
    ASSERT_TRUE(waitUntil([&] { return window->window()->windowHandle() && window->window()->windowHandle()->isExposed(); }, Long));

    window->startScreenSharingInActiveContentView();
    ASSERT_TRUE(waitUntil([&] { return tab->isNarwhalRecordingStarted(); }, Long));
    // A segment of the window's pictures reaches the service.
    ASSERT_TRUE(service.waitUntil([](const RecordingServiceStandIn& s) {
        const QStringList recordings = s.recordingUUIDs();
        return !recordings.isEmpty() && s.segments(recordings.first()).size() >= 2;
    }));
    tab->stopSession();
    ASSERT_TRUE(waitUntil([&] { return !tab->isNarwhalRecordingStarted(); }, Long));

    const auto last = finalUpload();
    ASSERT_TRUE(last);
    const QVariantMap session =
        QJsonDocument::fromJson(last->fields.value(QStringLiteral("sessionMetaData")).toUtf8()).object().toVariantMap();
    EXPECT_EQ(session.value(QStringLiteral("SessionID")).toString(), QStringLiteral("100"));
    EXPECT_FALSE(session.value(QStringLiteral("SessionStartTime")).toString().isEmpty());
    EXPECT_FALSE(session.value(QStringLiteral("SessionEndTime")).toString().isEmpty());

    const QString movie = home.filePath(QStringLiteral("recording.mp4"));
    ASSERT_TRUE(service.writeRecording(last->recordingUUID, movie));
    QString problem;
    const auto video = testing_support::probeVideo(movie, &problem);
    ASSERT_TRUE(video) << problem.toStdString();
    EXPECT_EQ(video->codecName, QStringLiteral("h264"));
    EXPECT_GE(video->frameCount, 1);
    // The movie has the window's size (in points; an odd side loses its last
    // pixel, as the encoder wants even sides).
    const QSize size = window->window()->size();
    EXPECT_EQ(video->width, size.width() - size.width() % 2);
    EXPECT_EQ(video->height, size.height() - size.height() % 2);
}

} // namespace
