// The command runners, the time stamp and the two removal helpers.
#include "ShellHelpers.h"

#include "ToolRun.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

class ShellHelpers : public testing::Test {
protected:
    ToolRoot root;
};

TEST_F(ShellHelpers, TitledCommandsWithHeadersJoinErrorOutput) {
    const QString program = root.script(QStringLiteral("both"), "echo \"out $*\"\necho err >&2\n");
    const QString text = runTitledCommands({{QStringLiteral("Disk utilization status..."), program, QStringLiteral("-kH")},
                                            {QStringLiteral("Second..."), program, QStringLiteral("a b")}},
                                           true);
    EXPECT_EQ(text, QStringLiteral("\n\nDisk utilization status...\n\n%1 -kH\n\nout -kH\nerr\n"
                                   "\n\nSecond...\n\n%1 a b\n\nout a b\nerr\n")
                        .arg(program));
}

TEST_F(ShellHelpers, TitledCommandsWithoutHeadersGiveOnlyTheOutput) {
    const QString program = root.script(QStringLiteral("echo-args"), "echo \"$@\"\n");
    EXPECT_EQ(runTitledCommands({{QStringLiteral("System Profiler Detailed"), program, QStringLiteral("-xml")}}, false), QStringLiteral("-xml\n"));
    EXPECT_EQ(runTitledCommands({}, true), QString());
}

TEST_F(ShellHelpers, RunnersReportStatusAndPrintNothing) {
    const QString failing = root.script(QStringLiteral("fail"), "echo 'only error' >&2\nexit 1\n");
    testing::internal::CaptureStdout();
    const ShellResult joined = runShellCommand(failing, true, {});
    const ShellResult listed = runArgumentList({failing, QStringLiteral("x")}, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(joined.status, 1);
    EXPECT_EQ(joined.output, QStringLiteral("only error\n"));
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.output, QStringLiteral("only error\n"));
}

TEST_F(ShellHelpers, ArgumentListEchoesTheCommand) {
    const QString program = root.script(QStringLiteral("quiet"), "exit 0\n");
    testing::internal::CaptureStdout();
    runArgumentList({program, QStringLiteral("show"), QStringLiteral("-type")}, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ("Command = " + program + " show -type\n").toStdString());
}

TEST_F(ShellHelpers, ProgramThatCannotStartGivesAStatusAndText) {
    const ShellResult result = runShellCommand(root.root() + QStringLiteral("/missing"), true, {});
    EXPECT_EQ(result.status, -1);
    EXPECT_FALSE(result.output.isEmpty());
}

TEST(Timestamp, FollowsThePatternInTheLocale) {
    const QDateTime when(QDate(2025, 3, 3), QTime(9, 5, 7), Qt::LocalTime);
    EXPECT_EQ(timestampString(when, QStringLiteral("en_US")), QStringLiteral("Mar_03_2025_09_05_07"));
    EXPECT_EQ(timestampString(when, QStringLiteral("C")), QStringLiteral("Mar_03_2025_09_05_07"));
    EXPECT_EQ(timestampString(when.addMSecs(999), QStringLiteral("en_US")), timestampString(when, QStringLiteral("en_US")));
    EXPECT_EQ(timestampString(QDateTime(QDate(2024, 12, 31), QTime(23, 0, 0), Qt::LocalTime), QStringLiteral("en_US")),
              QStringLiteral("Dec_31_2024_23_00_00"));
}

TEST(WholeDays, CountOnlyCompleteDays) {
    const QDateTime start(QDate(2025, 3, 1), QTime(10, 0), Qt::LocalTime);
    EXPECT_EQ(wholeDaysBetween(start, start.addDays(1).addSecs(23 * 3600)), 1);
    EXPECT_EQ(wholeDaysBetween(start, start.addDays(2)), 2);
    EXPECT_EQ(wholeDaysBetween(start, start.addDays(2).addSecs(-1)), 1);
    EXPECT_EQ(wholeDaysBetween(start, start.addSecs(3600)), 0);
    EXPECT_EQ(wholeDaysBetween(start, start.addDays(16)), 16);
}

TEST_F(ShellHelpers, RemovalOfFilesAndFolders) {
    const QString folder = root.root() + QStringLiteral("/folder");
    root.writeFile(folder + QStringLiteral("/deep/file.log"));
    root.writeFile(root.root() + QStringLiteral("/single.log"));
    testing::internal::CaptureStdout();
    deleteFileIfExists(folder);
    deleteFileIfExists(root.root() + QStringLiteral("/single.log"));
    deleteFileIfExists(root.root() + QStringLiteral("/nothing-here"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(QFileInfo::exists(root.root() + QStringLiteral("/single.log")));
}

TEST_F(ShellHelpers, CreationDateFollowsAModificationDateMovedBack) {
    const QString path = root.root() + QStringLiteral("/aged.log");
    root.writeFile(path, "x", 5 * kDay);
    const qint64 age = creationDate(path).secsTo(QDateTime::currentDateTime());
    EXPECT_GE(age, 5 * kDay - 5);
    EXPECT_LE(age, 5 * kDay + 5);
    EXPECT_FALSE(creationDate(root.root() + QStringLiteral("/missing")).isValid());
}

// deleteOldFiles with "now" set relative to the files' creation.
struct AgeCase {
    const char* entry;
    const char* prefix;
    int days;
    qint64 ageSeconds;
    bool removed;
};

// Readable, stable test names in ctest's list.
void PrintTo(const AgeCase& c, std::ostream* out) {
    *out << c.entry << " aged " << c.ageSeconds << "s, kept " << c.days << " days";
}

class OldFiles : public testing::TestWithParam<AgeCase> {};

TEST_P(OldFiles, RemovedOnlyWhenOlderThanTheDaysAndPrefixed) {
    const AgeCase& c = GetParam();
    ToolRoot root;
    const QString folder = root.root() + QStringLiteral("/logs");
    const QString path = folder + QLatin1Char('/') + QLatin1String(c.entry);
    root.writeFile(path);
    const QDateTime now = creationDate(path).addSecs(c.ageSeconds);
    testing::internal::CaptureStdout();
    deleteOldFiles(folder, QLatin1String(c.prefix), c.days, now);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(!QFileInfo::exists(path), c.removed) << c.entry;
}

INSTANTIATE_TEST_SUITE_P(
    Ages, OldFiles,
    testing::Values(AgeCase{"NSLog_a.log", "NSLog_", 1, kDay + 23 * 3600, false},
                    AgeCase{"NSLog_a.log", "NSLog_", 1, 2 * kDay, true},
                    AgeCase{"Tessera_1.log", "Tessera", 15, 15 * kDay, false},
                    AgeCase{"Tessera_1.log", "Tessera", 15, 16 * kDay, true},
                    AgeCase{"Other.log", "Tessera", 15, 40 * kDay, false},
                    AgeCase{"nslog_a.log", "NSLog_", 1, 5 * kDay, false},
                    // The prefix applies to the whole relative path: through the subfolder's name only.
                    AgeCase{"Archive/Tessera_1.log", "Tessera", 15, 20 * kDay, false},
                    AgeCase{"TesseraOld/inner.log", "Tessera", 15, 20 * kDay, true}));

TEST_F(ShellHelpers, OldFilesOfAMissingFolderAreNothing) {
    testing::internal::CaptureStdout();
    deleteOldFiles(root.root() + QStringLiteral("/absent"), QStringLiteral("Tessera"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ShellHelpers, OldFileInsideAYoungFolderGoesAlone) {
    const QString folder = root.root() + QStringLiteral("/logs");
    root.writeFile(folder + QStringLiteral("/TesseraOld/inner.log"), "x", 20 * kDay);
    root.writeFile(folder + QStringLiteral("/TesseraOld/new.log"));
    deleteOldFiles(folder, QStringLiteral("Tessera"), 15);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/TesseraOld/new.log")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/TesseraOld/inner.log")));
}

} // namespace
