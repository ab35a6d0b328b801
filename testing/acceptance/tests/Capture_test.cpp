// What the advisor keeps of a session in the running suite: a screenshot from
// the toolbar, saved where the advisor chooses and uploaded to the storage
// service by the upload service, which then erases its copy.

#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

namespace {

using namespace acceptance;

using Capture = AcceptanceTest;

QStringList filesIn(const QString& folder, const QString& pattern) {
    return QDir(folder).entryList({pattern}, QDir::Files);
}

// A file that holds the customer's screen is the advisor's alone.
bool ownersAlone(const QString& path) {
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    return (QFile::permissions(path) & others) == 0;
}

TEST_F(Capture, AScreenshotFromTheToolbarIsSavedAndUploadedAndTheUploadCopyErased) {
    const auto window = startSession();
    ASSERT_TRUE(window);
    const QString desktop = suite.home() + QStringLiteral("/home/Desktop");
    const QString metadata = suite.home() + QStringLiteral("/home/Library/Application Support/Tessera/Metadata");

    ASSERT_TRUE(screen.clickText(*window, suite.text(QStringLiteral("LOC_TSSScreenShotLabelTitle")), toolbar(*window)));
    const auto dialog = screen.waitForWindow(*application, QStringLiteral("Save"));
    ASSERT_TRUE(dialog) << "the save dialog opens";
    screen.keep(screen.grab(*dialog), QStringLiteral("save-dialog"));
    // The suggested name on the desktop: the advisor just confirms.
    screen.click(*dialog, QPoint(dialog->frame.width() / 2, 10));
    screen.key(QStringLiteral("Return"));

    // A picture on the advisor's desktop, once it is written whole, showing the session.
    QImage saved;
    ASSERT_TRUE(testing_support::waitUntil([&] {
        const QStringList pictures = filesIn(desktop, QStringLiteral("*.png"));
        return !pictures.isEmpty() && saved.load(QDir(desktop).filePath(pictures.first()));
    }, Long)) << "a picture on the advisor's desktop";
    EXPECT_TRUE(shareOfColour(saved, DesktopColour) > 0.1) << "it shows the session";
    for (const QString& picture : filesIn(desktop, QStringLiteral("*.png")))
        EXPECT_TRUE(ownersAlone(QDir(desktop).filePath(picture))) << picture.toStdString() << " can be read by others";

    // The host hears of the screenshot, and its answer (the README's "ack")
    // reaches the run: the host goes on, and so does the session.
    const auto told = suite.host().waitForMessage([](const QVariantMap& message) {
        return message.value(QStringLiteral("EVENT_TYPE")) == QStringLiteral("SCREENSHOT_UPDATE_EVENT");
    });
    ASSERT_TRUE(told) << "the host is told of the screenshot";
    const qsizetype hostLines = suite.host().program().lineCount();
    suite.host().command(QStringLiteral("ack"));
    EXPECT_TRUE(suite.host().program().waitFor(QStringLiteral("host: answered SCREENSHOT_UPDATE_EVENT"), hostLines))
        << suite.host().program().transcript().toStdString();
    EXPECT_TRUE(suite.host().connected()) << suite.host().program().transcript().toStdString();

    // The upload service stores its copy and erases it.
    EXPECT_TRUE(suite.waitForRequest(QStringLiteral("1009"))) << "an upload token";
    EXPECT_TRUE(suite.standIns().waitFor(QStringLiteral("storage: POST /ostrom/PutFile/"), 0, Long)) << "the upload reaches the storage";
    EXPECT_TRUE(testing_support::waitUntil([&] { return filesIn(metadata, QStringLiteral("SCREENSHOT_4242_*.png")).isEmpty(); }, Long))
        << "the uploaded copy is erased: " << filesIn(metadata, QStringLiteral("*")).join(u' ').toStdString();
}

// A recorded session (scripts/run --record): the web service gives its start the recording's token. The
// capture service records the advisor window into a movie that the upload
// service stores and erases; the recording framework streams its own
// segments to the recording service, which make one movie.
TEST_F(Capture, ARecordedSessionGoesToTheStorageAndToTheRecordingServiceWhole) {
    const auto window = startSession({QStringLiteral("--record")});
    ASSERT_TRUE(window);
    const QString metadata = suite.home() + QStringLiteral("/home/Library/Application Support/Tessera/Metadata");

    // Some seconds of a changing session.
    for (const char* colour : {"fill #c03020", "fill #2a6f97", "fill #30a040"}) {
        suite.device().command(QString::fromLatin1(colour));
        ASSERT_TRUE(suite.standIns().waitFor(QStringLiteral("recording: segment of"), 0, Long)) << "a segment reaches the recording service";
    }
    EXPECT_TRUE(testing_support::waitUntil([&] { return !filesIn(metadata, QStringLiteral("*.MOV*")).isEmpty(); }, Long))
        << "the capture service records a movie: " << filesIn(metadata, QStringLiteral("*")).join(u' ').toStdString();
    for (const QString& movie : filesIn(metadata, QStringLiteral("*.MOV*")))
        EXPECT_TRUE(ownersAlone(QDir(metadata).filePath(movie))) << movie.toStdString() << " can be read by others";

    // The end of the session ends both recordings.
    suite.host().stop();
    ASSERT_TRUE(suite.host().waitForEvent(QStringLiteral("SS_ENDED")));
    EXPECT_TRUE(suite.standIns().waitFor(QStringLiteral("(the last)"), 0, Long)) << "the last segment";
    EXPECT_TRUE(suite.standIns().waitFor(QStringLiteral("storage: POST /ostrom/PutFile/"), 0, Long)) << "the movie reaches the storage";
    EXPECT_TRUE(testing_support::waitUntil([&] { return filesIn(metadata, QStringLiteral("*.MOV")).isEmpty(); }, Long))
        << "the stored movie is erased: " << filesIn(metadata, QStringLiteral("*")).join(u' ').toStdString();

    // The segments make one movie that ffprobe reads whole.
    const QString movies = suite.home() + QStringLiteral("/recordings");
    QDir().mkpath(movies);
    const qsizetype before = suite.standIns().lineCount();
    suite.standIns().write(QStringLiteral("save-recordings ") + movies);
    ASSERT_TRUE(suite.standIns().waitFor(QStringLiteral("recordings saved"), before));
    const QStringList saved = filesIn(movies, QStringLiteral("*.mp4"));
    ASSERT_EQ(saved.size(), 1) << suite.standIns().lines().last().toStdString();
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                            QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                                            QDir(movies).filePath(saved.first())});
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    EXPECT_GT(QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toDouble(), 1.0) << "seconds of the session";
}

} // namespace
