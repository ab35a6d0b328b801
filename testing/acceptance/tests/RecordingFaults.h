#pragma once

// The fixture of the tests that kill or starve a process of the suite while a
// session is recorded: what the metadata folder and the storage service hold,
// and the seconds that the capture service took.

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
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>

namespace recording_faults {

using namespace acceptance;

// The capture service takes five pictures a second.
constexpr double FrameInterval = 0.2;
// Some seconds of a movie.
constexpr double SomeSeconds = 5.0;

inline bool hasEnded(qint64 pid) {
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

    // Records until the movie of the window holds some seconds (its file
    // takes a fragment a frame): its partial file.
    std::optional<QString> recordSomeSeconds() {
        std::optional<QString> partial;
        testing_support::waitUntil([&] {
            for (const QString& name : QDir(metadata()).entryList({QStringLiteral("*.MOV.part")}, QDir::Files))
                if (testing_support::completeFragments(QDir(metadata()).filePath(name)) >= SomeSeconds / FrameInterval)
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

    // A recorded session of some seconds whose upload the storage
    // treats as the stand-ins' command says, the upload service killed once
    // the stand-ins show that it does: the service started again stores the
    // movie (and erases it), then the storage goes on with the first upload.
    void killTheUploadServiceWhileTheStorage(const QString& command, const QString& shown, std::optional<QString>& movie) {
        ASSERT_TRUE(startSession({QStringLiteral("--record")}));
        const auto partial = recordSomeSeconds();
        ASSERT_TRUE(partial) << listing().toStdString();
        movie = finalName(*partial);
        const qsizetype from = suite.standIns().lineCount();
        suite.standIns().write(command);
        ASSERT_TRUE(suite.standIns().waitFor(QStringLiteral("command taken: ") + command.section(u' ', 0, 1), from));
        suite.host().stop();
        ASSERT_TRUE(suite.host().waitForEvent(QStringLiteral("SS_ENDED")));

        ASSERT_TRUE(suite.standIns().waitFor(shown, from, 2 * Long)) << "the upload reaches the storage";
        const auto uploader = suite.serviceProcess(QStringLiteral("LTOstromUploader"));
        ASSERT_TRUE(uploader);
        ASSERT_TRUE(kill(*uploader));
        ASSERT_TRUE(waitUntilTheMoviesAreStoredAndErased()) << "the service started again stores it: " << listing().toStdString();
        suite.standIns().write(QStringLiteral("storage release"));
    }

    // Every movie the storage service holds, saved from it: the copies of
    // each movie, by its name.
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
                    movies[QUrl::fromPercentEncoding(name.toUtf8())].append(QDir(files.filePath(id)).filePath(name));
        }
        return movies;
    }

    // The lines of the capture service's log that hold the text, with their times.
    QList<QDateTime> captureLogTimes(const QString& text) const {
        static const QRegularExpression stamped(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}) "));
        QList<QDateTime> times;
        for (const QString& path : suite.logFiles()) {
            if (!QFileInfo(path).fileName().startsWith(QLatin1String("LTScreenRecorder")))
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& raw : file.readAll().split('\n')) {
                const QString line = QString::fromUtf8(raw);
                const auto match = stamped.match(line);
                if (match.hasMatch() && line.contains(text))
                    times.append(QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
            }
        }
        std::sort(times.begin(), times.end());
        return times;
    }

    // The seconds of each recording that the capture service took, from its
    // log: from the start of its pictures to its stop, in order. A recording
    // that a killed service left has no stop.
    QList<double> capturedSeconds() const {
        QList<std::pair<QDateTime, bool>> marks;
        for (const QDateTime& at : captureLogTimes(QStringLiteral("startRecording - exit..")))
            marks.append({at, true});
        for (const QDateTime& at : captureLogTimes(QStringLiteral("stopRecording - entry..")))
            marks.append({at, false});
        std::stable_sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<double> seconds;
        std::optional<QDateTime> started;
        for (const auto& [at, start] : marks) {
            if (start)
                started = at;
            else if (started)
                seconds.append(double(std::exchange(started, std::nullopt)->msecsTo(at)) / 1000.0);
        }
        return seconds;
    }

    // Records until the capture service has taken that many seconds of the
    // window (a session of that length).
    bool recordFor(double seconds) {
        return testing_support::waitUntil([&] {
            const auto started = captureLogTimes(QStringLiteral("startRecording - exit.."));
            return !started.isEmpty() && started.last().msecsTo(QDateTime::currentDateTime()) >= qint64(seconds * 1000);
        }, Long);
    }

    // The movie stored once and whole: one copy, read by ffprobe, with the
    // seconds that were captured (within a frame).
    void expectStoredOnceAndWhole(const QMap<QString, QStringList>& movies, const QString& name, double captured) {
        const QStringList copies = movies.value(name);
        ASSERT_EQ(copies.size(), 1) << name.toStdString() << " stored " << copies.size() << " times; stored: "
                                    << QStringList(movies.keys()).join(u' ').toStdString();
        QString problem;
        const auto probed = testing_support::probeVideo(copies.first(), &problem);
        ASSERT_TRUE(probed) << problem.toStdString();
        EXPECT_NEAR(probed->duration, captured, FrameInterval + 0.05) << name.toStdString() << ": the seconds that were captured";
        std::printf("[ kill table ] %s: %.1f s captured, %.1f s stored, %.1f s lost, %lld copies\n",
                    ::testing::UnitTest::GetInstance()->current_test_info()->name(), captured, probed->duration,
                    std::max(0.0, captured - probed->duration), qint64(copies.size()));
    }

    // The stored name of the movie whose partial file this is.
    static QString finalName(const QString& partial) { return QFileInfo(partial).fileName().chopped(int(std::strlen(".part"))); }

    // Tessera ends by the signal while the window is recorded, a few seconds
    // after its first five seconds: the movie holds every second the capture
    // service took. Asked to end, Tessera has it stored before it ends; killed,
    // it leaves it to its next start.
    void tesseraEndsWhileRecording(int signal) {
        ASSERT_TRUE(startSession({QStringLiteral("--record")}));
        const auto partial = recordSomeSeconds();
        ASSERT_TRUE(partial) << listing().toStdString();
        ASSERT_TRUE(recordFor(SomeSeconds + 3));
        ASSERT_TRUE(application);
        ::kill(pid_t(*application), signal);
        ASSERT_TRUE(suite.waitForApplicationToEnd());
        const QString movie = QDir(metadata()).filePath(finalName(*partial));
        if (signal == SIGKILL) {
            EXPECT_TRUE(testing_support::waitUntil([&] { return QFileInfo::exists(movie) && !QFileInfo::exists(*partial); }, Long))
                << "the capture service finishes the movie: " << listing().toStdString();
            // The host's next session starts Tessera again, which stores the movie.
            const qsizetype before = suite.host().messageCount();
            suite.host().start(Customer);
            ASSERT_TRUE(suite.host().waitForEvent(QStringLiteral("SESSION_STATUS"), before, 2 * Long));
        }
        // (The next session, when there is one, records a movie of its own meanwhile.)
        ASSERT_TRUE(testing_support::waitUntil([&] { return !QFileInfo::exists(movie) && !QFileInfo::exists(*partial); }, 2 * Long))
            << "the movie is stored: " << listing().toStdString();
        const QList<double> captured = capturedSeconds();
        ASSERT_FALSE(captured.isEmpty()) << "the first recording's stop";
        expectStoredOnceAndWhole(storedMovies(), finalName(*partial), captured.first());
    }

    QTemporaryDir saved_;
    int saves_ = 0;
};

} // namespace recording_faults
