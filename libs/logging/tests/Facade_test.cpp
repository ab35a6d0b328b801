#include "LoggingTestSupport.h"

#include "libs/logging/FileLogger.h"
#include "libs/logging/LogRegistry.h"
#include "libs/logging/TAVLogFileManager.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using namespace tav;
using logging_testing::LoggingTest;

namespace {

class FacadeTest : public LoggingTest {
protected:
    QString consoleFolder() const {
        return platform::Paths::logs() + QLatin1Char('/') + LogFileManagerDefault::processName();
    }
    QString remoteFolder() const {
        return platform::Paths::userLibrary() + QStringLiteral("/com.corvana.tavlogger/") +
               LogFileManagerDefault::processName();
    }
    // The text of every file of a folder, one after the other.
    QString folderText(const QString& folder) const {
        QString text;
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
            text += readFile(file.filePath());
        return text;
    }
};

TEST_F(FacadeTest, LevelTableSetsMaskAndServerForwardingLevel) {
    struct Case {
        unsigned level;
        unsigned mask;
        int serverLevel;  // after the call, starting from -1
    } cases[] = {
        {0, 0x0, -1}, {1, 0x1, -1}, {2, 0x3, -1}, {3, 0x7, 0},  {4, 0xF, 1},
        {5, 0x1F, -1}, {6, 0x3F, 2}, {7, 0x3, -1}, {100, 0x3, -1},
    };
    for (const Case& c : cases) {
        TAVLogger::resetForTesting();
        EXPECT_EQ(TAVLogger::logLevelMask(), 0x3u);
        TAVLogger::initializeWithLoggers(TAVLoggerTypeRemote, false);
        EXPECT_EQ(TAVLogger::sharedInstance()->serverLogLevelConstant(), -1);
        TAVLogger::setLogLevel(c.level);
        EXPECT_EQ(TAVLogger::logLevelMask(), c.mask | TAVLogFlagServer) << c.level;
        EXPECT_EQ(TAVLogger::sharedInstance()->serverLogLevelConstant(), c.serverLevel) << c.level;
    }
    // Without the remote logger there is no server bit to keep.
    TAVLogger::resetForTesting();
    TAVLogger::initializeWithLoggers(TAVLoggerTypeConsoleFile, false);
    TAVLogger::setLogLevel(4);
    EXPECT_EQ(TAVLogger::logLevelMask(), 0xFu);
}

TEST_F(FacadeTest, BeforeSetUpNothingIsWrittenAndInstanceCallsDoNothing) {
    EXPECT_EQ(TAVLogger::sharedInstance(), nullptr);
    TAVLogger::logCriticalError("lost %d", 1);
    TAVLogger::setFileLogPrefix(QStringLiteral("TIMESTAMP="));
    EXPECT_EQ(TAVLogger::archivedLogFilePaths(), std::nullopt);
    EXPECT_TRUE(TAVLogger::flush());
    EXPECT_FALSE(QFileInfo::exists(consoleFolder()));
}

TEST_F(FacadeTest, UploadsWithoutRemoteLoggerRaiseOnEveryCall) {
    const auto expectRaise = [] {
        try {
            TAVLogger::initializeWithLoggers(TAVLoggerTypeConsoleFile, true);
            ADD_FAILURE() << "no exception";
        } catch (const TAVLoggerException& exception) {
            EXPECT_EQ(exception.name(), QStringLiteral("NSInvalidArgumentException"));
            EXPECT_EQ(exception.reason(),
                      QStringLiteral("Logs can be uploaded only for 'TAVLoggerTypeRemote' logger type. Please set the "
                                     "'shouldUploadLogs' to YES and add TAVLoggerTypeRemote to loggerTypes, to enable "
                                     "uploading of log files."));
        }
    };
    expectRaise();
    EXPECT_EQ(TAVLogger::sharedInstance(), nullptr);
    TAVLogger::initializeWithLoggers(TAVLoggerTypeConsoleFile, false);
    expectRaise();
    EXPECT_NO_THROW(TAVLogger::initializeWithLoggers(TAVLoggerTypeRemote | TAVLoggerTypeConsoleFile, true));
}

TEST_F(FacadeTest, SecondSetUpAddsNoLoggers) {
    TAVLogger::initializeWithLoggers(TAVLoggerTypeConsoleFile, false);
    TAVLogger* first = TAVLogger::sharedInstance();
    TAVLogger::initializeWithLoggers(TAVLoggerTypeRemote | TAVLoggerTypeTerminal, true);
    EXPECT_EQ(TAVLogger::sharedInstance(), first);
    EXPECT_EQ(LogRegistry::shared().allLoggers().size(), 1u);
    EXPECT_EQ(TAVLogger::sharedInstance()->fileLogger(), nullptr);
    EXPECT_FALSE(TAVLogger::sharedInstance()->shouldUploadLogs());
    EXPECT_EQ(TAVLogger::sharedInstance()->uploaderQueue()->label(), QStringLiteral("com.corvana.qor.TAVLogger.uploaderQ"));
}

TEST_F(FacadeTest, ServerLinesReachOnlyTheRemoteFileAndLevelsOnlyTheConsoleFile) {
    TAVLogger::initializeWithLoggers(TAVLoggerTypeRemote | TAVLoggerTypeConsoleFile, false);
    TAVLogger::setLogLevel(4);  // info offered to the server, error and warning not
    TAVLogger::setFileLogPrefix(QStringLiteral("TIMESTAMP="));

    TAVLogger::logToServer("server only %d", 7);
    TAVLogger::logInfo("info %@", QStringLiteral("100%@ %s done"));
    TAVLogger::logError("error line");
    TAVLogger::logCriticalError("critical line");
    TAVLogger::logDebug("debug line");  // level 4 has no debug
    ASSERT_TRUE(TAVLogger::flush());

    const QString console = folderText(consoleFolder());
    const QString remote = folderText(remoteFolder());
    EXPECT_FALSE(console.contains(QStringLiteral("server only")));
    EXPECT_TRUE(console.contains(QStringLiteral("  info 100%@ %s done\n")));
    EXPECT_TRUE(console.contains(QStringLiteral("  error line\n")));
    EXPECT_TRUE(console.contains(QStringLiteral("  critical line\n")));
    EXPECT_FALSE(console.contains(QStringLiteral("debug line")));

    const QString date = QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d,\\d{3}\\+0000");
    const QRegularExpression expected(QStringLiteral("^TIMESTAMP=%1  server only 7\n"
                                                     "TIMESTAMP=%1  info 100%@ %s done\n"
                                                     "TIMESTAMP=%1  critical line\n$")
                                          .arg(date));
    EXPECT_TRUE(expected.match(remote).hasMatch()) << remote.toStdString();
}

TEST_F(FacadeTest, LevelZeroKeepsServerLines) {
    TAVLogger::initializeWithLoggers(TAVLoggerTypeRemote | TAVLoggerTypeConsoleFile, false);
    TAVLogger::setLogLevel(0);
    TAVLogger::logCriticalError("critical %d", 1);
    TAVLogger::logToServer("server %d", 2);
    ASSERT_TRUE(TAVLogger::flush());
    EXPECT_FALSE(folderText(consoleFolder()).contains(QStringLiteral("critical")));
    const QString remote = folderText(remoteFolder());
    EXPECT_TRUE(remote.contains(QStringLiteral("  critical 1\n")));  // critical is offered at every level
    EXPECT_TRUE(remote.contains(QStringLiteral("  server 2\n")));
}

TEST_F(FacadeTest, RemoteSettingsAreClampedAndIgnoredWithoutRemoteLogger) {
    TAVLogger::initializeWithLoggers(TAVLoggerTypeConsoleFile, false);
    TAVLogger::setFileLoggerRollingFrequency(10);
    TAVLogger::setFileLoggerMaxFileSize(1000);
    TAVLogger::setFileLoggerMaxLogFilesCount(0);
    EXPECT_EQ(TAVLogger::archivedLogFilePaths(), std::nullopt);

    TAVLogger::resetForTesting();
    TAVLogger::initializeWithLoggers(TAVLoggerTypeRemote, false);
    const auto fileLogger = TAVLogger::sharedInstance()->fileLogger();
    ASSERT_TRUE(fileLogger);
    EXPECT_EQ(fileLogger->rollingFrequency(), 86400);
    EXPECT_EQ(fileLogger->maximumFileSize(), 1048576u);
    EXPECT_EQ(fileLogger->logFileManager()->maximumNumberOfLogFiles(), 100u);
    TAVLogger::setFileLoggerRollingFrequency(10);
    TAVLogger::setFileLoggerMaxFileSize(1000);
    TAVLogger::setFileLoggerMaxLogFilesCount(0);
    EXPECT_EQ(fileLogger->rollingFrequency(), 30);
    EXPECT_EQ(fileLogger->maximumFileSize(), 1048576u);
    EXPECT_EQ(fileLogger->logFileManager()->maximumNumberOfLogFiles(), 1u);
    TAVLogger::setFileLoggerMaxFileSize(2 * 1048576);
    EXPECT_EQ(fileLogger->maximumFileSize(), 2u * 1048576);
    EXPECT_EQ(TAVLogger::archivedLogFilePaths(), QStringList());
}

TEST_F(FacadeTest, RemoteFileRollsAtItsSizeAndIsListedAsArchived) {
    TAVLogger::initializeWithLoggers(TAVLoggerTypeRemote, false);
    const QString chunk(1023, QLatin1Char('x'));
    for (int i = 0; i < 1100; ++i)
        TAVLogger::logToServer("%@", chunk);
    ASSERT_TRUE(TAVLogger::flush());

    const std::optional<QStringList> archived = TAVLogger::archivedLogFilePaths();
    ASSERT_TRUE(archived);
    ASSERT_EQ(archived->size(), 1);
    EXPECT_GE(QFileInfo(archived->front()).size(), 1048576);
    EXPECT_LT(QFileInfo(archived->front()).size(), 1048576 + 1100);
    EXPECT_TRUE(QFileInfo(archived->front()).fileName().startsWith(QStringLiteral("log-")));
    const auto current = TAVLogger::sharedInstance()->fileLogger()->currentLogFileInfo();
    ASSERT_TRUE(current);
    EXPECT_NE(current->filePath, archived->front());
}

} // namespace
