// The capture service as a process of its own, started on demand through the
// service registry and driven by its client end, over a synthetic window.
#include "LTScreenRecorderHelper.h"
#include "LTScreenRecorderHelperDelegate.h"
#include "LTScreenRecorderProcessor.h"

#include "platform/Paths.h"
#include "platform/ProcessTable.h"
#include "platform/Value.h"
#include "platform/ipc/ExportedObject.h"
#include "platform/ipc/ServiceConnection.h"
#include "platform/ipc/ServiceRegistry.h"
#include "testing/BuildPaths.h"
#include "testing/MediaProbe.h"
#include "testing/TemporaryHome.h"
#include "testing/Waiting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <mutex>

using platform::OptionalError;
using testing_support::Slot;
using testing_support::waitUntil;
using namespace std::chrono_literals;

namespace {

constexpr quint32 Window = 42;

class Caller final : public LTScreenRecorderHelperDelegate {
public:
    void recordingStatusNotification(bool recording) override {
        std::lock_guard lock(mutex);
        statuses.append(recording);
    }
    void updateUserEvent(const QVariantMap&, const OptionalError&) override {}
    void recordingFailed(const platform::Error& error) override {
        std::lock_guard lock(mutex);
        failures.append(error);
    }
    QList<platform::Error> failuresSoFar() const {
        std::lock_guard lock(mutex);
        return failures;
    }
    std::optional<bool> lastStatus() const {
        std::lock_guard lock(mutex);
        return statuses.isEmpty() ? std::nullopt : std::optional<bool>(statuses.last());
    }
    mutable std::mutex mutex;
    QList<bool> statuses;
    QList<platform::Error> failures;
};

class Ignored final : public platform::ipc::ExportedObject {
public:
    void invoke(const platform::ipc::Invocation&) override {}
};

class CaptureServiceTest : public testing::Test {
protected:
    CaptureServiceTest() {
        platform::ipc::ServiceRegistry::shared().registerService(
            LTScreenRecorder::ServiceName, testing_support::besideProgram(QStringLiteral(LTSCREENRECORDER_SYNTHETIC)),
            {QString::number(Window), QStringLiteral("320x240"), journal()});
        helper->registerDelegate(caller);
    }
    ~CaptureServiceTest() override {
        helper.reset();
        platform::ipc::ServiceRegistry::shared().unregisterService(LTScreenRecorder::ServiceName);
    }

    QString journal() const { return home.filePath(QStringLiteral("pictures")); }
    int pictures() const {
        QFile file(journal());
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }
    // Where the application has its movies written.
    QString folder() const { return platform::Paths::userLibrary() + QStringLiteral("/Application Support/Tessera/Metadata"); }
    // The service's log, in the folder of the application it records for.
    QStringList logFiles() const {
        const QDir logs(platform::Paths::userLibrary() + QStringLiteral("/Logs/Tessera"));
        QStringList files;
        for (const QString& name : logs.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name))
            files.append(logs.filePath(name));
        return files;
    }
    // The movie of a recording that was ended by the signal: its final name
    // when the service finished it, its partial one when it was killed.
    QString movieOf(const QString& name, int signal) const {
        return QDir(folder()).filePath(name + (signal == SIGKILL ? QStringLiteral(".MOV.part") : QStringLiteral(".MOV")));
    }

    QVariantMap properties(const QString& name, const QString& codec = QStringLiteral("JPEG")) const {
        return {{QStringLiteral("ScreenRecordingPath"), folder()},
                {QStringLiteral("ScreenRecordingFilename"), name},
                {QStringLiteral("AVVideoCodecKey"), codec},
                {QStringLiteral("AverageBitRate"), platform::number(qint64(500))},
                {QStringLiteral("AVVideoCleanApertureWidthKey"), platform::number(qint64(320))},
                {QStringLiteral("AVVideoCleanApertureHeightKey"), platform::number(qint64(240))},
                {QStringLiteral("Rec_MinspaceRequired"), platform::number(qint64(1))}};
    }

    OptionalError start(const QVariantMap& recordingProperties) {
        auto reply = std::make_shared<Slot<OptionalError>>();
        helper->startRecording(Window, recordingProperties, [reply](const OptionalError& error) { reply->put(error); });
        const auto answer = reply->wait();
        EXPECT_TRUE(answer) << "no reply";
        return answer.value_or(OptionalError());
    }

    // Records until the first picture, then stops and waits for the end.
    void recordBriefly(const QVariantMap& recordingProperties) {
        const int before = pictures();
        ASSERT_EQ(start(recordingProperties), std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return caller->lastStatus() == true && pictures() > before; }));
        helper->stopRecording();
        ASSERT_TRUE(waitUntil([&] { return caller->lastStatus() == false; }));
    }
    // A recording started on a connection of the test's own, not the
    // client end's (which would start the service again); none without an answer.
    std::shared_ptr<platform::ipc::ServiceConnection> startOnAConnectionOfItsOwn(const QString& name) {
        auto connection = platform::ipc::ServiceConnection::create(LTScreenRecorder::ServiceName);
        connection->setRemoteObjectInterface(LTScreenRecorder::processorInterface());
        connection->setExportedInterface(LTScreenRecorder::clientInterface());
        connection->setExportedObject(std::make_shared<Ignored>());
        connection->resume();
        auto reply = std::make_shared<Slot<QVariant>>();
        connection->remoteObjectProxy().send(QStringLiteral("startRecording:withRecordingProperties:withHandler:"),
                                             {platform::number(qint64(Window)), properties(name)},
                                             [reply](const QVariantList& values) { reply->put(values.value(0)); });
        return reply->wait() ? connection : nullptr;
    }
    QStringList moviesInFolder() const {
        return QDir(folder()).entryList(QDir::Files, QDir::Name);
    }

    testing_support::TemporaryHome home;
    std::shared_ptr<Caller> caller = std::make_shared<Caller>();
    std::shared_ptr<LTScreenRecorderHelper> helper = LTScreenRecorderHelper::init();
    const bool folderMade = QDir().mkpath(folder());
};

} // namespace

TEST_F(CaptureServiceTest, AWindowIsRecordedUnderItsPartialNameThenGivenItsOwn) {
    struct Case {
        const char* codec;
        int pictures;
        const char* codecName;
    };
    const Case cases[] = {{"JPEG", 10, "mjpeg"}, {"h264", 3, "h264"}};
    int taken = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        const QString name = QStringLiteral("screenRec - %1").arg(QLatin1String(c.codec));
        const QString partial = QDir(folder()).filePath(name + QStringLiteral(".MOV.part"));
        const QString movie = QDir(folder()).filePath(name + QStringLiteral(".MOV"));
        ASSERT_EQ(start(properties(name, QString::fromLatin1(c.codec))), std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return caller->lastStatus() == true; }));
        EXPECT_TRUE(QFileInfo::exists(partial));
        ASSERT_TRUE(waitUntil([&] { return pictures() >= taken + c.pictures; }));  // about 2 s for the first
        helper->stopRecording();
        ASSERT_TRUE(waitUntil([&] { return caller->lastStatus() == false; }));
        taken = pictures();
        EXPECT_FALSE(QFileInfo::exists(partial));
        QString problem;
        const auto video = testing_support::probeVideo(movie, &problem);
        ASSERT_TRUE(video) << problem.toStdString();
        EXPECT_EQ(video->codecName, QLatin1String(c.codecName));
        EXPECT_EQ(video->width, 320);
        EXPECT_EQ(video->height, 240);
        EXPECT_GE(video->frameCount, c.pictures);
        EXPECT_NEAR(video->duration, video->frameCount * 0.2, 0.05);
    }
}

TEST_F(CaptureServiceTest, TooLittleSpaceAnUnknownCodecAndASecondStartAreRefusedAndLeaveNoMovie) {
    QVariantMap greedy = properties(QStringLiteral("greedy"));
    greedy.insert(QStringLiteral("Rec_MinspaceRequired"), platform::number(qint64(1) << 50));
    const OptionalError lowDisk = start(greedy);
    ASSERT_TRUE(lowDisk);
    EXPECT_TRUE(lowDisk->domain().startsWith(QLatin1String("Not enough disk space. Available space="))) << lowDisk->domain().toStdString();
    EXPECT_TRUE(lowDisk->domain().endsWith(QLatin1String(" bytes")));
    EXPECT_EQ(lowDisk->code(), -1);
    ASSERT_TRUE(waitUntil([&] { return caller->lastStatus() == false; }));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder()).filePath(QStringLiteral("greedy.MOV.part"))));

    // A codec the writer does not know: refused once its name is claimed, and
    // the claim goes with the refusal.
    const OptionalError unknownCodec = start(properties(QStringLiteral("unknown"), QStringLiteral("vp09")));
    ASSERT_TRUE(unknownCodec);
    EXPECT_EQ(unknownCodec->domain(), QStringLiteral("Screen capturing already in progress"));
    EXPECT_EQ(moviesInFolder(), QStringList());

    ASSERT_EQ(start(properties(QStringLiteral("first"))), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return caller->lastStatus() == true; }));
    const OptionalError second = start(properties(QStringLiteral("second")));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->domain(), QStringLiteral("Screen capturing already in progress"));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder()).filePath(QStringLiteral("second.MOV.part"))));
    // The refused start leaves the running recording alone: it goes on.
    const int taken = pictures();
    ASSERT_TRUE(waitUntil([&] { return pictures() >= taken + 3; }));
    EXPECT_EQ(caller->lastStatus(), true);
    EXPECT_FALSE(QFileInfo::exists(QDir(folder()).filePath(QStringLiteral("first.MOV"))));
    helper->stopRecording();
    ASSERT_TRUE(waitUntil([&] { return caller->lastStatus() == false; }));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder()).filePath(QStringLiteral("first.MOV"))));
}

// A client that goes away without its stop (its process ended) leaves no
// recording running and no movie unfinished: the service finishes the movie
// under its final name with every picture it took.
TEST_F(CaptureServiceTest, AClientThatGoesAwayHasItsMovieFinished) {
    const auto connection = startOnAConnectionOfItsOwn(QStringLiteral("gone"));
    ASSERT_TRUE(connection);
    ASSERT_TRUE(waitUntil([&] { return pictures() >= 8; }));
    connection->invalidate();

    const QString movie = QDir(folder()).filePath(QStringLiteral("gone.MOV"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(movie); })) << moviesInFolder().join(u' ').toStdString();
    const int taken = pictures();
    QString problem;
    const auto video = testing_support::probeVideo(movie, &problem);
    ASSERT_TRUE(video) << problem.toStdString();
    EXPECT_EQ(video->frameCount, taken) << "every picture taken is in the movie";

    // The service records for the next client as before.
    recordBriefly(properties(QStringLiteral("next")));
    EXPECT_TRUE(testing_support::probeVideo(QDir(folder()).filePath(QStringLiteral("next.MOV"))));
}

// The service dies while it records: the movie it leaves gets its final name
// at once (for the upload service), and the recording goes on in a movie of
// its own.
TEST_F(CaptureServiceTest, TheMovieOfAServiceThatDiedIsGivenItsNameAndTheRecordingGoesOn) {
    ASSERT_EQ(start(properties(QStringLiteral("rec"))), std::nullopt);
    const QString partial = QDir(folder()).filePath(QStringLiteral("rec.MOV.part"));
    ASSERT_TRUE(waitUntil([&] { return testing_support::completeFragments(partial) >= 1; }, 60s));
    const auto connection = helper->ltScreenRecService();
    ASSERT_TRUE(connection && connection->processIdentifier() > 0);
    ::kill(pid_t(connection->processIdentifier()), SIGKILL);

    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(QDir(folder()).filePath(QStringLiteral("rec 2.MOV.part"))); }, 30s))
        << moviesInFolder().join(u' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_TRUE(testing_support::probeVideo(QDir(folder()).filePath(QStringLiteral("rec.MOV"))));
    ASSERT_TRUE(waitUntil([&] { return caller->lastStatus() == true; }));
    helper->stopRecording();
    ASSERT_TRUE(waitUntil([&] { return caller->lastStatus() == false; }));
    EXPECT_EQ(moviesInFolder(), (QStringList{QStringLiteral("rec 2.MOV"), QStringLiteral("rec.MOV")}));
}

// The application's end stops what is recorded and waits for the movies.
TEST_F(CaptureServiceTest, StoppingEveryRecordingWaitsForTheirMovies) {
    EXPECT_TRUE(LTScreenRecorderHelper::stopAllRecordings(1s)) << "nothing is recorded";
    ASSERT_EQ(start(properties(QStringLiteral("last"))), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return pictures() >= 3; }));
    ASSERT_TRUE(LTScreenRecorderHelper::stopAllRecordings(30s));
    EXPECT_EQ(moviesInFolder(), QStringList{QStringLiteral("last.MOV")});
    EXPECT_EQ(caller->lastStatus(), false);
}

// A new recording never deletes a movie or a leftover: a taken name gets " 2",
// " 3"..., also the fixed default name of a second recording.
TEST_F(CaptureServiceTest, ATakenNameGetsANumberAndNothingIsReplaced) {
    const QString leftover = QDir(folder()).filePath(QStringLiteral("rec.MOV.part"));
    {
        QFile file(leftover);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a killed recording's movie");
    }
    recordBriefly(properties(QStringLiteral("rec")));
    recordBriefly(properties(QStringLiteral("rec")));
    QVariantMap noName = properties(QString());
    noName.remove(QStringLiteral("ScreenRecordingFilename"));
    recordBriefly(noName);
    recordBriefly(noName);
    EXPECT_EQ(moviesInFolder(), (QStringList{QStringLiteral("rec 2.MOV"), QStringLiteral("rec 3.MOV"),
                                             QStringLiteral("rec.MOV.part"), QStringLiteral("screenRec - 0 2.MOV"),
                                             QStringLiteral("screenRec - 0.MOV")}));
    QFile file(leftover);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "a killed recording's movie");
    EXPECT_TRUE(caller->failuresSoFar().isEmpty());
}

// A movie that cannot take its final name keeps its partial one, and the
// caller hears of it.
TEST_F(CaptureServiceTest, AMovieThatCannotTakeItsNameIsAnErrorToTheCaller) {
    const int before = pictures();
    ASSERT_EQ(start(properties(QStringLiteral("late"))), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return caller->lastStatus() == true && pictures() > before; }));
    // The final name is taken while the recording runs.
    QFile taken(QDir(folder()).filePath(QStringLiteral("late.MOV")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("someone else's");
    taken.close();
    helper->stopRecording();
    ASSERT_TRUE(waitUntil([&] { return caller->lastStatus() == false && !caller->failuresSoFar().isEmpty(); }));
    EXPECT_TRUE(caller->failuresSoFar().front().domain().startsWith(QStringLiteral("File rename failed")));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder()).filePath(QStringLiteral("late.MOV.part"))));
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), "someone else's");
}

// The service's log holds every line of each of its processes, the first
// ("startRecording - entry..", which goes through the standard log) too.
TEST_F(CaptureServiceTest, TheLogHoldsEveryLineOfTheServiceFromItsFirst) {
    recordBriefly(properties(QStringLiteral("logged")));
    const QStringList files = logFiles();
    ASSERT_EQ(files.size(), 1) << files.join(u' ').toStdString();
    QFile file(files.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines.first().contains("startRecording - entry..")) << lines.first().toStdString();
    EXPECT_TRUE(lines.at(1).contains("startRecording - exit..")) << lines.at(1).toStdString();
}

// However early the service ends, the movie holds what it took: killed, every
// picture that the writer had encoded (all but those it was given last);
// asked to end (SIGTERM), the movie is finished under its name as a stop
// finishes it, with every picture.
TEST_F(CaptureServiceTest, AServiceEndedInTheMoviesFirstSecondsLeavesWhatItTook) {
    struct Case {
        int signal;
        int pictures;  // five a second
    };
    const Case cases[] = {{SIGKILL, 5}, {SIGTERM, 5}, {SIGKILL, 20}, {SIGTERM, 20}};
    for (const Case& c : cases) {
        const QString name = QStringLiteral("ended-%1-%2").arg(c.signal).arg(c.pictures);
        SCOPED_TRACE(name.toStdString());
        const int before = pictures();
        const auto connection = startOnAConnectionOfItsOwn(name);
        ASSERT_TRUE(connection);
        ASSERT_TRUE(waitUntil([&] { return pictures() >= before + c.pictures; }, 60s));
        const qint64 pid = connection->processIdentifier();
        ASSERT_GT(pid, 0);
        ::kill(pid_t(pid), c.signal);
        ASSERT_TRUE(waitUntil([&] {
            const auto status = platform::readProcessStatus(pid);
            return !status || status->hasEnded();
        }, 30s));
        connection->invalidate();
        const int taken = pictures() - before;

        const QString movie = movieOf(name, c.signal);
        if (c.signal == SIGTERM) {
            EXPECT_FALSE(QFileInfo::exists(movieOf(name, SIGKILL))) << "the movie is finished";
        }
        QString problem;
        const auto frames = testing_support::decodeFrames(movie, QSize(16, 12), &problem);
        ASSERT_TRUE(frames) << problem.toStdString() << " " << moviesInFolder().join(u' ').toStdString();
        EXPECT_GE(frames->size(), c.signal == SIGKILL ? taken - 2 : taken) << taken << " pictures taken";
        if (!frames->isEmpty()) {
            EXPECT_NEAR(frames->last().time, double(frames->size() - 1) * 0.2, 0.01) << "five frames a second";
        }
        if (c.signal == SIGKILL) {
            // The client end gives it its name at its next start.
            LTScreenRecorderHelper::renamePartialRecordings(folder());
            EXPECT_TRUE(testing_support::probeVideo(movieOf(name, SIGTERM)));
        }
    }
}
