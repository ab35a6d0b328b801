// The segment upload controller: the multipart body byte for byte, and the
// reactions to the recording service's replies, against the stand-in.
#include "NarwhalLogger.h"
#include "NarwhalNetworkManager.h"
#include "NarwhalUploadController.h"
#include "NarwhalUploadModel.h"

#include "NarwhalTestSupport.h"

#include "testing/Waiting.h"

using namespace narwhal_test;
using platform::OptionalError;
using testing_support::RecordingServiceStandIn;
using testing_support::waitUntil;

namespace {

// The segment writer as the upload controller sees it.
class WriterStandIn final : public NarwhalUploadControllerDelegate {
public:
    void stopRecording(NarwhalCompletion completion) override {
        ++stops;
        completion(std::nullopt);
    }
    void restartScreenRecorder(NarwhalCompletion completion) override {
        ++restarts;
        completion(std::nullopt);
    }
    void sendEvent(qint64, const QString&) override {}
    std::atomic<int> stops{0};
    std::atomic<int> restarts{0};
};

class UploadControllerTest : public NarwhalTest {
protected:
    void SetUp() override {
        manager->configureVQService();
        manager->setUploadConfig(model);
        manager->setRecorderDelegate(writer);
        testing_support::Slot<bool> allocated;
        manager->fetchRecorder([&](bool ok) { allocated.put(ok); });
        ASSERT_EQ(allocated.wait(), true);
        controller = manager->segmentUploader();
        ASSERT_TRUE(controller);
    }

    RecorderSegment segment(qint64 index, const QByteArray& data) const { return RecorderSegment(index, data, index == 1, false); }

    std::shared_ptr<NarwhalLogger> logger = std::make_shared<NarwhalLogger>(delegate, QStringLiteral("s-1"));
    std::shared_ptr<NarwhalNetworkManager> manager = NarwhalNetworkManager::init(1, logger, QStringLiteral("s-1"), runtime());
    std::shared_ptr<NarwhalUploadModel> model = std::make_shared<NarwhalUploadModel>(
        QStringLiteral("s-1"), QStringLiteral("tessera"), QStringLiteral("Support"), QStringLiteral("US"), QStringLiteral("Austin"));
    std::shared_ptr<WriterStandIn> writer = std::make_shared<WriterStandIn>();
    std::shared_ptr<NarwhalUploadController> controller;
};

} // namespace

TEST_F(UploadControllerTest, TheBodyOfEachKindOfSegmentByteForByte) {
    const QString boundary = QStringLiteral("Boundary-TEST");
    const auto textParts = [](const char* lastFile, const char* fileName) {
        return QByteArray("--Boundary-TEST\r\nContent-Disposition: form-data; name=\"lastFile\"\r\n\r\n") + lastFile +
               "\r\n--Boundary-TEST\r\nContent-Disposition: form-data; name=\"fileName\"\r\n\r\n" + fileName +
               "\r\n--Boundary-TEST\r\nContent-Disposition: form-data; name=\"finalFileName\"\r\n\r\nTessera-s-1.mp4"
               "\r\n--Boundary-TEST\r\nContent-Disposition: form-data; name=\"entityId\"\r\n\r\ns-1"
               "\r\n--Boundary-TEST\r\nContent-Disposition: form-data; name=\"businessUnit\"\r\n\r\nSupport"
               "\r\n--Boundary-TEST\r\nContent-Disposition: form-data; name=\"primaryCountry\"\r\n\r\nUS"
               "\r\n--Boundary-TEST\r\nContent-Disposition: form-data; name=\"advisorSiteName\"\r\n\r\nAustin\r\n";
    };
    const QByteArray closing = "\r\n--Boundary-TEST--\r\n";

    EXPECT_EQ(controller->createBodyFromSegment(RecorderSegment(1, QByteArray("init"), true, false), boundary),
              textParts("false", "TS-s-1-1.mp4") +
                  "--Boundary-TEST\r\nContent-Disposition: form-data; name=\"file\"; filename=\"TS-s-1-1.mp4\"\r\n"
                  "Content-Type: video/mp4\r\n\r\naW5pdA==" + closing);
    EXPECT_EQ(controller->createBodyFromSegment(RecorderSegment(2, QByteArray("\x00\xff\x10", 3), false, false), boundary),
              textParts("false", "TS-s-1-2.m4s") +
                  "--Boundary-TEST\r\nContent-Disposition: form-data; name=\"file\"; filename=\"TS-s-1-2.m4s\"\r\n"
                  "Content-Type: video/iso.segment\r\n\r\nAP8Q" + closing);
    EXPECT_EQ(controller->createBodyFromSegment(RecorderSegment(4, std::nullopt, false, false), boundary),
              textParts("false", "TS-s-1-4.m4s") + closing);

    // The final segment carries the session's metadata; the caller's own keys
    // never replace the recorder's.
    controller->setMetadata({{QStringLiteral("SessionID"), QStringLiteral("forged")}, {QStringLiteral("CaseID"), QStringLiteral("c-9")}});
    RecorderSegment last(5, std::nullopt, false, true);
    last.recStartTime = QStringLiteral("2024-03-05T14:07:09.123Z");
    EXPECT_EQ(controller->createBodyFromSegment(last, boundary),
              textParts("true", "TS-s-1-5.m4s") +
                  "--Boundary-TEST\r\nContent-Disposition: form-data; name=\"sessionMetaData\"\r\n"
                  "Content-Type: application/json\r\n\r\n"
                  "{\n  \"CaseID\" : \"c-9\",\n  \"SessionID\" : \"s-1\",\n"
                  "  \"SessionRecordingEndTime\" : null,\n  \"SessionRecordingStartTime\" : \"2024-03-05T14:07:09.123Z\",\n"
                  "  \"SuccessSegmentCount\" : 0,\n  \"TotalNoOfSegments\" : 5,\n  \"TotalSizeOfDataUploaded\" : 0\n}\r\n" +
                  closing);

    // The stand-in reads the body back as the service would.
    controller->uploadSegment(segment(1, QByteArray("init")));
    ASSERT_TRUE(service.waitUntil([](const RecordingServiceStandIn& s) { return s.uploads().size() == 1; }));
    const RecordingServiceStandIn::Upload upload = service.uploads().first();
    EXPECT_EQ(upload.recordingUUID, QStringLiteral("recording-1"));
    EXPECT_EQ(upload.nodeID, QByteArray("node-1"));
    EXPECT_TRUE(upload.contentType.startsWith("multipart/form-data; boundary=Boundary-"));
    EXPECT_EQ(upload.file, QByteArray("init"));
    EXPECT_EQ(upload.fields.value(QStringLiteral("fileName")), QStringLiteral("TS-s-1-1.mp4"));
    EXPECT_EQ(upload.fileContentType, QStringLiteral("video/mp4"));
}

TEST_F(UploadControllerTest, AcceptedSegmentsCountAndServerErrorsAreRepeatedThreeTimes) {
    service.scriptUploadStatuses({500, 502, 404, 200});
    controller->uploadSegment(segment(2, QByteArray(1000, 'x')));
    // The line comes after the counts, on the reply's thread.
    ASSERT_TRUE(waitUntil([&] { return delegate->logged(QStringLiteral("SegmentIndex=2, Upload:Status=Success")); }));
    EXPECT_EQ(controller->totalSuccessSegmentCount(), 1);
    EXPECT_EQ(service.uploads().size(), 4);
    EXPECT_EQ(controller->retryCount(), 0);
    EXPECT_EQ(controller->totalUploadedDataSize(), 1000u);
    EXPECT_TRUE(delegate->logged(QStringLiteral("Received error code=502 for Media service, retrying again, retry count - 1")));
    EXPECT_EQ(writer->stops, 0);
}

TEST_F(UploadControllerTest, TheFinalSegmentArrivesThoughItsOwnersLetGoAsItIsSent) {
    // A segment of some megabytes is still on its way when the recording's
    // owner lets go of everything at the session's end.
    const QByteArray data(8 * 1024 * 1024, 'f');
    controller->uploadSegment(RecorderSegment(3, data, false, true));
    controller.reset();
    manager.reset();
    ASSERT_TRUE(service.waitUntil([](const RecordingServiceStandIn& standIn) { return standIn.uploads().size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return delegate->logged(QStringLiteral("SegmentIndex=3, Upload:Status=Success")); }));
}

TEST_F(UploadControllerTest, AFourthServerErrorStopsReportsAndRecordsOnANewResource) {
    service.scriptUploadStatuses({500, 500, 500, 500});
    controller->uploadSegment(segment(3, QByteArray("m")));
    ASSERT_TRUE(waitUntil([&] { return writer->restarts == 1; }));
    EXPECT_EQ(service.uploads().size(), 4);
    EXPECT_EQ(writer->stops, 1);
    ASSERT_TRUE(service.waitUntil([](const RecordingServiceStandIn& s) { return s.eventIds().contains(1006); }));
    const auto events = service.events();
    const auto exhausted = std::find_if(events.cbegin(), events.cend(), [](const auto& e) { return e.eventId == 1006; });
    EXPECT_EQ(exhausted->eventText, QStringLiteral("Media service: Received error code=500 with exceeding max retry count"));
    EXPECT_EQ(service.allocationRequests().size(), 2);
    ASSERT_TRUE(waitUntil([&] { return delegate->logged(QStringLiteral("Screen recorder restarted")); }));
    // The same controller, on the new resource, and able to stop it again.
    EXPECT_EQ(manager->segmentUploader(), controller);
    EXPECT_EQ(controller->mediaServicePath(), QStringLiteral("/api/v1/tessera/recordings/recording-2"));
    EXPECT_EQ(model->responseHeader(), QStringLiteral("node-2"));
    EXPECT_FALSE(controller->isRecordingEnded());
    EXPECT_EQ(controller->retryCount(), 0);
}

TEST_F(UploadControllerTest, OtherRefusalsStopTheRecordingOnceAndTransportFailuresAreRepeated) {
    // A dropped connection is repeated like a server error.
    service.scriptUploadStatuses({-1, 200});
    controller->uploadSegment(segment(2, QByteArray("a")));
    ASSERT_TRUE(waitUntil([&] { return controller->totalSuccessSegmentCount() == 1; }));
    EXPECT_EQ(service.uploads().size(), 2);

    // A refusal without a repeat stops the recording.
    service.scriptUploadStatuses({403, 403});
    controller->uploadSegment(segment(3, QByteArray("b")));
    ASSERT_TRUE(waitUntil([&] { return writer->stops == 1; }));
    controller->uploadSegment(segment(4, QByteArray("c")));
    ASSERT_TRUE(service.waitUntil([](const RecordingServiceStandIn& s) { return s.uploads().size() == 4; }));
    ASSERT_TRUE(waitUntil([&] { return delegate->loggedStartingWith(QStringLiteral("SegmentIndex=4, Upload:Error=<HTTPURLResponse")); }));
    EXPECT_EQ(writer->stops, 1);  // once per resource
    EXPECT_TRUE(controller->isRecordingEnded());
}

TEST_F(UploadControllerTest, AnAuthorizationFailureIsRepeatedOnANewSession) {
    service.scriptUploadStatuses({401, 401, 401, 401, 200});
    controller->uploadSegment(segment(2, QByteArray("a")));
    ASSERT_TRUE(waitUntil([&] { return controller->totalSuccessSegmentCount() == 1; }));
    EXPECT_TRUE(delegate->logged(QStringLiteral("Received 401 for Media Service, retrying again, count - 1")));
    EXPECT_GE(service.authentications(true).size(), 2);
    for (const auto& request : service.authentications(true))
        EXPECT_EQ(request.header("X-Corvana-Node-ID"), QByteArray("node-1"));
    EXPECT_EQ(writer->stops, 0);
}

TEST_F(UploadControllerTest, HeartbeatsAnswerTheServicesIntervalOrThirty) {
    const auto heartbeat = [&] {
        testing_support::Slot<qint64> interval;
        controller->sendQsrHeartbeat([&](qint64 seconds) { interval.put(seconds); });
        return interval.wait().value_or(-1);
    };
    service.setHeartbeatInterval(45);
    EXPECT_EQ(heartbeat(), 45);
    service.setHeartbeatReply(testing_support::HttpServer::Reply::text(200, "[45]"));
    EXPECT_EQ(heartbeat(), 30);
    service.setHeartbeatReply(testing_support::HttpServer::Reply::text(503));
    EXPECT_EQ(heartbeat(), 30);
    service.setHeartbeatReply(testing_support::HttpServer::Reply::text(200, "{\"heartBeatFrequency\": \"45\"}"));
    EXPECT_EQ(heartbeat(), 30);
    EXPECT_EQ(service.heartbeatCount(), 4);
}
