// The storage client's set-up, dispatch, headers, error parsing, tracking
// of transfers, and its single-request operations on items and buckets,
// against the stand-in storage service.
#include "ClientFixture.h"

#include "frameworks/networking/storage/OFSService.h"
#include "frameworks/networking/storage/OstromFSPrivate.h"

#include "libs/transfer/RaisedException.h"
#include "platform/KeyedArchive.h"
#include "platform/Reachability.h"

using namespace storage_test;
using testing_support::HttpServer;

namespace {

QVariantMap headersOf(const HttpServer::CapturedRequest& request) {
    QVariantMap map;
    for (const auto& field : request.headers)
        map.insert(QString::fromLatin1(field.first).toLower(), QString::fromUtf8(field.second));
    return map;
}

// A port on which nothing listens.
quint16 closedPort() {
    HttpServer server;
    server.listen();
    const quint16 port = server.port();
    server.stop();
    return port;
}

} // namespace

// --- set-up and dispatch --------------------------------------------------------------------

TEST(OstromFSEndpoint, ComesFromTheEnvironmentUnlessACustomOneIsGiven) {
    auto config = OstromFSConfig::initWithEnvironment(2, QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_TRUE(OstromFS::_endpointForConfig(*config).endsWith(QStringLiteral("/OstromTrafficServer/")));
    config->setUseOstromTrafficServer(false);
    EXPECT_TRUE(OstromFS::_endpointForConfig(*config).endsWith(QStringLiteral("/OstromServers/")));
    config->setEnvironment(3);
    EXPECT_TRUE(OstromFS::_endpointForConfig(*config).startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(OstromFS::_endpointForConfig(*config).endsWith(QStringLiteral("/OstromTrafficServer/")));
    config->setEnvironment(7);
    EXPECT_TRUE(OstromFS::_endpointForConfig(*config).isEmpty());
    config->setCustomEndpoint(QStringLiteral("http://127.0.0.1:1/x/"));
    EXPECT_EQ(OstromFS::_endpointForConfig(*config), QStringLiteral("http://127.0.0.1:1/x/"));
    EXPECT_EQ(OstromFS::_topicNameWithEnvironment(3, QStringLiteral("helpdesk"), QStringLiteral("recordings")),
              QStringLiteral("helpdesk.prod.hierarchicalasset.recordings"));
}

TEST_F(StorageClientTest, WithoutEndpointNothingIsFetched) {
    config->setEnvironment(7);
    config->setCustomEndpoint(QString());
    initialize();
    EXPECT_EQ(delegate->linesWith(*client, QStringLiteral("Ostrom endpoint could not be determined for environment 7:")).size(), 1);
    EXPECT_EQ(standIn.server().requestCount(), 0u);
    EXPECT_FALSE(config->ostromFS());
}

TEST_F(StorageClientTest, ServiceSettingsFillTheConfigurationAndTheRevisionGoesWithLaterRequests) {
    standIn.setTopicSettings({{QStringLiteral("virusscan"), true},
                              {QStringLiteral("allow-payload-wo-scan"), false},
                              {QStringLiteral("scan-file-threshold"), 2147483648LL},
                              {QStringLiteral("version"), 12},
                              {QStringLiteral("partsize"), 5242880},
                              {QStringLiteral("locations"), QStringList{QStringLiteral("eu"), QStringLiteral("us")}},
                              {QStringLiteral("tag-search-enabled"), true}});
    initialize();
    EXPECT_EQ(config->virusScan(), OstromFSConfig::VirusScanSync);
    EXPECT_TRUE(config->_limitSizeToTwoGB());
    EXPECT_EQ(config->scanFileThreshold(), 2147483648ull);
    EXPECT_EQ(config->maxPartSize(), 5242880u);
    EXPECT_TRUE(config->enableDynamicPartSize());
    EXPECT_TRUE(config->taggingEnabled());
    EXPECT_EQ(client->regionalLocations(), (QStringList{QStringLiteral("eu"), QStringLiteral("us")}));
    EXPECT_EQ(delegate->linesWith(*client, QStringLiteral("Cannnot upload files > 2.00GB")).size(), 1);
    const auto getConfig = standIn.requestsOf("GetConfig");
    ASSERT_EQ(getConfig.size(), 1u);
    EXPECT_EQ(getConfig.front().path, "/ostrom/GetConfig/helpdesk.test.hierarchicalasset.recordings/");
    EXPECT_TRUE(getConfig.front().header("x-ostrom-topic-rev").isNull());

    testing_support::Event answered;
    client->checkExistenceOfFileWithID(QStringLiteral("F"), QStringLiteral("B"), [&](bool, const platform::OptionalError&) { answered.set(); });
    ASSERT_TRUE(answered.wait());
    EXPECT_EQ(standIn.requestsOf("CheckHierarchicalAssetExists").front().header("x-ostrom-topic-rev"), "12");

    config->setIncludeTopicVersionInRequests(false);
    testing_support::Event again;
    client->checkExistenceOfFileWithID(QStringLiteral("F"), QStringLiteral("B"), [&](bool, const platform::OptionalError&) { again.set(); });
    ASSERT_TRUE(again.wait());
    EXPECT_TRUE(standIn.requestsOf("CheckHierarchicalAssetExists").back().header("x-ostrom-topic-rev").isNull());
}

TEST_F(StorageClientTest, PartSizeOfOneMegabyteLeavesPartSizesFixed) {
    standIn.setTopicSettings({{QStringLiteral("partsize"), 1048576}});
    initialize();
    EXPECT_EQ(config->maxPartSize(), 1048576u);
    EXPECT_FALSE(config->enableDynamicPartSize());
    EXPECT_EQ(config->virusScan(), OstromFSConfig::VirusScanOff);
}

TEST_F(StorageClientTest, RequestsCarryTheDelegatesHeadersAndTokensStayOutOfTheLog) {
    delegate->headers = QVariantMap{{QStringLiteral("TS-Metadata-Token"), QStringLiteral("secret-token")},
                                    {QStringLiteral("x-ofs-bucketID"), QStringLiteral("B1")}};
    initialize();
    testing_support::Event answered;
    client->checkExistenceOfFileWithID(QStringLiteral("F1"), QStringLiteral("B1"), [&](bool, const platform::OptionalError&) { answered.set(); });
    ASSERT_TRUE(answered.wait());
    const auto request = standIn.requestsOf("CheckHierarchicalAssetExists").front();
    const QVariantMap headers = headersOf(request);
    EXPECT_EQ(headers.value(QStringLiteral("ts-metadata-token")), QStringLiteral("secret-token"));
    EXPECT_EQ(headers.value(QStringLiteral("x-ostrom-bucket")), QStringLiteral("B1"));
    EXPECT_EQ(headers.value(QStringLiteral("host")), platform::format("127.0.0.1:%d", standIn.server().port()));
    EXPECT_FALSE(headers.contains(QStringLiteral("cookie")));
    const QStringList logged = delegate->linesWith(*client, QStringLiteral("URL: GET"));
    ASSERT_FALSE(logged.isEmpty());
    EXPECT_TRUE(logged.join(QString()).contains(QStringLiteral("<<Redacted>>")));
    EXPECT_FALSE(logged.join(QString()).contains(QStringLiteral("secret-token")));
}

TEST_F(StorageClientTest, WithoutTheTrafficServerNoAuthorizationIsAskedAndEachRequestSaysSo) {
    config->setUseOstromTrafficServer(false);
    delegate->headers = QVariantMap{{QStringLiteral("TS-Metadata-Token"), QStringLiteral("t")}};
    initialize();
    testing_support::Event answered;
    client->checkExistenceOfFileWithID(QStringLiteral("F1"), QStringLiteral("B1"), [&](bool, const platform::OptionalError&) { answered.set(); });
    ASSERT_TRUE(answered.wait());
    EXPECT_EQ(delegate->linesWith(*client, QStringLiteral("User level authorization headers not included!")).size(), 2)
        << "GetConfig and the existence check";
    EXPECT_EQ(delegate->linesWith(*client, QStringLiteral("WARNING! Not using Ostrom Traffic Server.")).size(), 1);
    EXPECT_TRUE(standIn.requestsOf("CheckHierarchicalAssetExists").front().header("TS-Metadata-Token").isNull());
}

TEST_F(StorageClientTest, DelegateThatRefusesHeadersCancelsTheRequestWithItsError) {
    initialize();
    delegate->refusal = platform::Error(QStringLiteral("tests"), 7, QStringLiteral("no token"));
    testing_support::Slot<platform::OptionalError> result;
    client->getMetadataOfFileWithID(QStringLiteral("F1"), QStringLiteral("B1"),
                                    [&](const OstromFSBucketFilePtr&, const platform::OptionalError& error) { result.put(error); });
    const auto error = result.wait();
    ASSERT_TRUE(error && *error);
    EXPECT_EQ((*error)->domain(), QStringLiteral("tests"));
    EXPECT_EQ((*error)->code(), 7);
    EXPECT_TRUE(standIn.requestsOf("GetMetadata").empty());
}

TEST_F(StorageClientTest, FailedRepliesBecomeTheClientsErrors) {
    initialize();
    struct Case {
        OstromStandIn::Fault fault;
        qint64 code;
        QString description;
    };
    const std::vector<Case> cases{
        {{"GetMetadata", 1, -1, -1, 401, "no", {{"x-ostrom-server-error", "ignored"}}}, 401,
         QStringLiteral("You are not authorized to use helpdesk's asset service")},
        {{"GetMetadata", 1, -1, -1, 500, "no", {{"x-ostrom-server-error", "disk full"}}}, 500, QStringLiteral("disk full")},
        {{"GetMetadata", 1, -1, -1, 404}, 404, QStringLiteral("Unknown error occurred. Please try again.")},
        {{"GetMetadata", 1, -1, -1, 200, "not json"}, 3840, QString()},
    };
    for (const Case& c : cases) {
        standIn.addFault(c.fault);
        testing_support::Slot<std::pair<OstromFSBucketFilePtr, platform::OptionalError>> result;
        client->getMetadataOfFileWithID(QStringLiteral("F1"), QStringLiteral("B1"),
                                        [&](const OstromFSBucketFilePtr& item, const platform::OptionalError& error) {
                                            result.put({item, error});
                                        });
        const auto got = result.wait();
        ASSERT_TRUE(got && got->second) << c.code;
        EXPECT_FALSE(got->first);
        EXPECT_EQ(got->second->code(), c.code);
        if (!c.description.isEmpty()) {
            EXPECT_EQ(got->second->localizedDescription(), c.description);
        }
    }
}

TEST_F(StorageClientTest, NetworkLossBecomesNetworkFailureOnlyWhilePausingOnIt) {
    initialize();
    config->setCustomEndpoint(platform::format("http://127.0.0.1:%d/ostrom/", closedPort()));
    for (const bool pause : {true, false}) {
        config->setPauseTransfersOnNetworkFailure(pause);
        testing_support::Slot<platform::OptionalError> result;
        client->getMetadataOfFileWithID(QStringLiteral("F1"), QStringLiteral("B1"),
                                        [&](const OstromFSBucketFilePtr&, const platform::OptionalError& error) { result.put(error); });
        const auto error = result.wait();
        ASSERT_TRUE(error && *error);
        if (pause) {
            EXPECT_EQ((*error)->domain(), ostromfs::ErrorDomain);
            EXPECT_EQ((*error)->code(), -1000);
            EXPECT_EQ((*error)->localizedDescription(), QStringLiteral("Network Failure."));
        } else {
            EXPECT_EQ((*error)->domain(), QStringLiteral("NSURLErrorDomain"));
            EXPECT_EQ((*error)->code(), -1004);
        }
    }
}

TEST_F(StorageClientTest, ResponseBodiesAbove100KBAreNotLogged) {
    initialize();
    for (const qsizetype size : {102400, 102401}) {
        standIn.addFault({"CheckHierarchicalAssetExists", 1, -1, -1, 200, QByteArray(size, 'x')});
        testing_support::Event answered;
        client->checkExistenceOfFileWithID(QStringLiteral("F"), QStringLiteral("B"), [&](bool, const platform::OptionalError&) { answered.set(); });
        ASSERT_TRUE(answered.wait());
    }
    EXPECT_TRUE(testing_support::waitUntil([&] {
        return !delegate->linesWith(*client, QStringLiteral("Response Size: 102401")).isEmpty();
    }));
    EXPECT_EQ(delegate->linesWith(*client, QStringLiteral("Response Body:\n") + QString(102400, QLatin1Char('x'))).size(), 1);
    EXPECT_EQ(delegate->linesWith(*client, QStringLiteral("Not logging response body because its larger than 100KB.")).size(), 1);
}

TEST_F(StorageClientTest, ServersThatCannotBeReachedRefuseOperationsAtOnce) {
    config->setPerformReachabilityChecks(true);
    using R = platform::Reachability;
    R::setInjectedFlags(QStringLiteral("127.0.0.1"), R::Reachable | R::ConnectionRequired);
    initialize();
    platform::OptionalError refusal;
    const auto operation = client->uploadFile(localFile(QStringLiteral("a.mov"), 10), nullptr,
                                              [&](const OstromFSBucketFilePtr&, const platform::OptionalError& error) { refusal = error; });
    EXPECT_FALSE(operation);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code(), -1000);
    EXPECT_FALSE(client->canConnectToOstromServers());
    R::setInjectedFlags(QStringLiteral("127.0.0.1"), R::Reachable | R::TransientConnection | R::IsDirect);
    EXPECT_TRUE(client->canConnectToOstromServers());
    R::clearInjectedFlags();
    EXPECT_EQ(OstromFS::_reachabilityFlagsAsString(R::Reachable), QStringLiteral("-R -------"));
}

TEST_F(StorageClientTest, TrackedTransfersAreSavedAndComeBackPausedInTheNextRun) {
    delegate->keepsState = true;
    initialize();
    auto track = [&](const QString& id, qint32 type, qint32 state) {
        auto operation = OstromFSOperation::init();
        auto file = OstromFSBucketFile::_init();
        file->setFileID(id);
        file->setBucketID(QStringLiteral("B1"));
        file->setFilePath(type == OstromFSOperationType_Upload ? QStringLiteral("/tmp/") + id : QString());
        operation->setType(type);
        operation->setState(state);
        operation->setActionOnFile(file);
        client->_addOperationToActiveTransfers(operation);
        return operation;
    };
    const auto upload = track(QStringLiteral("U1"), OstromFSOperationType_Upload, FileTransferState_Uploading);
    const auto download = track(QStringLiteral("D1"), OstromFSOperationType_Download, FileTransferState_Downloading);
    client->stateManagementQ()->sync([] {});
    EXPECT_EQ(client->countOfTransfersInProgressForBucket(QStringLiteral("B1")), 2u);
    EXPECT_EQ(client->countOfTransfersInProgressForBucket(QString()), 0u);

    // The next run of the process.
    auto next = OstromFS::create();
    auto nextConfig = OstromFSConfig::initWithEnvironment(2, QStringLiteral("helpdesk"), QStringLiteral("recordings"));
    nextConfig->setCustomEndpoint(standIn.endpoint());
    nextConfig->setPerformReachabilityChecks(false);
    next->initializeWithConfig(nextConfig, credential, delegate);
    next->stateManagementQ()->sync([] {});
    ASSERT_TRUE(next->transfersInProgress());
    const auto restored = next->_activeTransfersForBucketWithID(QStringLiteral("B1"));
    ASSERT_EQ(restored.size(), 2);
    for (const auto& operation : restored) {
        EXPECT_EQ(operation->ostrom(), next);
        EXPECT_EQ(operation->state(), operation->type() == OstromFSOperationType_Upload ? FileTransferState_UploadPaused
                                                                                       : FileTransferState_DownloadPaused);
    }

    client->_removeOperationFromActiveTransfers(upload);
    client->_removeOperationFromActiveTransfers(download);
    client->stateManagementQ()->sync([] {});
    EXPECT_FALSE(client->transfersInProgress());
    EXPECT_EQ(delegate->linesWith(*client, QStringLiteral("No more tracked ops for Bucket: B1")).size(), 1);
    EXPECT_TRUE(delegate->saved.isEmpty()) << "nothing left to restore";
}

TEST_F(StorageClientTest, UploadLimitFollowsTheConcurrencySettings) {
    config->setEnableSegmentedTransfer(true);
    config->setSegmentedTransferConcurrency(6);
    initialize();
    config->setConcurrentFileTransfers(4);
    EXPECT_EQ(client->uploadService()->maxNumberOfConcurrentRequests(), 6u);
    EXPECT_EQ(client->downloadService(), client->uploadService());
    config->setEnableSegmentedTransfer(false);
    EXPECT_EQ(client->uploadService()->maxNumberOfConcurrentRequests(), 4u);
    EXPECT_EQ(delegate->linesWith(*client, QStringLiteral("Concurrent File Transfers updated to 4")).size(), 1);
    EXPECT_EQ(delegate->linesWith(*client, QStringLiteral("Segmented transfer disabled")).size(), 1);
    config->setSegmentedTransferConcurrency(20);
    EXPECT_EQ(delegate->linesWith(*client, QStringLiteral("updated to 20, but segmented transfer is disabled!")).size(), 1);
}

TEST(OstromFSHelpers, IdentifiersAreEncodedAndPrioritiesFollowTheSize) {
    EXPECT_EQ(OstromFS::_URLEncodeFileID(QStringLiteral("a b/c?d")), QStringLiteral("a%20b%2Fc%3Fd"));
    EXPECT_EQ(OstromFS::_URLEncodeFileID(QStringLiteral("Abc123")), QStringLiteral("Abc123"));
    for (const auto& [size, priority] : std::vector<std::pair<quint64, int>>{
             {1048576, 4}, {1048577, 0}, {5242880, 0}, {5242881, -4}, {10485761, -8}}) {
        auto file = OstromFSBucketFile::_init();
        file->setFileSize(size);
        platform::BlockOperation request(nullptr);
        OstromFS::_assignPriorityForTransferRequest(request, *file);
        EXPECT_EQ(request.queuePriority(), priority) << size;
    }
    auto folder = OstromFSBucketFile::_init();
    folder->setFolder(true);
    platform::BlockOperation request(nullptr);
    request.setQueuePriority(2);
    OstromFS::_assignPriorityForTransferRequest(request, *folder);
    EXPECT_EQ(request.queuePriority(), 2);
    EXPECT_EQ(OstromFS::_tsDateFromString(OstromFS::_tsStringFromDate(QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6), Qt::UTC))),
              QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6), Qt::UTC));
    EXPECT_EQ(OstromFS::_tsDateFromString(QStringLiteral("2024-02-03 06:05:06 GMT+02:00")),
              QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6), Qt::UTC));
}

// --- items and buckets -------------------------------------------------------------------

TEST_F(StorageClientTest, DeletingAddressesFilesByIdAndFoldersByPath) {
    initialize();
    standIn.putStoredFile(QStringLiteral("B1"), QStringLiteral("F1"), QStringLiteral("/Docs/a.txt"), "aaa");
    standIn.putStoredFile(QStringLiteral("B1"), QStringLiteral("F2"), QStringLiteral("/Docs/b.txt"), "bbbb");
    standIn.putStoredFile(QStringLiteral("B1"), QStringLiteral("F3"), QStringLiteral("/top.txt"), "c");
    testing_support::Slot<QList<OstromFSBucketFilePtr>> listing;
    client->fetchContentsOfOstromBucketWithID(QStringLiteral("B1"), [&](const QList<OstromFSBucketFilePtr>& items, const platform::OptionalError&) {
        listing.put(items);
    });
    const auto items = listing.wait();
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2);
    const auto docs = items->at(0)->isFolder() ? items->at(0) : items->at(1);
    EXPECT_EQ(docs->fileSize(), 7u);
    EXPECT_EQ(OstromFS::_countOfFilesInOstromFile(docs), 2u);

    testing_support::Slot<platform::OptionalError> deleted;
    const auto fileA = docs->children().first();
    client->deleteFile(fileA, [&](const platform::OptionalError& error) { deleted.put(error); });
    ASSERT_TRUE(deleted.wait().has_value());
    EXPECT_FALSE(*deleted.wait());
    EXPECT_EQ(docs->children().size(), 1) << "taken out of the local tree";
    EXPECT_EQ(docs->fileSize(), 4u);
    EXPECT_FALSE(standIn.file(QStringLiteral("B1"), QStringLiteral("F1")));

    testing_support::Slot<platform::OptionalError> folderDeleted;
    client->deleteFile(docs, [&](const platform::OptionalError& error) { folderDeleted.put(error); });
    ASSERT_TRUE(folderDeleted.wait());
    const auto request = standIn.requestsOf("DeleteHierarchicalAsset").back();
    EXPECT_EQ(request.path, "/ostrom/DeleteHierarchicalAsset/helpdesk.test.hierarchicalasset.recordings/%2FDocs");
    EXPECT_EQ(request.header("x-ostrom-use-path"), "true");
    EXPECT_EQ(request.header("x-ostrom-hierarchical-asset-type"), "1");
    EXPECT_EQ(standIn.files(QStringLiteral("B1")).size(), 1u);
}

TEST_F(StorageClientTest, RenameChecksTheNameFirstAndKeepsTheNewPathWhateverTheAnswer) {
    initialize();
    auto file = OstromFSBucketFile::_init();
    file->setFileID(QStringLiteral("F1"));
    file->setBucketID(QStringLiteral("B1"));
    file->setPathInBucket(QStringLiteral("/docs/old.txt"));
    auto folder = OstromFSBucketFile::_init();
    folder->setFolder(true);
    std::vector<platform::OptionalError> refusals;
    client->renameFile(folder, QStringLiteral("x:y"), [&](const platform::OptionalError& error) { refusals.push_back(error); });
    client->renameFile(file, QStringLiteral("a:b"), [&](const platform::OptionalError& error) { refusals.push_back(error); });
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_EQ(refusals[0]->localizedDescription(), QStringLiteral("Renaming folders is currently not supported."));
    EXPECT_EQ(refusals[1]->localizedDescription(), QStringLiteral("'/' or ':' is not allowed in a file/folder's name."));
    EXPECT_EQ(file->pathInBucket(), QStringLiteral("/docs/old.txt"));
    EXPECT_TRUE(standIn.requestsOf("MoveFile").empty());

    testing_support::Slot<platform::OptionalError> renamed;
    client->renameFile(file, QStringLiteral("new.txt"), [&](const platform::OptionalError& error) { renamed.put(error); });
    const auto result = renamed.wait();
    ASSERT_TRUE(result && *result) << "the stand-in does not know the file";
    EXPECT_EQ(file->pathInBucket(), QStringLiteral("/docs/new.txt"));
    EXPECT_EQ(standIn.requestsOf("MoveFile").front().header("x-ostrom-filepath"), "%2Fdocs%2Fnew.txt");
}

TEST_F(StorageClientTest, MissingItemsGiveTheirNeutralAnswers) {
    initialize();
    testing_support::Slot<std::pair<bool, platform::OptionalError>> exists;
    client->checkExistenceOfFileWithID(QStringLiteral("none"), QStringLiteral("B1"),
                                       [&](bool found, const platform::OptionalError& error) { exists.put({found, error}); });
    EXPECT_EQ(exists.wait(), (std::pair<bool, platform::OptionalError>{false, std::nullopt}));

    testing_support::Slot<std::pair<qint64, platform::OptionalError>> count;
    client->fetchCountOfFilesInOstromBucketWithID(QStringLiteral("none"),
                                                  [&](qint64 n, const platform::OptionalError& error) { count.put({n, error}); });
    EXPECT_EQ(count.wait(), (std::pair<qint64, platform::OptionalError>{0, std::nullopt}));

    auto file = OstromFSBucketFile::_init();
    file->setFileID(QStringLiteral("none"));
    file->setBucketID(QStringLiteral("B1"));
    testing_support::Slot<std::pair<qint64, platform::OptionalError>> length;
    client->_fetchLengthOfFileInOstromFS(file, [&](qint64 n, const platform::OptionalError& error) { length.put({n, error}); });
    EXPECT_EQ(length.wait(), (std::pair<qint64, platform::OptionalError>{0, std::nullopt}));

    standIn.addFault({"GetFileCount", 1, -1, -1, 500});
    testing_support::Slot<std::pair<qint64, platform::OptionalError>> failedCount;
    client->fetchCountOfFilesInOstromBucketWithID(QStringLiteral("B1"),
                                                  [&](qint64 n, const platform::OptionalError& error) { failedCount.put({n, error}); });
    const auto failed = failedCount.wait();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->first, -1);
    EXPECT_TRUE(failed->second);

    standIn.addFault({"GetMetadata", 1, -1, -1, 200, QByteArray()});
    testing_support::Slot<platform::OptionalError> empty;
    client->getMetadataOfFileWithID(QStringLiteral("F"), QStringLiteral("B1"),
                                    [&](const OstromFSBucketFilePtr&, const platform::OptionalError& error) { empty.put(error); });
    const auto emptyError = empty.wait();
    ASSERT_TRUE(emptyError && *emptyError);
    EXPECT_EQ((*emptyError)->localizedDescription(), QStringLiteral("Unknown error occurred. Please try again."));

    EXPECT_THROW(client->moveFile(file, QStringLiteral("B2"), nullptr), transfer::RaisedException);
}

TEST_F(StorageClientTest, ListingThatLeavesItsBucketOrIsNoJsonIsRefused) {
    initialize();
    for (const QByteArray& body : {QByteArray(R"({"type":2,"path":"/","children":[{"id":"F","path":"../x","size":3}]})"),
                                   QByteArray("<html>busy</html>")}) {
        standIn.addFault({"GetFileList", 1, -1, -1, 200, body});
        testing_support::Slot<std::pair<QList<OstromFSBucketFilePtr>, platform::OptionalError>> listing;
        client->fetchContentsOfOstromBucketWithID(QStringLiteral("B1"),
                                                  [&](const QList<OstromFSBucketFilePtr>& items, const platform::OptionalError& error) {
                                                      listing.put({items, error});
                                                  });
        const auto got = listing.wait();
        ASSERT_TRUE(got);
        EXPECT_TRUE(got->first.isEmpty());
        ASSERT_TRUE(got->second) << body.constData();
    }
}

TEST_F(StorageClientTest, StateManagementAddsUploadsInProgressToCountAndListing) {
    config->setEnableStateManagment(true);
    initialize();
    auto inProgress = [&](const QString& id, qint32 type, qint32 state) {
        auto operation = OstromFSOperation::init();
        auto file = OstromFSBucketFile::_init();
        file->setFileID(id);
        file->setBucketID(QStringLiteral("B9"));
        file->setPathInBucket(QStringLiteral("/") + id);
        operation->setType(type);
        operation->setState(state);
        operation->setActionOnFile(file);
        client->_addOperationToActiveTransfers(operation);
    };
    inProgress(QStringLiteral("U1"), OstromFSOperationType_Upload, FileTransferState_Uploading);
    inProgress(QStringLiteral("U2"), OstromFSOperationType_Upload, FileTransferState_Uploading);
    inProgress(QStringLiteral("U3"), OstromFSOperationType_Upload, FileTransferState_Completed);
    inProgress(QStringLiteral("D1"), OstromFSOperationType_Download, FileTransferState_Downloading);
    client->stateManagementQ()->sync([] {});
    standIn.putStoredFile(QStringLiteral("B9"), QStringLiteral("S1"), QStringLiteral("/stored"), "x");

    testing_support::Slot<qint64> count;
    client->fetchCountOfFilesInOstromBucketWithID(QStringLiteral("B9"), [&](qint64 n, const platform::OptionalError&) { count.put(n); });
    EXPECT_EQ(count.wait(), 3);

    standIn.removeBucket(QStringLiteral("B9"));
    testing_support::Slot<std::pair<QList<OstromFSBucketFilePtr>, platform::OptionalError>> listing;
    client->fetchContentsOfOstromBucketWithID(QStringLiteral("B9"),
                                              [&](const QList<OstromFSBucketFilePtr>& items, const platform::OptionalError& error) {
                                                  listing.put({items, error});
                                              });
    const auto got = listing.wait();
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->second) << "a bucket that exists only by its uploads";
    QStringList ids;
    for (const auto& each : got->first)
        ids << each->fileID();
    ids.sort();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("U1"), QStringLiteral("U2"), QStringLiteral("U3")}));
}

TEST_F(StorageClientTest, ScanResultsAreMappedToTheClientsStatuses) {
    initialize();
    auto file = OstromFSBucketFile::_init();
    file->setFileID(QStringLiteral("F1"));
    file->setBucketID(QStringLiteral("B1"));
    for (const auto& [service, client_status] : std::vector<std::pair<QByteArray, qint32>>{
             {"1", 4}, {"-1", 1}, {"0", 3}, {"3", 2}, {"5", 5}, {"7", 0}, {QByteArray(), 0}}) {
        OstromStandIn::Fault fault{"GetFileScanResult", 1, -1, -1, 200};
        if (!service.isNull())
            fault.headers = {{"x-ostrom-scan-result-status", service}};
        standIn.addFault(fault);
        testing_support::Slot<std::pair<qint32, platform::OptionalError>> status;
        client->virusScanStatusOfFile(file, [&](qint32 value, const platform::OptionalError& error) { status.put({value, error}); });
        EXPECT_EQ(status.wait(), (std::pair<qint32, platform::OptionalError>{client_status, std::nullopt})) << service.constData();
        EXPECT_EQ(file->cachedScanStatus(), client_status);
    }
}
