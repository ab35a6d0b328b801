// The older client's records and configuration, and its pure helpers.
#include "OlderStorageTestSupport.h"

#include "app/legacystorage/OlderOstromFSReplies.h"

#include "platform/KeyedArchive.h"

using namespace older_storage_test;

// Checks the parts of the older client that need no server: naming, escaping, configuration
// values, reading of JSON replies and archiving of transfers. Most tests build a record, pass it
// through one conversion and compare the fields. The reply tests also pin down what must be
// refused before an item exists, and the last test follows a running transfer through an archive
// and back.
TEST(OlderRecords, NamesOfChecksumsOperationTypesAndTruncatedKeys) {
    // The values 0 and 7 lie on either side of the named range 1 to 6 and must both give an empty
    // name.
    const std::pair<qint32, const char*> checksums[] = {{0, ""},       {1, "md5"},     {2, "CRC32"},  {3, "Adler32"},
                                                        {4, "SHA-1"},  {5, "SHA-256"}, {6, "SHA-512"}, {7, ""}};
    auto file = OstromFSBucketFile::_init();
    for (const auto& [value, name] : checksums) {
        file->setChecksumAlgorithm(value);
        EXPECT_EQ(file->_checksumAlgorithmAsString(), QLatin1String(name)) << value;
    }
    EXPECT_EQ(OstromFS::stringReprenstationOfOperationType(0), QStringLiteral("OstromFSOperationType_Upload"));
    EXPECT_EQ(OstromFS::stringReprenstationOfOperationType(14), QStringLiteral("OstromFSOperationType_VirusScanStatus"));
    EXPECT_EQ(OstromFS::stringReprenstationOfOperationType(15), QStringLiteral("Unknown"));
    EXPECT_EQ(OstromFS::stringReprenstationOfOperationType(-1), QStringLiteral("Unknown"));

    // A key is cut to its first 16 characters when it starts with "RJ" and is 32 long, here 2 +
    // 30. The kept ones miss one condition each: "Enc" and "XY" have the length but another
    // prefix, and the last has the prefix but only 31 characters.
    const QString rj32 = QStringLiteral("RJ") + QString(30, QLatin1Char('a'));
    EXPECT_EQ(OstromFS::_truncatePilkinAccessKey(rj32), rj32.left(16));
    for (const QString& kept : {QStringLiteral("Enc") + QString(29, QLatin1Char('a')), QStringLiteral("XY") + QString(30, QLatin1Char('a')),
                                QStringLiteral("RJ") + QString(29, QLatin1Char('a'))})
        EXPECT_EQ(OstromFS::_truncatePilkinAccessKey(kept), kept);
    EXPECT_EQ(OstromFS::version(), QStringLiteral("1.5"));
}

TEST(OlderRecords, FileIdentifiersKeepTheirSlashesAndEscapeTheRest) {
    const std::pair<const char*, const char*> cases[] = {
        {"/folder/sub/file.txt", "/folder/sub/file.txt"},
        {"a#b", "a%23b"},
        {"it's", "it's"},
        {"a b~c_d-e", "a%20b~c_d-e"},
        {"q?x=1&y", "q%3Fx%3D1%26y"},
        {"\u2019\u00e9", "%E2%80%99%C3%A9"},
    };
    for (const auto& [id, encoded] : cases)
        EXPECT_EQ(OstromFS::_URLEncodeFileID(QString::fromUtf8(id)), QString::fromLatin1(encoded)) << id;
}

TEST(OlderRecords, ConfigurationSettersAndDescription) {
    auto config = OstromFSConfig::initWithEnvironment(1, QStringLiteral("app"), QStringLiteral("svc"));
    EXPECT_EQ(config->segDownloadFileSizeThreshold(), 10485760u);
    EXPECT_EQ(config->segDownloadConcurrency(), 2u);
    EXPECT_FALSE(config->enableSegmentedDownload());
    // Zero leaves the concurrency at 2 and 25 is lowered to 10, so the value stays usable as a
    // multiplier for request limits. The number of file transfers has no such cap at 50.
    config->setSegDownloadConcurrency(0);
    EXPECT_EQ(config->segDownloadConcurrency(), 2u);
    config->setSegDownloadConcurrency(25);
    EXPECT_EQ(config->segDownloadConcurrency(), 10u);
    config->setConcurrentFileTransfers(50);
    EXPECT_EQ(config->concurrentFileTransfers(), 50u);

    const QString plain = config->description();
    EXPECT_TRUE(plain.startsWith(QStringLiteral("--- OstromFSConfig ---\nEnvironment: QA\nApp Name: app\nService Name: svc\n")));
    EXPECT_FALSE(plain.contains(QStringLiteral("Segmented Download")));
    EXPECT_TRUE(plain.endsWith(QStringLiteral("Topic: app.qa.hierarchicalasset.svc\n--- OstromFSConfig ---\n")));
    // The earlier call left the concurrency at 10, so it is set back to 2 before the text is
    // compared. The threshold of 10485760 bytes is shown divided by 1048576, which gives 10.000000
    // MB.
    config->setSegDownloadConcurrency(2);
    config->setEnableSegmentedDownload(true);
    EXPECT_TRUE(config->description().contains(
        QStringLiteral("Segmented Download enabled for files larger than 10.000000 MB with concurrency: 2\n")));
}

TEST(OlderRecords, ItemsForUploadStayIdleAndListingsCarryNoChecksum) {
    testing_support::TemporaryHome home;
    const QString path = writeFile(home.filePath(QStringLiteral("report.pdf")), 10);
    const auto file = OstromFSBucketFile::createForUploadingFileAtPath(path, QStringLiteral("RJ") + QString(30, QLatin1Char('b')));
    EXPECT_EQ(file->state(), FileTransferState_Idle);
    // The 32-character key passes through the same shortening as above, so the bucket identifier
    // has 16 characters. The path in the bucket is a slash and the file's own name, without its
    // local folder.
    EXPECT_EQ(file->bucketID().size(), 16);
    EXPECT_EQ(file->pathInBucket(), QStringLiteral("/report.pdf"));
    EXPECT_EQ(file->fileSize(), 10u);

    // The reply does hold a checksum and its method, but neither is taken into the item, while the
    // part size and part count are. Code that needs a checksum cannot rely on a listed item for
    // it.
    const auto listed = itemFromReply(R"({"id":"F1","bucketId":"B","path":"/a.bin","size":5,"type":0,
        "partSize":2,"numParts":3,"checksum":"abc","checksumMethod":"md5"})");
    ASSERT_TRUE(listed);
    EXPECT_EQ((*listed)->partSize(), 2u);
    EXPECT_EQ((*listed)->numberOfParts(), 3u);
    EXPECT_TRUE((*listed)->checksumValue().isEmpty());
    EXPECT_EQ((*listed)->checksumAlgo(), OstromFSChecksum_None);
}

TEST(OlderReplies, RepliesThatWouldLeaveTheirPlaceOrAreNoObjectsAreRefused) {
    // Identifiers and paths can end up in local file paths, so a ".." segment is refused at the
    // top level and inside children. The last entry has a harmless path but a slash in its
    // identifier, which is refused too. One bad child makes the whole reply fail.
    const char* refused[] = {
        "not json",
        "[1,2]",
        R"({"id":"../x","path":"/x","type":0})",
        R"({"id":"F","path":"/../../etc/passwd","type":0})",
        R"({"type":2,"path":"/","children":[{"id":"F","path":"/a/../../b","type":0}]})",
        R"({"type":2,"path":"/","children":[{"id":"a/b","path":"/ok","type":0}]})",
    };
    for (const char* body : refused) {
        const auto item = itemFromReply(body);
        ASSERT_FALSE(item) << body;
        EXPECT_EQ(item.error().domain(), ErrorDomain);
    }
    // The counterpart to the refusals: a slash inside a child's path is ordinary and must pass.
    EXPECT_TRUE(itemFromReply(R"({"type":2,"path":"/","children":[{"id":"F","path":"/a/b.txt","type":0}]})"));
    // A valid reply without topics is a success that holds no topic, whereas broken JSON is an
    // error. Callers have to test both layers.
    const auto topic = topicOfConfigReply(R"({"topics":[]})");
    ASSERT_TRUE(topic);
    EXPECT_FALSE(*topic);
    EXPECT_FALSE(topicOfConfigReply("{"));
}

TEST(OlderRecords, ATransferSurvivesItsKeyedArchiveAsPaused) {
    auto file = OstromFSBucketFile::initWithDictionary({{QStringLiteral("id"), QStringLiteral("F1")},
                                                       {QStringLiteral("bucketId"), QStringLiteral("B1")},
                                                       {QStringLiteral("path"), QStringLiteral("/docs/a.bin")},
                                                       {QStringLiteral("size"), 30},
                                                       {QStringLiteral("partSize"), 10},
                                                       {QStringLiteral("numParts"), 3}});
    file->setCachedFilePath(QStringLiteral("/cache/F1/F1"));
    // Two finished segments of 10 bytes each match the 20 of 30 bytes set on the operation below.
    file->setDownloadedSegPaths({QStringLiteral("/cache/F1/F1.0"), QStringLiteral("/cache/F1/F1.1")});
    file->setState(FileTransferState_Downloading);
    auto operation = OstromFSOperation::init();
    operation->setType(OstromFSOperationType_Download);
    operation->setState(FileTransferState_Downloading);
    operation->setActionOnFile(file);
    operation->setCacheFolder(QStringLiteral("/cache"));
    operation->setBytesTransferred(20);
    operation->setTotayBytesToTransfer(30);

    // The operation is nested under its bucket and then its file identifier, and the same two keys
    // lead back to it after decoding.
    const QByteArray archived = platform::keyedArchive(QVariantMap{{QStringLiteral("B1"), QVariantMap{{QStringLiteral("F1"), operation->archiveValue()}}}});
    const auto decoded = platform::keyedUnarchive(archived, platform::ArchiveRootKind::Dictionary);
    ASSERT_TRUE(decoded);
    const auto restored = OstromFSOperation::fromArchiveValue(
        decoded->toMap().value(QStringLiteral("B1")).toMap().value(QStringLiteral("F1")).toMap());
    EXPECT_EQ(restored->type(), OstromFSOperationType_Download);
    // A transfer cannot still be running once it is read from an archive, so Downloading comes
    // back as DownloadPaused. The item's state must change with the operation's, or the two would
    // disagree.
    EXPECT_EQ(restored->state(), FileTransferState_DownloadPaused);
    EXPECT_EQ(restored->bytesTransferred(), 20u);
    EXPECT_EQ(restored->cacheFolder(), QStringLiteral("/cache"));
    const auto back = restored->actionOnFile();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->state(), FileTransferState_DownloadPaused);
    EXPECT_EQ(back->fileID(), QStringLiteral("F1"));
    EXPECT_EQ(back->pathInBucket(), QStringLiteral("/docs/a.bin"));
    EXPECT_EQ(back->partSize(), 10u);
    EXPECT_EQ(back->numberOfParts(), 3u);
    // The segment paths must survive, since they are the record of which parts are already on
    // disk.
    EXPECT_EQ(back->downloadedSegPaths(), file->downloadedSegPaths());
    EXPECT_EQ(back->cachedFilePath(), file->cachedFilePath());
    // The item must point back to the very operation that was restored, not to an equal copy.
    EXPECT_EQ(back->transferOp(), restored);
}
