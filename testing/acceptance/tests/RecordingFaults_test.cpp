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
// capture service took, and it is stored before Tessera's upload service ends,
// without waiting for another session.
TEST_F(RecordingFaults, TesseraEndingItselfWithoutItsAgentStoresTheMovieWhole) {
    ASSERT_TRUE(startSession({QStringLiteral("--record")}));
    const auto partial = recordSomeSeconds();
    ASSERT_TRUE(partial) << listing().toStdString();
    ASSERT_TRUE(recordFor(SomeSeconds + 3));
    const auto agent = suite.processOf(QStringLiteral("agent"));
    ASSERT_TRUE(agent);
    ASSERT_TRUE(kill(*agent));
    ASSERT_TRUE(suite.waitForApplicationToEnd()) << "Tessera ends without its agent";
    ASSERT_TRUE(testing_support::waitUntil([&] {
        return !suite.serviceProcess(QStringLiteral("LTScreenRecorder")) && !suite.serviceProcess(QStringLiteral("LTOstromUploader"));
    }, 2 * Long)) << "the services end: " << listing().toStdString();
    EXPECT_EQ(listing().toStdString(), std::string()) << "the movie is stored and erased";

    const QList<double> captured = capturedSeconds();
    ASSERT_FALSE(captured.isEmpty()) << "the recording's stop";
    expectStoredOnceAndWhole(storedMovies(), finalName(*partial), captured.first());
}

// The capture service ends while it records, killed or asked to end (as the
// session's end or a person ends it), early in its movie and later: each movie
// it leaves goes to the storage while the session goes on (not at Tessera's
// next start), once, with the seconds it had taken (a killed service loses at
// most the pictures it was still encoding), and the session is recorded on in
// a movie of its own each time.
TEST_F(RecordingFaults, ACaptureServiceEndedAtAnyTimeLeavesItsMovieStoredOnceWithWhatItTook) {
    const auto window = startSession({QStringLiteral("--record")});
    ASSERT_TRUE(window);
    struct End {
        int signal;
        double seconds;  // into its movie
    };
    const End ends[] = {{SIGKILL, 1}, {SIGTERM, 1}, {SIGKILL, 4}, {SIGTERM, 4}, {SIGKILL, 12}, {SIGTERM, 12}};
    struct Ended {
        End end;
        QString movie;
        double captured = 0;  // seconds, from the start of its pictures to its end
    };
    QList<Ended> ended;
    const qsizetype hostMessages = suite.host().messageCount();
    for (const End& end : ends) {
        SCOPED_TRACE(testing::Message() << (end.signal == SIGKILL ? "killed" : "terminated") << " at " << end.seconds << " s");
        // The recording's start, and its movie.
        const qsizetype starts = ended.size() + 1;
        ASSERT_TRUE(testing_support::waitUntil([&] { return captureLogTimes(QStringLiteral("startRecording - exit..")).size() >= starts; }, Long))
            << listing().toStdString();
        const QDateTime started = captureLogTimes(QStringLiteral("startRecording - exit..")).last();
        std::optional<QString> partial;
        ASSERT_TRUE(testing_support::waitUntil([&] {
            for (const QString& name : QDir(metadata()).entryList({QStringLiteral("*.MOV.part")}, QDir::Files))
                partial = name;
            return partial.has_value();
        }, Long)) << listing().toStdString();
        ASSERT_TRUE(recordFor(end.seconds));
        const auto capture = suite.serviceProcess(QStringLiteral("LTScreenRecorder"));
        ASSERT_TRUE(capture);
        ::kill(pid_t(*capture), end.signal);
        const QDateTime endedAt = QDateTime::currentDateTime();
        ASSERT_TRUE(testing_support::waitUntil([&] { return hasEnded(*capture); }, Long));
        ended.append({end, finalName(*partial), double(started.msecsTo(endedAt)) / 1000.0});
    }
    // The session goes on, recorded in a movie of its own, until its end.
    ASSERT_TRUE(testing_support::waitUntil([&] { return captureLogTimes(QStringLiteral("startRecording - exit..")).size() > qsizetype(std::size(ends)); }, Long));
    ASSERT_TRUE(suite.applicationProcess()) << "Tessera goes on";
    // The advisor's window shows the customer's desktop as before.
    const QImage shown = screen.grab(*screen.refreshed(*window));
    screen.keep(shown, QStringLiteral("after-the-ends"));
    EXPECT_GT(shareOfColour(shown, DesktopColour), 0.2) << "the window no longer shows the desktop";
    ASSERT_TRUE(recordFor(2));
    suite.host().stop();
    ASSERT_TRUE(suite.host().waitForEvent(QStringLiteral("SS_ENDED"), hostMessages));
    ASSERT_TRUE(waitUntilTheMoviesAreStoredAndErased()) << listing().toStdString();

    const auto movies = storedMovies();
    // A movie for each end and the last one's, each stored once.
    EXPECT_EQ(movies.size(), qsizetype(std::size(ends)) + 1) << QStringList(movies.keys()).join(u' ').toStdString();
    for (const Ended& each : ended) {
        SCOPED_TRACE(each.movie.toStdString());
        const QStringList copies = movies.value(each.movie);
        ASSERT_EQ(copies.size(), 1) << QStringList(movies.keys()).join(u' ').toStdString();
        QString problem;
        const auto frames = testing_support::decodeFrames(copies.first(), QSize(16, 10), &problem);
        ASSERT_TRUE(frames) << problem.toStdString();
        const double kept = double(frames->size()) * FrameInterval;
        // A killed service loses the pictures that it was encoding; one asked to end, none.
        const double lost = each.captured - kept;
        EXPECT_LT(lost, each.end.signal == SIGKILL ? 3 * FrameInterval + 0.15 : FrameInterval + 0.15)
            << kept << " s kept of " << each.captured << " s";
        EXPECT_GT(lost, -(FrameInterval + 0.15)) << kept << " s kept of " << each.captured << " s";
        std::printf("[ kill table ] capture service %s at %.0f s: %.1f s captured, %.1f s stored, %.1f s lost, %lld copies\n",
                    each.end.signal == SIGKILL ? "killed" : "terminated", each.end.seconds, each.captured, kept,
                    std::max(0.0, lost), qint64(copies.size()));
    }
    // What the host heard meanwhile, for the table.
    QStringList heard;
    for (qsizetype i = hostMessages; i < suite.host().messageCount(); ++i)
        heard.append(suite.host().messages().at(i).value(QStringLiteral("EVENT_TYPE")).toString());
    std::printf("[ kill table ] the host received: %s\n", qPrintable(heard.join(u' ')));
}

} // namespace
