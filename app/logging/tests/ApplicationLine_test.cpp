#include "app/logging/TSApplicationLine.h"
#include "app/logging/TSLogger.h"
#include "libs/logging/LogRegistry.h"
#include "libs/logging/TAVLogFormatter.h"
#include "testing/RecordingLogger.h"
#include "testing/TestClock.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tessera;

namespace {

// Lines go through the facade (level 6: everything) to a recording logger;
// the console formatter of process 4242, parent 1, turns them into file lines.
class ApplicationLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        tav::TAVLogger::setTimeSourceForTesting(clock.queue());
        tav::TAVLogger::setLogLevel(6);
        tav::LogRegistry::shared().addLogger(recorder);
    }
    void TearDown() override {
        setTesseraIdProvider(nullptr);
        tav::TAVLogger::resetForTesting();
        tav::TAVLogger::setTimeSourceForTesting(nullptr);
    }

    // The file lines of what was logged since the last call, with the flags.
    std::vector<std::pair<unsigned, std::string>> fileLines() {
        tav::TAVLogFormatter formatter(4242, 1);
        std::vector<std::pair<unsigned, std::string>> lines;
        for (const tav::LogMessage& message : recorder->take())
            lines.emplace_back(message.flag, formatter.format(message).value_or("<dropped>"));
        return lines;
    }

    // 2026-12-15T19:36:27,123 UTC
    testing_support::TestClock clock{QDateTime::fromMSecsSinceEpoch(1797363387123, Qt::UTC)};
    std::shared_ptr<testing_support::RecordingLogger> recorder = std::make_shared<testing_support::RecordingLogger>();
};

TEST_F(ApplicationLineTest, GoldenLines) {
    struct Row {
        AppLogLevel level;
        QString text;
        QVariant tesseraId;  // absent before sign-in
        unsigned flag;
        const char* line;
    } rows[] = {
        {AppLogLevel::Info, QStringLiteral("START"), QVariant(), tav::TAVLogFlagInfo,
         "4242:1  2026-12-15T19:36:27,123+0000  LogType=HalyardClient Type=Info TSID=0 : -[TSSAppDelegate setUpLogging]:685 START"},
        {AppLogLevel::Info, QStringLiteral("50% done\nnext"), QVariant::fromValue<qint64>(123456), tav::TAVLogFlagInfo,
         "4242:1  2026-12-15T19:36:27,123+0000  LogType=HalyardClient Type=Info TSID=123456 : -[TSSAppDelegate setUpLogging]:685 50%% done next"},
        {AppLogLevel::Error, QStringLiteral("a\r\nb\tc"), QStringLiteral("777"), tav::TAVLogFlagError,
         "4242:1  2026-12-15T19:36:27,123+0000  LogType=HalyardClient Type=Error TSID=777 : -[TSSAppDelegate setUpLogging]:685 a  b\tc"},
        {AppLogLevel::Warning, QStringLiteral("x\u2028y\u0085z\u2029\u000b\u000c."), QVariant(), tav::TAVLogFlagWarning,
         "4242:1  2026-12-15T19:36:27,123+0000  LogType=HalyardClient Type=Warning TSID=0 : -[TSSAppDelegate setUpLogging]:685 x y z   ."},
        {AppLogLevel::Debug, QStringLiteral("disk 90% full"), QVariant(), tav::TAVLogFlagDebug,
         "4242:1  2026-12-15T19:36:27,123+0000  LogType=HalyardClient Type=Debug TSID=0 :-[TSSAppDelegate setUpLogging]:685 disk 90%% full"},
        {AppLogLevel::Info, QStringLiteral("value %@ and %s"), QVariant(), tav::TAVLogFlagInfo,
         "4242:1  2026-12-15T19:36:27,123+0000  LogType=HalyardClient Type=Info TSID=0 : -[TSSAppDelegate setUpLogging]:685 value %%@ and %%s"},
        // A call site keeps its critical text: the newline starts a second physical line.
        {AppLogLevel::Critical, QStringLiteral("50% done\nnext"), QVariant(), tav::TAVLogFlagCritical,
         "4242:1  2026-12-15T19:36:27,123+0000  LogType=HalyardClient Type=Critical TSID=0 : -[TSSAppDelegate setUpLogging]:685 50% done\nnext"},
    };
    for (const Row& row : rows) {
        setTesseraIdProvider([id = row.tesseraId] { return id; });
        logApplicationLine(row.level, "-[TSSAppDelegate setUpLogging]", 685, row.text);
        const auto lines = fileLines();
        ASSERT_EQ(lines.size(), 1u) << row.line;
        EXPECT_EQ(lines[0].first, row.flag) << row.line;
        EXPECT_EQ(lines[0].second, row.line);
    }
}

TEST_F(ApplicationLineTest, MacrosNameTheFunctionAndLineAndSkipOffLevels) {
    TS_LOG_FUNCTION("-[TSSAppDelegate startInitialization]");
    TS_LOG_INFO("count %d of %@", 3, QStringLiteral("five"));
    const int infoLine = __LINE__ - 1;
    TS_LOG_DEBUG_IN("-[X y:]_block_invoke", "debug");
    [] {
        TS_LOG_FUNCTION("-[TSSAppDelegate startInitialization]_block_invoke");
        TS_LOG_WARNING("in the block");
    }();
    auto lines = fileLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(QString::fromStdString(lines[2].second).contains(QStringLiteral(" : -[TSSAppDelegate startInitialization]_block_invoke:")));
    EXPECT_TRUE(QString::fromStdString(lines[0].second)
                    .endsWith(QStringLiteral("Type=Info TSID=0 : -[TSSAppDelegate startInitialization]:%1 count 3 of five")
                                  .arg(infoLine)));
    EXPECT_TRUE(QString::fromStdString(lines[1].second).contains(QStringLiteral("Type=Debug TSID=0 :-[X y:]_block_invoke:")));

    tav::TAVLogger::setLogLevel(2);
    bool formatted = false;
    const auto touch = [&] {
        formatted = true;
        return 1;
    };
    TS_LOG_INFO("not formatted %d", touch());
    EXPECT_FALSE(formatted);
    EXPECT_TRUE(fileLines().empty());
}

TEST_F(ApplicationLineTest, TSLoggerNamesItselfAndDoublesPercentAtEveryLevel) {
    struct Row {
        void (*call)(const QString&);
        const char* pattern;
    } rows[] = {
        {&TSLogger::logInfo, "Type=Info TSID=0 : \\+\\[TSLogger logInfo:\\]:\\d+ disk 90%% full next$"},
        {&TSLogger::logError, "Type=Error TSID=0 : \\+\\[TSLogger logError:\\]:\\d+ disk 90%% full next$"},
        {&TSLogger::logWarning, "Type=Warning TSID=0 : \\+\\[TSLogger logWarning:\\]:\\d+ disk 90%% full next$"},
        {&TSLogger::logDebug, "Type=Debug TSID=0 :\\+\\[TSLogger logDebug:\\]:\\d+ disk 90%% full next$"},
        {&TSLogger::logCriticalError, "Type=Critical TSID=0 : \\+\\[TSLogger logCriticalError:\\]:\\d+ disk 90%% full\nnext$"},
    };
    for (const Row& row : rows) {
        row.call(QStringLiteral("disk 90% full\nnext"));
        const auto lines = fileLines();
        ASSERT_EQ(lines.size(), 1u) << row.pattern;
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(row.pattern)).match(QString::fromStdString(lines[0].second)).hasMatch())
            << lines[0].second;
    }
}

} // namespace
