// Whole recordings through the facade: synthetic windows in virtual time, the
// stand-in service storing the segments, ffprobe reading what it put together.
#include "NarwhalNetworkManager.h"
#include "NarwhalRecorder.h"
#include "NarwhalUploadController.h"
#include "ScreenRecorder.h"

#include "NarwhalTestSupport.h"

#include "platform/Json.h"
#include "platform/Paths.h"
#include "testing/MediaProbe.h"
#include "testing/Waiting.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

using namespace narwhal_test;
using platform::OptionalError;
using testing_support::RecordingServiceStandIn;
using testing_support::Slot;
using namespace std::chrono_literals;

namespace {

class SessionMetadata final : public NarwhalRecorderDataSource {
public:
    QVariantMap provideMetadata() override {
        ++asked;
        return {{QStringLiteral("CaseID"), QStringLiteral("case-7")}};
    }
    std::atomic<int> asked{0};
};

class RecordingTest : public NarwhalTest {
protected:
    void SetUp() override { facade->setNarwhalDataSource(metadata); }
    // Frames still being stamped finish while the test's objects live.
    void TearDown() override {
        if (const auto recorder = facade->recorder())
            recorder->captureEngine()->videoSampleBufferQueue()->sync([] {});
    }

    struct Started {
        bool started = false;
        OptionalError error;
    };
    Started start(qint64 window = 7, const QString& token = QStringLiteral("caller-token")) {
        Slot<Started> result;
        facade->startRecordingWithWindowId(window, token, [&](bool started, const OptionalError& error) {
            result.put({started, error});
        });
        EXPECT_TRUE(settle([&] { return result.isSet(); }));
        const Started outcome = result.wait().value_or(Started{});
        if (outcome.started)
            firstFrame();
        return outcome;
    }
    // The frame a recording starts with, taken at once.
    void firstFrame() {
        const auto writer = facade->recorder()->videoWriter();
        EXPECT_TRUE(settle([&] { return writer->encodedImageCount() >= 1; }));
    }
    OptionalError stop() {
        Slot<OptionalError> result;
        facade->stopRecordingWithCompletionHandler([&](const OptionalError& error) { result.put(error); });
        EXPECT_TRUE(settle([&] { return result.isSet(); }));
        return result.wait().value_or(OptionalError());
    }

    // Lets `count` more frames be captured, 200 ms apart, each encoded before
    // the next is taken.
    void record(int count) {
        const auto writer = facade->recorder()->videoWriter();
        for (int i = 0; i < count; ++i) {
            const qint64 before = writer->encodedImageCount();
            clock->advance(200ms);
            ASSERT_TRUE(settle([&] { return writer->encodedImageCount() == before + 1; })) << i;
        }
    }

    // Waits until the stand-in has accepted the final segment of a recording
    // and every segment before it: segments are uploaded side by side, so the
    // final one can be answered before an earlier one.
    std::optional<RecordingServiceStandIn::Upload> finalUpload(const QString& uuid) {
        std::optional<RecordingServiceStandIn::Upload> found;
        service.waitUntil([&](const RecordingServiceStandIn& s) {
            for (const auto& upload : s.uploads()) {
                if (upload.recordingUUID == uuid && upload.fields.value(QStringLiteral("lastFile")) == QLatin1String("true") &&
                    upload.answeredStatus == 200)
                    found = upload;
            }
            if (!found)
                return false;
            const QVariantMap session =
                QJsonDocument::fromJson(found->fields.value(QStringLiteral("sessionMetaData")).toUtf8()).object().toVariantMap();
            return s.segments(uuid).size() >= session.value(QStringLiteral("TotalNoOfSegments")).toInt() - 1;
        });
        return found;
    }

    // Events go out side by side, so one sent later can arrive first.
    bool eventsArrived(const QList<qint64>& ids) {
        return service.waitUntil([&](const RecordingServiceStandIn& s) {
            const QList<qint64> arrived = s.eventIds();
            return std::all_of(ids.cbegin(), ids.cend(), [&](qint64 id) { return arrived.contains(id); });
        });
    }

    std::optional<testing_support::ProbedVideo> probe(const QString& uuid) {
        const QString path = home.filePath(uuid + QStringLiteral(".mp4"));
        if (!service.writeRecording(uuid, path))
            return std::nullopt;
        QString problem;
        auto video = testing_support::probeVideo(path, &problem);
        EXPECT_TRUE(video) << problem.toStdString();
        return video;
    }

    std::shared_ptr<NarwhalRecorder> facade = NarwhalRecorder::initWithSessionID(QStringLiteral("s-1"), 1, delegate, runtime());
    std::shared_ptr<SessionMetadata> metadata = std::make_shared<SessionMetadata>();
};

} // namespace

TEST_F(RecordingTest, ASyntheticWindowIsRecordedIntoSegmentsThatTheServicePutsTogether) {
    const Started started = start();
    ASSERT_TRUE(started.started) << (started.error ? started.error->localizedDescription().toStdString() : "");
    EXPECT_TRUE(delegate->logged(QStringLiteral("NarwhalRecording:Status=Started"), 1));
    record(15);  // 16 frames: 3 s and the last frame's 0.2 s
    ASSERT_EQ(stop(), std::nullopt);

    const auto last = finalUpload(QStringLiteral("recording-1"));
    ASSERT_TRUE(last);
    // Initialisation, one segment a second, and the final one without data.
    EXPECT_EQ(service.segments(QStringLiteral("recording-1")).keys(), (QList<qint64>{1, 2, 3, 4, 5}));
    EXPECT_EQ(last->fields.value(QStringLiteral("fileName")), QStringLiteral("TS-s-1-6.m4s"));
    EXPECT_FALSE(last->file);
    const QVariantMap session =
        QJsonDocument::fromJson(last->fields.value(QStringLiteral("sessionMetaData")).toUtf8()).object().toVariantMap();
    EXPECT_EQ(session.value(QStringLiteral("TotalNoOfSegments")).toInt(), 6);
    EXPECT_EQ(session.value(QStringLiteral("SessionID")).toString(), QStringLiteral("s-1"));
    EXPECT_EQ(session.value(QStringLiteral("CaseID")).toString(), QStringLiteral("case-7"));
    EXPECT_EQ(session.value(QStringLiteral("SessionRecordingStartTime")).toString(), facade->recorder()->recStartTime());
    EXPECT_EQ(metadata->asked, 1);

    const auto video = probe(QStringLiteral("recording-1"));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codecName, QStringLiteral("h264"));
    EXPECT_EQ(video->width, 160);
    EXPECT_EQ(video->height, 120);
    EXPECT_EQ(video->frameCount, 16);
    EXPECT_NEAR(video->duration, 3.2, 0.05);

    ASSERT_TRUE(eventsArrived({1001, 1002}));
    ASSERT_EQ(delegate->stops.size(), 1);
    EXPECT_TRUE(delegate->stops.first().status);
    EXPECT_FALSE(delegate->stops.first().error);
}

TEST_F(RecordingTest, PausingDropsFramesAndSendsHeartbeatsUntilResumed) {
    service.setHeartbeatInterval(45);
    ASSERT_TRUE(start().started);
    record(2);
    const auto recorder = facade->recorder();
    EXPECT_FALSE(facade->resumeRecording());
    EXPECT_TRUE(facade->pauseRecording());
    EXPECT_FALSE(facade->pauseRecording());
    EXPECT_TRUE(recorder->heartbeatScheduled());
    ASSERT_TRUE(eventsArrived({1004}));  // before the resume's, to keep their order

    const qint64 encoded = recorder->videoWriter()->encodedImageCount();
    clock->advance(30s);
    ASSERT_TRUE(service.waitUntil([](const RecordingServiceStandIn& s) { return s.heartbeatCount() == 1; }));
    ASSERT_TRUE(settle([&] { return recorder->heartbeatFrequency() == 45; }));
    clock->advance(44s);
    EXPECT_EQ(service.heartbeatCount(), 1);
    clock->advance(1s);
    ASSERT_TRUE(service.waitUntil([](const RecordingServiceStandIn& s) { return s.heartbeatCount() == 2; }));
    // The frames taken meanwhile are all handled (and dropped) before resuming.
    recorder->captureEngine()->videoSampleBufferQueue()->sync([] {});
    EXPECT_EQ(recorder->videoWriter()->encodedImageCount(), encoded);

    EXPECT_TRUE(facade->resumeRecording());
    EXPECT_FALSE(recorder->heartbeatScheduled());
    EXPECT_FALSE(facade->resumeRecording());
    record(3);
    ASSERT_EQ(stop(), std::nullopt);
    ASSERT_TRUE(finalUpload(QStringLiteral("recording-1")));
    ASSERT_TRUE(eventsArrived({1002, 1004, 1005}));
    QList<qint64> pauses;
    for (qint64 id : service.eventIds()) {
        if (id == 1004 || id == 1005)
            pauses.append(id);
    }
    EXPECT_EQ(pauses, (QList<qint64>{1004, 1005}));

    // The pause stays a gap in the time line.
    const auto video = probe(QStringLiteral("recording-1"));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->frameCount, 6);
    EXPECT_GT(video->duration, 75.0);
}

TEST_F(RecordingTest, ExhaustedRetriesRestartTheRecordingOnANewResourceNumberedFromOne) {
    ASSERT_TRUE(start().started);
    ASSERT_TRUE(service.waitUntil([](const RecordingServiceStandIn& s) { return s.uploads().size() == 1; }));
    service.scriptUploadStatuses({500, 500, 500, 500});
    record(5);  // the first media segment comes out with the sixth frame
    // The stop and the restart run partly on the virtual main queue.
    ASSERT_TRUE(settle([&] { return service.eventIds().contains(1003); }));
    ASSERT_TRUE(settle([&] { return facade->recorder()->isCaptureInProgress(); }));
    EXPECT_TRUE(eventsArrived({1006}));
    EXPECT_EQ(service.allocationRequests().size(), 2);
    EXPECT_EQ(delegate->stops.size(), 1);  // the stop of the first resource's recording

    firstFrame();
    record(6);
    ASSERT_EQ(stop(), std::nullopt);
    ASSERT_TRUE(finalUpload(QStringLiteral("recording-2")));
    const QList<qint64> indices = service.segments(QStringLiteral("recording-2")).keys();
    ASSERT_FALSE(indices.isEmpty());
    EXPECT_EQ(indices.first(), 1);
    const auto video = probe(QStringLiteral("recording-2"));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->frameCount, 7);
    for (const auto& upload : service.uploads()) {
        if (upload.recordingUUID == QLatin1String("recording-2")) {
            EXPECT_EQ(upload.nodeID, QByteArray("node-2"));
        }
    }
}

TEST_F(RecordingTest, AWindowClosedOnScreenStopsTheRecordingWithAnError) {
    ASSERT_TRUE(start().started);
    record(2);
    windows->closeWindow(7);
    clock->advance(200ms);
    ASSERT_TRUE(settle([&] { return delegate->stops.size() == 1; }));
    const RecordingDelegate::Stop report = delegate->stops.first();
    EXPECT_FALSE(report.status);
    ASSERT_TRUE(report.error);
    EXPECT_EQ(report.error->domain(), QStringLiteral("Narwhal.NarwhalErrors"));
    EXPECT_EQ(report.error->code(), 4);
    EXPECT_FALSE(facade->recorder()->isCaptureInProgress());
    ASSERT_TRUE(finalUpload(QStringLiteral("recording-1")));
    ASSERT_TRUE(eventsArrived({1002, 1007}));
    const auto events = service.events();
    const auto failure = std::find_if(events.cbegin(), events.cend(), [](const auto& e) { return e.eventId == 1007; });
    ASSERT_NE(failure, events.cend());
    EXPECT_EQ(failure->eventText, QStringLiteral("Screen capture engine stopped with error=The window is gone"));
}

TEST_F(RecordingTest, StartsThatFailAndStopsWithNothingToStop) {
    // Nothing started: the data source is asked, nothing is reported.
    EXPECT_EQ(stop(), std::nullopt);
    EXPECT_EQ(metadata->asked, 1);
    EXPECT_TRUE(delegate->stops.isEmpty());
    EXPECT_FALSE(facade->pauseRecording());
    EXPECT_FALSE(facade->resumeRecording());

    // A window that is not the application's own.
    windows->addWindow({9, QSize(100, 50), Qt::red, platform::WindowOwner{1, QStringLiteral("com.example.other"), {}}});
    Started foreign = start(9);
    EXPECT_FALSE(foreign.started);
    ASSERT_TRUE(foreign.error);
    EXPECT_EQ(foreign.error->domain(), QStringLiteral("com.corvana.qsr"));
    EXPECT_EQ(foreign.error->code(), 1001);
    EXPECT_EQ(foreign.error->localizedDescription(), QStringLiteral("App window could not be retrieved using given window number"));

    // A refused allocation; the stop that follows finds no writer.
    const auto fresh = NarwhalRecorder::initWithSessionID(QStringLiteral("s-2"), 1, delegate, runtime());
    service.scriptAllocations({RecordingServiceStandIn::Allocation{503, {}, true, true}});
    Slot<std::pair<bool, OptionalError>> refused;
    fresh->startRecordingWithWindowId(7, QStringLiteral("t"), [&](bool ok, const OptionalError& error) { refused.put({ok, error}); });
    ASSERT_TRUE(settle([&] { return refused.isSet(); }));
    EXPECT_FALSE(refused.wait()->first);
    EXPECT_EQ(refused.wait()->second, platform::Error(QStringLiteral("Narwhal.NarwhalErrors"), 2));
    EXPECT_TRUE(delegate->logged(QStringLiteral("NarwhalRecording:Status=Failed"), 1));
    Slot<OptionalError> stopped;
    fresh->stopRecordingWithCompletionHandler([&](const OptionalError& error) { stopped.put(error); });
    ASSERT_TRUE(settle([&] { return stopped.isSet(); }));
    EXPECT_EQ(*stopped.wait(), platform::Error(QStringLiteral("Narwhal.NarwhalErrors"), 2));
    EXPECT_TRUE(delegate->logged(QStringLiteral("Writer already stoped."), 1));
    ASSERT_EQ(delegate->stops.size(), 1);
    EXPECT_TRUE(delegate->stops.first().status);

    // A profile without the site: no allocation is asked for.
    QVariantMap profile = RecordingServiceStandIn::profile();
    profile.remove(QStringLiteral("siteName"));
    service.setProfile(profile);
    const int allocations = service.allocationRequests().size();
    EXPECT_FALSE(start().started);
    EXPECT_TRUE(delegate->logged(QStringLiteral("Either client App or business unit or primary country or site name not available"), 0));
    EXPECT_EQ(service.allocationRequests().size(), allocations);

    // A second start while recording is refused, the first goes on.
    service.setProfile(RecordingServiceStandIn::profile());
    ASSERT_TRUE(start().started);
    const Started second = start();
    EXPECT_FALSE(second.started);
    ASSERT_TRUE(second.error);
    EXPECT_EQ(second.error->code(), 1002);
    EXPECT_TRUE(facade->recorder()->isCaptureInProgress());
}

TEST_F(RecordingTest, ProfilesTheWriterCannotUseFailTheStart) {
    const std::pair<const char*, const char*> bitRates[] = {{"negative", "-5"}, {"beyond 64 bits", "9223372036854775807"}};
    for (const auto& [what, bitRate] : bitRates) {
        SCOPED_TRACE(what);
        QVariantMap profile = RecordingServiceStandIn::profile();
        QVariantMap configs = profile.value(QStringLiteral("profileConfigs")).toMap();
        configs.insert(QStringLiteral("SCREENRECORDING_BITRATE"), QString::fromLatin1(bitRate));
        profile.insert(QStringLiteral("profileConfigs"), configs);
        service.setProfile(profile);
        const Started started = start();
        EXPECT_FALSE(started.started);
        ASSERT_TRUE(started.error);
        EXPECT_EQ(started.error->domain(), QStringLiteral("com.corvana.qsr"));
        EXPECT_EQ(started.error->code(), 1000);
    }
}

TEST_F(RecordingTest, SegmentsAreKeptOnDiskOnlyWhenTheProfileSaysYES) {
    for (const char* answer : {"yes", "YES"}) {
        SCOPED_TRACE(answer);
        QVariantMap profile = RecordingServiceStandIn::profile();
        QVariantMap configs = profile.value(QStringLiteral("profileConfigs")).toMap();
        configs.insert(QStringLiteral("RecorderSaveLocally"), QString::fromLatin1(answer));
        configs.insert(QStringLiteral("ScreenRecordingPath"), QStringLiteral("~/Recordings/") + QString::fromLatin1(answer));
        profile.insert(QStringLiteral("profileConfigs"), configs);
        service.setProfile(profile);
        ASSERT_TRUE(start().started);
        record(5);
        ASSERT_EQ(stop(), std::nullopt);
        const QDir folder(platform::Paths::homeDirectory() + QStringLiteral("/Recordings/") + QString::fromLatin1(answer));
        const QStringList files = folder.entryList(QDir::Files, QDir::Name);
        const QStringList expected =
            QLatin1String(answer) == QLatin1String("yes")
                ? QStringList()
                : QStringList{QStringLiteral("TS-s-1-1.mp4"), QStringLiteral("TS-s-1-2.m4s"), QStringLiteral("TS-s-1-3.m4s")};
        EXPECT_EQ(files, expected);
    }
}

// A second run of the same session keeps the copies of the first: its own
// carry a number after the session's prefix.
TEST_F(RecordingTest, ASecondRunOfTheSessionKeepsTheFirstRunsCopies) {
    QVariantMap profile = RecordingServiceStandIn::profile();
    QVariantMap configs = profile.value(QStringLiteral("profileConfigs")).toMap();
    configs.insert(QStringLiteral("RecorderSaveLocally"), QStringLiteral("YES"));
    configs.insert(QStringLiteral("ScreenRecordingPath"), QStringLiteral("~/Recordings/runs"));
    profile.insert(QStringLiteral("profileConfigs"), configs);
    service.setProfile(profile);
    const QDir folder(platform::Paths::homeDirectory() + QStringLiteral("/Recordings/runs"));
    QStringList firstRun;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(start().started);
        record(5);
        ASSERT_EQ(stop(), std::nullopt);
        if (run == 0) {
            firstRun = folder.entryList(QDir::Files, QDir::Name);
            ASSERT_FALSE(firstRun.isEmpty());
        }
    }
    const QStringList files = folder.entryList(QDir::Files, QDir::Name);
    for (const QString& name : firstRun)
        EXPECT_TRUE(files.contains(name)) << name.toStdString();
    EXPECT_TRUE(files.contains(QStringLiteral("TS-s-1 2-1.mp4"))) << files.join(u' ').toStdString();
    EXPECT_EQ(files.size(), 2 * firstRun.size());
}
