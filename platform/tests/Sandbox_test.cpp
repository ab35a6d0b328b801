/*
 * Runs a helper program under a sandbox profile and reads further profiles directly, to check
 * which paths a profile makes writable. The profiles are written into a scratch folder of each
 * test, while a temporary home holds the folders that the placeholders stand for. The first test
 * judges by the lines the helper prints and then by the disk; the second compares the returned
 * paths with those of platform::Paths.
 */
#include "platform/Sandbox.h"

#include "platform/Bundle.h"
#include "platform/Paths.h"
#include "platform/Task.h"
#include "testing/BuildPaths.h"
#include "testing/TemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QString sandboxedHelper() {
    return platform::Bundle(testing_support::besideProgram(QStringLiteral(TESSERA_TEST_BUNDLE))).executablePath();
}

// The entries go in as raw XML, so a test can also pass one that is not a string. Each call
// empties and rewrites the same test.sb, so a profile has to be read before the next is written to
// the same folder.
QString writeSandboxProfile(const QTemporaryDir& folder, const QByteArray& paths) {
    const QString path = folder.filePath(QStringLiteral("test.sb"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>WritablePaths</key><array>" + paths
               + "</array></dict></plist>\n");
    return path;
}

TEST(Sandbox, ItsTemporaryFolderIsTheTemporaryFolderOfTheProcessAndOfWhatItStarts) {
    testing_support::TemporaryHome home;
    QTemporaryDir scratch;
    const QString profile = writeSandboxProfile(
        scratch, "<string>@LIBRARY@</string><string>@RUNTIME@</string><string>@TEMPORARY@</string><string>/dev/null</string>");
    // Lies in the scratch folder, which the profile does not list.
    const QString outside = scratch.filePath(QStringLiteral("outside.txt"));

    const auto result = platform::Task::run(sandboxedHelper(), {QStringLiteral("sandboxed"), profile, outside}, 20s);
    ASSERT_TRUE(result.ok()) << qPrintable(result.error().localizedDescription());
    const QString output = QString::fromUtf8(result->standardOutput);
    ASSERT_EQ(result->termination.status, 0) << output.toStdString();
    const QString temporary = platform::Paths::temporary();
    EXPECT_TRUE(output.contains(QStringLiteral("self tmpdir=%1 temporary=written").arg(temporary))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("child tmpdir=%1 temporary=written").arg(temporary))) << output.toStdString();
    // Skipping only at this point keeps the two checks above in force on a kernel without
    // Landlock.
    if (output.contains(QStringLiteral("landlock=0")))
        GTEST_SKIP() << "the kernel has no Landlock: nothing else is refused";
    EXPECT_TRUE(output.contains(QStringLiteral("outside=refused"))) << output.toStdString();
    EXPECT_FALSE(QFile::exists(outside));
}

TEST(Sandbox, AProfileIsReadWithItsPlaceholdersAndRefusedWhenItCannotBe) {
    testing_support::TemporaryHome home;
    QTemporaryDir scratch;
    // Only the placeholder is replaced: @TEMPORARY@/x becomes the temporary folder's path followed
    // by /x. A plain path comes back as written, and the order of the entries is kept.
    const auto paths = platform::sandboxWritablePaths(writeSandboxProfile(scratch, "<string>@TEMPORARY@/x</string><string>/dev/null</string>"));
    ASSERT_TRUE(paths) << qPrintable(paths.error().localizedDescription());
    EXPECT_EQ(*paths, QStringList({platform::Paths::temporary() + QStringLiteral("/x"), QStringLiteral("/dev/null")}));

    // A folder of the home, made when missing; nothing outside the home.
    const auto desktop = platform::sandboxWritablePaths(writeSandboxProfile(scratch, "<string>@HOME@/Desktop</string>"));
    ASSERT_TRUE(desktop) << qPrintable(desktop.error().localizedDescription());
    EXPECT_EQ(*desktop, QStringList{platform::Paths::homeDirectory() + QStringLiteral("/Desktop")});
    EXPECT_TRUE(QFileInfo(desktop->first()).isDir());
    // This entry begins with the home's path, but its .. leads to a sibling of the home, so a
    // comparison of the beginnings alone would accept it.
    EXPECT_FALSE(platform::sandboxWritablePaths(writeSandboxProfile(scratch, "<string>@HOME@/../elsewhere</string>")));

    // The shared temporary folder, under the test root here.
    const auto shared = platform::sandboxWritablePaths(writeSandboxProfile(scratch, "<string>@SHARED_TEMPORARY@</string>"));
    ASSERT_TRUE(shared) << qPrintable(shared.error().localizedDescription());
    EXPECT_EQ(*shared, QStringList{platform::Paths::sharedTemporary()});
    EXPECT_TRUE(shared->first().startsWith(home.path()));
    EXPECT_TRUE(QFileInfo(shared->first()).isDir());

    // A missing file, a relative path and an entry that is not a string each fail the whole
    // reading.
    EXPECT_FALSE(platform::sandboxWritablePaths(scratch.filePath(QStringLiteral("missing.sb"))));
    EXPECT_FALSE(platform::sandboxWritablePaths(writeSandboxProfile(scratch, "<string>relative/path</string>")));
    EXPECT_FALSE(platform::sandboxWritablePaths(writeSandboxProfile(scratch, "<integer>3</integer>")));
}

} // namespace
