#include "LoggingTestSupport.h"

#include "libs/logging/LogFileAttributes.h"
#include "libs/logging/LogFileFormatterDefault.h"
#include "libs/logging/LogFileManagerDefault.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <ostream>

#include <time.h>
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

// Local time in Berlin for the life of a test: its clock changes on
// 29 March 2026 (a 23-hour day) and 25 October 2026 (a 25-hour day).
class BerlinTime {
protected:
    BerlinTime() : saved_(qgetenv("TZ")), wasSet_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", "Europe/Berlin");
        ::tzset();
    }
    ~BerlinTime() {
        if (wasSet_)
            qputenv("TZ", saved_);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray saved_;
    bool wasSet_;
};

struct ClockChangeStep {
    std::chrono::minutes advance;  // before the line
    bool restart;                  // the process starts again before the line
    const char* day;               // the day of the file that takes the line
};

struct ClockChangeCase {
    const char* name;
    QDate startDay;
    QTime startTime;
    std::vector<ClockChangeStep> steps;
};

void PrintTo(const ClockChangeCase& c, std::ostream* out) {
    *out << c.name;
}

class ClockChangeTest : private BerlinTime,
                        public LoggingTest,
                        public ::testing::WithParamInterface<ClockChangeCase> {
protected:
    ClockChangeTest() : LoggingTest(QDateTime(GetParam().startDay, GetParam().startTime, Qt::LocalTime)) {}
};

TEST_P(ClockChangeTest, EachDayGetsItsOwnFileAcrossTheChange) {
    ASSERT_EQ(clock.now().toLocalTime().time(), GetParam().startTime) << "the time zone is not pinned";
    TAVLogger::initializeWithLoggers(TAVLoggerTypeConsoleFile, false);
    int line = 0;
    for (const auto& step : GetParam().steps) {
        clock.advance(step.advance);
        if (step.restart) {
            TAVLogger::resetForTesting();
            TAVLogger::initializeWithLoggers(TAVLoggerTypeConsoleFile, false);
        }
        const QString text = QStringLiteral("line %1").arg(++line);
        TAVLogger::logError("%@", text);
        ASSERT_TRUE(TAVLogger::flush());
        const QString file = consoleFile(QStringLiteral("TesseraTest%1.log").arg(QLatin1String(step.day)));
        EXPECT_TRUE(readFile(file).endsWith(QStringLiteral("  ") + text + QLatin1Char('\n')))
            << text.toStdString() << " at " << clock.now().toLocalTime().toString(Qt::ISODate).toStdString()
            << "; files: " << consoleFileNames().join(' ').toStdString();
    }
}

using namespace std::chrono_literals;
INSTANTIATE_TEST_SUITE_P(
    Berlin, ClockChangeTest,
    ::testing::Values(
        // A file of the last hour of the 25-hour day ends at midnight, for the
        // running logger and after a restart alike.
        ClockChangeCase{"AutumnLastHour",
                        QDate(2026, 10, 25),
                        QTime(23, 30),
                        {{0min, false, "20261025"}, {60min, false, "20261026"}, {0min, true, "20261026"},
                         {24h, false, "20261027"}, {24h, true, "20261028"}}},
        ClockChangeCase{"AutumnRestartAfterMidnight",
                        QDate(2026, 10, 25),
                        QTime(23, 30),
                        {{0min, false, "20261025"}, {60min, true, "20261026"}}},
        // A file of the 25-hour day's first hour keeps the day's last hour too.
        ClockChangeCase{"AutumnWholeDay",
                        QDate(2026, 10, 25),
                        QTime(0, 30),
                        {{0min, false, "20261025"}, {24h, false, "20261025"}, {60min, false, "20261026"}}},
        // The 23-hour day's file ends at midnight, not an hour after it.
        ClockChangeCase{"SpringLastHour",
                        QDate(2026, 3, 29),
                        QTime(23, 30),
                        {{0min, false, "20260329"}, {60min, false, "20260330"}}},
        ClockChangeCase{"SpringWholeDay",
                        QDate(2026, 3, 29),
                        QTime(0, 30),
                        {{0min, false, "20260329"}, {22h, false, "20260329"}, {60min, false, "20260330"}}}),
    [](const auto& info) { return std::string(info.param.name); });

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

TEST_F(ConsoleFilesTest, AFloodStaysWithinItsFilesKeepsTheRunsStartAndTheDaysNumbersFollowTheirAge) {
    constexpr quint64 FileSize = 1024 * 1024;
    constexpr unsigned Kept = 2;
    TAVLogger::initializeWithLoggers(TAVLoggerTypeConsoleFile, false);
    TAVLogger::logError("start of the run");
    ASSERT_TRUE(TAVLogger::flush());
    TAVLogger::setConsoleFileLoggerLimits(FileSize, Kept);
    const QByteArray line(1000, 'x');
    for (int i = 0; i < 6000; ++i) {
        clock.advance(1ms);
        TAVLogger::logError(line.constData());
    }
    ASSERT_TRUE(TAVLogger::flush());

    // The live file, the files kept and the one with the run's start, none
    // past its size.
    const QStringList names = consoleFileNames();
    ASSERT_EQ(names.size(), int(Kept) + 2) << names.join(u' ').toStdString();
    const auto first = std::find_if(names.cbegin(), names.cend(), [](const QString& name) { return !name.contains(u'-'); });
    ASSERT_NE(first, names.cend()) << names.join(u' ').toStdString();
    EXPECT_TRUE(readFile(consoleFile(*first)).contains(QStringLiteral("start of the run")));
    for (const QString& name : names)
        EXPECT_LE(QFileInfo(consoleFile(name)).size(), qint64(FileSize)) << name.toStdString();
    // The day's numbers rise with the files' age: the live file, the newest,
    // has the highest, though the lower ones were freed.
    const auto number = [](const QString& name) {
        const qsizetype dash = name.lastIndexOf(u'-');
        return dash < 0 ? 0 : name.mid(dash + 1).chopped(4).toInt();
    };
    std::vector<std::pair<QDateTime, int>> byAge;
    for (const QString& name : names)
        byAge.emplace_back(LogFileAttributes::creationDate(consoleFile(name)).value_or(QDateTime()), number(name));
    std::sort(byAge.begin(), byAge.end());
    for (std::size_t i = 1; i < byAge.size(); ++i)
        EXPECT_LT(byAge[i - 1].second, byAge[i].second);
    EXPECT_EQ(byAge.front().second, 0) << "the run's first file stays";
    EXPECT_GE(byAge[1].second, 3) << "the oldest files after it went";
    const auto live = std::find_if(names.cbegin(), names.cend(),
                                   [](const QString& name) { return !LogFileAttributes::isArchived(consoleFile(name)); });
    ASSERT_NE(live, names.cend());
    EXPECT_EQ(number(*live), byAge.back().second);
}
