// Uploads and downloads of the storage client against the stand-in storage
// service: whole files, resumed after a broken connection, in parts, folders,
// the size limit, cancel; downloads whole and in parts, resumed after a cut,
// the service's refusals, and the placing of what arrived.
#include "ClientFixture.h"

#include "frameworks/networking/storage/FolderArchive.h"

#include "testing/TestClock.h"
#include "testing/storage/BadDownloadReplies.h"

#include <sys/stat.h>
#include <zip.h>

using namespace storage_test;
using testing_support::HttpServer;

namespace {

// A ceiling, not a delay: a wait that runs out comes back empty, and the tests assert on that, so
// a hang shows up as a failed assertion instead of a stuck run.
constexpr auto LongWait = std::chrono::minutes(2);

// Leaves the repeat count at the fault's own default. A test that has to hit several requests sets
// times itself, as the two stalled parts in CancellingPartsSendsTheUploadId do.
OstromStandIn::Fault faultOn(const QByteArray& verb) {
    OstromStandIn::Fault fault;
    fault.verb = verb;
    return fault;
}

// A fault for every attempt of the transport, until cleared.
OstromStandIn::Fault everyAttemptOf(const QByteArray& verb) {
    OstromStandIn::Fault fault = faultOn(verb);
    // The transport may repeat a broken request on a new connection without telling the client. A
    // fault used up by the first attempt would let that repeat succeed, so the count is far above
    // what one test can reach.
    fault.times = 1000;
    return fault;
}

// Only requests of this part number.
std::function<bool(const OstromStandIn::StorageRequest&)> part(int number) {
    // The number is captured by value because the predicate is kept in the fault and runs after
    // this function has returned. A request without the part header has an empty value and does
    // not match.
    return [number](const OstromStandIn::StorageRequest& request) { return request.header("x-ostrom-part") == QByteArray::number(number); };
}

// Matches on the first byte asked for and leaves the end open, so a caller need not know the part
// size. The trailing dash matters: range(4096) matches "bytes=4096-8191" but not "bytes=40960-".
std::function<bool(const OstromStandIn::StorageRequest&)> range(qint64 first) {
    return [first](const OstromStandIn::StorageRequest& request) {
        return request.header("Range").startsWith("bytes=" + QByteArray::number(first) + "-");
    };
}

// The numbers are sorted because parts travel side by side and can arrive in a different order on
// each run. Duplicates stay in the list, so a part sent twice is visible to the caller. A request
// without the header counts as 0.
QList<int> partNumbers(const std::vector<HttpServer::CapturedRequest>& requests) {
    QList<int> numbers;
    for (const auto& request : requests)
        numbers << request.header("x-ostrom-part").toInt();
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

} // namespace

// Fixture for the uploads. Its SetUp stops short of initialize(), which the tests call themselves,
// so that a test can still change the configuration and the topic settings first.
class StorageUploadTest : public StorageClientTest {
protected:
    void SetUp() override {
        StorageClientTest::SetUp();
        // WholeFilesArriveIntactOnce relies on this default when it compares the item's checksum
        // with the SHA-256 of the stored bytes. Files made by partsFile() override it one by one.
        config->setDefaultChecksum(OstromFSChecksum_SHA256);
    }

    // A segmented configuration: parts of 1 MB from files of 1 MB on.
    void segmented(quint64 window = 2) {
        // The part size comes from the service's topic settings, while the switch, the threshold
        // and the window belong to the client's configuration. Tests call this ahead of
        // initialize().
        standIn.setTopicSettings({{QStringLiteral("partsize"), 1048576}});
        config->setEnableSegmentedTransfer(true);
        config->setSegmentedTransferFileSizeThreshold(1048576);
        // The window limits how far the client runs ahead of an unfinished part. With 2, part 3
        // waits for part 1; with 1, the parts go strictly one after another.
        config->setSegmentedTransferConcurrency(window);
    }

    // Uploads the file in parts while every attempt of one part breaks; the
    // operation once it is interrupted, the faults cleared.
    OstromFSOperationPtr interruptedAtPart(const OstromFSBucketFilePtr& file, int number) {
        // Needs segmented() and a client that pauses on network failure; with pausing off a broken
        // connection ends the upload with an error and the wait below would run out.
        auto drop = everyAttemptOf("PutFilePart");
        drop.when = part(number);
        // Far less than a part of 1 MB, so the chosen part can never be stored whole, while the
        // parts before it go through untouched.
        drop.dropAfterBodyBytes = 1000;
        standIn.addFault(drop);
        const auto first = Outcome::make();
        const auto operation = client->uploadFile(file, first->progressHandler(), first->uploadHandler());
        EXPECT_TRUE(first->interrupted.wait(LongWait));
        // The callback and the operation's state are not guaranteed to change together, so the
        // state is polled as well. The callers hand this operation straight to
        // resumeUploadOfOperation.
        EXPECT_TRUE(testing_support::waitUntil([&] { return operation->state() == FileTransferState_UploadInterrupted; }));
        EXPECT_FALSE(first->uploaded.isSet());
        // Has to come after the interruption. Cleared earlier, a repeated attempt could get
        // through and the upload would finish instead of stopping.
        standIn.clearFaults();
        return operation;
    }

    // A file sent in parts, each part digested with MD5.
    OstromFSBucketFilePtr partsFile(const QString& name, qint64 size) {
        auto file = localFile(name, size);
        file->setChecksumAlgorithm(OstromFSChecksum_MD5);
        return file;
    }
};

TEST_F(StorageUploadTest, WholeFilesArriveIntactOnce) {
    initialize();
    std::size_t uploads = 0;
    // One byte, a size just past 1 MB that is not a round number, and 64 MB. Each size has its own
    // bucket, for example B1048583 for the second, so the listing of a bucket holds exactly one
    // file.
    for (const qint64 size : {qint64(1), qint64(1048576 + 7), qint64(64) * 1024 * 1024}) {
        const auto file = localFile(QStringLiteral("clip-%1.mov").arg(size), size, QStringLiteral("B%1").arg(size));
        file->setAppMetaData({{QStringLiteral("TS-SessionID"), QStringLiteral("42")}});
        const auto outcome = Outcome::make();
        const auto operation = client->uploadFile(file, outcome->progressHandler(), outcome->uploadHandler());
        ASSERT_TRUE(operation);
        const auto result = outcome->uploaded.wait(LongWait);
        ASSERT_TRUE(result) << size;
        ASSERT_FALSE(result->second) << qPrintable(result->second->localizedDescription());
        const auto stored = standIn.files(file->bucketID());
        ASSERT_EQ(stored.size(), 1u) << size;
        EXPECT_EQ(standIn.sha256OfFile(stored.front()), sha256Of(file->filePath()));
        EXPECT_EQ(stored.front().path, QStringLiteral("/clip-%1.mov").arg(size));
        EXPECT_EQ(standIn.requestsOf("PutFile").size(), ++uploads);

        const auto& item = result->first;
        ASSERT_TRUE(item);
        EXPECT_EQ(item->fileSize(), quint64(size));
        EXPECT_EQ(item->checksumValue().toUtf8(), standIn.sha256OfFile(stored.front())) << "the default checksum";
        EXPECT_EQ(item->appMetaData().value(QStringLiteral("TS-SessionID")), QStringLiteral("42"));
        EXPECT_EQ(item->uploadedByPersonName(), QStringLiteral("advisor"));
        EXPECT_EQ(operation->state(), FileTransferState_Completed);
        EXPECT_EQ(file->state(), FileTransferState_WaitingForUpload) << "the caller's file is copied";
        // Waits until the reports queued so far have run. Without it the last one could still be
        // pending when progress.back() is read, and the comparison with the total would fail now
        // and then.
        client->progressCallBackQ()->sync([] {});  // reports go their own way
        // The progress list is filled by handlers on another queue, so it is read under the same
        // mutex.
        std::lock_guard lock(outcome->mutex);
        ASSERT_FALSE(outcome->progress.empty());
        // Each report is a pair of bytes done and bytes in total; the last one has to reach the
        // total.
        EXPECT_EQ(outcome->progress.back().first, outcome->progress.back().second);
        EXPECT_TRUE(QFile::exists(file->filePath())) << "the client never removes the local file";
    }
}

TEST_F(StorageUploadTest, EmptyFileIsRefusedWithoutARequest) {
    initialize();
    const auto [item, error] = upload(localFile(QStringLiteral("empty.png"), 0));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("empty.png was not uploaded because it does not contain any content."));
    // The error alone would not show where the refusal came from. The empty request list proves
    // that the client decided by itself.
    EXPECT_TRUE(standIn.requestsOf("PutFile").empty());
}

TEST_F(StorageUploadTest, ValidationRefusesOnTheCallingThread) {
    // Makes the second case fail on its being a folder; home.path() does exist, so it would
    // otherwise pass the check for existence.
    config->setSupportFolderUploads(false);
    standIn.setTopicSettings({{QStringLiteral("partsize"), 1048576}});
    initialize();
    auto missing = OstromFSBucketFile::createForUploadingFileAtPath(home.filePath(QStringLiteral("none.mov")), QStringLiteral("B1"));
    auto folder = OstromFSBucketFile::createForUploadingFileAtPath(home.path(), QStringLiteral("B1"));
    auto tooLarge = localFile(QStringLiteral("a.mov"), 10);
    // The part size asked for, 2 MB, is above the 1 MB of the topic settings, which gives code
    // -1002. The file itself has just 10 bytes, so its size plays no part in the refusal.
    tooLarge->setPartSize(2 * 1048576);
    struct Case {
        OstromFSBucketFilePtr file;
        qint64 code;
        QString description;
    };
    for (const Case& c : {Case{missing, -1, QStringLiteral("No file exists at path: ") + missing->filePath()},
                          Case{folder, -1, QStringLiteral("Folder uploads are not supported.")},
                          Case{tooLarge, -1002, QString()}}) {
        // The handler writes into a local variable, and the check follows right after the call.
        // That works because the refusal arrives before uploadFile returns; a handler called later
        // would leave this empty and fail the assertion.
        platform::OptionalError refusal;
        EXPECT_FALSE(client->uploadFile(c.file, nullptr, [&](const OstromFSBucketFilePtr&, const platform::OptionalError& error) {
            refusal = error;
        }));
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->code(), c.code);
        // A case without a description is checked by its code alone.
        if (!c.description.isEmpty()) {
            EXPECT_EQ(refusal->localizedDescription(), c.description);
        }
    }
    // A refused upload must not stay behind in the client's tracking, or the client would look
    // busy for ever.
    EXPECT_FALSE(client->transfersInProgress());
}

TEST_F(StorageUploadTest, BrokenUploadIsResumedFromTheLengthTheServiceHolds) {
    initialize();
    // The odd 3 bytes make the total 8388611, so a resume that rounded to whole megabytes would
    // give a wrong Content-Length or a wrong checksum.
    const auto file = localFile(QStringLiteral("session.mov"), 8 * 1048576 + 3);
    auto drop = everyAttemptOf("PutFile");
    drop.dropAfterBodyBytes = 3 * 1048576;
    standIn.addFault(drop);
    const auto first = Outcome::make();
    const auto operation = client->uploadFile(file, first->progressHandler(), first->uploadHandler());
    ASSERT_TRUE(first->interrupted.wait(LongWait));
    EXPECT_TRUE(testing_support::waitUntil([&] { return operation->state() == FileTransferState_UploadInterrupted; }));
    // On an interruption the caller's own file object shows the new state too, whereas
    // WholeFilesArriveIntactOnce expects it to stay at WaitingForUpload through a completed
    // upload.
    EXPECT_EQ(file->state(), FileTransferState_UploadInterrupted);
    EXPECT_FALSE(first->uploaded.isSet()) << "an interrupted upload waits for its resume";
    client->stateManagementQ()->sync([] {});  // the tracking is recorded there
    EXPECT_TRUE(client->transfersInProgress());
    // Passing false brings the incomplete file into the list, which is how the test gets at the
    // part of the upload that was kept.
    const auto partial = standIn.files(QStringLiteral("B1"), false);
    ASSERT_EQ(partial.size(), 1u);
    EXPECT_FALSE(partial.front().complete);
    // The length is read back and not taken to be the 3 MB of the fault, because what was stored
    // when the connection broke depends on timing. The checks after the resume are all based on
    // this number.
    const qint64 held = partial.front().size;
    EXPECT_GT(held, 0);
    standIn.clearFaults();

    const auto resumed = Outcome::make();
    const auto next = client->resumeUploadOfOperation(operation, resumed->progressHandler(), resumed->uploadHandler());
    ASSERT_TRUE(next);
    const auto result = resumed->uploaded.wait(LongWait);
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->second) << qPrintable(result->second->localizedDescription());
    const auto resume = standIn.requestsOf("PutFileResume");
    ASSERT_EQ(resume.size(), 1u);
    EXPECT_EQ(resume.front().header("x-ostrom-resume-length").toLongLong(), held);
    // The resume sends just the rest. If the service held 3145728 bytes, the body would have
    // 8388611 - 3145728 = 5242883 bytes.
    EXPECT_EQ(resume.front().header("Content-Length").toLongLong(), 8 * 1048576 + 3 - held);
    const auto stored = standIn.files(QStringLiteral("B1"));
    ASSERT_EQ(stored.size(), 1u);
    // Comparing checksums proves that the two pieces join without a gap or an overlap, which the
    // lengths alone would not.
    EXPECT_EQ(standIn.sha256OfFile(stored.front()), sha256Of(file->filePath()));
    client->progressCallBackQ()->sync([] {});
    std::lock_guard lock(resumed->mutex);
    ASSERT_FALSE(resumed->progress.empty());
    EXPECT_GE(resumed->progress.front().first, quint64(held)) << "progress starts at what was stored";
}

TEST_F(StorageUploadTest, FailedUploadNeverEndsCompleted) {
    // With pausing on, a broken connection leaves the upload waiting for a resume and the upload
    // handler silent, so the second half of this test would never get its result.
    config->setPauseTransfersOnNetworkFailure(false);
    initialize();
    auto refuse = faultOn("PutFile");
    refuse.status = 500;
    // The status becomes the error's code, and the text of this header becomes its description.
    refuse.headers = {{"x-ostrom-server-error", "Storage is full"}};
    standIn.addFault(refuse);
    const auto outcome = Outcome::make();
    const auto operation = client->uploadFile(localFile(QStringLiteral("a.png"), 5000), outcome->progressHandler(),
                                              outcome->uploadHandler());
    const auto result = outcome->uploaded.wait(LongWait);
    ASSERT_TRUE(result && result->second);
    EXPECT_EQ(result->second->code(), 500);
    EXPECT_EQ(result->second->localizedDescription(), QStringLiteral("Storage is full"));
    EXPECT_EQ(operation->state(), FileTransferState_Error);

    // Without pausing on network failure a broken connection ends the upload
    // (the transport tries a request once more on a new connection).
    auto drop = everyAttemptOf("PutFile");
    drop.dropAfterBodyBytes = 1000;
    standIn.addFault(drop);
    const auto [item, error] = upload(localFile(QStringLiteral("b.png"), 5000));
    ASSERT_TRUE(error);
    // The domain tells the two failures apart: this one comes from the transport and not from an
    // answer of the service.
    EXPECT_EQ(error->domain(), QStringLiteral("NSURLErrorDomain"));
}

// The storage answers an upload with a redirect that keeps its method and
// body, to another host (another loopback address): the upload fails, and
// the other host receives none of the file.
TEST_F(StorageUploadTest, AnUploadRedirectedToAnotherHostSendsItNothing) {
    // A connection failure should end the upload here as well; otherwise the upload helper would
    // wait for a result that an interrupted upload does not give.
    config->setPauseTransfersOnNetworkFailure(false);
    initialize();
    HttpServer elsewhere;
    ASSERT_TRUE(elsewhere.listen(0, QStringLiteral("127.0.0.2")));
    // Answers success to whatever arrives, so a redirect that was followed would go through and be
    // counted, and could not be mistaken for a failure on the other side.
    elsewhere.setFallback([](const HttpServer::CapturedRequest&) { return HttpServer::Reply::text(200, "{}"); });
    for (const int status : {307, 308}) {
        auto moved = everyAttemptOf("PutFile");
        moved.status = status;
        moved.headers = {{"Location", elsewhere.url(QStringLiteral("/ostrom/PutFile/B/F")).toUtf8()}};
        standIn.addFault(moved);
        const auto [item, error] = upload(localFile(QStringLiteral("session-%1.mov").arg(status), 300'000));
        EXPECT_TRUE(error) << status;
        EXPECT_FALSE(item) << status;
        EXPECT_EQ(elsewhere.requestCount(), 0u) << "the movie went to another host after a " << status;
        // Cleared before the next round, so that the fault for 307 cannot answer the upload meant
        // to see 308.
        standIn.clearFaults();
    }
}

TEST_F(StorageUploadTest, FilesAboveTheScanThresholdAreRefusedWhileScanning) {
    // The limit of 2 GB, scaled down: a threshold of 1 MB.
    standIn.setTopicSettings({{QStringLiteral("virusscan"), true}, {QStringLiteral("scan-file-threshold"), 1048576}});
    initialize();
    // The limit works out at twice the threshold and is exclusive: 2097151 bytes pass here, while
    // 2097152 bytes are refused below.
    const auto [item, error] = upload(localFile(QStringLiteral("fits.mov"), 2 * 1048576 - 1));
    EXPECT_FALSE(error);
    platform::OptionalError refusal;
    // The refusal comes during the call, so no operation is returned and the local variable is
    // filled by the next line. The message prints the sizes in GB with two decimals, and 2 MB
    // shows as 0.00.
    EXPECT_FALSE(client->uploadFile(localFile(QStringLiteral("large.mov"), 2 * 1048576), nullptr,
                                    [&](const OstromFSBucketFilePtr&, const platform::OptionalError& e) { refusal = e; }));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->localizedDescription(),
              QStringLiteral("File (large.mov) is larger than 0.00 GB. Only files upto 0.00 GB can be uploaded."));
}

TEST_F(StorageUploadTest, CancelTellsTheServiceTheUploadIsAbandoned) {
    initialize();
    auto stall = faultOn("PutFile");
    // The service stops reading after 1000 of the 100000 bytes, which keeps the upload open.
    // Without the stall so small a file could be stored before cancel() is called.
    stall.stallAfterBodyBytes = 1000;
    standIn.addFault(stall);
    const auto outcome = Outcome::make();
    const auto operation = client->uploadFile(localFile(QStringLiteral("a.mov"), 100000), outcome->progressHandler(),
                                              outcome->uploadHandler());
    // Cancelling before the request has reached the service would test a different case, an upload
    // that has not started.
    ASSERT_TRUE(standIn.server().waitForStalls(1));
    operation->cancel();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !standIn.requestsOf("PutFileCancel").empty(); }));
    const auto cancel = standIn.requestsOf("PutFileCancel").front();
    EXPECT_EQ(cancel.header("x-ostrom-bucket"), "B1");
    // An upload in one piece has no upload id; the bucket is checked instead.
    // CancellingPartsSendsTheUploadId checks the other case, where the id must be there.
    EXPECT_TRUE(cancel.header("x-ostrom-upload-id").isNull());
    EXPECT_EQ(operation->state(), FileTransferState_Cancelled);
    // Released after the cancel has been checked, so the test proves that the cancel request goes
    // out while the upload itself is still held.
    standIn.server().releaseStalls();
    EXPECT_TRUE(testing_support::waitUntil([&] { return !client->transfersInProgress(); }));
    // Checked once no transfer is left, so a late call of the handler would have been seen. A
    // cancelled upload ends without reporting an item or an error.
    EXPECT_FALSE(outcome->uploaded.isSet());
}

TEST_F(StorageUploadTest, FoldersGoFileByFileOrAsOneArchive) {
    config->setAutoFolderTarThreshold(3);
    initialize();
    const QString docs = home.filePath(QStringLiteral("local/Docs"));
    writeFile(docs + QStringLiteral("/x/y.txt"), 3000, 1);
    writeFile(docs + QStringLiteral("/z.txt"), 2000, 2);
    // Hidden files do not travel: this one is missing from the expected paths and from the count
    // of 2 below.
    writeFile(docs + QStringLiteral("/.hidden"), 10, 3);
    const auto [folderItem, folderError] = upload(OstromFSBucketFile::createForUploadingFileAtPath(docs, QStringLiteral("F1")));
    ASSERT_FALSE(folderError) << qPrintable(folderError->localizedDescription());
    QStringList paths;
    for (const auto& stored : standIn.files(QStringLiteral("F1")))
        paths << stored.path;
    // Sorted so that the comparison does not depend on the order in which the files were stored.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{QStringLiteral("/Docs/x/y.txt"), QStringLiteral("/Docs/z.txt")}));
    ASSERT_TRUE(folderItem);
    EXPECT_TRUE(folderItem->isFolder());
    // The item handed back stands for the whole folder and carries its files, so the count covers
    // y.txt in the subfolder as well as z.txt.
    EXPECT_EQ(OstromFS::_countOfFilesInOstromFile(folderItem), 2u);

    // One more entry passes the threshold: the folder travels as one archive.
    writeFile(docs + QStringLiteral("/w.txt"), 100, 4);
    // Goes to a bucket of its own. In F1 the files of the first upload would be listed beside the
    // archive.
    const auto [archiveItem, archiveError] = upload(OstromFSBucketFile::createForUploadingFileAtPath(docs, QStringLiteral("F2")));
    ASSERT_FALSE(archiveError) << qPrintable(archiveError->localizedDescription());
    const auto archived = standIn.files(QStringLiteral("F2"));
    ASSERT_EQ(archived.size(), 1u);
    EXPECT_EQ(archived.front().path, QStringLiteral("/Docs.zip"));
    const QString extracted = home.filePath(QStringLiteral("extracted"));
    QDir().mkpath(extracted);
    // The entries are relative to Docs itself: y.txt is found at extracted/x/y.txt and not at
    // extracted/Docs/x/y.txt.
    ASSERT_TRUE(ostromfs::extractArchive(archived.front().dataPath, extracted));
    EXPECT_EQ(sha256Of(extracted + QStringLiteral("/x/y.txt")), sha256Of(docs + QStringLiteral("/x/y.txt")));
    EXPECT_TRUE(QDir(home.filePath(QStringLiteral("cache/F2/uploads"))).isEmpty()) << "the archive goes once stored";
}

TEST_F(StorageUploadTest, LargeFilesGoInPartsThroughAWindow) {
    segmented(2);
    initialize();
    // 3.5 MB gives four parts: three of 1048576 bytes and a last one of 524288, so the short last
    // part is covered too.
    const auto file = partsFile(QStringLiteral("long.mov"), 3 * 1048576 + 512 * 1024);
    // Part 1 stalls: part 3 waits for it, part 4 only for part 2.
    auto stall = faultOn("PutFilePart");
    stall.when = part(1);
    stall.stallAfterBodyBytes = 100;
    standIn.addFault(stall);
    const auto outcome = Outcome::make();
    client->uploadFile(file, outcome->progressHandler(), outcome->uploadHandler());
    ASSERT_TRUE(standIn.server().waitForStalls(1));
    // Part 1 is held in the middle of its body and is not in this list yet. With a window of 2,
    // part 2 starts beside part 1 and part 4 follows part 2, so the two requests are 2 and 4 while
    // part 3 stays behind part 1.
    ASSERT_TRUE(testing_support::waitUntil([&] { return standIn.requestsOf("PutFilePart").size() == 2; }));
    EXPECT_EQ(partNumbers(standIn.requestsOf("PutFilePart")), (QList<int>{2, 4}));
    standIn.server().releaseStalls();

    const auto result = outcome->uploaded.wait(LongWait);
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->second) << qPrintable(result->second->localizedDescription());
    const auto parts = standIn.requestsOf("PutFilePart");
    // The list now has each number once, so releasing the stall did not make the client send a
    // part again.
    EXPECT_EQ(partNumbers(parts), (QList<int>{1, 2, 3, 4}));
    for (const auto& request : parts)
        EXPECT_EQ(request.header("Content-Length").toLongLong(), request.header("x-ostrom-part") == "4" ? 512 * 1024 : 1048576);
    const auto initialize = standIn.requestsOf("InitializeMultipartPutFile");
    ASSERT_EQ(initialize.size(), 1u);
    EXPECT_EQ(initialize.front().header("x-ostrom-part-size"), "1048576");
    EXPECT_EQ(initialize.front().header("x-ostrom-checksum"), "md5");
    const auto stored = standIn.files(QStringLiteral("B1"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(standIn.sha256OfFile(stored.front()), sha256Of(file->filePath()));
    EXPECT_EQ(result->first->checksumValue().toUtf8(), stored.front().checksum) << "the checksum of the part checksums";
    // No request for the file in one piece may appear, or the content would have travelled twice.
    EXPECT_TRUE(standIn.requestsOf("PutFile").empty());
}

TEST_F(StorageUploadTest, InterruptedPartsAreSentAgainAloneAndAllPartsAreChecked) {
    // A window of 1 makes the state at the interruption certain: parts 1 and 2 are stored, part 3
    // is broken and part 4 has not started.
    segmented(1);
    initialize();
    const auto file = partsFile(QStringLiteral("long.mov"), 4 * 1048576);
    const auto operation = interruptedAtPart(file, 3);
    const auto sent = partNumbers(standIn.requestsOf("PutFilePart"));
    EXPECT_EQ(sent.count(4), 0) << "part 4 waits for part 3";

    const auto resumed = Outcome::make();
    ASSERT_TRUE(client->resumeUploadOfOperation(operation, resumed->progressHandler(), resumed->uploadHandler()));
    const auto result = resumed->uploaded.wait(LongWait);
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->second) << qPrintable(result->second->localizedDescription());
    // The resume asks the service once which parts it holds. The single initialisation on the next
    // line shows that it carries on with the same upload instead of opening a new one.
    EXPECT_EQ(standIn.requestsOf("GetMultipartPutFileStatus").size(), 1u);
    EXPECT_EQ(standIn.requestsOf("InitializeMultipartPutFile").size(), 1u);
    QList<int> again = partNumbers(standIn.requestsOf("PutFilePart"));
    // Takes away one entry for each part request listed before the resume, which leaves what the
    // resume sent. Earlier {1, 2} and altogether {1, 2, 3, 4} leave {3, 4}; broken attempts of
    // part 3 that were listed cancel out in the same way.
    for (const int number : sent)
        again.removeOne(number);
    EXPECT_EQ(again, (QList<int>{3, 4})) << "only the parts the service did not hold";
    const auto stored = standIn.files(QStringLiteral("B1"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(standIn.sha256OfFile(stored.front()), sha256Of(file->filePath()));
}

TEST_F(StorageUploadTest, StatusThatNamesPartsTheFileDoesNotHaveIsRefused) {
    segmented(1);
    initialize();
    const auto operation = interruptedAtPart(partsFile(QStringLiteral("long.mov"), 2 * 1048576), 2);
    // Counted after the interruption, so the broken attempts are included and the comparison at
    // the end measures the resume alone.
    const auto sent = standIn.requestsOf("PutFilePart").size();

    auto status = faultOn("GetMultipartPutFileStatus");
    status.status = 200;
    // Part 1 is plausible and part 7 cannot exist in a file of 2 MB cut into parts of 1 MB. Taking
    // the list as it is would make the client trust a state that belongs to some other file.
    status.body = R"({"parts":[{"partNum":1},{"partNum":7}],"totalStoredLength":1048576})";
    standIn.addFault(status);
    const auto resumed = Outcome::make();
    client->resumeUploadOfOperation(operation, resumed->progressHandler(), resumed->uploadHandler());
    const auto result = resumed->uploaded.wait(LongWait);
    ASSERT_TRUE(result && result->second);
    EXPECT_EQ(result->second->localizedDescription(), QStringLiteral("The storage service holds part 7 of long.mov, which has 2 parts."));
    EXPECT_EQ(standIn.requestsOf("PutFilePart").size(), sent) << "nothing more is sent";
    // Finalising must not be tried either, since it would declare a file complete whose parts do
    // not add up.
    EXPECT_TRUE(standIn.requestsOf("FinalizeMultipartPutFile").empty());
}

TEST_F(StorageUploadTest, ChecksumThatDiffersFromThePartsDeletesWhatWasStored) {
    segmented();
    initialize();
    auto finalize = faultOn("FinalizeMultipartPutFile");
    // The finalisation itself succeeds, so the checksum in the header is the one thing that can
    // make this upload fail.
    finalize.status = 200;
    finalize.headers = {{"x-ostrom-checksum", "00000000000000000000000000000000"}};
    standIn.addFault(finalize);
    // 2097153 bytes make three parts, the last of a single byte.
    const auto [item, error] = upload(partsFile(QStringLiteral("long.mov"), 2 * 1048576 + 1));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -1005);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Calculated checksum did not match checksum returned by Ostrom."));
    // Polled, because the deletion is a request of its own and need not have arrived when the
    // upload handler reports the error.
    EXPECT_TRUE(testing_support::waitUntil([&] { return !standIn.requestsOf("DeleteHierarchicalAsset").empty(); }));
}

TEST_F(StorageUploadTest, CancellingPartsSendsTheUploadId) {
    segmented();
    initialize();
    auto stall = faultOn("PutFilePart");
    stall.stallAfterBodyBytes = 10;
    // The window of 2 puts two parts on the way at once, and both have to be held. With one stall
    // the other part would complete and the next would start before the cancel.
    stall.times = 2;
    standIn.addFault(stall);
    const auto outcome = Outcome::make();
    const auto operation = client->uploadFile(partsFile(QStringLiteral("long.mov"), 3 * 1048576), outcome->progressHandler(),
                                              outcome->uploadHandler());
    ASSERT_TRUE(standIn.server().waitForStalls(2));
    operation->cancel();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !standIn.requestsOf("CancelMultipartPutFile").empty(); }));
    // The id is what ties the cancel to the parts already stored, so an empty one would leave the
    // service unable to tell which upload to drop.
    EXPECT_FALSE(standIn.requestsOf("CancelMultipartPutFile").front().header("x-ostrom-upload-id").isEmpty());
    standIn.server().releaseStalls();
    EXPECT_TRUE(testing_support::waitUntil([&] { return !client->transfersInProgress(); }));
    // Checked after the last transfer has ended, so a finalisation set off by the released parts
    // would show.
    EXPECT_TRUE(standIn.requestsOf("FinalizeMultipartPutFile").empty());
    EXPECT_FALSE(outcome->uploaded.isSet());
}

TEST_F(StorageUploadTest, FinalisationWithoutAnswerEndsAfterThirtySeconds) {
    segmented();
    testing_support::TestClock clock;
    // Replaces the client's timer queue before initialize(), so that the timeout runs on the test
    // clock and the test does not have to sit through thirty real seconds.
    client->setTimerQueueForTesting(clock.queue());
    initialize();
    auto silent = faultOn("FinalizeMultipartPutFile");
    silent.neverAnswer = true;
    standIn.addFault(silent);
    const auto outcome = Outcome::make();
    client->uploadFile(partsFile(QStringLiteral("long.mov"), 2 * 1048576), outcome->progressHandler(), outcome->uploadHandler());
    // The clock must stand still until the finalisation has reached the service. Moved earlier,
    // the time would pass while parts are still being sent and would say nothing about this
    // timeout.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !standIn.requestsOf("FinalizeMultipartPutFile").empty(); }));
    clock.advance(std::chrono::seconds(29));
    EXPECT_FALSE(outcome->uploaded.isSet());
    // 29 seconds leave the upload waiting and 29 + 2 = 31 end it, so the two steps enclose the
    // limit of thirty from both sides.
    clock.advance(std::chrono::seconds(2));
    const auto result = outcome->uploaded.wait();
    ASSERT_TRUE(result && result->second);
    EXPECT_EQ(result->second->localizedDescription(), QStringLiteral("Timeout when finalizing segmented upload."));
    // The timeout and the end of the abandoned request could each report a result; the handler
    // must be called once.
    EXPECT_EQ(outcome->completions, 1);
    // The finalisation given up on ends its transfer.
    const int finalizing = standIn.requestsOf("FinalizeMultipartPutFile").front().connection;
    EXPECT_TRUE(testing_support::waitUntil([&] { return !standIn.server().connectionIsOpen(finalizing); }))
        << "the finalisation's connection stays open after the upload failed";
}

// --- downloads ---------------------------------------------------------------------------

class StorageDownloadTest : public StorageClientTest {
protected:
    // A stored file of `size` bytes in parts of 1 MB (or `partSize`), and its listing item.
    OstromFSBucketFilePtr storedFile(const QString& name, qint64 size, const QString& bucket = QStringLiteral("B1"),
                                     quint64 partSize = 1048576) {
        const QString source = writeFile(home.filePath(QStringLiteral("source/") + name), size, int(size % 97));
        // The ID and the path are derived from the name, so storing the same name again in the
        // same bucket uses the same ID. Some tests do this to get a fresh item for an unchanged
        // file.
        standIn.putStoredFile(bucket, QStringLiteral("ID-") + name, QStringLiteral("/") + name, readAll(source), partSize);
        testing_support::Slot<OstromFSBucketFilePtr> found;
        client->getMetadataOfFileWithID(QStringLiteral("ID-") + name, bucket,
                                        [&](const OstromFSBucketFilePtr& item, const platform::OptionalError&) { found.put(item); });
        // Gives null when the lookup brings no item or no answer in time, so a test should check
        // the item before using it.
        return found.wait().value_or(nullptr);
    }

    std::pair<QString, platform::OptionalError> download(const OstromFSBucketFilePtr& item, const QString& folder,
                                                         OstromFSOperationPtr* operation = nullptr) {
        const auto outcome = Outcome::make();
        const auto started = client->downloadFile(item, folder, outcome->progressHandler(), outcome->downloadHandler());
        // Optional output, filled before the wait, for a caller that wants to look at the
        // operation afterwards.
        if (operation)
            *operation = started;
        const auto result = outcome->downloaded.wait(LongWait);
        EXPECT_TRUE(result) << "the download did not end";
        // When the wait runs out the caller gets an empty path and no error, which looks like a
        // success. The expectation above has then already marked the test as failed.
        return result.value_or(std::pair<QString, platform::OptionalError>{});
    }

    // Downloads until the download is interrupted; the operation, the faults cleared.
    OstromFSOperationPtr interrupted(const OstromFSBucketFilePtr& item) {
        // The caller has to put a fault in place first; without one the download would finish and
        // the wait for the interruption would run out. The file goes to target().
        const auto first = Outcome::make();
        const auto operation = client->downloadFile(item, target(), first->progressHandler(), first->downloadHandler());
        EXPECT_TRUE(first->interrupted.wait(LongWait));
        EXPECT_TRUE(testing_support::waitUntil([&] { return operation->state() == FileTransferState_DownloadInterrupted; }));
        EXPECT_FALSE(first->downloaded.isSet());
        standIn.clearFaults();
        return operation;
    }

    // Empty in two cases: the client did not start the resume, or it brought no result within
    // LongWait. A download that ended in an error gives a value with the error in its second
    // member.
    std::optional<std::pair<QString, platform::OptionalError>> resume(const OstromFSOperationPtr& operation) {
        const auto resumed = Outcome::make();
        if (!client->resumeDownloadOfOperation(operation, resumed->progressHandler(), resumed->downloadHandler()))
            return std::nullopt;
        return resumed->downloaded.wait(LongWait);
    }

    QString target() {
        const QString folder = home.filePath(QStringLiteral("Downloads"));
        // The folder must exist before a download starts, because the client refuses a missing
        // one. mkpath also succeeds when the folder is already there, so the function can be
        // called repeatedly.
        QDir().mkpath(folder);
        return folder;
    }
};

TEST_F(StorageDownloadTest, WholeAndSegmentedDownloadsArriveIntact) {
    initialize();
    const auto item = storedFile(QStringLiteral("report.mov"), 3 * 1048576 + 100);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->numberOfParts(), 4u);
    const auto [path, error] = download(item, target());
    ASSERT_FALSE(error) << qPrintable(error->localizedDescription());
    EXPECT_EQ(path, target() + QStringLiteral("/report.mov"));
    EXPECT_EQ(sha256Of(path), sha256Of(home.filePath(QStringLiteral("source/report.mov"))));
    EXPECT_EQ(standIn.requestsOf("GetFile").size(), 1u);
    // Without segmented transfer the file comes in a single request with no Range header, although
    // the service describes it as four parts.
    EXPECT_TRUE(standIn.requestsOf("GetFile").front().header("Range").isNull());

    // The configuration is changed on a running client and applies to the next download. The first
    // download above went in one piece under the old setting.
    config->setEnableSegmentedTransfer(true);
    config->setSegmentedTransferFileSizeThreshold(1048576);
    const auto again = storedFile(QStringLiteral("report.mov"), 3 * 1048576 + 100);
    const auto [segmentedPath, segmentedError] = download(again, target());
    ASSERT_FALSE(segmentedError) << qPrintable(segmentedError->localizedDescription());
    EXPECT_EQ(sha256Of(segmentedPath), sha256Of(home.filePath(QStringLiteral("source/report.mov"))));
    QStringList ranges;
    for (const auto& request : standIn.requestsOf("GetFile"))
        ranges << QString::fromLatin1(request.header("Range"));
    // The first download is still in the list and had no Range header, so it appears as an empty
    // string and is dropped here.
    ranges.removeAll(QString());
    ranges.sort();
    // The ends are inclusive, so the last range, 3145728 to 3145827, covers exactly the 100 bytes
    // left after three parts of 1 MB.
    EXPECT_EQ(ranges, (QStringList{QStringLiteral("bytes=0-1048575"), QStringLiteral("bytes=1048576-2097151"),
                                   QStringLiteral("bytes=2097152-3145727"), QStringLiteral("bytes=3145728-3145827")}));
    EXPECT_TRUE(QDir(home.filePath(QStringLiteral("cache/B1/downloads"))).isEmpty()) << "the cache goes with the placing";
}

// The answers of testing/storage/BadDownloadReplies.h, shared with the older
// client's test: a part counts only with its status, range and length, the
// file only with the item's length; each ends in an error and leaves what was
// at the destination.
TEST_F(StorageDownloadTest, AnswersOtherThanTheBytesAskedForAreRefused) {
    config->setSegmentedTransferFileSizeThreshold(1048576);
    config->setSegmentedTransferConcurrency(1);
    initialize();
    const qint64 partSize = 1048576;
    const auto item = storedFile(QStringLiteral("six.bin"), 3 * partSize + 100);
    ASSERT_TRUE(item);
    const QByteArray data = readAll(home.filePath(QStringLiteral("source/six.bin")));
    const QString destination = target() + QStringLiteral("/six.bin");
    for (const auto& c : testing_support::badDownloadReplies(data, partSize)) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so that a case which did overwrite the destination cannot
        // hide the result of the next one.
        writeFile(destination, 10);
        const QByteArray before = readAll(destination);
        config->setEnableSegmentedTransfer(c.segmented);
        auto fault = faultOn("GetFile");
        fault.status = c.status;
        fault.body = c.body;
        fault.headers = c.headers;
        // For a case about one part the fault is tied to the exact range: part 2 gives
        // "bytes=1048576-2097151". This fits the full parts 1 to 3; part 4 ends at 3145827, so the
        // formula would not match it. A case without a part number leaves the fault open to the
        // next GetFile.
        if (c.part > 0) {
            const QByteArray range = "bytes=" + QByteArray::number((c.part - 1) * partSize) + '-'
                                     + QByteArray::number(c.part * partSize - 1);
            // The range is copied into the predicate, because the variable ends with this block
            // while the fault lives on until it is cleared.
            fault.when = [range](const OstromStandIn::StorageRequest& request) { return request.header("Range") == range; };
        }
        standIn.addFault(fault);
        // The item is looked up again for each case, so no error or state from the previous
        // download is carried along.
        const auto [path, error] = download(storedFile(QStringLiteral("six.bin"), 3 * partSize + 100), target());
        // Cleared before the assertion, which would leave the test early, and before the next
        // case, in case this one's fault was never used.
        standIn.clearFaults();
        ASSERT_TRUE(error) << "placed at " << qPrintable(path);
        EXPECT_EQ(readAll(destination), before);
    }
}

// A folder that travelled as one archive whose entries would leave the folder
// is not unpacked: the download ends in an error and nothing is placed, the
// archive itself included.
TEST_F(StorageDownloadTest, AnArchiveRefusedForItsEntriesIsNotPlaced) {
    initialize();
    // Two ways out of a folder: a relative path that climbs above it, and an absolute path that
    // ignores it.
    for (const char* entry : {"../evil.txt", "/tmp/evil.txt"}) {
        SCOPED_TRACE(entry);
        const QString archive = home.filePath(QStringLiteral("source/Docs.zip"));
        QDir().mkpath(QFileInfo(archive).path());
        int zipError = 0;
        // ZIP_TRUNCATE empties the archive from the previous round. Without it the second archive
        // would still contain the entry of the first and would be refused for the wrong reason.
        zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &zipError);
        ASSERT_TRUE(zip);
        // A harmless entry comes first, so a client that unpacked until it met the bad one would
        // leave good.txt behind and be caught below.
        zip_file_add(zip, "good.txt", zip_source_buffer(zip, "fine", 4, 0), 0);
        zip_file_add(zip, entry, zip_source_buffer(zip, "evil", 4, 0), 0);
        // libzip writes the archive at this point and reads the source buffers while doing so, so
        // the buffers have to live until then, as string literals do. Before this call the file
        // has no content to store.
        ASSERT_EQ(zip_close(zip), 0);
        standIn.putStoredFile(QStringLiteral("B1"), QStringLiteral("ID-Docs"), QStringLiteral("/Docs.zip"), readAll(archive));
        testing_support::Slot<OstromFSBucketFilePtr> found;
        client->getMetadataOfFileWithID(QStringLiteral("ID-Docs"), QStringLiteral("B1"),
                                        [&](const OstromFSBucketFilePtr& item, const platform::OptionalError&) { found.put(item); });
        const auto item = found.wait().value_or(nullptr);
        ASSERT_TRUE(item);
        // Marks the item as a folder that was archived for its upload; this is what makes the
        // client unpack Docs.zip instead of placing it as an ordinary file.
        item->setAutoArchived(true);
        const auto [path, error] = download(item, target());
        ASSERT_TRUE(error) << "placed at " << qPrintable(path);
        EXPECT_TRUE(QDir(target()).isEmpty()) << QDir(target()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ').toStdString();
        // This is where "../evil.txt" would land when unpacked inside the Downloads folder.
        EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("evil.txt"))));
    }
}

// A resume asks for the file from its first missing part: an answer from the
// start is not that.
TEST_F(StorageDownloadTest, AResumeAnsweredFromTheStartIsRefused) {
    initialize();
    const auto item = storedFile(QStringLiteral("long.mov"), 3 * 1048576 + 512 * 1024);
    const QByteArray data = readAll(home.filePath(QStringLiteral("source/long.mov")));
    const QString destination = target() + QStringLiteral("/long.mov");
    auto cut = everyAttemptOf("GetFile");
    // The cut falls after 2.5 MB: parts 1 and 2 are whole, part 3 is half there. The resume
    // therefore has to begin with part 3.
    cut.dropReplyAfterBytes = 2 * 1048576 + 512 * 1024;
    standIn.addFault(cut);
    const auto operation = interrupted(item);
    // Written after the interruption and before the resume, so the content to be protected is
    // already there when the wrong answer arrives.
    writeFile(destination, 10);
    const QByteArray before = readAll(destination);
    auto fromTheStart = faultOn("GetFile");
    // Status 200 with the complete file is a valid answer in itself. Appended to the two parts
    // already kept, it would give a file of 5.5 MB with the beginning in it twice.
    fromTheStart.status = 200;
    fromTheStart.body = data;
    // Limits the fault to the resume, so the refusal can be blamed on this answer alone.
    fromTheStart.when = [](const OstromStandIn::StorageRequest& request) { return request.header("x-ostrom-start-part") == "3"; };
    standIn.addFault(fromTheStart);
    const auto result = resume(operation);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->second);
    EXPECT_EQ(standIn.requestsOf("GetFile").back().header("x-ostrom-start-part"), "3");
    EXPECT_EQ(readAll(destination), before);
}

TEST_F(StorageDownloadTest, DownloadCutShortResumesFromItsWholeParts) {
    initialize();
    const auto item = storedFile(QStringLiteral("long.mov"), 3 * 1048576 + 512 * 1024);
    auto cut = everyAttemptOf("GetFile");
    cut.dropReplyAfterBytes = 2 * 1048576 + 512 * 1024;
    standIn.addFault(cut);
    const auto first = Outcome::make();
    const auto operation = client->downloadFile(item, target(), first->progressHandler(), first->downloadHandler());
    ASSERT_TRUE(first->interrupted.wait(LongWait));
    ASSERT_TRUE(testing_support::waitUntil([&] { return operation->state() == FileTransferState_DownloadInterrupted; }));
    EXPECT_FALSE(first->downloaded.isSet());
    // The 2.5 MB that did arrive must stay out of the user's folder until the file is complete.
    EXPECT_FALSE(QFile::exists(target() + QStringLiteral("/long.mov")));
    standIn.clearFaults();
    // Counts the attempts before the resume, including those the transport repeated by itself, so
    // the resume can be held to exactly one more request.
    const std::size_t asked = standIn.requestsOf("GetFile").size();

    const auto resumed = Outcome::make();
    ASSERT_TRUE(client->resumeDownloadOfOperation(operation, resumed->progressHandler(), resumed->downloadHandler()));
    const auto result = resumed->downloaded.wait(LongWait);
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->second) << qPrintable(result->second->localizedDescription());
    const auto requests = standIn.requestsOf("GetFile");
    ASSERT_EQ(requests.size(), asked + 1);
    EXPECT_EQ(requests.back().header("x-ostrom-start-part"), "3");
    EXPECT_EQ(sha256Of(result->first), sha256Of(home.filePath(QStringLiteral("source/long.mov"))));
    client->progressCallBackQ()->sync([] {});
    std::lock_guard lock(resumed->mutex);
    ASSERT_FALSE(resumed->progress.empty());
    // The first report has to exceed 2097152 bytes, the two parts kept. Counting from zero would
    // make the progress jump back for the user.
    EXPECT_GT(resumed->progress.front().first, 2u * 1048576) << "counting starts at the parts kept";
}

TEST_F(StorageDownloadTest, RefusalsOfTheServiceBecomeTheItemsError) {
    // Scanning is on, and the threshold of 2 to the power of 40 bytes keeps the size limit out of
    // the way. The LL suffix is needed because the shift would overflow an int.
    standIn.setTopicSettings({{QStringLiteral("virusscan"), true}, {QStringLiteral("scan-file-threshold"), 1LL << 40}});
    initialize();
    const auto item = storedFile(QStringLiteral("a.png"), 5000);
    struct Case {
        int status;
        qint64 code;
        QString description;
        qint32 memberState;
    };
    // 202 and 204 belong to the success range of HTTP, yet here they mean that there is no file to
    // deliver. A check for any 2xx status would place an empty file. 403 differs from the rest in
    // leaving the item infected.
    for (const Case& c : {Case{202, -1003, QStringLiteral("a.png cannot be downloaded because it is being scanned. Please try again later."), FileTransferState_Error},
                          Case{204, -1003, QStringLiteral("a.png cannot be downloaded because it is being scanned. Please try again later."), FileTransferState_Error},
                          Case{403, -1004, QStringLiteral("a.png cannot be downloaded as its infected with a virus."), FileTransferState_Infected},
                          Case{404, -1, QStringLiteral("a.png could not be downloaded as its been deleted."), FileTransferState_Error}}) {
        auto refuse = faultOn("GetFile");
        refuse.status = c.status;
        standIn.addFault(refuse);
        // A scan status kept from an earlier round could decide the next download before a request
        // is made, as the last step of this test shows.
        item->setCachedScanStatus(0);
        const auto [path, error] = download(item, target());
        ASSERT_TRUE(error) << c.status;
        EXPECT_EQ(error->code(), c.code) << c.status;
        EXPECT_EQ(error->localizedDescription(), c.description);
        EXPECT_EQ(item->state(), c.memberState) << c.status;
        EXPECT_FALSE(QFile::exists(target() + QStringLiteral("/a.png")));
    }
    EXPECT_EQ(item->cachedScanStatus(), 0);
    // With this status the client refuses by itself, using the same code as for the 403 above. The
    // error is there when the call returns, and no operation is created.
    item->setCachedScanStatus(4);
    platform::OptionalError refusal;
    EXPECT_FALSE(client->downloadFile(item, target(), nullptr, [&](const QString&, const platform::OptionalError& e) { refusal = e; }));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code(), -1004);
}

TEST_F(StorageDownloadTest, UnauthorizedPartCancelsTheLaterParts) {
    config->setEnableSegmentedTransfer(true);
    config->setSegmentedTransferFileSizeThreshold(1048576);
    config->setSegmentedTransferConcurrency(1);
    initialize();
    const auto item = storedFile(QStringLiteral("long.mov"), 4 * 1048576);
    auto unauthorized = faultOn("GetFile");
    // With parts of 1 MB this is part 2. Part 1 gets through, which is what makes the download
    // worth resuming.
    unauthorized.when = range(1048576);
    unauthorized.status = 401;
    standIn.addFault(unauthorized);
    // Part 1 arrived, so the download waits to be resumed.
    const auto outcome = Outcome::make();
    const auto operation = client->downloadFile(item, target(), outcome->progressHandler(), outcome->downloadHandler());
    ASSERT_TRUE(outcome->interrupted.wait(LongWait));
    EXPECT_EQ(operation->state(), FileTransferState_DownloadInterrupted);
    // With a window of 1 the two requests are part 1 and the refused part 2.
    EXPECT_EQ(standIn.requestsOf("GetFile").size(), 2u) << "parts 3 and 4 are never asked for";
    // The upshot is an interruption and not a result, so the reason is found on the item and the
    // download handler stays silent.
    EXPECT_EQ(item->error()->code(), 401);
    EXPECT_FALSE(outcome->downloaded.isSet());
}

TEST_F(StorageDownloadTest, AnErrorPageNeverJoinsTheDownloadedParts) {
    config->setEnableSegmentedTransfer(true);
    config->setSegmentedTransferFileSizeThreshold(4096);
    config->setSegmentedTransferConcurrency(2);
    initialize();
    // Parts no larger than the service's error page: a page kept in place of
    // part 2 would pass for a whole part when the download resumes.
    const auto item = storedFile(QStringLiteral("pieces.bin"), 4 * 4096, QStringLiteral("B1"), 4096);
    ASSERT_TRUE(item);
    auto failing = faultOn("GetFile");
    failing.when = range(4096);
    failing.status = 500;
    // Padded with spaces to exactly 4096 bytes, the size of part 2. The length can then no longer
    // give the page away, and the status has to.
    failing.body = QByteArray("<html><body>Internal Server Error</body></html>").leftJustified(4096, ' ');
    standIn.addFault(failing);
    // interrupted() clears the fault before it returns, so the resume asks a service that works
    // again. What is tested is whether part 2 is asked for once more or the page is taken for it.
    const auto result = resume(interrupted(item));
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->second) << qPrintable(result->second->localizedDescription());
    EXPECT_EQ(sha256Of(result->first), sha256Of(home.filePath(QStringLiteral("source/pieces.bin"))));
}

TEST_F(StorageDownloadTest, PartsAppendedInTurnStopAtOneThatFailed) {
    config->setEnableSegmentedTransfer(true);
    config->setSegmentedTransferFileSizeThreshold(1048576);
    config->setSegmentedTransferConcurrency(1);
    initialize();
    const auto item = storedFile(QStringLiteral("long.mov"), 4 * 1048576);
    ASSERT_TRUE(item);
    struct Case {
        const char* what;
        int status;
        qint64 cutAfter;
    };
    // In the first case part 2 is refused at once. In the second it breaks off after 512 KB, half
    // its length, so an incomplete piece is left that the later parts must not be appended to.
    for (const Case& c : {Case{"a refusal", 500, -1}, Case{"a cut", 0, 512 * 1024}}) {
        auto failing = everyAttemptOf("GetFile");
        failing.when = range(1048576);
        failing.status = c.status;
        failing.dropReplyAfterBytes = c.cutAfter;
        standIn.addFault(failing);
        const std::size_t asked = standIn.requestsOf("GetFile").size();
        const auto operation = interrupted(item);
        const auto requests = standIn.requestsOf("GetFile");
        // Looks at the requests of this interrupted download alone. Ranges for part 1 and repeats
        // for part 2 are allowed; parts 3 and 4 must not appear while part 2 is missing.
        for (auto request = requests.begin() + qsizetype(asked); request != requests.end(); ++request) {
            const QByteArray range = request->header("Range");
            EXPECT_TRUE(range.startsWith("bytes=0-") || range.startsWith("bytes=1048576-"))
                << c.what << ": a part behind the failed one was asked for: " << range.constData();
        }
        const auto result = resume(operation);
        ASSERT_TRUE(result) << c.what;
        ASSERT_FALSE(result->second) << c.what << ": " << qPrintable(result->second->localizedDescription());
        // A part skipped, doubled or joined in the wrong place would change the checksum, even
        // where the size came out right.
        EXPECT_EQ(sha256Of(result->first), sha256Of(home.filePath(QStringLiteral("source/long.mov")))) << c.what;
    }
}

TEST_F(StorageDownloadTest, ExistingItemIsReplacedOnlyByACompleteDownload) {
    initialize();
    const auto item = storedFile(QStringLiteral("notes.txt"), 300000);
    const QString destination = target() + QStringLiteral("/notes.txt");
    QFile existing(destination);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("what the advisor had");
    // Closing writes the buffered text to disk. Without it the client and readAll could find an
    // empty file.
    existing.close();

    auto cut = everyAttemptOf("GetFile");
    cut.dropReplyAfterBytes = 1000;
    standIn.addFault(cut);
    // The cut should end this download with an error. With pausing on it would wait for a resume
    // and the helper would report that it did not end.
    config->setPauseTransfersOnNetworkFailure(false);
    const auto [failedPath, failure] = download(item, target());
    ASSERT_TRUE(failure);
    standIn.clearFaults();
    EXPECT_EQ(readAll(destination), QByteArray("what the advisor had"));

    const auto [path, error] = download(item, target());
    ASSERT_FALSE(error) << qPrintable(error->localizedDescription());
    EXPECT_EQ(sha256Of(destination), sha256Of(home.filePath(QStringLiteral("source/notes.txt"))));
    // Hidden entries are listed as well, so a temporary or backup file left beside the replaced
    // one would be noticed.
    EXPECT_EQ(QDir(target()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("notes.txt")});
}

TEST_F(StorageDownloadTest, FolderItemIsPlacedWithItsTreeAndPermissions) {
    initialize();
    auto q1 = standIn.putStoredFile(QStringLiteral("B1"), QStringLiteral("Q1"), QStringLiteral("/Reports/2023/q1.txt"), "first quarter");
    // In octal, 06750 is set-user-ID and set-group-ID (06000) together with the plain permissions
    // 0750.
    q1.metadata = {{OstromFSBucketFile::MetaDataKey, QVariantMap{{OstromFSBucketFile::FilePosixPermissionsKey, 06750}}}};
    standIn.updateStoredFile(q1);
    standIn.putStoredFile(QStringLiteral("B1"), QStringLiteral("Q2"), QStringLiteral("/Reports/q2.txt"), "second");
    testing_support::Slot<QList<OstromFSBucketFilePtr>> listing;
    client->fetchContentsOfOstromBucketWithID(QStringLiteral("B1"), [&](const QList<OstromFSBucketFilePtr>& items, const platform::OptionalError&) {
        listing.put(items);
    });
    const auto items = listing.wait();
    // Both files lie below Reports, so the listing has one item at the top, the folder, and the
    // download of that item covers the whole tree.
    ASSERT_TRUE(items && items->size() == 1);
    const auto [path, error] = download(items->first(), target());
    ASSERT_FALSE(error) << qPrintable(error->localizedDescription());
    EXPECT_EQ(path, target() + QStringLiteral("/Reports"));
    EXPECT_EQ(readAll(path + QStringLiteral("/2023/q1.txt")), QByteArray("first quarter"));
    EXPECT_EQ(readAll(path + QStringLiteral("/q2.txt")), QByteArray("second"));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path + QStringLiteral("/2023/q1.txt")).constData(), &status), 0);
    // The mask 07777 keeps the special bits in the comparison. Masking with 0777 would hide them
    // and the check would pass even if they had been applied.
    EXPECT_EQ(status.st_mode & 07777, 0750u) << "permission bits only, never set-user-ID";
}

TEST_F(StorageDownloadTest, TargetsThatCannotTakeTheItemAreRefusedBeforeAnyWork) {
    initialize();
    const auto item = storedFile(QStringLiteral("a.txt"), 10);
    // An existing file serves as the second target, so the test covers a path that exists but is
    // not a folder as well as one that is missing.
    const QString file = writeFile(home.filePath(QStringLiteral("plain")), 1);
    for (const QString& where : {home.filePath(QStringLiteral("missing")), file}) {
        platform::OptionalError refusal;
        EXPECT_FALSE(client->downloadFile(item, where, nullptr, [&](const QString&, const platform::OptionalError& e) { refusal = e; }));
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->localizedDescription(), QStringLiteral("Local path provided doesn't exist or is not a folder."));
    }
    // Fetching the item's metadata above made no cache folder either, so one found here would come
    // from a refused download.
    EXPECT_FALSE(QDir(home.filePath(QStringLiteral("cache"))).exists()) << "no cache folder was made";
}
