// The diagnostics collector from the command line, in the home of a run
// whose session has just ended: its archive holds the run's logs, is its
// owner's only, and takes nothing through a link planted in a shared folder.

#include "testing/acceptance/AcceptanceTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace acceptance;

// Runs a program to its end; its output, standard error after standard output.
struct Finished {
    int exitCode = -1;
    QString output;
};

Finished run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Finished result;
    if (!process.waitForFinished(180'000)) {
        process.kill();
        process.waitForFinished();
        result.output = QStringLiteral("did not finish");
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return result;
}

using Collector = AcceptanceTest;

TEST_F(Collector, FromTheCommandLineItArchivesTheRunsLogsForItsOwnerOnly) {
    ASSERT_TRUE(suite.start()) << suite.problem().toStdString();
    const auto application = suite.applicationProcess();
    ASSERT_TRUE(application);
    // A session, so that every program of the run has logged.
    HostProcess& host = suite.host();
    host.start(Customer);
    ASSERT_TRUE(suite.device().waitFor(QStringLiteral("connected"), Long)) << suite.transcript().toStdString();
    ASSERT_TRUE(screen.waitForWindow(*application, MaskedCustomer));
    host.stop();
    ASSERT_TRUE(host.waitForEvent(QStringLiteral("SS_ENDED")));

    // Another user's link where the collector looks for the invitation agent's log.
    const QDir home(suite.home());
    QFile outside(home.filePath(QStringLiteral("outside.txt")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("not for the archive\n");
    outside.close();
    ASSERT_TRUE(home.mkpath(QStringLiteral("tmp")));
    ASSERT_TRUE(QFile::link(outside.fileName(), home.filePath(QStringLiteral("tmp/SSInvitationAgent.log"))));

    const QString tool = QDir(QFileInfo(suite.applicationExecutable()).absolutePath())
                             .filePath(QStringLiteral("../Library/TSDiagnose/tsdiagnose"));
    const Finished collected = run(tool, {QStringLiteral("-e"), QStringLiteral("PROD")}, suite.environment());
    ASSERT_EQ(collected.exitCode, 0) << collected.output.toStdString();
    const auto found = QRegularExpression(QStringLiteral("TesseraLog Collected Successfully: File: (\\S+\\.zip)")).match(collected.output);
    ASSERT_TRUE(found.hasMatch()) << collected.output.toStdString();
    const QString archive = found.captured(1);
    EXPECT_TRUE(archive.startsWith(suite.home())) << "the archive stays in the run's home: " << archive.toStdString();
    ASSERT_TRUE(QFileInfo(archive).isFile());
    EXPECT_EQ(QFileInfo(archive).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFileDevice::Permissions())
        << "readable by its owner only";

    const Finished listed = run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive}, suite.environment());
    ASSERT_EQ(listed.exitCode, 0) << listed.output.toStdString();
    const QStringList entries = listed.output.split(u'\n', Qt::SkipEmptyParts);
    const auto holds = [&](const QString& pattern) {
        const QRegularExpression expression(pattern);
        return std::any_of(entries.cbegin(), entries.cend(), [&](const QString& entry) { return expression.match(entry).hasMatch(); });
    };
    EXPECT_TRUE(holds(QStringLiteral("Library/Logs/Tessera/.+\\.log$"))) << listed.output.toStdString();
    EXPECT_TRUE(holds(QStringLiteral("Library/Logs/TesseraAgent/.+\\.log$"))) << listed.output.toStdString();
    EXPECT_TRUE(holds(QStringLiteral("TSMeta_.+\\.log$"))) << listed.output.toStdString();
    EXPECT_TRUE(holds(QStringLiteral("system_profiler_.+\\.spx$"))) << listed.output.toStdString();
    EXPECT_TRUE(holds(QStringLiteral("acl_check_.+\\.log$"))) << listed.output.toStdString();
    EXPECT_FALSE(holds(QStringLiteral("SSInvitationAgent\\.log$"))) << "a link is not followed";

    const Finished contents = run(QStringLiteral("unzip"), {QStringLiteral("-p"), archive}, suite.environment());
    ASSERT_EQ(contents.exitCode, 0);
    EXPECT_FALSE(contents.output.contains(QStringLiteral("not for the archive")));
    // The programs' logs never hold the customer's identifier in clear. (The
    // metadata's process list does here: the simulated device runs on this
    // machine with the account on its command line, as no customer's does.)
    const Finished logs = run(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, QStringLiteral("*/Library/Logs/*")},
                              suite.environment());
    ASSERT_EQ(logs.exitCode, 0);
    EXPECT_GT(logs.output.size(), 1000);
    EXPECT_FALSE(logs.output.contains(Customer)) << "the customer's identifier in clear in the archived logs";
    // The collector's own reports were cleaned away once archived.
    EXPECT_TRUE(QDir(QFileInfo(archive).absolutePath()).entryList({QStringLiteral("TSMeta_*")}, QDir::Files).isEmpty());
}

} // namespace
