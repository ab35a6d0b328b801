// A recorded session while a process of the suite dies, as a reliability
// test kills it: whatever dies, every movie is stored once and whole, with
// the seconds that the capture service took of the advisor window.

#include "platform/ProcessTable.h"
#include "testing/MediaProbe.h"
#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>

namespace {

using namespace acceptance;

// The capture service takes five pictures a second.
constexpr double FrameInterval = 0.2;
// Its movie is written a fragment every five seconds.
constexpr double FragmentSeconds = 5.0;

bool hasEnded(qint64 pid) {
    const auto status = platform::readProcessStatus(pid);
    return !status || status->hasEnded();
}

class RecordingFaults : public AcceptanceTest {
protected:
    QString metadata() const { return suite.home() + QStringLiteral("/home/Library/Application Support/Tessera/Metadata"); }
    QStringList moviesInMetadata() const {
        return QDir(metadata()).entryList({QStringLiteral("*.MOV"), QStringLiteral("*.MOV.part")}, QDir::Files, QDir::Name);
    }
    QString listing() const { return moviesInMetadata().join(u' '); }

    // Records until the movie of the window holds a whole fragment (five
    // seconds and more): its partial file.
    std::optional<QString> recordAFragment() {
        std::optional<QString> partial;
        testing_support::waitUntil([&] {
            for (const QString& name : QDir(metadata()).entryList({QStringLiteral("*.MOV.part")}, QDir::Files))
                if (testing_support::completeFragments(QDir(metadata()).filePath(name)) >= 1)
                    partial = QDir(metadata()).filePath(name);
            return partial.has_value();
        }, Long);
        return partial;
    }

    // Kills a program of the run and waits until it is gone.
    bool kill(qint64 pid) {
        ::kill(pid_t(pid), SIGKILL);
        return testing_support::waitUntil([pid] { return hasEnded(pid); }, Long);
    }

    bool waitUntilTheMoviesAreStoredAndErased() {
        return testing_support::waitUntil([&] { return moviesInMetadata().isEmpty(); }, 2 * Long);
    }

    // A recorded session of a fragment and more whose upload the storage
    // treats as the stand-ins' command says, the upload service killed once
    // the stand-ins show that it does: the service started again stores the
    // movie (and erases it), then the storage goes on with the first upload.
    void killTheUploadServiceWhileTheStorage(const QString& command, const QString& shown) {
        ASSERT_TRUE(startSession({QStringLiteral("--record")}));
        ASSERT_TRUE(recordAFragment()) << listing().toStdString();
        const qsizetype from = suite.standIns().lineCount();
        suite.standIns().write(command);
        ASSERT_TRUE(suite.standIns().waitFor(QStringLiteral("command taken: ") + command.section(u' ', 0, 1), from));
        suite.host().stop();
        ASSERT_TRUE(suite.host().waitForEvent(QStringLiteral("SS_ENDED")));

        ASSERT_TRUE(suite.standIns().waitFor(shown, from, 2 * Long)) << "the upload reaches the storage";
        const auto uploader = suite.runProcess(suite.serviceExecutable(QStringLiteral("LTOstromUploader")));
        ASSERT_TRUE(uploader);
        ASSERT_TRUE(kill(*uploader));
        ASSERT_TRUE(waitUntilTheMoviesAreStoredAndErased()) << "the service started again stores it: " << listing().toStdString();
        suite.standIns().write(QStringLiteral("storage release"));
    }

    // Every movie the storage service holds, saved from it: the files of each
    // movie's bucket.
    QMap<QString, QStringList> storedMovies() {
        const QString folder = saved_.filePath(QStringLiteral("storage-%1").arg(++saves_));
        QDir().mkpath(folder);
        const qsizetype before = suite.standIns().lineCount();
        suite.standIns().write(QStringLiteral("save-storage ") + folder);
        if (!suite.standIns().waitFor(QStringLiteral("storage saved"), before)) {
            ADD_FAILURE() << "the storage service saved nothing";
            return {};
        }
        QMap<QString, QStringList> movies;
        const QDir buckets(folder);
        for (const QString& bucket : buckets.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (!bucket.endsWith(QLatin1String("_MOV")))
                continue;
            const QDir files(buckets.filePath(bucket));
            for (const QString& id : files.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                for (const QString& name : QDir(files.filePath(id)).entryList(QDir::Files))
                    movies[bucket].append(QDir(files.filePath(id)).filePath(name));
        }
        return movies;
    }

    // The seconds of each recording that the capture service took, from its
    // log: from the start of its pictures to the stop, in order.
    QList<double> capturedSeconds() const {
        static const QRegularExpression stamped(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}) "));
        QList<double> seconds;
        std::optional<QDateTime> started;
        for (const QString& path : suite.logFiles()) {
            if (!QFileInfo(path).fileName().startsWith(QLatin1String("LTScreenRecorder")))
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& raw : file.readAll().split('\n')) {
                const QString line = QString::fromUtf8(raw);
                const auto match = stamped.match(line);
                if (!match.hasMatch())
                    continue;
                const QDateTime at = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
                if (line.contains(QLatin1String("startRecording - exit..")))
                    started = at;
                else if (line.contains(QLatin1String("stopRecording - entry..")) && started)
                    seconds.append(double(std::exchange(started, std::nullopt)->msecsTo(at)) / 1000.0);
            }
        }
        return seconds;
    }

    // Each movie once, whole: one file in its bucket, read by ffprobe, with
    // the seconds that were captured (within a frame).
    void expectStoredOnceAndWhole(const QMap<QString, QStringList>& movies, const QList<double>& captured) {
        ASSERT_EQ(movies.size(), captured.size()) << "a bucket for each recording: " << QStringList(movies.keys()).join(u' ').toStdString();
        qsizetype index = 0;
        for (auto movie = movies.cbegin(); movie != movies.cend(); ++movie, ++index) {
            EXPECT_EQ(movie->size(), 1) << movie.key().toStdString() << " holds " << movie->join(u' ').toStdString();
            QString problem;
            const auto probed = testing_support::probeVideo(movie->first(), &problem);
            ASSERT_TRUE(probed) << problem.toStdString();
            EXPECT_NEAR(probed->duration, captured.value(index), FrameInterval + 0.05)
                << movie.key().toStdString() << ": the seconds that were captured";
        }
    }

    QTemporaryDir saved_;
    int saves_ = 0;
};

// The storage service takes the upload in whole but is slow to store it; the
// upload service is killed meanwhile. The service started again uploads the
// movie once more: when the storage stores the first upload at last, it is the
// same file, not a second one.
TEST_F(RecordingFaults, AnUploadServiceKilledWhileTheStorageHoldsItsUploadStoresTheMovieOnce) {
    ASSERT_NO_FATAL_FAILURE(
        killTheUploadServiceWhileTheStorage(QStringLiteral("storage hold PutFile"), QStringLiteral("storage: holding 1")));
    ASSERT_TRUE(suite.standIns().waitFor(QStringLiteral("storage: holding 0"))) << "the storage stores what it held";
    expectStoredOnceAndWhole(storedMovies(), capturedSeconds());
}

// The storage service stops reading the upload partway (its machine
// stalls); the upload service is killed meanwhile. The service started again
// stores the movie whole; what the storage had taken of the first upload is
// never stored, and it is not stored twice.
TEST_F(RecordingFaults, AnUploadServiceKilledWhileTheStorageTakesItsUploadStoresTheMovieOnceAndWhole) {
    ASSERT_NO_FATAL_FAILURE(
        killTheUploadServiceWhileTheStorage(QStringLiteral("storage stall PutFile 262144"), QStringLiteral("storage: stalled 1")));
    expectStoredOnceAndWhole(storedMovies(), capturedSeconds());
}

} // namespace
