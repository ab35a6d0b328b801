#include "LoggingTestSupport.h"

#include "libs/logging/FileLogger.h"
#include "libs/logging/LogFileAttributes.h"
#include "libs/logging/LogFileManagerDefault.h"
#include "libs/logging/LogRegistry.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace tav;
using namespace std::chrono_literals;

namespace {

// Records what it is given; can hold the delivery thread until released.
class RecordingLogger : public Logger {
public:
    void logMessage(const LogMessage& message) override {
        std::unique_lock lock(mutex_);
        ++entered_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !held_; });
        messages_.push_back(message);
    }

    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    bool waitUntilEntered(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return entered_ >= count; });
    }
    std::vector<LogMessage> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    void forget() {
        std::lock_guard lock(mutex_);
        std::vector<LogMessage>().swap(messages_);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    int entered_ = 0;
    std::vector<LogMessage> messages_;
};

// Wraps a test body with a recording logger as the registry's only logger.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogRegistry::shared().removeAllLoggers();
        LogRegistry::shared().addLogger(recorder);
    }
    void TearDown() override {
        recorder->release();
        LogRegistry::shared().flush(5s);
        LogRegistry::shared().removeAllLoggers();
    }
    std::shared_ptr<RecordingLogger> recorder = std::make_shared<RecordingLogger>();
};

TEST_F(RegistryTest, KeepsEachWritersOrderAndLosesNothing) {
    constexpr int Writers = 4;
    constexpr int PerWriter = 5000;
    std::vector<std::thread> writers;
    for (int w = 0; w < Writers; ++w) {
        writers.emplace_back([w] {
            for (int i = 0; i < PerWriter; ++i)
                LogRegistry::shared().log(TAVLogFlagInfo, std::to_string(w) + ":" + std::to_string(i));
        });
    }
    for (auto& writer : writers)
        writer.join();
    ASSERT_TRUE(LogRegistry::shared().flush(10s));

    const auto messages = recorder->messages();
    ASSERT_EQ(messages.size(), std::size_t(Writers * PerWriter));
    std::vector<int> next(Writers, 0);
    for (const LogMessage& message : messages) {
        const auto colon = message.text.find(':');
        const int writer = std::stoi(message.text.substr(0, colon));
        ASSERT_EQ(std::stoi(message.text.substr(colon + 1)), next[writer]++) << message.text;
    }
    EXPECT_EQ(LogRegistry::shared().droppedCount(), 0u);
}

TEST_F(RegistryTest, CallerWaitsWhileTheQueueHoldsItsBoundAndGoesOnWhenDelivered) {
    recorder->hold();
    LogRegistry::shared().log(TAVLogFlagInfo, std::string("taken"));
    ASSERT_TRUE(recorder->waitUntilEntered(1));
    for (std::size_t i = 0; i < LogRegistry::MaximumPending; ++i)
        LogRegistry::shared().log(TAVLogFlagInfo, std::to_string(i));

    auto blocked = std::async(std::launch::async, [] { LogRegistry::shared().log(TAVLogFlagInfo, std::string("waited")); });
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (LogRegistry::shared().waitingCallerCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(LogRegistry::shared().waitingCallerCount(), 1);
    EXPECT_EQ(blocked.wait_for(0s), std::future_status::timeout);

    recorder->release();
    blocked.get();
    ASSERT_TRUE(LogRegistry::shared().flush(5s));
    const auto messages = recorder->messages();
    ASSERT_EQ(messages.size(), LogRegistry::MaximumPending + 2);
    EXPECT_EQ(messages.front().text, "taken");
    EXPECT_EQ(messages[1].text, "0");
    EXPECT_EQ(messages.back().text, "waited");
}

// A burst of long lines (a host's flood logs thousands) fills every slot of
// the queue with a long text: once the lines are written and short ones
// follow, the queue holds no more than it did before the burst.
TEST_F(RegistryTest, ABurstOfLongLinesLeavesNoMemoryHeldOnceWritten) {
#ifndef __GLIBC__
    GTEST_SKIP() << "the allocator's figures are glibc's";
#else
    const auto shortLines = [] {
        for (std::size_t i = 0; i < 2 * LogRegistry::MaximumPending; ++i)
            LogRegistry::shared().log(TAVLogFlagInfo, std::string("short"));
    };
    shortLines();
    ASSERT_TRUE(LogRegistry::shared().flush(10s));
    recorder->forget();
    const std::size_t before = ::mallinfo2().uordblks;

    // Held, so that the whole burst waits in the queue and is delivered in one run.
    recorder->hold();
    LogRegistry::shared().log(TAVLogFlagInfo, std::string("taken"));
    ASSERT_TRUE(recorder->waitUntilEntered(1));
    const QString longLine(3000, u'x');
    for (std::size_t i = 0; i < LogRegistry::MaximumPending; ++i) {
        if (i % 2 == 0)
            LogRegistry::shared().log(TAVLogFlagInfo, longLine);
        else
            LogRegistry::shared().logLater(TAVLogFlagInfo, [longLine] { return longLine; });
    }
    recorder->release();
    ASSERT_TRUE(LogRegistry::shared().flush(10s));
    ASSERT_EQ(recorder->messages().at(2).text.size(), 3000u);
    shortLines();
    ASSERT_TRUE(LogRegistry::shared().flush(10s));
    recorder->forget();

    const std::size_t after = ::mallinfo2().uordblks;
    EXPECT_LT(after, before + (1 << 20)) << "in use: " << before << " bytes before the burst, " << after << " after";
#endif
}

// A text made on delivery keeps its place and its time; one whose making
// throws is left empty and the next ones still come.
TEST_F(RegistryTest, TextsMadeOnDeliveryKeepTheirPlaceAndTime) {
    const auto clock = std::make_shared<platform::ManualClock>();
    LogRegistry::shared().setClock(clock);
    clock->advance(1000ms);
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id maker;
    LogRegistry::shared().log(TAVLogFlagInfo, std::string("before"));
    LogRegistry::shared().logLater(TAVLogFlagDebug, [&maker, value = QVariantMap{{"k", 1}}] {
        maker = std::this_thread::get_id();
        return QStringLiteral("made %1").arg(value.value("k").toInt());
    });
    clock->advance(500ms);
    LogRegistry::shared().logLater(TAVLogFlagInfo, []() -> QString { throw std::runtime_error("no text"); });
    LogRegistry::shared().log(TAVLogFlagInfo, std::string("after"));
    ASSERT_TRUE(LogRegistry::shared().flush(5s));
    LogRegistry::shared().setClock(nullptr);

    const auto messages = recorder->messages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].text, "before");
    EXPECT_EQ(messages[1].text, "made 1");
    EXPECT_EQ(messages[1].flag, unsigned(TAVLogFlagDebug));
    EXPECT_EQ(messages[1].timestamp, messages[0].timestamp);
    EXPECT_EQ(messages[2].text, "");
    EXPECT_EQ(messages[2].timestamp, messages[0].timestamp + 500);
    EXPECT_EQ(messages[3].text, "after");
    EXPECT_NE(maker, caller);
}

// A manager that keeps the notifications it gets.
class RecordingManager : public LogFileManagerDefault {
public:
    using LogFileManagerDefault::LogFileManagerDefault;
    void didArchiveLogFile(const QString& path) override { archived << path; }
    void didRollAndArchiveLogFile(const QString& path) override { rolled << path; }
    QStringList archived;
    QStringList rolled;
};

class FileLoggerTest : public ::testing::Test {
protected:
    LogMessage at(qint64 secondsFromStart, std::string text) {
        return LogMessage{TAVLogFlagInfo, start.addSecs(secondsFromStart).toMSecsSinceEpoch(), std::move(text)};
    }
    QString read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir folder;
    QDateTime start = QDateTime(QDate(2026, 12, 15), QTime(8, 0), Qt::UTC);
    testing_support::TestClock clock{start};
    std::shared_ptr<RecordingManager> manager = std::make_shared<RecordingManager>(folder.path());
};

TEST_F(FileLoggerTest, SizeLimitFinishesTheFileAndTheNextLineStartsAnother) {
    FileLogger logger(manager, clock.queue());
    logger.setMaximumFileSize(20);
    logger.logMessage(at(0, "0123456789"));       // 11 bytes with the newline
    logger.logMessage(at(0, "0123456789\n"));     // 22: the file is finished
    logger.logMessage(at(0, "next"));
    logger.flush();

    ASSERT_EQ(manager->rolled.size(), 1);
    EXPECT_EQ(read(manager->rolled.front()), QStringLiteral("0123456789\n0123456789\n"));
    EXPECT_TRUE(LogFileAttributes::isArchived(manager->rolled.front()));
    const auto current = logger.currentLogFileInfo();
    ASSERT_TRUE(current);
    EXPECT_EQ(read(current->filePath), QStringLiteral("next\n"));
}

TEST_F(FileLoggerTest, AgeRollingByTimerAndNoFileWithoutMessages) {
    FileLogger logger(manager, clock.queue());
    logger.setRollingFrequency(60);
    clock.advance(120s);
    EXPECT_TRUE(manager->rolled.isEmpty());
    EXPECT_TRUE(manager->unsortedLogFilePaths().isEmpty());

    logger.logMessage(at(120, "a"));
    clock.advance(59s);
    EXPECT_TRUE(manager->rolled.isEmpty());
    clock.advance(1s);
    ASSERT_EQ(manager->rolled.size(), 1);
    EXPECT_EQ(read(manager->rolled.front()), QStringLiteral("a\n"));
    EXPECT_FALSE(logger.currentLogFileInfo());
}

TEST_F(FileLoggerTest, ReusesTheNewestUnfinishedFileWithinItsLimitsAndArchivesItOtherwise) {
    {
        FileLogger first(manager, clock.queue());
        first.logMessage(at(0, "first"));
    }
    FileLogger second(manager, clock.queue());
    second.setRollingFrequency(3600);
    second.logMessage(at(10, "second"));
    second.flush();
    ASSERT_EQ(manager->unsortedLogFilePaths().size(), 1);
    EXPECT_EQ(read(manager->unsortedLogFilePaths().front()), QStringLiteral("first\nsecond\n"));
    EXPECT_TRUE(manager->archived.isEmpty());

    const QString reused = second.currentLogFileInfo()->filePath;
    FileLogger third(manager, clock.queue());
    third.setRollingFrequency(3600);
    third.logMessage(at(3600, "third"));  // the file is an hour old now
    third.flush();
    EXPECT_EQ(manager->archived, QStringList{reused});
    EXPECT_NE(third.currentLogFileInfo()->filePath, reused);
}

TEST_F(FileLoggerTest, UnwritableFolderDropsLinesUntilItCanBeWritten) {
    const QString blocker = folder.filePath(QStringLiteral("blocked"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));  // a file where the folder should be
    file.close();
    auto blockedManager = std::make_shared<RecordingManager>(blocker + QStringLiteral("/logs"));
    FileLogger logger(blockedManager, clock.queue());
    logger.logMessage(at(0, "lost"));
    logger.flush();
    EXPECT_FALSE(logger.currentLogFileInfo());

    ASSERT_TRUE(QFile::remove(blocker));
    logger.logMessage(at(1, "kept"));
    logger.flush();
    ASSERT_TRUE(logger.currentLogFileInfo());
    EXPECT_EQ(read(logger.currentLogFileInfo()->filePath), QStringLiteral("kept\n"));
}

TEST_F(FileLoggerTest, ManagerKeepsTheNewestArchivedFilesUpToItsMaximum) {
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        const QString path = manager->createNewLogFile(start.addSecs(i));
        ASSERT_FALSE(path.isEmpty());
        LogFileAttributes::setArchived(path, i < 3);
        paths << path;
    }
    manager->setMaximumNumberOfLogFiles(2);
    QStringList remaining = manager->unsortedLogFilePaths();
    remaining.sort();
    QStringList expected{paths[1], paths[2], paths[3]};  // the unfinished file is not counted
    expected.sort();
    EXPECT_EQ(remaining, expected);
    EXPECT_TRUE(QFileInfo(paths[0]).fileName().startsWith(QStringLiteral("log-")));
    EXPECT_EQ(QFileInfo(paths[0]).fileName().size(), 14);  // "log-" + 6 + ".txt"
}

class FileAttributesTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { LogFileAttributes::setCapabilitiesForTesting(GetParam(), true); }
    void TearDown() override { LogFileAttributes::setCapabilitiesForTesting(true, true); }

    QString create(const QString& name) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }
    QTemporaryDir folder;
};

TEST_P(FileAttributesTest, RecordedDatesAndArchivedMarksFollowMovesAndRemovals) {
    const QString path = create(QStringLiteral("a.log"));
    const QDateTime created = QDateTime::fromMSecsSinceEpoch(1'600'000'000'123, Qt::UTC);
    EXPECT_FALSE(LogFileAttributes::isArchived(path));
    ASSERT_TRUE(LogFileAttributes::setCreationDate(path, created));
    ASSERT_TRUE(LogFileAttributes::setArchived(path, true));
    EXPECT_EQ(LogFileAttributes::creationDate(path), created);
    EXPECT_TRUE(LogFileAttributes::isArchived(path));

    const QString moved = folder.filePath(QStringLiteral("b.log"));
    ASSERT_TRUE(LogFileAttributes::moveItem(path, moved));
    EXPECT_EQ(LogFileAttributes::creationDate(moved), created);
    EXPECT_TRUE(LogFileAttributes::isArchived(moved));

    // Moving never replaces an existing entry.
    const QString other = create(QStringLiteral("c.log"));
    EXPECT_FALSE(LogFileAttributes::moveItem(other, moved));
    EXPECT_TRUE(QFileInfo::exists(other));

    ASSERT_TRUE(LogFileAttributes::removeItem(moved));
    const QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList{QStringLiteral("c.log")});
}

INSTANTIATE_TEST_SUITE_P(Storage, FileAttributesTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ExtendedAttributes" : "RecordFiles"; });

TEST(LogFileAttributes, BirthTimeWhenNothingIsRecordedAndNoneWithoutIt) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("x"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const auto birth = LogFileAttributes::creationDate(path);
    if (birth) {  // the file system keeps birth times
        EXPECT_LE(qAbs(birth->secsTo(QDateTime::currentDateTimeUtc())), 60);
    }
    LogFileAttributes::setCapabilitiesForTesting(true, false);
    EXPECT_EQ(LogFileAttributes::creationDate(path), std::nullopt);
    LogFileAttributes::setCapabilitiesForTesting(true, true);
    EXPECT_EQ(LogFileAttributes::creationDate(folder.filePath(QStringLiteral("missing"))), std::nullopt);
}

TEST(LogFileAttributes, RemovingALinkLeavesItsTarget) {
    QTemporaryDir folder;
    QDir().mkpath(folder.filePath(QStringLiteral("target")));
    QFile keep(folder.filePath(QStringLiteral("target/keep")));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("target")), folder.filePath(QStringLiteral("link"))));
    ASSERT_TRUE(LogFileAttributes::removeItem(folder.filePath(QStringLiteral("link"))));
    EXPECT_TRUE(QFileInfo::exists(keep.fileName()));
}

} // namespace
