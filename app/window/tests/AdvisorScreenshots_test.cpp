// The host's copies of a window's screenshots: each goes when the host took
// it or its session ends, and a session's end leaves the others' copies.

#include "app/window/AdvisorScreenshots.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using tessera::AdvisorScreenshots;

TEST(AdvisorScreenshots, ASessionsEndErasesTheCopiesTheHostHasNotTakenAndNoOtherSessions) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QImage picture(4, 4, QImage::Format_RGB32);
    const auto copy = [&](const char* name) {
        const QString path = QDir(folder.path()).filePath(QLatin1String(name));
        EXPECT_TRUE(AdvisorScreenshots::writePng(picture, path));
        return path;
    };
    const QString first = copy("SCREENSHOT_tmp_1.png");
    const QString second = copy("SCREENSHOT_tmp_2.png");
    const QString other = copy("SCREENSHOT_tmp_3.png");
    EXPECT_EQ(QFile::permissions(first) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions())
        << "the customer's screen is the advisor's alone";

    AdvisorScreenshots screenshots;
    screenshots.keepHostCopy(QStringLiteral("7"), first);
    screenshots.keepHostCopy(QStringLiteral("7"), second);
    screenshots.keepHostCopy(QStringLiteral("8"), other);
    // The host took the first one (and erased it): the session's end leaves it to the host.
    screenshots.hostTook(QStringLiteral("7"), first);
    EXPECT_EQ(screenshots.hostCopies(QStringLiteral("7")), QStringList{second});

    screenshots.eraseHostCopies(QStringLiteral("7"));
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_TRUE(screenshots.hostCopies(QStringLiteral("7")).isEmpty());
    // Ended again, or never known: nothing more goes.
    screenshots.eraseHostCopies(QStringLiteral("7"));
    screenshots.eraseHostCopies(QStringLiteral("9"));
    screenshots.hostTook(QStringLiteral("9"), other);
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_EQ(screenshots.hostCopies(QStringLiteral("8")), QStringList{other});
}

} // namespace
