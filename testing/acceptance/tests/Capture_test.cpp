// What the advisor keeps of a session in the running suite: a screenshot from
// the toolbar, saved where the advisor chooses and uploaded to the storage
// service by the upload service, which then erases its copy.

#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"

#include <QDir>
#include <QImage>

namespace {

using namespace acceptance;

using Capture = AcceptanceTest;

QStringList filesIn(const QString& folder, const QString& pattern) {
    return QDir(folder).entryList({pattern}, QDir::Files);
}

TEST_F(Capture, AScreenshotFromTheToolbarIsSavedAndUploadedAndTheUploadCopyErased) {
    const auto window = startSession();
    ASSERT_TRUE(window);
    const QString desktop = suite.home() + QStringLiteral("/home/Desktop");
    const QString metadata = suite.home() + QStringLiteral("/home/Library/Application Support/Tessera/Metadata");

    ASSERT_TRUE(screen.clickText(*window, QStringLiteral("Screen shot"), toolbar(*window)));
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

    // The upload service stores its copy and erases it.
    EXPECT_TRUE(suite.waitForRequest(QStringLiteral("1009"))) << "an upload token";
    EXPECT_TRUE(suite.standIns().waitFor(QStringLiteral("storage: POST /ostrom/PutFile/"), 0, Long)) << "the upload reaches the storage";
    EXPECT_TRUE(testing_support::waitUntil([&] { return filesIn(metadata, QStringLiteral("SCREENSHOT_4242_*.png")).isEmpty(); }, Long))
        << "the uploaded copy is erased: " << filesIn(metadata, QStringLiteral("*")).join(u' ').toStdString();
}

} // namespace
