#include "app/NativeBridge/base/NativeBridgeLogger.h"
#include "app/NativeBridge/http/tests/LogCapture.h"

#include "platform/Clock.h"
#include "testing/TemporaryHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <ctime>
#include <thread>

using namespace tessera;
using tessera::test_support::LogCapture;

namespace {

using namespace std::chrono_literals;

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LoggerTest : public ::testing::Test {
protected:
    testing_support::TemporaryHome home;
    LogCapture log;
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();  // 2023-11-14 22:13:20 UTC
    QString library = home.filePath(QStringLiteral("Library"));

    void SetUp() override {
        // Lines and file names are in local time: make it UTC for the test.
        qputenv("TZ", "UTC");
        tzset();
    }

    NativeBridgeLogger::Environment environment(const QString& applicationName = QStringLiteral("Tessera")) {
        return NativeBridgeLogger::Environment{clock, library, applicationName, QString()};
    }
    QString logs(const QString& applicationName = QStringLiteral("Tessera")) const {
        return library + QStringLiteral("/Logs/") + applicationName;
    }
};

} // namespace

TEST_F(LoggerTest, LinesNameTimeLevelAndFunctionAndKeepTheMessageAsItIs) {
    struct Case {
        NativeBridgeLogLevel level;
        QString message;
        QString function;
        QByteArray line;
        platform::UnifiedLog::Level type;
    };
    const Case cases[] = {
        {NativeBridgeLogLevel::info, QStringLiteral("Deinitializing NativeBridge"), QStringLiteral("deinit"),
         "[2023-11-14 22:13:20] [Info] [deinit] Deinitializing NativeBridge\n", platform::UnifiedLog::Level::Info},
        {NativeBridgeLogLevel::debug, QString(), QStringLiteral("initiateDiagnostics(withDetails:)"),
         "[2023-11-14 22:13:20] [Debug] [initiateDiagnostics(withDetails:)] \n", platform::UnifiedLog::Level::Debug},
        {NativeBridgeLogLevel::error, QStringLiteral("100% done\nnext %@ line"), QStringLiteral("f()"),
         "[2023-11-14 22:13:20] [Error] [f()] 100% done\nnext %@ line\n", platform::UnifiedLog::Level::Error},
        {NativeBridgeLogLevel::criticalError, QStringLiteral("c"), QStringLiteral("f()"), "[2023-11-14 22:13:20] [CriticalError] [f()] c\n",
         platform::UnifiedLog::Level::Fault},
        {NativeBridgeLogLevel::warning, QStringLiteral("w"), QStringLiteral("f()"), "[2023-11-14 22:13:20] [Warning] [f()] w\n",
         platform::UnifiedLog::Level::Default},
        {NativeBridgeLogLevel::sensitive, QStringLiteral("s"), QStringLiteral("f()"), "[2023-11-14 22:13:20] [Sensitive] [f()] s\n",
         platform::UnifiedLog::Level::Debug},
    };
    NativeBridgeLogger logger(environment());
    QByteArray expected;
    for (const Case& c : cases) {
        logger.log(c.level, c.message, __FILE__, __LINE__, c.function);
        expected += c.line;
        const auto entry = log.entries().back();
        EXPECT_EQ(entry.message.toUtf8(), c.line);
        EXPECT_EQ(entry.level, c.type);
        EXPECT_EQ(entry.category, QStringLiteral("General"));
        EXPECT_EQ(entry.subsystem, QStringLiteral("com.corvana.Halyard.app"));
    }
    EXPECT_EQ(logger.logFilePath(), logs() + QStringLiteral("/NativeBridge_11-14-2023.log"));
    EXPECT_EQ(contents(*logger.logFilePath()), expected);
    EXPECT_EQ(logLevelFromRawValue(QStringLiteral("Sensitive")), NativeBridgeLogLevel::sensitive);
    EXPECT_FALSE(logLevelFromRawValue(QStringLiteral("info")));
}

TEST_F(LoggerTest, ALineThatWouldPassTenMebibytesGoesToANewFileAfterTheOldOneIsMovedAside) {
    NativeBridgeLogger logger(environment());
    const QString path = *logger.logFilePath();
    const auto fill = [&] {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(10'485'700, 'x'));
    };
    // "[2023-11-14 22:13:20] [Info] [f()] " is 35 characters, the line feed one more.
    fill();
    logger.log(NativeBridgeLogLevel::info, QString(24, u'a'), __FILE__, __LINE__, QStringLiteral("f()"));
    EXPECT_EQ(QFileInfo(path).size(), 10'485'760) << "exactly at the limit: appended";
    EXPECT_EQ(QDir(logs()).entryList(QDir::Files).size(), 1);

    fill();
    logger.log(NativeBridgeLogLevel::info, QString(25, u'b'), __FILE__, __LINE__, QStringLiteral("f()"));
    EXPECT_EQ(contents(path), QByteArray("[2023-11-14 22:13:20] [Info] [f()] ") + QByteArray(25, 'b') + '\n');
    QStringList files = QDir(logs()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 2);
    files.removeAll(QStringLiteral("NativeBridge_11-14-2023.log"));
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^NativeBridge_11-14-2023_[0-9A-F]{6}\\.log$")).match(files[0]).hasMatch()) << files[0].toStdString();
    EXPECT_EQ(QFileInfo(logs() + QLatin1Char('/') + files[0]).size(), 10'485'700);
}

TEST_F(LoggerTest, TheFirstLineAfterMidnightStartsTheNewDaysFile) {
    NativeBridgeLogger logger(environment());
    logger.log(NativeBridgeLogLevel::info, QStringLiteral("late"), __FILE__, __LINE__, QStringLiteral("f()"));
    clock->advance(2h);
    logger.log(NativeBridgeLogLevel::info, QStringLiteral("early"), __FILE__, __LINE__, QStringLiteral("f()"));
    EXPECT_EQ(contents(logs() + QStringLiteral("/NativeBridge_11-14-2023.log")), QByteArray("[2023-11-14 22:13:20] [Info] [f()] late\n"));
    EXPECT_EQ(contents(logs() + QStringLiteral("/NativeBridge_11-15-2023.log")), QByteArray("[2023-11-15 00:13:20] [Info] [f()] early\n"));
}

TEST_F(LoggerTest, WithoutABundleNameTheFilesGoToLogsLogs) {
    NativeBridgeLogger logger(environment(QString()));
    EXPECT_EQ(logger.logFilePath(), logs(QStringLiteral("Logs")) + QStringLiteral("/NativeBridge_11-14-2023.log"));
    EXPECT_TRUE(QFileInfo::exists(*logger.logFilePath())) << "the day's file exists from the start";
}

TEST_F(LoggerTest, TwoThreadsNeverMixTheirLines) {
    NativeBridgeLogger logger(environment());
    const auto write = [&](char letter) {
        for (int i = 0; i < 200; ++i)
            logger.log(NativeBridgeLogLevel::debug, QString(300, QLatin1Char(letter)), __FILE__, __LINE__, QStringLiteral("t()"));
    };
    std::thread a(write, 'a');
    std::thread b(write, 'b');
    a.join();
    b.join();
    const QList<QByteArray> lines = contents(*logger.logFilePath()).split('\n');
    ASSERT_EQ(lines.size(), 401);
    for (qsizetype i = 0; i < 400; ++i) {
        const QByteArray text = lines[i].mid(lines[i].indexOf("] [t()] ") + 8);
        EXPECT_TRUE(text == QByteArray(300, 'a') || text == QByteArray(300, 'b')) << i;
    }
}

TEST_F(LoggerTest, AFailedWriteIsReportedToTheUnifiedLogAndTheCallerGoesOn) {
    // A file where the logs directory should be.
    QDir().mkpath(library + QStringLiteral("/Logs"));
    QFile blocker(logs());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    NativeBridgeLogger logger(environment());
    logger.log(NativeBridgeLogLevel::info, QStringLiteral("still logged"), __FILE__, __LINE__, QStringLiteral("f()"));
    EXPECT_TRUE(log.contains(QStringLiteral("[Error] [logsDirectory(_:directoryName:)] Error creating logsDirectory: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("[Error] [infoLog(_:)] Error getting file size: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("[Info] [f()] still logged")));
}
