#include "LoggingTestSupport.h"

#include "libs/logging/LogFileAttributes.h"
#include "libs/logging/LogFileFormatterDefault.h"
#include "libs/logging/LogFileManagerDefault.h"
#include "platform/Paths.h"

#include <QDir>

#include <unistd.h>

using namespace tav;
using namespace std::chrono_literals;
using logging_testing::LoggingTest;

namespace {

const QDateTime BeforeMidnight(QDate(2026, 12, 15), QTime(23, 59, 59), Qt::LocalTime);

QString consoleFolder() {
    return platform::Paths::logs() + QLatin1Char('/') + LogFileManagerDefault::processName();
}

QString consoleFile(const QString& name) {
    return consoleFolder() + QLatin1Char('/') + name;
}

QStringList consoleFileNames() {
    return QDir(consoleFolder()).entryList(QDir::Files, QDir::Name);
}

void createArchivedFile(const QString& name, const QDateTime& created) {
    QDir().mkpath(consoleFolder());
    QFile file(consoleFile(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(LogFileAttributes::setCreationDate(file.fileName(), created));
    ASSERT_TRUE(LogFileAttributes::setArchived(file.fileName(), true));
}

// Whether the rolling timer gets to run at midnight, or is late.
class MidnightTest : public LoggingTest, public ::testing::WithParamInterface<bool> {
protected:
    MidnightTest() : LoggingTest(BeforeMidnight) {}
};

TEST_P(MidnightTest, LinesOnEitherSideOfMidnightLandInFilesNamedForTheirDays) {
    const bool timerRuns = GetParam();
    TAVLogger::initializeWithLoggers(TAVLoggerTypeConsoleFile, false);
    TAVLogger::setLogLevel(4);

    TAVLogger::logInfo("before %@", QStringLiteral("midnight"));
    ASSERT_TRUE(TAVLogger::flush());
    if (timerRuns)
        clock.advance(2s);
    else
        clock.clock().advance(2s);
    TAVLogger::logInfo("after midnight");
    ASSERT_TRUE(TAVLogger::flush());

    EXPECT_EQ(consoleFileNames(), QStringList({QStringLiteral("TesseraTest20261215.log"), QStringLiteral("TesseraTest20261216.log")}));
    const QString prefix = QStringLiteral("%1:%2  ").arg(::getpid()).arg(::getppid());
    LogDateFormatter dates;
    EXPECT_EQ(readFile(consoleFile(QStringLiteral("TesseraTest20261215.log"))),
              prefix + dates.stringFromDate(BeforeMidnight) + QStringLiteral("  before midnight\n"));
    EXPECT_EQ(readFile(consoleFile(QStringLiteral("TesseraTest20261216.log"))),
              prefix + dates.stringFromDate(BeforeMidnight.addSecs(2)) + QStringLiteral("  after midnight\n"));
    EXPECT_TRUE(LogFileAttributes::isArchived(consoleFile(QStringLiteral("TesseraTest20261215.log"))));
    EXPECT_FALSE(LogFileAttributes::isArchived(consoleFile(QStringLiteral("TesseraTest20261216.log"))));
}

INSTANTIATE_TEST_SUITE_P(Timer, MidnightTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "OnTime" : "Late"; });

class ConsoleFilesTest : public LoggingTest {};

TEST_F(ConsoleFilesTest, TakenDayNamesGetTheNextCounter) {
    const QDateTime earlier = clock.now().addSecs(-60);
    createArchivedFile(QStringLiteral("TesseraTest20261215.log"), earlier);
    createArchivedFile(QStringLiteral("TesseraTest20261215-1.log"), earlier);
    TAVLogger::initializeWithLoggers(TAVLoggerTypeConsoleFile, false);
    TAVLogger::logError("line");
    ASSERT_TRUE(TAVLogger::flush());
    EXPECT_TRUE(readFile(consoleFile(QStringLiteral("TesseraTest20261215-2.log"))).endsWith(QStringLiteral("  line\n")));
    EXPECT_EQ(consoleFileNames().size(), 3);
}

TEST_F(ConsoleFilesTest, RestartAppendsOnTheSameDayAndStartsAFreshFileOnALaterDay) {
    TAVLogger::initializeWithLoggers(TAVLoggerTypeConsoleFile, false);
    TAVLogger::logError("first run");
    ASSERT_TRUE(TAVLogger::flush());
    TAVLogger::resetForTesting();

    // Files of other names in the folder are not the logger's.
    QFile other(consoleFile(QStringLiteral("ScreenSharing_Halyard_20261215.log")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    LogFileAttributes::setCreationDate(other.fileName(), clock.now().addSecs(3600));

    clock.advance(1h);
    TAVLogger::initializeWithLoggers(TAVLoggerTypeConsoleFile, false);
    TAVLogger::logError("second run");
    ASSERT_TRUE(TAVLogger::flush());
    const QString today = consoleFile(QStringLiteral("TesseraTest20261215.log"));
    EXPECT_EQ(readFile(today).count(QLatin1Char('\n')), 2);
    EXPECT_TRUE(readFile(today).endsWith(QStringLiteral("  second run\n")));
    TAVLogger::resetForTesting();

    clock.advance(24h);
    TAVLogger::initializeWithLoggers(TAVLoggerTypeConsoleFile, false);
    TAVLogger::logError("next day");
    ASSERT_TRUE(TAVLogger::flush());
    EXPECT_TRUE(LogFileAttributes::isArchived(today));
    EXPECT_TRUE(readFile(consoleFile(QStringLiteral("TesseraTest20261216.log"))).endsWith(QStringLiteral("  next day\n")));
    EXPECT_EQ(readFile(other.fileName()), QString());
}

} // namespace
