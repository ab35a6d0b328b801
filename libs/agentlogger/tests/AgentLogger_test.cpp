#include "libs/agentlogger/AgentLogLine.h"
#include "libs/agentlogger/AgentLogger.h"
#include "libs/logging/LogRegistry.h"
#include "libs/logging/Logger.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "testing/BuildPaths.h"
#include "testing/RecordingLogger.h"
#include "testing/TemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>


using namespace agent;
using namespace std::chrono_literals;

namespace {

TEST(AgentLogLines, GoldenLines) {
    struct Row {
        QString line;
        const char* expected;
    } rows[] = {
        {agentLine(false, QStringLiteral("PROD"), 4711, "-[AgentDelegate applicationDidFinishLaunching:]", 120, QStringLiteral("50% done\nnext")),
         "LogType=TesseraAgent Environment=PROD Type=Info TSID=4711 -[AgentDelegate applicationDidFinishLaunching:]:120 50% done\nnext"},
        {agentLine(true, QVariant(), 0, "-[LAAppState cleanAppState]", 7, QStringLiteral("cleared")),
         "LogType=TesseraAgent Environment=none Type=Debug TSID=0 -[LAAppState cleanAppState]:7 cleared"},
        {lintelLine("-[LTServiceChannel send:]", 88, QStringLiteral("value %@ kept")),
         "LogType=Lintel Type=Info -[LTServiceChannel send:]:88 value %@ kept"},
        {serviceLine(QStringLiteral("LTOstromUploader"), "-[LTUploader start]", 5, QStringLiteral("start")),
         "LogType=LTOstromUploader Type=Info -[LTUploader start]:5 start"},
        {serviceLine(QStringLiteral("LTScreenRecorder"), "-[LTRecorder stop]", 9, QStringLiteral("stop")),
         "LogType=LTScreenRecorder Type=Info -[LTRecorder stop]:9 stop"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.line.toStdString(), row.expected);
}

TEST(AgentLogLines, AgentMacrosReadTheStateForEachLine) {
    auto recorder = std::make_shared<testing_support::RecordingLogger>();
    tav::LogRegistry::shared().addLogger(recorder);
    tav::TAVLogger::setLogLevel(6);
    QVariantMap state;
    setAgentStateProvider([&state] { return state; });

    TAV_LOG_FUNCTION("-[AgentDelegate initializeLogger]");
    TA_LOG_INFO("started %d", 1);
    state = {{QStringLiteral("Environment"), QStringLiteral("UAT")}, {QStringLiteral("TSID"), QStringLiteral("42")}};
    TA_LOG_DEBUG("mode %@", QStringLiteral("x"));

    const auto lines = recorder->take();
    setAgentStateProvider(nullptr);
    tav::TAVLogger::resetForTesting();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].flag, tav::TAVLogFlagInfo);
    EXPECT_TRUE(QString::fromStdString(lines[0].text)
                    .startsWith(QStringLiteral("LogType=TesseraAgent Environment=none Type=Info TSID=0 -[AgentDelegate initializeLogger]:")));
    EXPECT_TRUE(QString::fromStdString(lines[0].text).endsWith(QStringLiteral(" started 1")));
    EXPECT_EQ(lines[1].flag, tav::TAVLogFlagDebug);
    EXPECT_TRUE(QString::fromStdString(lines[1].text).startsWith(QStringLiteral("LogType=TesseraAgent Environment=UAT Type=Debug TSID=42 ")));
}

TEST(AgentLoggerNames, StampsUseTheTwelveHourClockAndEnvironmentsTheirNames) {
    EXPECT_EQ(AgentLogger::stampText(QDateTime(QDate(2026, 12, 15), QTime(13, 5, 9), Qt::LocalTime)), QStringLiteral("20261215010509"));
    EXPECT_EQ(AgentLogger::stampText(QDateTime(QDate(2026, 12, 15), QTime(0, 0, 1), Qt::LocalTime)), QStringLiteral("20261215120001"));
    EXPECT_EQ(AgentLogger::stampText(QDateTime(QDate(2026, 12, 15), QTime(11, 59, 59), Qt::LocalTime)), QStringLiteral("20261215115959"));
    EXPECT_EQ(AgentLogger::dateText(QDateTime(QDate(2026, 1, 2), QTime(23, 0), Qt::LocalTime)), QStringLiteral("20260102"));

    struct Row {
        std::optional<QString> environment;
        const char* fileName;
        const char* destination;
    } rows[] = {
        {QStringLiteral("DEV"), "TesseraAgentDEV", "TesseraScreenSharingDevLocal"},
        {QStringLiteral("IT"), "TesseraAgentIT", "TesseraIT"},
        {QStringLiteral("UAT"), "TesseraAgentUAT", "TesseraUAT"},
        {QStringLiteral("PROD"), "TesseraAgentPROD", "Tessera"},
        {QStringLiteral("PRE-PROD"), "TesseraAgentPREPROD", "TesseraKLX"},
        {QStringLiteral("BRISANE"), "TesseraAgentBRISANE", "TesseraBRISANE"},
        {QStringLiteral("prod"), "TesseraAgent", "Tessera"},
        {std::nullopt, "TesseraAgent", "Tessera"},
    };
    for (const Row& row : rows) {
        const AgentLogger::AgentNames names = AgentLogger::agentNames(row.environment);
        EXPECT_EQ(names.fileName, QLatin1String(row.fileName));
        EXPECT_EQ(names.destinationFolder, QLatin1String(row.destination));
    }
}

// The logger runs in a child process (it takes over standard error), in a
// temporary home, from 2026-12-15 23:00 local time on.
class AgentLoggerFilesTest : public ::testing::Test {
protected:
    QString bundle(const QString& name) {
        const QString path = home.filePath(name + QStringLiteral(".app"));
        QDir().mkpath(path + QStringLiteral("/Contents"));
        EXPECT_TRUE(platform::writePropertyListFile(path + QStringLiteral("/Contents/Info.plist"),
                                                    QVariantMap{{QStringLiteral("CFBundleName"), name}},
                                                    platform::PlistFormat::Xml));
        return path;
    }

    QString run(const QString& variant, const QString& bundleName, const QStringList& steps) {
        QProcess child;
        child.setProgram(testing_support::besideProgram(QStringLiteral(AGENTLOGGER_TEST_CHILD)));
        child.setArguments(QStringList{variant, bundle(bundleName), QString::number(Start.toMSecsSinceEpoch())} + steps);
        child.start();
        EXPECT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitCode(), 0);
        return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    }

    static QString logs(const QString& relative) { return platform::Paths::logs() + QLatin1Char('/') + relative; }
    static QString rolledFolder(const QString& name) {
        return platform::Paths::userLibrary() + QStringLiteral("/com.corvana.tavlogger/") + name;
    }
    static QString read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    static QStringList files(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

    // "<date> <process>[<pid>:<thread>] " before each line.
    static QString header() {
        return QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} agentlogger_test_child\\[\\d+:\\d+\\] ");
    }

    const QDateTime Start = QDateTime(QDate(2026, 12, 15), QTime(23, 0), Qt::LocalTime);
    const QString Stamp = AgentLogger::stampText(Start);
    testing_support::TemporaryHome home;
};

TEST_F(AgentLoggerFilesTest, FrameworkWritesTheDaysFileAndKeepsItPastMidnight) {
    const QString printed = run(QStringLiteral("framework"), QStringLiteral("Tessera"),
                                {QStringLiteral("log:first"), QStringLiteral("advance:7200"), QStringLiteral("log:second"),
                                 QStringLiteral("print")});
    EXPECT_EQ(printed, logs(QStringLiteral("Tessera/Lintel20261215.log")));
    EXPECT_EQ(files(logs(QStringLiteral("Tessera"))), QStringList{QStringLiteral("Lintel20261215.log")});
    const QString text = read(printed);
    const QRegularExpression expected(QStringLiteral("^%1fileSize 0 first\n%1fileSize (\\d+) second\n$").arg(header()));
    const auto match = expected.match(text);
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    // The second line names the size of the file before it: the first line.
    EXPECT_EQ(match.captured(1).toInt(), text.split(QLatin1Char('\n')).first().toUtf8().size() + 1);
}

TEST_F(AgentLoggerFilesTest, WritersOnSeveralThreadsShareOneFileLineByLine) {
    const QString printed = run(QStringLiteral("framework"), QStringLiteral("Tessera"),
                                {QStringLiteral("threads:4:250"), QStringLiteral("print")});
    const QStringList lines = read(printed).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1000);
    const QRegularExpression form(QStringLiteral("^%1fileSize \\d+ t[1-4]-\\d+$").arg(header()));
    for (const QString& line : lines)
        ASSERT_TRUE(form.match(line).hasMatch()) << line.toStdString();
}

TEST_F(AgentLoggerFilesTest, QtsOwnMessagesGoIntoTheLogWholeOrNotAtAll) {
    // With room for a few bytes only, Qt's message is left out whole; the
    // next line, once there is room, starts a line of its own.
    const QString printed = run(QStringLiteral("framework"), QStringLiteral("Tessera"),
                                {QStringLiteral("log:first"), QStringLiteral("room:5"),
                                 QStringLiteral("qdebug:recordingStatusNotification: 1"), QStringLiteral("room:"),
                                 QStringLiteral("qdebug:recordingStatusNotification: 0"), QStringLiteral("log:last"),
                                 QStringLiteral("print")});
    const QString text = read(printed);
    const QRegularExpression expected(
        QStringLiteral("^%1fileSize 0 first\nrecordingStatusNotification: 0\n%1fileSize \\d+ last\n$").arg(header()));
    EXPECT_TRUE(expected.match(text).hasMatch()) << text.toStdString();
}

TEST_F(AgentLoggerFilesTest, FullFileMovesIntoTheLibraryFolderAndTheLineStartsANewFile) {
    QDir().mkpath(rolledFolder(QStringLiteral("Tessera")));
    run(QStringLiteral("framework"), QStringLiteral("Tessera"), {QStringLiteral("lines:1000:1000"), QStringLiteral("log:after")});

    const QStringList rolled = files(rolledFolder(QStringLiteral("Tessera")));
    ASSERT_EQ(rolled.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^log-[0-9A-F]{6}Lintel%1\\.log$").arg(Stamp)).match(rolled[0]).hasMatch())
        << rolled[0].toStdString();
    const qint64 rolledSize = QFileInfo(rolledFolder(QStringLiteral("Tessera/")) + rolled[0]).size();
    EXPECT_LE(rolledSize, AgentLogger::MaximumFileSize);
    EXPECT_GT(rolledSize, AgentLogger::MaximumFileSize - 1100);

    const QString current = read(logs(QStringLiteral("Tessera/Lintel20261215.log")));
    const QStringList lines = current.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // The line that did not fit is the first of the new file; it names the old size.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1fileSize (\\d{7}) x{1000}$").arg(header())).match(lines.first()).hasMatch())
        << lines.first().toStdString();
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral(" after")));
    EXPECT_EQ(files(logs(QStringLiteral("Tessera"))), QStringList{QStringLiteral("Lintel20261215.log")});
}

TEST_F(AgentLoggerFilesTest, RollsWithinOneSecondNeverOverwriteEachOther) {
    // No destination folder: the rolled files stay in the log folder.
    run(QStringLiteral("framework"), QStringLiteral("Tessera"), {QStringLiteral("lines:2000:1000")});
    QStringList names = files(logs(QStringLiteral("Tessera")));
    names.sort();
    QStringList expected{QStringLiteral("Lintel%1-1.log").arg(Stamp), QStringLiteral("Lintel%1.log").arg(Stamp),
                         QStringLiteral("Lintel20261215.log")};
    expected.sort();
    EXPECT_EQ(names, expected);
    for (const QString& name : {expected.filter(QStringLiteral("-1")).first(), QStringLiteral("Lintel%1.log").arg(Stamp)})
        EXPECT_GT(QFileInfo(logs(QStringLiteral("Tessera/")) + name).size(), AgentLogger::MaximumFileSize - 1100);
}

TEST_F(AgentLoggerFilesTest, ServiceRollsOnlyOnceItKnowsTheApplication) {
    QDir().mkpath(rolledFolder(QStringLiteral("Tessera")));
    run(QStringLiteral("service"), QStringLiteral("LTOstromUploader"),
        {QStringLiteral("lines:1000:1000"), QStringLiteral("print")});
    // Without the application's name: no roll-over, and the folder above.
    EXPECT_GT(QFileInfo(logs(QStringLiteral("LTOstromUploader20261215.log"))).size(), AgentLogger::MaximumFileSize);
    EXPECT_TRUE(files(rolledFolder(QStringLiteral("Tessera"))).isEmpty());

    run(QStringLiteral("service"), QStringLiteral("LTOstromUploader"),
        {QStringLiteral("app:Tessera"), QStringLiteral("lines:1000:1000"), QStringLiteral("log:after")});
    const QStringList rolled = files(rolledFolder(QStringLiteral("Tessera")));
    ASSERT_EQ(rolled.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^log-[0-9A-F]{6}LTOstromUploader%1\\.log$").arg(Stamp)).match(rolled[0]).hasMatch())
        << rolled[0].toStdString();
    EXPECT_TRUE(read(logs(QStringLiteral("Tessera/LTOstromUploader20261215.log"))).endsWith(QStringLiteral(" after\n")));
}

TEST_F(AgentLoggerFilesTest, AgentFollowsTheEnvironmentAndRecreatesAMissingFile) {
    QDir().mkpath(rolledFolder(QStringLiteral("TesseraKLX")));
    run(QStringLiteral("agent"), QStringLiteral("TesseraAgent"),
        {QStringLiteral("env:UAT"), QStringLiteral("log:one"), QStringLiteral("env:PROD"), QStringLiteral("log:two"),
         QStringLiteral("remove"), QStringLiteral("log:three"), QStringLiteral("env:PRE-PROD"), QStringLiteral("lines:1000:1000")});

    const QString folder = logs(QStringLiteral("TesseraAgent"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1one\n$").arg(header())).match(read(folder + QStringLiteral("/TesseraAgentUAT20261215.log"))).hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1three\n$").arg(header())).match(read(folder + QStringLiteral("/TesseraAgentPROD20261215.log"))).hasMatch());
    const QStringList rolled = files(rolledFolder(QStringLiteral("TesseraKLX")));
    ASSERT_EQ(rolled.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^log-[0-9A-F]{6}TesseraAgent%1\\.log$").arg(Stamp)).match(rolled[0]).hasMatch())
        << rolled[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/TesseraAgentPREPROD20261215.log")));
}

} // namespace
