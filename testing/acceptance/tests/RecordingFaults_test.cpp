// A recorded session while a process of the suite dies, as a reliability
// test kills it: whatever dies, every movie is stored once and whole, with
// the seconds that the capture service took of the advisor window.

#include "RecordingFaults.h"

#include <csignal>

namespace {

using namespace recording_faults;

// The storage service takes the upload in whole but is slow to store it; the
// upload service is killed meanwhile. The service started again uploads the
// movie once more: when the storage stores the first upload at last, it is the
// same file, not a second one.
TEST_F(RecordingFaults, AnUploadServiceKilledWhileTheStorageHoldsItsUploadStoresTheMovieOnce) {
    std::optional<QString> movie;
    ASSERT_NO_FATAL_FAILURE(
        killTheUploadServiceWhileTheStorage(QStringLiteral("storage hold PutFile"), QStringLiteral("storage: holding 1"), movie));
    ASSERT_TRUE(suite.standIns().waitFor(QStringLiteral("storage: holding 0"))) << "the storage stores what it held";
    expectStoredOnceAndWhole(storedMovies(), *movie, capturedSeconds().value(0));
}

// The storage service stops reading the upload partway (its machine
// stalls); the upload service is killed meanwhile. The service started again
// stores the movie whole; what the storage had taken of the first upload is
// never stored, and it is not stored twice.
TEST_F(RecordingFaults, AnUploadServiceKilledWhileTheStorageTakesItsUploadStoresTheMovieOnceAndWhole) {
    std::optional<QString> movie;
    ASSERT_NO_FATAL_FAILURE(
        killTheUploadServiceWhileTheStorage(QStringLiteral("storage stall PutFile 262144"), QStringLiteral("storage: stalled 1"), movie));
    expectStoredOnceAndWhole(storedMovies(), *movie, capturedSeconds().value(0));
}

TEST_F(RecordingFaults, TesseraKilledWhileRecordingLeavesTheMovieWhole) {
    tesseraEndsWhileRecording(SIGKILL);
}

// A signal ends Tessera the way of its Quit: it stops the recording first.
TEST_F(RecordingFaults, TesseraEndingWhileRecordingStopsTheRecordingFirst) {
    ASSERT_NO_FATAL_FAILURE(tesseraEndsWhileRecording(SIGTERM));
    EXPECT_TRUE(suite.logLinesWith(QStringLiteral("The client of the recording has gone")).isEmpty())
        << "Tessera stopped the recording before it ended";
}

// The agent is killed while the window is recorded: Tessera, which ends
// itself without its agent, leaves the movie whole with every second the
// capture service took, stored at once by the upload service or, when that
// ended first, kept for Tessera's next start with its agent.
TEST_F(RecordingFaults, TesseraEndingItselfWithoutItsAgentLeavesTheMovieWhole) {
    ASSERT_TRUE(startSession({QStringLiteral("--record")}));
    const auto partial = recordAFragment();
    ASSERT_TRUE(partial) << listing().toStdString();
    ASSERT_TRUE(recordFor(FragmentSeconds + 3));
    const auto agent = suite.processOf(QStringLiteral("agent"));
    ASSERT_TRUE(agent);
    ASSERT_TRUE(kill(*agent));
    ASSERT_TRUE(suite.waitForApplicationToEnd()) << "Tessera ends without its agent";
    ASSERT_TRUE(testing_support::waitUntil([&] {
        return !QFileInfo::exists(*partial) && !suite.serviceProcess(QStringLiteral("LTScreenRecorder"))
               && !suite.serviceProcess(QStringLiteral("LTOstromUploader"));
    }, Long)) << "the movie is finished and the services end: " << listing().toStdString();

    const QList<double> captured = capturedSeconds();
    ASSERT_FALSE(captured.isEmpty()) << "the recording's stop";
    const QString name = finalName(*partial);
    const auto movies = storedMovies();
    const QString kept = QDir(metadata()).filePath(name);
    if (!QFileInfo::exists(kept)) {
        expectStoredOnceAndWhole(movies, name, captured.first());
        return;
    }
    EXPECT_FALSE(movies.contains(name)) << "stored and kept";
    QString problem;
    const auto probed = testing_support::probeVideo(kept, &problem);
    ASSERT_TRUE(probed) << problem.toStdString();
    EXPECT_NEAR(probed->duration, captured.first(), FrameInterval + 0.05) << "the seconds that were captured";
}

// The capture service is killed while it records: the movie it leaves goes
// to the storage while the session goes on (not at Tessera's next start), whole
// up to its last fragment, and the session is recorded on in a movie of its own.
TEST_F(RecordingFaults, AKilledCaptureServicesMovieIsStoredAtOnceAndTheSessionRecordsOn) {
    ASSERT_TRUE(startSession({QStringLiteral("--record")}));
    const auto partial = recordAFragment();
    ASSERT_TRUE(partial) << listing().toStdString();
    const auto capture = suite.serviceProcess(QStringLiteral("LTScreenRecorder"));
    ASSERT_TRUE(capture);
    ASSERT_TRUE(kill(*capture));

    const QString first = QDir(metadata()).filePath(finalName(*partial));
    const QString second = QDir(metadata()).filePath(QFileInfo(first).completeBaseName() + QStringLiteral(" 2.MOV.part"));
    EXPECT_TRUE(testing_support::waitUntil([&] {
        return !QFileInfo::exists(*partial) && !QFileInfo::exists(first) && QFileInfo::exists(second);
    }, 2 * Long)) << "the movie goes to the storage while the session records on: " << listing().toStdString();
    ASSERT_TRUE(suite.applicationProcess()) << "Tessera goes on";
    ASSERT_TRUE(testing_support::waitUntil([&] { return testing_support::completeFragments(second) >= 1; }, Long));
    suite.host().stop();
    ASSERT_TRUE(suite.host().waitForEvent(QStringLiteral("SS_ENDED")));
    ASSERT_TRUE(waitUntilTheMoviesAreStoredAndErased()) << listing().toStdString();

    const auto movies = storedMovies();
    // The killed service's movie: its whole fragments, none cut.
    const QStringList copies = movies.value(QFileInfo(first).fileName());
    ASSERT_EQ(copies.size(), 1) << QStringList(movies.keys()).join(u' ').toStdString();
    const auto probed = testing_support::probeVideo(copies.first());
    ASSERT_TRUE(probed);
    EXPECT_GE(probed->duration, FragmentSeconds - FrameInterval);
    const double fragments = probed->duration / FragmentSeconds;
    EXPECT_NEAR(fragments, std::round(fragments), FrameInterval / FragmentSeconds) << probed->duration << " s";
    const QList<double> captured = capturedSeconds();
    ASSERT_EQ(captured.size(), 1) << "the second recording's start and stop";
    expectStoredOnceAndWhole(movies, QFileInfo(second).fileName().chopped(int(std::strlen(".part"))), captured.first());
}

} // namespace
