#include "app/logging/TSFileManager.h"
#include "libs/logging/LogFileAttributes.h"
#include "libs/logging/LogRegistry.h"
#include "libs/logging/TAVLogger.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "testing/RecordingLogger.h"
#include "testing/TemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tessera;
using namespace std::chrono_literals;
using tav::LogFileAttributes;

namespace {

const QDateTime Now(QDate(2026, 12, 15), QTime(12, 0), Qt::LocalTime);

// A temporary tree of entries with set creation dates, a clock at Now, and
// the lines of the calls recorded.
class RetentionTest : public ::testing::Test {
protected:
    void SetUp() override {
        TSFileManager::setClockForTesting(std::make_shared<platform::ManualClock>(Now));
        tav::TAVLogger::setLogLevel(4);
        tav::LogRegistry::shared().addLogger(recorder);
    }
    void TearDown() override {
        TSFileManager::setClockForTesting(nullptr);
        tav::TAVLogger::resetForTesting();
        LogFileAttributes::setCapabilitiesForTesting(true, true);
        platform::Bundle::setMainForTesting(QString());
    }

    // Creates a file (or, with a trailing "/", a folder holding one file)
    // created `age` before Now.
    QString entry(const QString& folder, const QString& name, std::chrono::minutes age) {
        QDir().mkpath(folder);
        QString path = folder + QLatin1Char('/') + name;
        if (path.endsWith(QLatin1Char('/'))) {
            path.chop(1);
            QDir().mkpath(path);
            QFile inner(path + QStringLiteral("/inner.log"));
            EXPECT_TRUE(inner.open(QIODevice::WriteOnly));
        } else {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
        EXPECT_TRUE(LogFileAttributes::setCreationDate(path, Now.addSecs(-std::chrono::seconds(age).count())));
        return path;
    }

    static QStringList names(const QString& folder) {
        QStringList list = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        list.removeIf([](const QString& name) { return LogFileAttributes::isRecordFile(name); });
        return list;
    }

    testing_support::TemporaryHome home;
    std::shared_ptr<testing_support::RecordingLogger> recorder = std::make_shared<testing_support::RecordingLogger>();
};

constexpr std::chrono::minutes Days(int days) {
    return std::chrono::minutes(days * 24 * 60);
}

TEST_F(RetentionTest, LogFolderLosesExactlyTheEntriesOldEnough) {
    const QString folder = platform::Paths::logs() + QStringLiteral("/Tessera");
    entry(folder, QStringLiteral("exactly3days.log"), Days(3));
    entry(folder, QStringLiteral("2days23hours.log"), Days(3) - 60min);
    entry(folder, QStringLiteral("old-folder/"), Days(4));
    entry(folder, QStringLiteral(".hidden"), Days(10));
    entry(folder, QStringLiteral("young-folder/"), Days(1));

    TSFileManager::deleteLogFilesForFolderName(QStringLiteral("Tessera"), 3, SearchPathDirectory::Library, QStringLiteral("Logs"));
    EXPECT_EQ(names(folder), QStringList({QStringLiteral("2days23hours.log"), QStringLiteral("young-folder")}));
    EXPECT_TRUE(recorder->takeTexts().isEmpty());
}

TEST_F(RetentionTest, APeriodOfZeroOrLessDeletesNothing) {
    const QString folder = platform::Paths::userLibrary() + QStringLiteral("/com.corvana.tavlogger/Tessera");
    entry(folder, QStringLiteral("ancient.txt"), Days(400));
    for (qint64 days : {0, -1, -30}) {
        TSFileManager::deleteLogFilesForFolderName(QStringLiteral("Tessera"), days, SearchPathDirectory::Library,
                                                   QStringLiteral("com.corvana.tavlogger"));
        TSFileManager::deleteMetaDataFilesForFolderName(folder, days);
        TSFileManager::deleteScreenSharingHalyardLogsOlderThanDays(days);
        EXPECT_EQ(names(folder), QStringList{QStringLiteral("ancient.txt")}) << days;
    }
}

TEST_F(RetentionTest, ScreenSharingLogsOnlyAreConsidered) {
    const QString bundle = home.filePath(QStringLiteral("Tessera.app"));
    QDir().mkpath(bundle + QStringLiteral("/Contents"));
    ASSERT_TRUE(platform::writePropertyListFile(bundle + QStringLiteral("/Contents/Info.plist"),
                                                QVariantMap{{QStringLiteral("CFBundleName"), QStringLiteral("Tessera")}},
                                                platform::PlistFormat::Xml));
    platform::Bundle::setMainForTesting(bundle);
    const QString folder = platform::Paths::logs() + QStringLiteral("/Tessera");
    entry(folder, QStringLiteral("ScreenSharing_Halyard_20261201.log"), Days(14));
    entry(folder, QStringLiteral("Tessera20261201.log"), Days(14));

    TSFileManager::deleteScreenSharingHalyardLogsOlderThanDays(7);
    EXPECT_EQ(names(folder), QStringList{QStringLiteral("Tessera20261201.log")});
}

TEST_F(RetentionTest, ApplicationSupportIgnoresTheFolderName) {
    const QString folder = platform::Paths::applicationSupport() + QStringLiteral("/Tessera");
    entry(folder, QStringLiteral("old.mov"), Days(5));
    entry(folder, QStringLiteral("new.mov"), Days(1));
    TSFileManager::deleteLogFilesForFolderName(QStringLiteral("ignored"), 2, SearchPathDirectory::ApplicationSupport,
                                               QStringLiteral("Tessera"));
    EXPECT_EQ(names(folder), QStringList{QStringLiteral("new.mov")});
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/ignored")));
}

TEST_F(RetentionTest, WholeFoldersGoAndMissingOnesLeaveNoTrace) {
    const QString logs = platform::Paths::logs();
    entry(logs + QStringLiteral("/LTOstromUploader"), QStringLiteral("today.log"), 0min);
    TSFileManager::deleteFolderName(QStringLiteral("LTOstromUploader"), SearchPathDirectory::Library, QStringLiteral("Logs"));
    TSFileManager::deleteFolderName(QStringLiteral("LTNetworkMoniter"), SearchPathDirectory::Library, QStringLiteral("Logs"));
    EXPECT_EQ(names(logs), QStringList());
    EXPECT_TRUE(recorder->takeTexts().isEmpty());
}

TEST_F(RetentionTest, EmptyNamesDoNothing) {
    TSFileManager::deleteFolderName(QString(), SearchPathDirectory::Library, QStringLiteral("Logs"));
    TSFileManager::deleteFolderName(QStringLiteral("Tessera"), SearchPathDirectory::Library, QString());
    TSFileManager::deleteLogFilesForFolderName(QStringLiteral(""), 3, SearchPathDirectory::Library, QStringLiteral("Logs"));
    TSFileManager::deleteMetaDataFilesForFolderName(QString(), 3);
    EXPECT_FALSE(QFileInfo::exists(platform::Paths::logs()));
}

TEST_F(RetentionTest, MetadataFolderIsNotCreatedAndFailuresAreLogged) {
    const QString missing = home.filePath(QStringLiteral("metadata"));
    TSFileManager::deleteMetaDataFilesForFolderName(missing, 3);
    EXPECT_FALSE(QFileInfo::exists(missing));

    // An entry without any creation date is kept and reported.
    LogFileAttributes::setCapabilitiesForTesting(true, false);
    const QString folder = home.filePath(QStringLiteral("recordings"));
    QDir().mkpath(folder);
    QFile undated(folder + QStringLiteral("/undated.mov"));
    ASSERT_TRUE(undated.open(QIODevice::WriteOnly));
    undated.close();
    TSFileManager::deleteMetaDataFilesForFolderName(folder, 3);
    EXPECT_TRUE(QFileInfo::exists(undated.fileName()));

    const QStringList texts = recorder->takeTexts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].contains(QStringLiteral(" TSFileManager error occured while fetching metadata files: Error Domain=NSPOSIXErrorDomain Code=2 ")))
        << texts[0].toStdString();
    EXPECT_TRUE(texts[1].contains(QStringLiteral(" TSFileManager fileCreationDate is nil FileAttributes: ")));
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("LogType=HalyardClient Type=Info TSID=0 : +[TSLogger logInfo:]:")));
}

TEST(WholeDays, CountedAsTheLocalCalendarCountsThem) {
    const QDateTime from(QDate(2026, 12, 1), QTime(10, 0), Qt::LocalTime);
    struct Case {
        QDateTime to;
        qint64 days;
    } cases[] = {
        {from, 0},
        {from.addSecs(3 * 86400), 3},
        {from.addSecs(3 * 86400 - 60), 2},
        {QDateTime(QDate(2026, 12, 2), QTime(9, 59), Qt::LocalTime), 0},
        {QDateTime(QDate(2026, 11, 28), QTime(10, 0), Qt::LocalTime), -3},
        {QDateTime(QDate(2026, 11, 28), QTime(11, 0), Qt::LocalTime), -2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TSFileManager::wholeDaysBetween(from, c.to), c.days) << c.to.toString().toStdString();
}

} // namespace
