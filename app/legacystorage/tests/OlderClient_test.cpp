// The older client's set-up, request routing and hook, error parsing and
// its operations on stored items, against the stand-in storage service.
#include "OlderStorageTestSupport.h"

#include "app/legacystorage/OlderOFSService.h"

#include "libs/transfer/RaisedException.h"
#include "platform/Reachability.h"
#include "testing/http/TestCertificates.h"

#include <openssl/pem.h>
#include <openssl/pkcs12.h>

using namespace older_storage_test;

TEST_F(OlderClientTest, SetUpFetchesTheTopicSettingsAndLogsNoReachabilityWhenItIsOff) {
    standIn.setTopicSettings({{QStringLiteral("virusscan"), true},
                              {QStringLiteral("async-scan"), false},
                              {QStringLiteral("partsize"), 2 * 1048576},
                              {QStringLiteral("tag-search-enabled"), true},
                              {QStringLiteral("version"), 7}});
    initialize();
    EXPECT_EQ(config->virusScan(), OstromFSConfig::VirusScanSync);
    EXPECT_EQ(config->maxPartSize(), 2u * 1048576);
    EXPECT_TRUE(config->enableDynamicPartSize());
    EXPECT_EQ(config->ostromFS(), client);
    EXPECT_EQ(delegate->linesWith(*client, QStringLiteral("OstromFS version: 1.5")).size(), 1);
    EXPECT_TRUE(delegate->linesWith(*client, QStringLiteral("Creating reachability for")).isEmpty());
    EXPECT_EQ(delegate->linesWith(*client, QStringLiteral("Sync Virus Scanning enabled on helpdesk.test.hierarchicalasset.recordings")).size(), 1);
    const auto getConfig = standIn.requestsOf("GetConfig");
    ASSERT_EQ(getConfig.size(), 1u);
    EXPECT_TRUE(getConfig[0].path.endsWith("/GetConfig/helpdesk.test.hierarchicalasset.recordings/"));
}

// One mebibyte is the boundary: 1048576 is taken as the part size but leaves dynamic sizes off,
// while 2 * 1048576 in the test above turns them on. The settings here have no virus scan key, and
// a missing key has to read as scanning being off.
TEST_F(OlderClientTest, APartSizeOfOneMebibyteLeavesDynamicPartSizesOff) {
    standIn.setTopicSettings({{QStringLiteral("partsize"), 1048576}, {QStringLiteral("version"), 2}});
    initialize();
    EXPECT_EQ(config->maxPartSize(), 1048576u);
    EXPECT_FALSE(config->enableDynamicPartSize());
    EXPECT_EQ(config->virusScan(), OstromFSConfig::VirusScanOff);
}

// Environment 7 has no endpoint of its own, and the empty custom endpoint takes away the
// fixture's. Initialisation still runs to its closing log line, but it sends no request and does
// not attach the client to the configuration.
TEST_F(OlderClientTest, WithoutEndpointNothingIsFetched) {
    config->setEnvironment(7);
    config->setCustomEndpoint(QString());
    client->initializeWithConfig(config, credential, delegate);
    EXPECT_EQ(delegate->linesWith(*client, QStringLiteral("Ostrom endpoint could not be determined for environment 7:")).size(), 1);
    EXPECT_EQ(delegate->linesWith(*client, QStringLiteral("OstromFS Initialized with config:")).size(), 1);
    EXPECT_EQ(standIn.server().requestCount(), 0u);
    EXPECT_FALSE(config->ostromFS());
}

TEST_F(OlderClientTest, UploadsDownloadsAndTheRestHaveTheirOwnRequestLimits) {
    config->setEnableSegmentedDownload(true);
    config->setSegDownloadConcurrency(2);
    initialize();
    // Six fits three file transfers with two segments each, since a segmented download needs a
    // request per segment. Uploads and the other requests stay at three.
    EXPECT_EQ(client->downloadService()->maxNumberOfConcurrentRequests(), 6u);
    EXPECT_EQ(client->uploadService()->maxNumberOfConcurrentRequests(), 3u);
    EXPECT_EQ(client->miscService()->maxNumberOfConcurrentRequests(), 3u);
    EXPECT_EQ(client->uploadService()->serviceIdentifier(), QStringLiteral("OstromFS Upload Service"));
    EXPECT_EQ(client->downloadService()->serviceIdentifier(), QStringLiteral("OstromFS Download Service"));

    // The download limit follows the segmented settings; the others keep theirs.
    config->setSegDownloadConcurrency(4);
    // The services already exist at this point, so the setter has to reach a running service: four
    // segments for three transfers give 12, without a second initialisation.
    EXPECT_EQ(client->downloadService()->maxNumberOfConcurrentRequests(), 12u);
    config->setEnableSegmentedDownload(false);
    EXPECT_EQ(client->downloadService()->maxNumberOfConcurrentRequests(), 3u);
    config->setConcurrentFileTransfers(5);
    EXPECT_EQ(client->uploadService()->maxNumberOfConcurrentRequests(), 3u);
    // With segmented download off, the segment count must not enter the limit. The result stays at
    // the five concurrent transfers set just before, not 4 * 5 = 20.
    config->setSegDownloadConcurrency(4);
    EXPECT_EQ(client->downloadService()->maxNumberOfConcurrentRequests(), 5u);
}

TEST_F(OlderClientTest, EveryRequestCarriesTheHeadersOfTheHookAndTheTokenStaysOutOfTheLog) {
    initialize();
    standIn.putStoredFile(QStringLiteral("B1"), QStringLiteral("F1"), QStringLiteral("/a.txt"), "hello");
    ASSERT_TRUE(storedItem(QStringLiteral("F1")));
    const auto requests = headersOfVerb("GetMetadata");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].value(QStringLiteral("x-ostrom-token")), QStringLiteral("s3cr3t-token"));
    EXPECT_EQ(requests[0].value(QStringLiteral("x-ostrom-topic-rev")), QStringLiteral("1"));
    EXPECT_EQ(requests[0].value(QStringLiteral("x-ostrom-bucket")), QStringLiteral("B1"));
    // The response may be logged after the item has been handed back, so the test waits for that
    // line. The checks that the token is absent then cover the response's lines as well as the
    // request's.
    EXPECT_TRUE(testing_support::waitUntil([&] { return !delegate->linesWith(*client, QStringLiteral("Response Headers")).isEmpty(); }));
    // The redaction mark shows that a secret value was logged in masked form. Without this check,
    // the next one would also pass if the headers had not been logged at all.
    EXPECT_FALSE(delegate->linesWith(*client, QStringLiteral("<<Redacted>>")).isEmpty());
    EXPECT_TRUE(delegate->linesWith(*client, QStringLiteral("s3cr3t-token")).isEmpty());
    EXPECT_TRUE(delegate->linesWith(*client, QStringLiteral("No credential to attach!")).isEmpty());
}

TEST_F(OlderClientTest, ARefusedAuthorizationCancelsTheRequestWithTheDelegatesError) {
    initialize();
    // The delegate's refusal is set after initialisation, so fetching the topic settings is not
    // affected and the delete is the request that meets it.
    delegate->refusal = platform::Error(QStringLiteral("com.corvana.test"), 77, QStringLiteral("No ticket."));
    testing_support::Slot<platform::OptionalError> outcome;
    client->deleteFile(OstromFSBucketFile::initWithDictionary({{QStringLiteral("id"), QStringLiteral("F1")},
                                                              {QStringLiteral("bucketId"), QStringLiteral("B1")},
                                                              {QStringLiteral("path"), QStringLiteral("/a")}}),
                       [&](const platform::OptionalError& error) { outcome.put(error); });
    const auto error = outcome.wait();
    // Two layers are tested: the outer one says the callback ran before the wait ended, the inner
    // one that it carried an error. Code 77 then shows that the delegate's own error came through
    // instead of a general cancellation error.
    ASSERT_TRUE(error && *error);
    EXPECT_EQ((*error)->code(), 77);
    // Authorization comes before sending, so a refused delete must leave no trace at the service.
    EXPECT_TRUE(standIn.requestsOf("DeleteHierarchicalAsset").empty());
}

TEST_F(OlderClientTest, WithoutCredentialEveryBucketRequestSaysSo) {
    // The credential has to be cleared before initialisation, because that call hands it to the
    // client. The missing credential is logged while the request is being prepared.
    credential = nullptr;
    initialize();
    ASSERT_FALSE(storedItem(QStringLiteral("nothing")));
    EXPECT_FALSE(delegate->linesWith(*client, QStringLiteral("No credential to attach!")).isEmpty());
}

TEST_F(OlderClientTest, ItemsAreDeletedListedAndFetchedByPathWithTheirSlashes) {
    initialize();
    standIn.putStoredFile(QStringLiteral("B1"), QStringLiteral("F1"), QStringLiteral("/docs/a b/x.txt"), "one");
    standIn.putStoredFile(QStringLiteral("B1"), QStringLiteral("F2"), QStringLiteral("/docs/y.txt"), "two");

    testing_support::Slot<std::pair<OstromFSBucketFilePtr, platform::OptionalError>> fetched;
    // A path stands in for the identifier here. The two stored files give "/docs" two children,
    // the folder "a b" and the file y.txt; x.txt lies one level deeper and is not counted.
    client->_fetchOstromItemWithID(QStringLiteral("/docs"), QStringLiteral("B1"), 1,
                                   [&](const OstromFSBucketFilePtr& item, const platform::OptionalError& error) {
                                       fetched.put({item, error});
                                   });
    const auto folder = fetched.wait();
    ASSERT_TRUE(folder && folder->first) << (folder && folder->second ? qPrintable(folder->second->localizedDescription()) : "");
    EXPECT_EQ(folder->first->children().size(), 2);
    const auto list = standIn.requestsOf("GetFileList");
    ASSERT_EQ(list.size(), 1u);
    // The double slash is intended: one ends the topic part of the address and the other is the
    // first character of "/docs". Escaping or merging it would change the path that the service
    // looks up, and the use-path header tells the service to read it as a path.
    EXPECT_TRUE(list[0].path.endsWith("hierarchicalasset.recordings//docs")) << list[0].path.constData();
    EXPECT_EQ(headersOf(list[0]).value(QStringLiteral("x-ostrom-use-path")), QStringLiteral("true"));

    testing_support::Slot<QList<OstromFSBucketFilePtr>> contents;
    client->fetchContentsOfOstromBucketWithID(QStringLiteral("B1"), [&](const QList<OstromFSBucketFilePtr>& items,
                                                                       const platform::OptionalError&) { contents.put(items); });
    const auto top = contents.wait();
    ASSERT_TRUE(top);
    // Listing the bucket gives its top level, so both stored files appear as the single folder
    // "/docs".
    ASSERT_EQ(top->size(), 1);
    EXPECT_EQ(top->first()->pathInBucket(), QStringLiteral("/docs"));

    // Deleting a folder goes by its path; the parents follow.
    const auto sub = folder->first->children();
    testing_support::Slot<platform::OptionalError> deleted;
    client->deleteFile(folder->first, [&](const platform::OptionalError& error) { deleted.put(error); });
    const auto error = deleted.wait();
    ASSERT_TRUE(error);
    // The wait must have produced an answer, and that answer must hold no error; testing the outer
    // value alone would accept a failed delete.
    EXPECT_FALSE(*error);
    const auto deletes = headersOfVerb("DeleteHierarchicalAsset");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].value(QStringLiteral("x-ostrom-hierarchical-asset-type")), QStringLiteral("1"));
    EXPECT_EQ(deletes[0].value(QStringLiteral("x-ostrom-use-path")), QStringLiteral("true"));
    // One delete request for the folder has removed both files beneath it, so the client does not
    // need to send a delete for each file.
    EXPECT_TRUE(standIn.files(QStringLiteral("B1")).empty());
}

TEST_F(OlderClientTest, BadRepliesAreRefusedWithAClearError) {
    initialize();
    standIn.putStoredFile(QStringLiteral("B1"), QStringLiteral("F1"), QStringLiteral("/a.txt"), "hello");
    // A case pairs a faked reply with the error code and a part of the message that the caller
    // must see.
    struct Case {
        int status;
        QByteArray body;
        QList<HttpServer::Field> headers;
        qint64 code;
        QString text;
    };
    // The first two replies have status 200 and fail on their content: one is no JSON, the other
    // has ".." as its identifier. The other three take their code from the HTTP status. The text
    // for 500 comes from the server's error header, while 503 has no such header and falls back to
    // the general message.
    const Case cases[] = {
        {200, "<html>oops</html>", {}, ErrorValidation, QStringLiteral("not JSON")},
        {200, R"({"id":"..","path":"/a.txt","type":0})", {}, ErrorValidation, QStringLiteral("outside its bucket")},
        {401, "", {}, 401, QStringLiteral("You are not authorized to use helpdesk's asset service")},
        {500, "", {HttpServer::Field("x-ostrom-server-error", "Disk full.")}, 500, QStringLiteral("Disk full.")},
        {503, "", {}, 503, QStringLiteral("Unknown error occurred. Please try again.")},
    };
    for (const Case& c : cases) {
        OstromStandIn::Fault fault;
        fault.verb = "GetMetadata";
        fault.status = c.status;
        fault.body = c.body;
        fault.headers = c.headers;
        standIn.addFault(fault);
        testing_support::Slot<std::pair<OstromFSBucketFilePtr, platform::OptionalError>> result;
        // F1 is stored and could be fetched, so an error here comes from the fault added for this
        // pass and not from a missing file.
        client->getMetadataOfFileWithID(QStringLiteral("F1"), QStringLiteral("B1"),
                                        [&](const OstromFSBucketFilePtr& item, const platform::OptionalError& error) {
                                            result.put({item, error});
                                        });
        const auto answer = result.wait();
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->first) << c.status;
        ASSERT_TRUE(answer->second) << c.status;
        EXPECT_EQ(answer->second->code(), c.code);
        // Content errors and HTTP errors share one domain, so a caller tells them apart by the
        // code.
        EXPECT_EQ(answer->second->domain(), ErrorDomain);
        EXPECT_TRUE(answer->second->localizedDescription().contains(c.text)) << qPrintable(answer->second->localizedDescription());
    }
}

TEST_F(OlderClientTest, CopyMoveAndResumesOfTheWrongKindRaise) {
    initialize();
    auto item = OstromFSBucketFile::_init();
    bool called = false;
    // Runs a call that must throw at once, and compares both the name and the reason of the
    // exception. A call that returns normally is recorded as a failure without ending the test,
    // and an exception of another type is not caught here.
    auto expectRaise = [](const std::function<void()>& call, const QString& reason) {
        try {
            call();
            ADD_FAILURE() << "no exception: " << qPrintable(reason);
        } catch (const transfer::RaisedException& exception) {
            EXPECT_EQ(exception.name(), transfer::InternalInconsistencyException);
            EXPECT_EQ(exception.reason(), reason);
        }
    };
    expectRaise([&] { client->copyFile(item, QStringLiteral("B2"), [&](const platform::OptionalError&) { called = true; }); },
                QStringLiteral("copyFile:toBucketWithID:completionHandler: not implemented!"));
    expectRaise([&] { client->moveFile(item, QStringLiteral("B2"), [&](const platform::OptionalError&) { called = true; }); },
                QStringLiteral("moveFile:toBucketWithID:completionHandler: not implemented!"));
    // These calls raise in place of reporting through their completion handler, so a caller must
    // not expect both. No copy request may have gone out either.
    EXPECT_FALSE(called);
    EXPECT_TRUE(standIn.requestsOf("CopyFile").empty());

    auto operation = OstromFSOperation::init();
    operation->setActionOnFile(item);
    // The state is checked before any transfer starts: a paused download is still not a paused
    // upload. Once the state is corrected below, the type is what stops the call, so each message
    // is reached by its own mistake.
    operation->setState(FileTransferState_DownloadPaused);
    expectRaise([&] { client->resumeUploadOfOperation(operation, nullptr, nullptr); },
                QStringLiteral("Resume can only be performed on a paused action item."));
    operation->setState(FileTransferState_UploadPaused);
    operation->setType(OstromFSOperationType_Download);
    expectRaise([&] { client->resumeUploadOfOperation(operation, nullptr, nullptr); },
                QStringLiteral("You can only resume on an action item of type 'upload'"));
}

TEST_F(OlderClientTest, UploadCancelsAlwaysUseThePlainVerb) {
    initialize();
    auto first = localFile(QStringLiteral("a.bin"), 10);
    auto second = localFile(QStringLiteral("b.bin"), 10);
    testing_support::Slot<platform::OptionalError> done;
    client->_cancelFileUpload({first, second}, [&](const platform::OptionalError& error) { done.put(error); });
    // One completion covers both files. This line checks that it arrived, not that it was free of
    // errors; the count of two below shows that a cancel request was sent for each file by then.
    ASSERT_TRUE(done.wait());
    const auto cancels = headersOfVerb("PutFileCancel");
    ASSERT_EQ(cancels.size(), 2u);
    for (const auto& headers : cancels) {
        EXPECT_EQ(headers.value(QStringLiteral("x-ostrom-bucket")), QStringLiteral("B1"));
        // The cancel carries no body and must say so with a length of zero. No upload id is sent,
        // so the service can go by the bucket and the file alone.
        EXPECT_EQ(headers.value(QStringLiteral("content-length")), QStringLiteral("0"));
        EXPECT_FALSE(headers.contains(QStringLiteral("x-ostrom-upload-id")));
    }
}

// --- credentials and reachability ------------------------------------------------------------

namespace {

// The client's certificate and key in a PKCS #12 file, with the authority
// that issued the server's certificate when `withAuthority`.
QByteArray clientPkcs12(const testing_support::TestCertificates& certificates, bool withAuthority) {
    // The memory BIO reads straight from the given bytes without copying them, so the certificates
    // must outlive it. They do, because the caller holds them for the whole call.
    auto pem = [](const QByteArray& text) { return BIO_new_mem_buf(text.constData(), int(text.size())); };
    BIO* certificateBio = pem(certificates.clientCertificatePem);
    BIO* keyBio = pem(certificates.clientKeyPem);
    BIO* authorityBio = pem(certificates.authorityPem);
    X509* certificate = PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    X509* authority = PEM_read_bio_X509(authorityBio, nullptr, nullptr, nullptr);
    STACK_OF(X509)* chain = sk_X509_new_null();
    if (withAuthority)
        sk_X509_push(chain, X509_dup(authority));
    PKCS12* p12 = PKCS12_create(certificates.pkcs12Passphrase.toUtf8().constData(), "client", key, certificate, chain, 0, 0, 0, 0, 0);
    unsigned char* der = nullptr;
    // With a null output pointer, the encoder allocates the buffer itself, and it has to be
    // released with OPENSSL_free. A failure gives a length of zero or less, which the next line
    // turns into an empty result.
    const int length = p12 ? i2d_PKCS12(p12, &der) : 0;
    QByteArray result(reinterpret_cast<const char*>(der), std::max(length, 0));
    OPENSSL_free(der);
    PKCS12_free(p12);
    sk_X509_pop_free(chain, X509_free);
    X509_free(authority);
    X509_free(certificate);
    EVP_PKEY_free(key);
    BIO_free(certificateBio);
    BIO_free(keyBio);
    BIO_free(authorityBio);
    return result;
}

} // namespace

TEST_F(OlderClientTest, EachRequestPresentsTheCertificateAndTrustsOnlyAServerItsCredentialVouchesFor) {
    const auto certificates = testing_support::TestCertificates::generate();
    HttpServer tls(HttpServer::TlsOptions{certificates.serverCertificatePem, certificates.serverKeyPem, certificates.authorityPem});
    ASSERT_TRUE(tls.listen());
    // The server gives the same file record for whatever is asked, the settings request included.
    // That is why the requests are later filtered by their verb.
    tls.setFallback([](const HttpServer::CapturedRequest&) {
        return HttpServer::Reply::text(200, R"({"id":"F1","bucketId":"B1","path":"/a.txt","size":3,"type":0})");
    });
    initialize();
    // The endpoint changes after the fixture's client has been set up, so the loop creates a new
    // client for each pass and initialises it against the TLS server.
    config->setCustomEndpoint(tls.url(QStringLiteral("/ostrom/")));
    // The pass without the authority has to come first. It must leave no metadata request behind,
    // so the count of one in the second pass belongs to that pass alone.
    for (const bool withAuthority : {false, true}) {
        const QString path = home.filePath(QStringLiteral("client-%1.p12").arg(withAuthority));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(clientPkcs12(certificates, withAuthority));
        file.close();
        auto withCertificate = OstromFSCredential::makeWithCertificateAtPath(path, certificates.pkcs12Passphrase,
                                                                             platform::number(qint64(1)), QStringLiteral("advisor"));
        ASSERT_TRUE(withCertificate);
        credential = *withCertificate;
        client = OstromFS::create();
        client->initializeWithConfig(config, credential, delegate);
        const auto item = storedItem(QStringLiteral("F1"));
        std::vector<HttpServer::CapturedRequest> requests;
        for (const auto& request : tls.requests()) {
            if (request.path.contains("/GetMetadata/"))
                requests.push_back(request);
        }
        // Without the authority in its credential, the client cannot vouch for the server and
        // cancels during the handshake. No request reaches the server, and the caller gets no
        // item.
        if (!withAuthority) {
            EXPECT_FALSE(item);
            EXPECT_TRUE(requests.empty());
            EXPECT_FALSE(delegate->linesWith(*client, QStringLiteral("Canceling authentication...")).isEmpty());
            continue;
        }
        ASSERT_TRUE(item);
        ASSERT_EQ(requests.size(), 1u);
        // The server saw a certificate subject, so the client presented its own certificate as
        // well as checking the server's.
        EXPECT_FALSE(requests[0].clientCertificateSubject.isEmpty());
    }
}

TEST_F(OlderClientTest, WithReachabilityChecksTheEndpointsHostIsWatched) {
    config->setPerformReachabilityChecks(true);
    initialize();
    EXPECT_EQ(delegate->linesWith(*client, QStringLiteral("Creating reachability for 127.0.0.1")).size(), 1);
    EXPECT_TRUE(client->canConnectToOstromServers());
}

TEST_F(OlderClientTest, UnreachableFlagsRefuseUnlessTheFallbackRequestGetsThrough) {
    // Injected flags are shared by the whole process. The destructor clears them even when a
    // failed assertion leaves the test early, so later tests do not inherit them.
    struct Restore {
        ~Restore() { platform::Reachability::clearInjectedFlags(); }
    } restore;
    config->setPerformReachabilityChecks(true);
    initialize();
    platform::Reachability::setInjectedFlags(QStringLiteral("127.0.0.1"), platform::Reachability::ConnectionRequired);
    auto item = OstromFSBucketFile::initWithDictionary({{QStringLiteral("id"), QStringLiteral("F1")},
                                                       {QStringLiteral("bucketId"), QStringLiteral("B1")},
                                                       {QStringLiteral("path"), QStringLiteral("/a")}});
    auto deleteItem = [&] {
        testing_support::Slot<platform::OptionalError> outcome;
        client->deleteFile(item, [&](const platform::OptionalError& error) { outcome.put(error); });
        // A wait that ends without an answer becomes "no error", so the assertion on the refusal
        // fails for a timeout as well as for a delete that went through.
        return outcome.wait().value_or(platform::OptionalError());
    };
    const auto refused = deleteItem();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), ErrorNetworkFailure);
    EXPECT_EQ(refused->localizedDescription(), QStringLiteral("Ostrom servers are not reachable. Please check your internet connection."));
    EXPECT_TRUE(standIn.requestsOf("DeleteHierarchicalAsset").empty());
    EXPECT_FALSE(delegate->linesWith(*client, QStringLiteral("Ostrom servers are not reachable. Flags: -- -c")).isEmpty());

    // Without the interface a plain request decides: any answer will do.
    client->setUseReachabilityAPIForTesting(false);
    const std::size_t before = standIn.server().requestCount();
    // The outcome is ignored on purpose, since F1 was never stored here. What counts is that the
    // delete is sent at all, and the total grows by at least two: the probe and the delete itself.
    deleteItem();
    EXPECT_EQ(standIn.requestsOf("DeleteHierarchicalAsset").size(), 1u);
    EXPECT_GE(standIn.server().requestCount(), before + 2);
    EXPECT_FALSE(delegate->linesWith(*client, QStringLiteral("Trying alternate method to determine reachability.")).isEmpty());
}

TEST_F(OlderClientTest, AFallbackRequestThatFindsNoHostRefuses) {
    struct Restore {
        ~Restore() { platform::Reachability::clearInjectedFlags(); }
    } restore;
    // Names ending in ".invalid" are reserved and do not resolve, so the probe fails at the name
    // lookup without depending on the network around the test.
    platform::Reachability::setInjectedFlags(QStringLiteral("host.invalid"), 0);
    config->setPerformReachabilityChecks(true);
    config->setCustomEndpoint(QStringLiteral("http://host.invalid/ostrom/"));
    client->setUseReachabilityAPIForTesting(false);
    client->initializeWithConfig(config, credential, delegate);
    testing_support::Slot<platform::OptionalError> outcome;
    client->deleteFile(OstromFSBucketFile::initWithDictionary({{QStringLiteral("id"), QStringLiteral("F1")},
                                                              {QStringLiteral("bucketId"), QStringLiteral("B1")},
                                                              {QStringLiteral("path"), QStringLiteral("/a")}}),
                       [&](const platform::OptionalError& error) { outcome.put(error); });
    // A failing name lookup can take long on some machines, hence the wait of up to a minute. The
    // error has the same code as a refusal by flags, so callers need not know which method
    // decided.
    const auto refused = outcome.wait(std::chrono::minutes(1)).value_or(platform::OptionalError());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), ErrorNetworkFailure);
    EXPECT_FALSE(delegate->linesWith(*client, QStringLiteral("Reachability check failed. Error:")).isEmpty());
}
