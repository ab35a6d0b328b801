// The advisor window's recording: the capture properties from the server's
// values, the movie's name, the checks before a start, and where it starts.

#include "AdvisorWindowTestSupport.h"

#include "app/foundation/TSUtility.h"
#include "frameworks/networking/LTScreenRecorderProcessor.h"
#include "platform/ManualQueue.h"
#include "platform/ipc/ServiceRegistry.h"
#include "testing/BuildPaths.h"
#include "testing/MediaProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QTimeZone>

using namespace window_testing;
using testing_support::waitUntil;

namespace {

const QDateTime RecordingStart(QDate(2024, 3, 2), QTime(14, 3, 5), QTimeZone::utc());

TEST(RecordingProperties, TakeEachDeliveredValueAndLeaveTheOthersToTheService) {
    using W = tessera::TSSAdvisorWindowController;
    const QString movie = W::recordingMovieName(QStringLiteral("42"), QStringLiteral("7"), RecordingStart);
    EXPECT_EQ(movie, QStringLiteral("42_7_20240302140305_MOV"));

    const QVariantMap all{{QStringLiteral("SCREENRECORDING_FILENAME"), QStringLiteral("rec")},
                          {QStringLiteral("SCREENRECORDING_BITRATE"), QStringLiteral("400")},
                          {QStringLiteral("SCREENRECORDING_RESOLUTION_X"), QStringLiteral("1280")},
                          {QStringLiteral("SCREENRECORDING_RESOLUTION_Y"), QStringLiteral("720")},
                          {QStringLiteral("SCREENRECORDING_CODEC"), QStringLiteral("H264")},
                          {QStringLiteral("SCREENRECORDING_ASPECTRATIO_X"), QStringLiteral("16")},
                          {QStringLiteral("SCREENRECORDING_ASPECTRATIO_Y"), QStringLiteral("9")},
                          {QStringLiteral("SCREENRECORDING_SCALINGMODE"), QStringLiteral("RESIZEASPECT")},
                          {QStringLiteral("SCREENRECORDING_DISKSPACENEEDED"), QStringLiteral("5000000000")}};
    const QVariantMap properties = W::recordingProperties(all, movie, QStringLiteral("/meta"));
    EXPECT_EQ(properties.value(QStringLiteral("ScreenRecordingFilename")), QStringLiteral("rec_42_7_20240302140305_MOV"));
    EXPECT_EQ(properties.value(QStringLiteral("ScreenRecordingPath")), QStringLiteral("/meta"));
    EXPECT_EQ(platform::integerValue(properties.value(QStringLiteral("AverageBitRate"))), 400);
    EXPECT_EQ(platform::integerValue(properties.value(QStringLiteral("AVVideoCleanApertureHeightKey"))), 720);
    EXPECT_EQ(properties.value(QStringLiteral("AVVideoCodecKey")), QStringLiteral("H264"));
    EXPECT_EQ(properties.value(QStringLiteral("Rec_MinspaceRequired")).value<quint64>(), 5000000000ull);
    EXPECT_EQ(properties.size(), 11);

    // A value not delivered leaves its key alone; the others still go.
    QVariantMap missing = all;
    missing.remove(QStringLiteral("SCREENRECORDING_BITRATE"));
    missing.remove(QStringLiteral("SCREENRECORDING_FILENAME"));
    const QVariantMap partial = W::recordingProperties(missing, movie, QStringLiteral("/meta"));
    EXPECT_FALSE(partial.contains(QStringLiteral("AverageBitRate")));
    EXPECT_EQ(platform::integerValue(partial.value(QStringLiteral("Rec_AspectRatioX"))), 16);
    // The upload service reads the name's second to fourth fields: without a
    // delivered first one the name has a first field still, and a delivered
    // one brings no "_" of its own.
    EXPECT_EQ(partial.value(QStringLiteral("ScreenRecordingFilename")), QStringLiteral("ScreenRecording_") + movie);
    missing.insert(QStringLiteral("SCREENRECORDING_FILENAME"), QStringLiteral("team_a"));
    EXPECT_EQ(W::recordingProperties(missing, movie, QStringLiteral("/meta")).value(QStringLiteral("ScreenRecordingFilename")),
              QStringLiteral("team-a_") + movie);
}

class AdvisorWindowRecordingTest : public AdvisorWindowTest {
protected:
    void SetUp() override {
        AdvisorWindowTest::SetUp();
        window->setScreenshotClockForTesting([] { return RecordingStart; });
        window->setRecordingQueueForTesting(recordingQueue);
    }
    void configure(const QVariantMap& values) {
        webService->setConfiguration(values);
        tessera::TSConfigurationManager::validateConfiguration();
    }
    bool starts(const std::shared_ptr<QuietSession>& session) {
        window->initiateScreenRecording(session);
        recordingQueue->runUntilIdle();
        return window->screenCaptureInProgress();
    }
    std::shared_ptr<platform::ManualQueue> recordingQueue = platform::ManualQueue::create(QStringLiteral("recording"));
};

// A connection starts the recording from what the window holds, taken on the
// main queue; the start runs on the recording queue, which the main queue
// does not wait for, and holds no window.
TEST_F(AdvisorWindowRecordingTest, AConnectionStartsItOffTheMainQueueFromWhatTheWindowHeldThere) {
    configure({{QStringLiteral("SCREEN_RECORD"), QStringLiteral("YES")}, {QStringLiteral("SCREENRECORDING_FILENAME"), QStringLiteral("rec")}});
    const auto sessions = openTabs(1);
    request->setUserInfoValue(QStringLiteral("metaDataToken"), QStringLiteral("token"));
    testing_support::DeviceProcess device;
    ASSERT_TRUE(connectSelectedTab(device));
    // One start waits for its queue (the window's own check stops a checked
    // build that asks it off the main queue).
    ASSERT_TRUE(waitUntil([&] { return recordingQueue->pendingCount() > 0; }));
    ASSERT_TRUE(drainMainQueue());
    EXPECT_EQ(recordingQueue->pendingCount(), 1u);
    EXPECT_FALSE(window->screenCaptureInProgress()) << "started before its queue ran";
    recordingQueue->runUntilIdle();
    EXPECT_TRUE(window->screenCaptureInProgress());
    EXPECT_EQ(window->lastRecordingProperties().value(QStringLiteral("ScreenRecordingFilename")),
              QStringLiteral("rec_4242_100_20240302140305_MOV"));
    window->stopScreenRecording();

    // Asked again: the start waiting for its queue holds no window.
    const long holders = window.use_count();
    window->initiateScreenRecording(sessions[0]);
    ASSERT_EQ(recordingQueue->pendingCount(), 1u);
    EXPECT_EQ(window.use_count(), holders) << "the start holds the window";
    recordingQueue->runUntilIdle();
}

TEST_F(AdvisorWindowRecordingTest, TheChecksBeforeAStart) {
    const auto sessions = openTabs(1);
    const auto session = sessions[0];
    EXPECT_FALSE(starts(session)) << "no configuration yet: the switch is not delivered";

    configure({{QStringLiteral("SCREEN_RECORD"), QStringLiteral("YES")},
               {QStringLiteral("SCREENRECORDING_FILENAME"), QStringLiteral("rec")},
               {QStringLiteral("OSTROM_REACHABLE_CHECK_BEFORE_RECORD"), QStringLiteral("YES")}});
    EXPECT_FALSE(starts(session)) << "no upload token on the request";
    request->setUserInfoValue(QStringLiteral("metaDataToken"), QStringLiteral(""));
    EXPECT_FALSE(starts(session)) << "an empty one";
    request->setUserInfoValue(QStringLiteral("metaDataToken"), QStringLiteral("token"));

    const auto delegate = tessera::TSMainViewController::sharedController()->appDelegate();
    delegate->setIsOstromReachable(false);
    EXPECT_FALSE(starts(session)) << "storage unreachable with the check on";
    delegate->setIsOstromReachable(true);

    session->setUserInfoValue(SessionInfoKey::iOSSession, QStringLiteral("YES"));
    EXPECT_FALSE(starts(session)) << "a handheld without its switch";
    session->setUserInfoValue(SessionInfoKey::iOSSession, QStringLiteral("NO"));
    EXPECT_TRUE(window->lastRecordingProperties().isEmpty());

    ASSERT_TRUE(starts(session));
    EXPECT_EQ(window->lastRecordingProperties().value(QStringLiteral("ScreenRecordingFilename")),
              QStringLiteral("rec_4242_100_20240302140305_MOV"));
    EXPECT_EQ(window->lastRecordingProperties().value(QStringLiteral("ScreenRecordingPath")), tessera::TSUtility::getMetaDataFolder());

    // A second connection while it runs starts nothing; closing stops it.
    window->setScreenshotClockForTesting([] { return RecordingStart.addSecs(60); });
    EXPECT_TRUE(starts(session));
    EXPECT_EQ(window->lastRecordingProperties().value(QStringLiteral("ScreenRecordingFilename")),
              QStringLiteral("rec_4242_100_20240302140305_MOV"));
    window->stopScreenRecording();
    EXPECT_FALSE(window->screenCaptureInProgress());
}

TEST_F(AdvisorWindowRecordingTest, TheCaptureServiceRecordsTheWindowIntoTheMetadataFolder) {
    // The capture service itself, over a synthetic picture of this window.
    const QString journal = home.filePath(QStringLiteral("pictures"));
    platform::ipc::ServiceRegistry::shared().registerService(
        LTScreenRecorder::ServiceName, testing_support::besideProgram(QStringLiteral(LTSCREENRECORDER_SYNTHETIC)),
        {QString::number(window->windowNumber()), QStringLiteral("320x240"), journal});
    const auto sessions = openTabs(1);
    request->setUserInfoValue(QStringLiteral("metaDataToken"), QStringLiteral("token"));
    configure({{QStringLiteral("SCREEN_RECORD"), QStringLiteral("YES")},
               {QStringLiteral("SCREENRECORDING_FILENAME"), QStringLiteral("rec")},
               {QStringLiteral("SCREENRECORDING_CODEC"), QStringLiteral("JPEG")},
               {QStringLiteral("SCREENRECORDING_BITRATE"), QStringLiteral("500")},
               {QStringLiteral("SCREENRECORDING_RESOLUTION_X"), QStringLiteral("320")},
               {QStringLiteral("SCREENRECORDING_RESOLUTION_Y"), QStringLiteral("240")},
               {QStringLiteral("SCREENRECORDING_DISKSPACENEEDED"), QStringLiteral("1")}});
    ASSERT_TRUE(QDir().mkpath(tessera::TSUtility::getMetaDataFolder()));
    ASSERT_TRUE(starts(sessions[0]));
    ASSERT_TRUE(waitUntil([&] { return webService->eventTexts(1003, 2039) == QStringList{QStringLiteral("Screen recording started")}; }));
    const auto pictures = [&] {
        QFile file(journal);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    };
    ASSERT_TRUE(waitUntil([&] { return pictures() >= 3; }));

    window->stopScreenRecording();
    const QString movie = QDir(tessera::TSUtility::getMetaDataFolder()).filePath(QStringLiteral("rec_4242_100_20240302140305_MOV.MOV"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(movie); }));
    QString problem;
    const auto video = testing_support::probeVideo(movie, &problem);
    ASSERT_TRUE(video) << problem.toStdString();
    EXPECT_EQ(video->width, 320);
    EXPECT_GE(video->frameCount, 3);
    EXPECT_TRUE(webService->eventTexts(1003, 2068).isEmpty());

    // A recording that the service ends for a fault is told as a failed start
    // is: here its movie (the name's second, the first being taken) cannot
    // take its final name.
    ASSERT_TRUE(starts(sessions[0]));
    ASSERT_TRUE(waitUntil([&] { return pictures() >= 6; }));
    QFile taken(QString(movie).replace(QStringLiteral("_MOV.MOV"), QStringLiteral("_MOV 2.MOV")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    taken.close();
    window->stopScreenRecording();
    ASSERT_TRUE(waitUntil([&] { return !webService->eventTexts(1003, 2068).isEmpty(); }));
    EXPECT_TRUE(webService->eventTexts(1003, 2068).first().startsWith(QStringLiteral("File rename failed")));
    platform::ipc::ServiceRegistry::shared().unregisterService(LTScreenRecorder::ServiceName);
}

} // namespace
