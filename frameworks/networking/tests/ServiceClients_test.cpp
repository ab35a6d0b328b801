// The upload and capture service clients against fake services in child
// processes (FakeUploaderService.cpp, FakeRecorderService.cpp), which the
// tests kill to see the clients recover.
#include "FakeServiceJournal.h"
#include "Waiting.h"

#include "LTOstromHelper.h"
#include "LTOstromHelperDelegate.h"
#include "LTOstromUploaderProcessor.h"
#include "LTScreenRecorderHelper.h"
#include "LTScreenRecorderHelperDelegate.h"
#include "LTScreenRecorderProcessor.h"
#include "LintelLog.h"

#include "platform/Value.h"
#include "platform/ipc/ServiceConnection.h"
#include "platform/ipc/ServiceRegistry.h"
#include "testing/BuildPaths.h"
#include "testing/TemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QJsonValue>

#include <gtest/gtest.h>

#include <csignal>
#include <set>

using namespace lintel_test;
using platform::OptionalError;
using platform::ipc::ServiceRegistry;

namespace {

// What a JSON round trip makes of a value, to compare it with the journal.
QVariant asJournalled(const QVariant& value) {
    return QJsonValue::fromVariant(value).toVariant();
}

qint64 eventNumber(const QVariantMap& event) {
    return platform::integerValue(event.value(QStringLiteral("event")));
}

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ServiceRegistry::shared().reset();
        lintel::setLogWriter([lines = logLines](const QString& line) { lines->append(line); });
    }

    void TearDown() override {
        lintel::setLogWriter(nullptr);
        std::set<qint64> pids;
        for (const auto& entry : readJournal(journal))
            pids.insert(entry.pid);
        for (qint64 pid : pids)
            ::kill(pid_t(pid), SIGKILL);
        ServiceRegistry::shared().reset();
    }

    void registerService(const QString& name, const QString& executable) {
        ServiceRegistry::shared().registerService(name, executable, {journal});
    }

    // Waits for the n-th call of `selector` (1-based) and gives it.
    std::optional<JournalEntry> waitForCall(const QString& selector, int n) {
        if (!waitUntil([&] { return journalEntries(journal, selector).size() >= n; }))
            return std::nullopt;
        return journalEntries(journal, selector).at(n - 1);
    }

    bool logged(const QString& text) const {
        for (const QString& line : logLines->values())
            if (line.contains(text))
                return true;
        return false;
    }

    testing_support::TemporaryHome home;
    const QString journal = home.filePath(QStringLiteral("journal"));
    std::shared_ptr<Recorded<QString>> logLines = std::make_shared<Recorded<QString>>();
};

// --- the upload service ------------------------------------------------------------

class UploadCaller : public LTOstromHelperDelegate {
public:
    explicit UploadCaller(bool optionalMethods = true) : optionalMethods_(optionalMethods) {}

    bool implements(Method) const override { return optionalMethods_; }
    void updateUserEvent(const QVariantMap& event, const OptionalError& error) override {
        EXPECT_FALSE(error);
        userEvents.append(eventNumber(event));
        userEventMessages.append(event.value(QStringLiteral("eventmessage")).toString());
    }
    void uploadTokenRequested(const QVariant& request, TokenHandler handler) override {
        tokenRequests.append(request);
        handler(QStringLiteral("token-%1").arg(tokenRequests.size()), std::nullopt);
    }
    void updateEvent(const QVariantMap& event, const OptionalError&) override { uploadEvents.append(event); }
    void logEvent(const QString& text) override { logEvents.append(text); }

    Recorded<qint64> userEvents;
    Recorded<QString> userEventMessages;
    Recorded<QVariant> tokenRequests;
    Recorded<QVariantMap> uploadEvents;
    Recorded<QString> logEvents;

private:
    bool optionalMethods_;
};

class UploadClientTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        registerService(LTOstromUploader::ServiceName, testing_support::besideProgram(QStringLiteral(LINTEL_FAKE_UPLOADER)));
        helper->registerDelegate(caller);
        QDir().mkpath(metadataFolder);
    }
    // The client goes first, so that killing its service starts no recovery.
    void TearDown() override {
        helper.reset();
        ServiceTest::TearDown();
    }

    const QString metadataFolder = home.filePath(QStringLiteral("home/Library/Application Support/Tessera/Metadata"));
    const QVariantMap configuration{{QStringLiteral("METADATA_FOLDER"), metadataFolder},
                                    {QStringLiteral("SupportedFileTypes"), QStringList{QStringLiteral("QuickTime movie"), QStringLiteral("PNG image")}},
                                    {QStringLiteral("ENV"), QStringLiteral("ENV_UAT")},
                                    {QStringLiteral("UserID"), QStringLiteral("advisor")},
                                    {QStringLiteral("TSID"), QStringLiteral("4711")}};
    std::shared_ptr<UploadCaller> caller = std::make_shared<UploadCaller>();
    std::shared_ptr<LTOstromHelper> helper = LTOstromHelper::init();
};

} // namespace

TEST_F(UploadClientTest, EachTimeTheServiceIsKilledTheClientReportsItAndHandsTheConfigurationOverAgain) {
    helper->startUploaderService(configuration);
    auto first = waitForCall(QStringLiteral("initFileUpload:"), 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->arguments, QVariantList{asJournalled(configuration)});

    qint64 previousPid = first->pid;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(::kill(pid_t(previousPid), SIGKILL), 0);
        ASSERT_TRUE(caller->userEvents.waitForCount(2 * round));
        const auto again = waitForCall(QStringLiteral("initFileUpload:"), round + 1);
        ASSERT_TRUE(again);
        EXPECT_NE(again->pid, previousPid);
        EXPECT_EQ(again->arguments, QVariantList{asJournalled(configuration)});
        previousPid = again->pid;
    }
    EXPECT_EQ(caller->userEvents.values(), (QList<qint64>{3051, 3052, 3051, 3052}));
    EXPECT_EQ(caller->userEventMessages.values().mid(0, 2),
              (QStringList{QStringLiteral("OstromUploader xpcservice stopped"), QStringLiteral("OstromUploader xpcservice resumed")}));
    EXPECT_TRUE(logged(QStringLiteral("XPC service connection resumed")));

    // The connection built last still carries the client's answers.
    helper->uploadMetaData();
    ASSERT_TRUE(caller->uploadEvents.waitForCount(1));
    EXPECT_EQ(caller->uploadEvents.values().first().value(QStringLiteral("TS-Metadata-Token")), QStringLiteral("token-1"));
    EXPECT_EQ(waitForCall(QStringLiteral("upload"), 1)->pid, previousPid);
}

TEST_F(UploadClientTest, RequestsBeforeTheStartSendNothing) {
    bool called = false;
    helper->uploadMetaData();
    helper->stopUploaderService();
    helper->getPendingUploads([&](const QVariant&) { called = true; });
    helper->removeFiles({QStringLiteral("a.MOV")}, [&](const QVariant&) { called = true; });
    EXPECT_EQ(helper->uploaderService(), nullptr);

    // Started now, the service's first call is the configuration.
    helper->startUploaderService(configuration);
    Recorded<QVariant> pending;
    helper->getPendingUploads([&](const QVariant& answer) { pending.append(answer); });
    ASSERT_TRUE(pending.waitForCount(1));
    EXPECT_EQ(pending.values().first(), QVariant(QVariantList()));
    EXPECT_FALSE(called);
    const auto calls = readJournal(journal);
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.first().selector, QStringLiteral("initFileUpload:"));
}

TEST_F(UploadClientTest, TheServicesCallsAndAnswersPassThrough) {
    QFile file(metadataFolder + QStringLiteral("/s1_a1_20240101000000.MOV"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    helper->startUploaderService(configuration);
    Recorded<QVariant> removed;
    helper->removeFiles({QStringLiteral("s1_a1_20240101000000.MOV"), QStringLiteral("missing.MOV")},
                        [&](const QVariant& answer) { removed.append(answer); });
    Recorded<qint32> state;
    helper->getUploaderState([&](qint32 value) { state.append(value); });
    ASSERT_TRUE(removed.waitForCount(1));
    ASSERT_TRUE(state.waitForCount(1));
    EXPECT_EQ(removed.values().first(),
              QVariant(QVariantList{QVariantMap{{QStringLiteral("filename"), QStringLiteral("s1_a1_20240101000000.MOV")}, {QStringLiteral("eraseStatus"), QStringLiteral("1")}},
                                    QVariantMap{{QStringLiteral("filename"), QStringLiteral("missing.MOV")}, {QStringLiteral("eraseStatus"), QStringLiteral("1")}}}));
    EXPECT_FALSE(file.exists());
    EXPECT_EQ(state.values().first(), 0);

    helper->uploadMetaData();
    ASSERT_TRUE(caller->uploadEvents.waitForCount(1));
    EXPECT_EQ(caller->tokenRequests.values().first().toMap().value(QStringLiteral("FILEINBUCKET")),
              QStringLiteral("s1_a1_20240101000000.MOV"));
    const QVariantMap event = caller->uploadEvents.values().first();
    EXPECT_EQ(eventNumber(event), 2066);
    EXPECT_EQ(event.value(QStringLiteral("eventmessage")), QStringLiteral("Upload started"));
}

TEST_F(UploadClientTest, WithoutACallerTheServicesTokenRequestIsAnsweredWithAnError) {
    helper->registerDelegate(nullptr);
    helper->startUploaderService(configuration);
    helper->uploadMetaData();
    ASSERT_TRUE(waitUntil([&] { return logged(QStringLiteral("Error getting Ostrom upload token")); }));
    EXPECT_EQ(caller->tokenRequests.size(), 0);
}

TEST_F(UploadClientTest, ACallerWithoutTheOptionalMethodsStillGetsTheLogLine) {
    struct RefusingCaller : UploadCaller {
        RefusingCaller() : UploadCaller(false) {}
        void uploadTokenRequested(const QVariant&, TokenHandler handler) override {
            handler(QVariant(), platform::Error(QStringLiteral("TWSResponse"), 5, QStringLiteral("no token")));
        }
    };
    auto refusing = std::make_shared<RefusingCaller>();
    helper->registerDelegate(refusing);
    helper->startUploaderService(configuration);
    helper->uploadMetaData();  // the refused token makes the service log
    ASSERT_TRUE(waitUntil([&] { return logged(QStringLiteral("Error getting Ostrom upload token")); }));
    EXPECT_EQ(refusing->logEvents.size(), 0);
    EXPECT_EQ(refusing->uploadEvents.size(), 0);
}

TEST_F(UploadClientTest, AServiceThatCannotBeStartedIsNotStartedOverAndOver) {
    ServiceRegistry::shared().registerService(LTOstromUploader::ServiceName, QStringLiteral("/nonexistent/LTOstromUploader"));
    helper->startUploaderService(configuration);
    ASSERT_TRUE(waitUntil([&] { return logged(QStringLiteral("XPC service connection invalidated")); }));
    const auto connection = helper->uploaderService();
    waitUntil([] { return false; }, 200ms);  // a rebuild would have replaced the connection by now
    EXPECT_EQ(helper->uploaderService(), connection);
    EXPECT_FALSE(connection->isValid());
    EXPECT_EQ(caller->userEvents.size(), 0);
}

// --- the capture service -----------------------------------------------------------

namespace {

class RecordingCaller final : public LTScreenRecorderHelperDelegate {
public:
    void recordingStatusNotification(bool recording) override { statuses.append(recording); }
    void updateUserEvent(const QVariantMap& event, const OptionalError& error) override {
        EXPECT_FALSE(error);
        userEvents.append(eventNumber(event));
        userEventMessages.append(event.value(QStringLiteral("eventmessage")).toString());
    }

    Recorded<bool> statuses;
    Recorded<qint64> userEvents;
    Recorded<QString> userEventMessages;
};

class CaptureClientTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        registerService(LTScreenRecorder::ServiceName, testing_support::besideProgram(QStringLiteral(LINTEL_FAKE_RECORDER)));
        helper->registerDelegate(caller);
    }
    void TearDown() override {
        helper.reset();
        ServiceTest::TearDown();
    }

    // Starts a recording; the replies of its handler land in `replies` (the
    // service's refusals are told in the error's domain, code -1).
    void start(quint32 window, const QVariantMap& properties) {
        helper->startRecording(window, properties, [replies = replies](const OptionalError& error) {
            replies->append(error ? error->domain() : QStringLiteral("no error"));
        });
    }

    const QVariantMap properties{{QStringLiteral("ScreenRecordingPath"), QStringLiteral("/tmp")},
                                 {QStringLiteral("ScreenRecordingFilename"), QStringLiteral("screenRec - 1")},
                                 {QStringLiteral("Rec_MinspaceRequired"), platform::number(qint64(1000))}};
    std::shared_ptr<Recorded<QString>> replies = std::make_shared<Recorded<QString>>();
    std::shared_ptr<RecordingCaller> caller = std::make_shared<RecordingCaller>();
    std::shared_ptr<LTScreenRecorderHelper> helper = LTScreenRecorderHelper::init();
};

const QString StartSelector = QStringLiteral("startRecording:withRecordingProperties:withHandler:");

} // namespace

TEST_F(CaptureClientTest, EachTimeTheServiceIsKilledDuringARecordingTheStartIsSentAgain) {
    start(42, properties);
    ASSERT_TRUE(replies->waitForCount(1));
    auto first = waitForCall(StartSelector, 1);
    ASSERT_TRUE(first);
    const QVariantList arguments{asJournalled(platform::number(qint64(42))), asJournalled(properties)};
    EXPECT_EQ(first->arguments, arguments);

    qint64 previousPid = first->pid;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(::kill(pid_t(previousPid), SIGKILL), 0);
        ASSERT_TRUE(caller->userEvents.waitForCount(2 * round));
        ASSERT_TRUE(replies->waitForCount(round + 1));
        const auto again = waitForCall(StartSelector, round + 1);
        ASSERT_TRUE(again);
        EXPECT_NE(again->pid, previousPid);
        // The same start, for a movie of its own name.
        QVariantMap named = properties;
        named.insert(QStringLiteral("ScreenRecordingFilename"), QStringLiteral("screenRec - 1 %1").arg(round + 1));
        EXPECT_EQ(again->arguments, (QVariantList{asJournalled(platform::number(qint64(42))), asJournalled(named)}));
        previousPid = again->pid;
    }
    EXPECT_EQ(caller->userEvents.values(), (QList<qint64>{3053, 3054, 3053, 3054}));
    EXPECT_EQ(caller->userEventMessages.values().mid(0, 2),
              (QStringList{QStringLiteral("Screencapture xpcservice stopped"), QStringLiteral("Screencapture xpcservice resumed")}));
    EXPECT_EQ(replies->values(), QStringList(3, QStringLiteral("no error")));

    // The rebuilt connection still carries the service's status calls.
    helper->stopRecording();
    ASSERT_TRUE(waitUntil([&] { return !caller->statuses.values().isEmpty() && !caller->statuses.values().last(); }));
}

TEST_F(CaptureClientTest, TheServicesRefusalsAndStatusReachTheCaller) {
    start(7, properties);
    ASSERT_TRUE(replies->waitForCount(1));
    start(8, properties);  // refused while the first records, which goes on
    ASSERT_TRUE(replies->waitForCount(2));
    EXPECT_EQ(caller->statuses.values(), QList<bool>{true});
    EXPECT_EQ(journalEntries(journal, StartSelector).size(), 1) << "the service never hears of the second";
    helper->stopRecording();
    ASSERT_TRUE(caller->statuses.waitForCount(2));
    EXPECT_EQ(caller->statuses.values(), (QList<bool>{true, false}));

    QVariantMap greedy = properties;
    greedy.insert(QStringLiteral("Rec_MinspaceRequired"), platform::number(qint64(5000000)));
    start(9, greedy);
    ASSERT_TRUE(replies->waitForCount(3));
    EXPECT_EQ(replies->values(), (QStringList{QStringLiteral("no error"), QStringLiteral("Screen capturing already in progress"),
                                              QStringLiteral("Not enough disk space. Available space=1000000 bytes")}));
}

TEST_F(CaptureClientTest, AfterTheStopTheServiceGoingAwayStartsNothing) {
    helper->stopRecording();  // before any start: nothing
    EXPECT_EQ(helper->ltScreenRecService(), nullptr);

    start(42, properties);
    ASSERT_TRUE(replies->waitForCount(1));
    helper->stopRecording();
    const auto stop = waitForCall(QStringLiteral("stopRecording"), 1);
    ASSERT_TRUE(stop);
    const auto connection = helper->ltScreenRecService();
    ASSERT_EQ(::kill(pid_t(stop->pid), SIGKILL), 0);
    waitUntil([] { return false; }, 300ms);  // a recovery would have begun by now
    EXPECT_EQ(caller->userEvents.size(), 0);
    EXPECT_EQ(helper->ltScreenRecService(), connection);
    EXPECT_EQ(journalEntries(journal, StartSelector).size(), 1);
}

// --- partial recordings ----------------------------------------------------------------

namespace {

class PartialRecordingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        lintel::setLogWriter([lines = logLines](const QString& line) { lines->append(line); });
    }
    void TearDown() override { lintel::setLogWriter(nullptr); }

    void write(const QString& name, const QByteArray& content) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray read(const QString& name) {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    testing_support::TemporaryHome home;
    QDir folder{home.path()};
    std::shared_ptr<Recorded<QString>> logLines = std::make_shared<Recorded<QString>>();
};

} // namespace

TEST_F(PartialRecordingsTest, PartialMoviesGetTheirFinalNameAndCompleteOnesStay) {
    write(QStringLiteral("a.MOV.part"), "partial a");
    write(QStringLiteral("b.MOV"), "complete b");
    write(QStringLiteral("c.MOV.part"), "partial c");
    write(QStringLiteral("c.MOV"), "complete c");  // never replaced

    LTScreenRecorderHelper::renamePartialRecordings(folder.path());

    EXPECT_EQ(folder.entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("a.MOV"), QStringLiteral("b.MOV"), QStringLiteral("c.MOV"), QStringLiteral("c.MOV.part")}));
    EXPECT_EQ(read(QStringLiteral("a.MOV")), "partial a");
    EXPECT_EQ(read(QStringLiteral("b.MOV")), "complete b");
    EXPECT_EQ(read(QStringLiteral("c.MOV")), "complete c");
    const QStringList lines = logLines->values();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" File renamed to a.MOV"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" File rename failed c.MOV.part"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("LogType=Lintel Type=Info +[LTScreenRecorderHelper renamePartialRecordings:]:")));
}

TEST_F(PartialRecordingsTest, AMissingFolderRenamesNothingAndLogsNothing) {
    LTScreenRecorderHelper::renamePartialRecordings(folder.filePath(QStringLiteral("missing")));
    EXPECT_EQ(logLines->size(), 0);
}
