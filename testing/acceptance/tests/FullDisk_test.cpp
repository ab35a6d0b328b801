// A recorded session on a full disk: the run's home on a small file system of
// its own (as a person's home on a small disk), filled to its last byte while
// the window is recorded, then freed again.

#include "RecordingFaults.h"

#include "testing/SmallFileSystem.h"
#include "testing/TestProcess.h"

#include <QStorageInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace recording_faults;

const bool privateMounts = testing_support::registerEarlyStep(&testing_support::enterPrivateMounts);

// The home holds the installed programs (some 15 MB) and what the run writes.
constexpr qint64 HomeSize = qint64(96) << 20;

class FullDisk : public RecordingFaults {
protected:
    FullDisk() : mounted_(testing_support::mountSmallFileSystem(suite.home(), HomeSize)) {}

    // A file that takes every byte the home's file system has left.
    bool fillTheDisk() {
        const int fd = ::open(QFile::encodeName(filler()).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(1 << 20, 'x');
        for (qsizetype size = block.size(); size > 0; size /= 2)
            while (::write(fd, block.constData(), size_t(size)) == size) {
            }
        ::close(fd);
        return QStorageInfo(suite.home()).bytesAvailable() == 0;
    }
    void freeTheDisk() { QFile::remove(filler()); }
    QString filler() const { return suite.home() + QStringLiteral("/filler"); }

    // The lines of the run's logs that a full disk tore: a log that ends
    // inside a line, or a line with the start of another line inside it (the
    // rest of the torn one was never written).
    QStringList tornLogLines() const {
        // "<time> <process>[<pid>:<thread>] " and "<pid>:<parent>  <time>  ".
        static const QRegularExpression lineStart(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\S+\\[\\d+:\\d+\\] |"
                                                                 "\\d+:\\d+  \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d,\\d{3}[+-]\\d{4}  "));
        QStringList torn;
        for (const QString& path : suite.logFiles()) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = file.readAll();
            const QString name = QFileInfo(path).fileName();
            if (!text.isEmpty() && !text.endsWith('\n'))
                torn.append(name + QStringLiteral(", its end: ") + QString::fromUtf8(text.right(120)));
            for (const QByteArray& raw : text.split('\n')) {
                const QString line = QString::fromUtf8(raw);
                for (auto match = lineStart.globalMatch(line); match.hasNext();)
                    if (match.next().capturedStart() > 0) {
                        torn.append(name + QStringLiteral(": ") + line.left(300));
                        break;
                    }
            }
        }
        return torn;
    }

    platform::Expected<void> mounted_;
};

// The disk fills while the window is recorded: the recording ends with the
// movie it holds whole, and is told as a start without room is (event 2068);
// once the disk has room again, the session is recorded on in a movie of its
// own; no log line is torn.
TEST_F(FullDisk, TheRecordingEndsWholeAndResumesOnceThereIsRoomAndNoLogLineIsTorn) {
    ASSERT_TRUE(mounted_) << mounted_.error().localizedDescription().toStdString();
    // The capture service needs 4 MiB free to start (the server's value).
    const auto window = startSession({QStringLiteral("--record"), QStringLiteral("--stand-ins"),
                                      QStringLiteral("config SCREENRECORDING_DISKSPACENEEDED 4096")});
    ASSERT_TRUE(window);
    const auto partial = recordSomeSeconds();
    ASSERT_TRUE(partial) << listing().toStdString();

    const qsizetype before = suite.standIns().lineCount();
    ASSERT_TRUE(fillTheDisk());
    EXPECT_TRUE(suite.standIns().waitFor(QStringLiteral("(1003, event 2068)"), before)) << "the recording's end is told";
    const QDateTime told = QDateTime::currentDateTime();
    // (The upload service may store it at once.)
    EXPECT_TRUE(testing_support::waitUntil([&] { return !QFileInfo::exists(*partial); }, Long)) << listing().toStdString();
    const qsizetype starts = captureLogTimes(QStringLiteral("startRecording - exit..")).size();
    screen.keep(screen.grab(*screen.refreshed(*window)), QStringLiteral("disk-full"));
    freeTheDisk();

    // The same session is recorded on, in a movie of its own.
    ASSERT_TRUE(testing_support::waitUntil([&] { return captureLogTimes(QStringLiteral("startRecording - exit..")).size() > starts; }, Long))
        << "the recording resumes: " << listing().toStdString();
    std::optional<QString> resumed;
    ASSERT_TRUE(testing_support::waitUntil([&] {
        for (const QString& name : QDir(metadata()).entryList({QStringLiteral("*.MOV.part")}, QDir::Files))
            if (QDir(metadata()).filePath(name) != *partial)
                resumed = QDir(metadata()).filePath(name);
        return resumed && testing_support::completeFragments(*resumed) >= 10;
    }, Long)) << listing().toStdString();
    screen.keep(screen.grab(*screen.refreshed(*window)), QStringLiteral("recording-resumed"));
    suite.host().stop();
    ASSERT_TRUE(suite.host().waitForEvent(QStringLiteral("SS_ENDED")));
    ASSERT_TRUE(waitUntilTheMoviesAreStoredAndErased()) << listing().toStdString();

    const auto movies = storedMovies();
    // The filled disk's movie: its whole fragments, none cut.
    const QStringList copies = movies.value(finalName(*partial));
    ASSERT_EQ(copies.size(), 1) << QStringList(movies.keys()).join(u' ').toStdString();
    EXPECT_EQ(testing_support::bytesAfterWholeBoxes(copies.first()), 0) << "no fragment is cut";
    const auto probed = testing_support::probeVideo(copies.first());
    ASSERT_TRUE(probed);
    EXPECT_GE(probed->frameCount, 1);
    EXPECT_EQ(movies.value(finalName(*resumed)).size(), 1) << QStringList(movies.keys()).join(u' ').toStdString();
    // The seconds unrecorded, from the end told to the next movie's start.
    const auto startsNow = captureLogTimes(QStringLiteral("startRecording - exit.."));
    if (startsNow.size() > starts)
        std::printf("[ kill table ] disk full and freed: first movie %.1f s stored (%lld copies), %.1f s from the end told "
                    "to the next movie, the resumed movie %lld copies\n",
                    probed->duration, qint64(copies.size()), double(told.msecsTo(startsNow.at(starts))) / 1000.0,
                    qint64(movies.value(finalName(*resumed)).size()));

    EXPECT_EQ(tornLogLines().join(u'\n').toStdString(), std::string());
}

// A screenshot taken on a full disk: the advisor is told that it was not
// saved, then (one alert after the other) that it is not in the session's
// records yet; once the disk has room, its copies are written and sent: the
// host hears of it and the storage takes it. No log line is torn.
TEST_F(FullDisk, AScreenshotOnAFullDiskIsToldAndSentOnceThereIsRoom) {
    ASSERT_TRUE(mounted_) << mounted_.error().localizedDescription().toStdString();
    const auto window = startSession();
    ASSERT_TRUE(window);
    ASSERT_TRUE(fillTheDisk());
    const qsizetype heard = suite.host().messageCount();
    const auto screenshotTold = [](const QVariantMap& message) {
        return message.value(QStringLiteral("EVENT_TYPE")) == QStringLiteral("SCREENSHOT_UPDATE_EVENT");
    };

    ASSERT_TRUE(screen.clickText(*window, suite.text(QStringLiteral("LOC_TSSScreenShotLabelTitle")), toolbar(*window)));
    const auto dialog = screen.waitForWindow(*application, QStringLiteral("Save"));
    ASSERT_TRUE(dialog) << "the save dialog opens";
    // The suggested name on the desktop: the advisor just confirms.
    screen.click(*dialog, QPoint(dialog->frame.width() / 2, 10));
    screen.key(QStringLiteral("Return"));

    // Each alert, read, kept and closed with its OK.
    const auto alertSaying = [&](const QString& key, const QString& name) {
        const auto alert = screen.waitForOtherWindow(*application, {window->id}, suite.text(key).section(u' ', 0, 2));
        if (!alert)
            return false;
        screen.keep(screen.grab(*alert), name);
        screen.focus(*alert);
        screen.key(QStringLiteral("Return"));
        return testing_support::waitUntil([&] { return !screen.refreshed(*alert); }, Long);
    };
    EXPECT_TRUE(alertSaying(QStringLiteral("LOC_TSScreenshotNotSavedTitle"), QStringLiteral("not-saved"))) << "not told it was not saved";
    EXPECT_TRUE(alertSaying(QStringLiteral("LOC_TSScreenshotNotStoredTitle"), QStringLiteral("not-in-the-records")))
        << "not told it is not in the records";
    // Both alerts came after every copy was tried: the host heard nothing.
    const QList<QVariantMap> sofar = suite.host().messages();
    EXPECT_TRUE(std::none_of(sofar.begin() + heard, sofar.end(), screenshotTold)) << "the host heard of a screenshot nobody could write";

    freeTheDisk();
    EXPECT_TRUE(suite.host().waitForMessage(screenshotTold, heard, Long)) << "the host never hears of it";
    EXPECT_TRUE(suite.standIns().waitFor(QStringLiteral("storage: POST /ostrom/PutFile/"), 0, Long)) << "the storage never takes it";
    screen.keep(screen.grab(*screen.refreshed(*window)), QStringLiteral("after-the-room"));
    EXPECT_EQ(tornLogLines().join(u'\n').toStdString(), std::string());
}

} // namespace
