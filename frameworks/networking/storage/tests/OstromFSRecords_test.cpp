// The storage client's records and tools on their own: configuration,
// credentials, bucket files and operations with their archives, body
// streams, the replies the client reads, folder archives, BinHex, delegates.
#include "StorageTestSupport.h"

#include "frameworks/networking/storage/BinHex.h"
#include "frameworks/networking/storage/FolderArchive.h"
#include "frameworks/networking/storage/OFSFileInputStream.h"
#include "frameworks/networking/storage/OFSMultiPartInputStream.h"
#include "frameworks/networking/storage/OstromFSAuthenticatedDelegate.h"
#include "frameworks/networking/storage/OstromFSConfig.h"
#include "frameworks/networking/storage/OstromFSCredential.h"
#include "frameworks/networking/storage/OstromFSReplies.h"

#include "LintelBuildLog.h"
#include "platform/KeyedArchive.h"
#include "platform/Value.h"
#include "testing/TemporaryHome.h"
#include "testing/http/TestCertificates.h"

#include <QTemporaryDir>

#include <zip.h>

#include <sys/stat.h>

using namespace storage_test;

namespace {

// Drains a stream from open to close and returns what it delivered. The loop stops at a count of
// zero or below, so a failed read looks like the end of the data; callers notice it because they
// compare the result with the exact bytes they expect.
QByteArray readStream(platform::InputStream& stream) {
    stream.open();
    QByteArray all;
    char buffer[7];  // small reads cross every piece boundary
    for (qint64 count; (count = stream.read(buffer, sizeof buffer)) > 0;)
        all.append(buffer, count);
    stream.close();
    return all;
}

OstromFSBucketFilePtr item(const QVariantMap& dictionary) {
    return OstromFSBucketFile::initWithDictionary(dictionary);
}

} // namespace

// --- configuration and credentials ----------------------------------------------------

TEST(OstromFSConfig, NewProductionConfigurationHasTheDefaults) {
    // 3 is the environment that the description prints as Production and that puts "prod" into the
    // topic. The two names land in the topic in order, app name before "hierarchicalasset" and
    // service name after it.
    const auto config = OstromFSConfig::initWithEnvironment(3, QStringLiteral("helpdesk"), QStringLiteral("recordings"));
    EXPECT_EQ(config->concurrentFileTransfers(), 3u);
    EXPECT_TRUE(config->supportFolderUploads());
    EXPECT_EQ(config->autoFolderTarThreshold(), 100u);
    EXPECT_FALSE(config->enableSegmentedTransfer());
    // 104857600 is 100 * 1024 * 1024, so the threshold is 100 MiB counted in bytes.
    EXPECT_EQ(config->segmentedTransferFileSizeThreshold(), 104857600u);
    EXPECT_EQ(config->segmentedTransferConcurrency(), 2u);
    EXPECT_TRUE(config->includeTopicVersionInRequests());
    EXPECT_TRUE(config->pauseTransfersOnNetworkFailure());
    // The text is compared whole, so renaming a label, reordering the lines or dropping the last
    // line break fails here. Booleans print as 1 or 0.
    EXPECT_EQ(config->description(),
              QStringLiteral("--- OstromFSConfig ---\nEnvironment: Production\nApp Name: helpdesk\nService Name: recordings\n"
                             "Supports Folders: 1\nConcurrent Transfers: 3\nAuto Tar threshold: 100\n"
                             "Topic: helpdesk.prod.hierarchicalasset.recordings\n--- OstromFSConfig ---\n"));
    // A number that names no environment gives a fixed text instead of an empty string, so a
    // description built from it still shows that something is off.
    EXPECT_EQ(OstromFSConfig::environmentDescription(7), QStringLiteral("Error!"));
}

TEST(OstromFSConfig, ConcurrencySettersClampAndChangeOnlyTheFieldBeforeInitialisation) {
    const auto config = OstromFSConfig::initWithEnvironment(2, QStringLiteral("a"), QStringLiteral("b"));
    // Each pair is the value given and the value kept. Concurrent file transfers are held between
    // 1 and 5: 0 is raised to 1, 6 and 9 are lowered to 5, and both limits themselves pass
    // unchanged.
    for (const auto& [given, kept] : std::vector<std::pair<quint64, quint64>>{{0, 1}, {1, 1}, {4, 4}, {5, 5}, {6, 5}, {9, 5}}) {
        config->setConcurrentFileTransfers(given);
        EXPECT_EQ(config->concurrentFileTransfers(), kept) << given;
    }
    config->setSegmentedTransferConcurrency(0);
    EXPECT_EQ(config->segmentedTransferConcurrency(), 1u);
    // The segmented setting shares the lower limit of 1 but not the upper limit of 5: 20 is kept
    // as given.
    config->setSegmentedTransferConcurrency(20);
    EXPECT_EQ(config->segmentedTransferConcurrency(), 20u);
    // No client is attached to the configuration at this point, so the setters above had nothing
    // but the stored fields to change.
    EXPECT_FALSE(config->ostromFS());
}

TEST(OstromFSConfig, SizeLimitHoldsOnlyWhileScanningWithoutPayloadsWithoutScan) {
    const auto config = OstromFSConfig::initWithEnvironment(2, QStringLiteral("a"), QStringLiteral("b"));
    struct Case {
        qint32 virusScan;
        bool withoutScan;
        bool limited;
    };
    // The limit needs two things together: a scan mode other than 0, and payloads without a scan
    // not allowed. Mode 1 with false is limited, the same mode with true is not, and mode 0 is
    // unlimited whichever way the second setting stands.
    for (const Case& c : {Case{1, false, true}, Case{2, false, true}, Case{1, true, false}, Case{0, false, false},
                          Case{0, true, false}}) {
        config->setVirusScan(c.virusScan);
        config->setAllowsPayloadWOScan(c.withoutScan);
        EXPECT_EQ(config->_limitSizeToTwoGB(), c.limited) << c.virusScan << c.withoutScan;
    }
}

TEST(OstromFSCredential, UserOnlyCredentialDescribesItselfInFourLines) {
    const auto credential = OstromFSCredential::makeforUserWithZUID(platform::number(qint64(4711)), QStringLiteral("advisor"));
    // A credential made from a user alone carries no certificate credential, so callers have to
    // test for it before use. The description then leaves out the authentication lines that the
    // certificate variant in the next test prints.
    EXPECT_FALSE(credential->credential());
    EXPECT_EQ(credential->description(),
              QStringLiteral("--- OstromFSCredential ---\nUser ZUID: 4711\nUser Name: advisor\n--- OstromFSCredential ---\n"));
}

TEST(OstromFSCredential, CertificateCredentialKeepsItsPassPhraseOutOfItsDescription) {
    QTemporaryDir folder;
    const auto certificates = testing_support::TestCertificates::generate();
    const QString path = folder.filePath(QStringLiteral("client.p12"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(certificates.clientPkcs12);
    // The file has to be closed before the credential is made, because the bytes may sit in
    // QFile's buffer until then and the loader opens the same path on its own.
    file.close();

    const auto made = OstromFSCredential::makeWithCertificateAtPath(path, certificates.pkcs12Passphrase, QStringLiteral("any"),
                                                                    platform::number(qint64(1)), QStringLiteral("advisor"));
    // The result holds either a credential or an error. This check is fatal because the lines
    // below dereference it.
    ASSERT_TRUE(made) << qPrintable(made.error().localizedDescription());
    EXPECT_TRUE((*made)->credential());
    EXPECT_TRUE((*made)->description().contains(QStringLiteral("Auth Type: Certificate\nCertificate Path: ") + path));
    // The description may name the certificate's path but must not hold the pass phrase, since
    // descriptions are the kind of text that ends up in logs.
    EXPECT_FALSE((*made)->description().contains(certificates.pkcs12Passphrase));

    // The file is readable and well formed here, and just the pass phrase differs, so this failure
    // comes from opening the PKCS#12 container. It is reported as an error value with code -1 in
    // the client's own domain, with the cause in brackets after the fixed prefix.
    const auto wrong = OstromFSCredential::makeWithCertificateAtPath(path, QStringLiteral("not it"), {}, {}, {});
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().domain(), ostromfs::ErrorDomain);
    EXPECT_EQ(wrong.error().code(), -1);
    EXPECT_TRUE(wrong.error().localizedDescription().startsWith(QStringLiteral("Error opening client certificate (")));

    EXPECT_FALSE(OstromFSCredential::makeWithCertificateAtPath(folder.filePath(QStringLiteral("none.p12")), {}, {}, {}, {}));
    // The keychain variant reports failure through the same kind of result, with a prefix of its
    // own, so a message tells which source was tried.
    const auto keychain = OstromFSCredential::makeWithKeychainURL(path, {}, {}, {}, {});
    ASSERT_FALSE(keychain);
    EXPECT_TRUE(keychain.error().localizedDescription().startsWith(QStringLiteral("Error reading from keychain: ")));
}

// --- bucket files and operations -------------------------------------------------------

TEST(OstromFSBucketFile, ServiceDictionaryBuildsItsTree) {
    // Keys in any case; a folder takes its id as path and loses the id; its
    // size is that of everything below it.
    const auto folder = item({{QStringLiteral("Type"), 1},
                              {QStringLiteral("ID"), QStringLiteral("/Docs")},
                              {QStringLiteral("children"),
                               QVariantList{QVariantMap{{QStringLiteral("type"), 0}, {QStringLiteral("size"), 10},
                                                        {QStringLiteral("path"), QStringLiteral("/Docs/a")},
                                                        {QStringLiteral("attr"), QVariantMap{{QStringLiteral("creator"), QStringLiteral("ann")},
                                                                                             {QStringLiteral("createTime"), QStringLiteral("2024-03-01 10:00:00 GMT")}}}},
                                            QVariantMap{{QStringLiteral("type"), 1},
                                                        {QStringLiteral("path"), QStringLiteral("/Docs/sub")},
                                                        {QStringLiteral("children"),
                                                         QVariantList{QVariantMap{{QStringLiteral("size"), 5}}}}},
                                            QStringLiteral("not a dictionary")}}});
    EXPECT_TRUE(folder->isFolder());
    EXPECT_EQ(folder->pathInBucket(), QStringLiteral("/Docs"));
    EXPECT_TRUE(folder->fileID().isEmpty());
    // Sizes are summed through the levels: 10 from /Docs/a, plus 5 from the file inside /Docs/sub,
    // which reaches the top through its own folder, makes 15.
    EXPECT_EQ(folder->fileSize(), 15u);
    // The list in the reply has three entries, but the one that is plain text is dropped without
    // failing the rest.
    ASSERT_EQ(folder->children().size(), 2);
    EXPECT_EQ(folder->children().first()->parent(), folder);
    // The folder's dictionary has no creator or time of its own. Both values come from the
    // attributes of /Docs/a, so a folder answers from what it contains.
    EXPECT_EQ(folder->uploadedByPersonName(), QStringLiteral("ann"));
    EXPECT_EQ(folder->uploadedOn(), QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC));

    const auto bucket = item({{QStringLiteral("type"), 2}, {QStringLiteral("children"), QVariantList{QVariantMap{}}}});
    // Items directly inside a bucket, type 2, get no parent, unlike those inside a folder. Code
    // that climbs the tree through parent() therefore stops below the bucket.
    EXPECT_FALSE(bucket->children().first()->parent());

    // Method names match in either case, as "md5" shows. An unknown name gives 0, which the digest
    // functions tested further down treat as no checksum, so it doesn't make the item invalid.
    for (const auto& [method, algorithm] : std::vector<std::pair<QString, qint32>>{
             {QStringLiteral("SHA-256"), 3}, {QStringLiteral("md5"), 1}, {QStringLiteral("sha-3"), 0}})
        EXPECT_EQ(item({{QStringLiteral("checksumMethod"), method}})->checksumAlgo(), algorithm) << qPrintable(method);
}

TEST(OstromFSBucketFile, PredecessorItemsTakeTheirOwnMetadata) {
    const QVariantMap metadata{{QStringLiteral("migratedFromPilkin"), QStringLiteral("1")},
                               {QStringLiteral("enclosedTime"), QStringLiteral("05-Mar-2021 14:30:00")},
                               {QStringLiteral("isPackage"), QStringLiteral("y")},
                               {QStringLiteral("unixPrivilege"), QStringLiteral("644")},
                               {QStringLiteral("enclosedByFirstName"), QStringLiteral("Ann")},
                               {QStringLiteral("enclosedByLastName"), QStringLiteral("Lee")},
                               {QStringLiteral("compressionType"), QStringLiteral("g")}};
    const auto file = item({{QStringLiteral("extAttr"), metadata}});
    EXPECT_TRUE(file->isPilkinMigratedFile());
    // The older day-month-year form is read as UTC. Reading it as local time would shift the
    // result by the machine's offset.
    EXPECT_EQ(file->uploadedOn(), QDateTime(QDate(2021, 3, 5), QTime(14, 30), Qt::UTC));
    EXPECT_TRUE(file->autoArchived());
    // The three digits are kept as the decimal number 644, not as the octal mode 0644, which would
    // be 420. Whoever applies the permissions has to read the digits as octal again.
    EXPECT_EQ(file->ostromFSMetaData().value(OstromFSBucketFile::FilePosixPermissionsKey), QVariant::fromValue<qint64>(644));
    EXPECT_EQ(file->uploadedByPersonName(), QStringLiteral("Ann Lee"));
    // None of the keys passed in is called compressedFileSize, so this entry was added while the
    // dictionary was read.
    EXPECT_EQ(file->metadata().value(QStringLiteral("compressedFileSize")), QStringLiteral("1"));

    QVariantMap fourDigits = metadata;
    fourDigits.insert(QStringLiteral("unixPrivilege"), QStringLiteral("0644"));
    // Four digits are not accepted as permissions. The key is left out altogether, so a caller
    // sees that no permissions are known and not a wrong value.
    EXPECT_FALSE(item({{QStringLiteral("extAttr"), fourDigits}})->ostromFSMetaData().contains(OstromFSBucketFile::FilePosixPermissionsKey));
}

TEST(OstromFSBucketFile, PredecessorBucketIdsAreCut) {
    // The prefix of 3 characters and 29 sevens make exactly 32, one of the two conditions for
    // cutting.
    const QString des32 = QStringLiteral("DES") + QString(29, QLatin1Char('7'));
    EXPECT_EQ(OstromFS::_truncatePilkinAccessKey(des32), des32.left(16));
    EXPECT_EQ(OstromFS::_truncatePilkinAccessKey(QStringLiteral("RJ") + QString(30, QLatin1Char('7'))).size(), 16);
    // Both conditions must hold. The first value has the right prefix but 31 characters, the
    // second has 32 characters but the wrong prefix, and each comes back untouched.
    for (const QString& kept : {des32.left(31), QStringLiteral("ABC") + QString(29, QLatin1Char('7'))})
        EXPECT_EQ(OstromFS::_truncatePilkinAccessKey(kept), kept);
}

TEST(OstromFSBucketFile, TagsTakeTextNumbersAndDatesOnly) {
    const auto file = item({});
    // A tag without a name is dropped quietly; the comparison below would show it as a third
    // entry.
    file->addTag(QString(), QStringLiteral("ignored"));
    file->addTag(QStringLiteral("case"), QStringLiteral("C-1"));
    // Inside a list each element is judged alone: the date turns into ISO text in UTC, the number
    // stays a number, and the map is left out while the rest of the list is kept.
    file->addTag(QStringLiteral("mixed"),
                 QVariantList{QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC), platform::number(qint64(7)), QVariantMap{}});
    // A map as the whole value leaves nothing to store, so the tag itself does not appear.
    file->addTag(QStringLiteral("other"), QVariantMap{});
    EXPECT_EQ(file->tags(), (QVariantMap{{QStringLiteral("case"), QStringLiteral("C-1")},
                                         {QStringLiteral("mixed"), QVariantList{QStringLiteral("2024-01-02T03:04:05Z"),
                                                                                platform::number(qint64(7))}}}));
    const auto copy = file->copy();
    // An invalid value removes an existing tag. Doing so on the copy while the original keeps its
    // two tags shows that the copy has a tag map of its own.
    copy->addTag(QStringLiteral("case"), QVariant());
    copy->addTag(QStringLiteral("new"), QStringLiteral("x"));
    EXPECT_EQ(file->tags().size(), 2);
    // The order is that of QVariantMap, which sorts its keys, and not the order in which the tags
    // were added.
    EXPECT_EQ(copy->tags().keys(), (QStringList{QStringLiteral("mixed"), QStringLiteral("new")}));
}

TEST(OstromFSOperation, ArchiveRestoresWorkUnderWayAsPaused) {
    auto operation = OstromFSOperation::init();
    auto file = item({{QStringLiteral("id"), QStringLiteral("F1")}, {QStringLiteral("bucketId"), QStringLiteral("B")}});
    file->setFilePath(QStringLiteral("/tmp/local.mov"));
    // 6 GiB does not fit into 32 bits: stored in such a field it would come back as 2 GiB. The
    // size therefore checks that the archive keeps the full 64-bit value.
    file->setPartSize(6ull * 1024 * 1024 * 1024);
    file->setState(FileTransferState_Uploading);
    auto done = item({{QStringLiteral("id"), QStringLiteral("F2")}});
    done->setFilePath(QStringLiteral("/tmp/done"));
    done->setState(FileTransferState_Completed);
    auto downloading = item({{QStringLiteral("id"), QStringLiteral("F3")}});
    downloading->setState(FileTransferState_Downloading);
    // The subfiles carry one finished and one running state, so that the restore has to decide for
    // each file separately and cannot simply copy the state of the operation.
    file->setSubfiles({done, downloading});
    operation->setActionOnFile(file);
    operation->setState(FileTransferState_Uploading);
    operation->setCacheFolder(QStringLiteral("/tmp/cache"));
    operation->setTotayBytesToTransfer(9);

    // Through the keyed archive, as the saved state goes.
    const auto decoded = platform::keyedUnarchive(platform::keyedArchive(operation->archiveValue()), platform::AnyArchiveRoot);
    ASSERT_TRUE(decoded);
    const auto restored = OstromFSOperation::fromArchiveValue(decoded->toMap());
    // No transfer is running after a restore, so a state that claims one must not survive.
    // Uploading becomes UploadPaused, from which the work can be taken up again.
    EXPECT_EQ(restored->state(), FileTransferState_UploadPaused);
    EXPECT_EQ(restored->cacheFolder(), QStringLiteral("/tmp/cache"));
    EXPECT_EQ(restored->totayBytesToTransfer(), 9u);
    const auto restoredFile = restored->actionOnFile();
    // The file's link back to its operation must point to the restored object; it is set up again
    // during the restore.
    EXPECT_EQ(restoredFile->transferOp(), restored);
    EXPECT_EQ(restoredFile->partSize(), 6ull * 1024 * 1024 * 1024);
    EXPECT_EQ(restoredFile->state(), FileTransferState_UploadPaused);
    ASSERT_EQ(restoredFile->subfiles().size(), 2);
    // Finished work stays finished, while the download beside it becomes DownloadPaused. Turning
    // both into a paused state would transfer the completed file again.
    EXPECT_EQ(restoredFile->subfiles()[0]->state(), FileTransferState_Completed);
    EXPECT_EQ(restoredFile->subfiles()[1]->state(), FileTransferState_DownloadPaused);

    operation->setState(FileTransferState_Processing);
    const auto preparing = OstromFSOperation::fromArchiveValue(operation->archiveValue());
    // Processing has no paused counterpart to return to, so the operation starts over as Idle. Its
    // cache folder is dropped with it, although /tmp/cache was still set when the archive was
    // made.
    EXPECT_EQ(preparing->state(), FileTransferState_Idle);
    EXPECT_TRUE(preparing->cacheFolder().isEmpty());
}

TEST(OstromFSOperation, CompletedOperationIgnoresPauseCancelAndInterrupt) {
    auto operation = OstromFSOperation::init();
    operation->setActionOnFile(item({}));
    int reports = 0;
    operation->setUploadProgressHandler([&](quint64, quint64, bool) { ++reports; }, nullptr);
    // From the completed state the three calls below have to leave the state alone and stay
    // silent. A report at this point would tell the caller about a transfer that has already
    // ended.
    operation->setState(FileTransferState_Completed);
    operation->pause();
    operation->cancel();
    operation->_interrupt();
    EXPECT_EQ(operation->state(), FileTransferState_Completed);
    EXPECT_EQ(reports, 0);

    operation->setState(FileTransferState_Uploading);
    bool interruptedFlag = false;
    // This handler takes the place of the first one. Both count in the same variable, so a total
    // of 1 below also shows that the earlier handler is no longer called.
    operation->setUploadProgressHandler([&](quint64, quint64, bool interrupted) {
        ++reports;
        interruptedFlag = interrupted;
    }, nullptr);
    operation->_interrupt();
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(interruptedFlag);
    EXPECT_EQ(operation->state(), FileTransferState_UploadInterrupted);
    // The interruption reaches the file as well as the operation, so the two do not disagree about
    // the state.
    EXPECT_EQ(operation->actionOnFile()->state(), FileTransferState_UploadInterrupted);
}

TEST(OstromFSTypes, NamesOfTypesAndStates) {
    EXPECT_EQ(OstromFS::stringReprenstationOfOperationType(6), QStringLiteral("OstromFSOperationType_FetchConfig"));
    EXPECT_EQ(OstromFS::stringReprenstationOfOperationType(16), QStringLiteral("OstromFSOperationType_RecalculateFileChecksum"));
    // 16 still has a name and 17 has none. Adding an operation type means extending the name table
    // too, and these two lines mark where it ends.
    EXPECT_EQ(OstromFS::stringReprenstationOfOperationType(17), QStringLiteral("Unknown"));
    EXPECT_EQ(ostromfs::stateName(10), QStringLiteral("FileTransferState_UploadInterrupted"));
    EXPECT_EQ(ostromfs::checksumAlgorithmAsString(2), QStringLiteral("SHA-1"));
    EXPECT_EQ(OstromFS::generateBucketID().size(), 32);
}

// --- body streams ------------------------------------------------------------------------

TEST(OFSMultiPartInputStream, BodyIsLaidOutPartByPartWithItsLengthKnownBeforehand) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("a.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();

    OFSMultiPartInputStream body;
    body.addPart(std::make_shared<OFSMultiPartPart>(QStringLiteral("metadata"), QStringLiteral("{}")));
    // A part with empty text is left out completely: the expected body has no header for it and no
    // extra boundary.
    body.addPart(std::make_shared<OFSMultiPartPart>(QStringLiteral("empty"), QString()));
    body.addPart(std::make_shared<OFSMultiPartPart>(QStringLiteral("file"), QUrl::fromLocalFile(path)));
    // The streams must be made after the last part is added and before the length is asked for or
    // the body is read.
    body.initStreams();
    // The first boundary opens the body without a line break in front, each later one begins with
    // CRLF, and the last ends in two hyphens and CRLF. The file part takes its name from the end
    // of the path and its length, 5, from the file.
    const QByteArray expected = "--0xKhTmLbOuNdArY\r\nContent-Disposition: form-data; name=\"metadata\"\r\nContent-Length:2\r\n\r\n{}"
                                "\r\n--0xKhTmLbOuNdArY\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.bin\"\r\n"
                                "Content-Length:5\r\nContent-Type: application/octet-stream\r\n\r\n12345"
                                "\r\n--0xKhTmLbOuNdArY--\r\n";
    // The length is asked for before a byte is read, as a request needs it for its header. It
    // counts boundaries and part headers as well as the contents.
    EXPECT_EQ(body.contentLength(), quint64(expected.size()));
    EXPECT_EQ(readStream(body), expected);

    OFSMultiPartInputStream accents;
    accents.addPart(std::make_shared<OFSMultiPartPart>(QStringLiteral("v"), QStringLiteral("Zürich")));
    accents.initStreams();
    // Lengths count UTF-8 bytes and not characters: "Zürich" has 6 characters, but the ü takes two
    // bytes, which makes 7. Counting characters would cut the body short.
    EXPECT_TRUE(readStream(accents).contains("Content-Length:7\r\n"));

    OFSMultiPartInputStream neverMade;
    neverMade.addPart(std::make_shared<OFSMultiPartPart>(QStringLiteral("v"), QStringLiteral("x")));
    // Without initStreams() the part that was added is not delivered. The stream reads as empty
    // and raises no error, so a forgotten call shows up as an empty body.
    EXPECT_TRUE(readStream(neverMade).isEmpty());
}

TEST(OFSFileInputStream, WindowOfAFileIsDeliveredAndDigested) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("data"));
    QByteArray bytes;
    for (int i = 0; i < 25; ++i)
        bytes.append(char('a' + i));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    struct Case {
        qint64 skip, count;
        qint32 algorithm;
        QByteArray expected;
    };
    // The file holds 25 bytes. Skipping 10 with a count of 0 reads to the end, 15 bytes; skipping
    // 20 and asking for 50 gives the 5 that remain; the last case takes the first 5 with no digest
    // at all.
    for (const Case& c : {Case{10, 0, 1, bytes.mid(10)}, Case{20, 50, 3, bytes.mid(20)}, Case{0, 5, 0, bytes.left(5)}}) {
        OFSFileInputStream stream(path);
        // The window and the algorithm are set before open(), so that the digest can cover the
        // read from its first byte.
        stream.setSkipBytes(c.skip);
        stream.setNumberOfBytesToRead(c.count);
        stream.setChecksumAlgo(c.algorithm);
        stream.open();
        QByteArray read;
        char buffer[4];
        for (qint64 n; (n = stream.read(buffer, sizeof buffer)) > 0;)
            read.append(buffer, n);
        EXPECT_EQ(read, c.expected);
        EXPECT_TRUE(stream.checksum().isEmpty()) << "only once closed";
        stream.close();
        // The digest belongs to the delivered window, not to the whole file. The bytes are plain
        // letters, so turning them into a string and back does not change them.
        const QString digest = OFSFileInputStream::checksumOfString(QString::fromLatin1(c.expected), c.algorithm);
        EXPECT_EQ(stream.checksum(), digest);
        // Closing twice must not finish the digest a second time or clear it.
        stream.close();
        EXPECT_EQ(stream.checksum(), digest);
    }
    // Digests are written as hexadecimal text, two characters a byte: 32 characters for the 16
    // bytes of MD5, 128 for a digest of 64 bytes.
    EXPECT_EQ(OFSFileInputStream::checksumOfString(QStringLiteral("abc"), 1).size(), 32);
    EXPECT_EQ(OFSFileInputStream::checksumOfString(QStringLiteral("abc"), 4).size(), 128);
    EXPECT_TRUE(OFSFileInputStream::checksumOfString(QStringLiteral("abc"), 0).isEmpty());

    auto seekable = OFSSeekableInputStream::initWithData(QByteArray(100, 'x') + "tail");
    // Seeking is allowed before the stream is opened, and the open inside readStream keeps the
    // position. Of the 104 bytes 40 are skipped, which leaves 64: 60 times x and the word "tail".
    seekable->seek(40);
    EXPECT_EQ(seekable->remainingLength(), 64);
    EXPECT_EQ(readStream(*seekable), QByteArray(60, 'x') + "tail");
}

// --- replies ---------------------------------------------------------------------------

TEST(OstromFSReplies, ItemRepliesThatLeaveTheirBucketAreRefused) {
    EXPECT_TRUE(ostromfs::itemFromReply(R"({"type":2,"path":"/","children":[{"id":"F","path":"/a/b.txt"}]})"));
    // Text that is not JSON and JSON that is not an object fail first. The others are well formed
    // but describe bad items: a path that climbs at once, one that goes down one step and up two,
    // an id with a climbing step, and a child without a path one level further down. That last one
    // shows that nested children are checked too.
    for (const QByteArray& body :
         {QByteArray("not json"), QByteArray("[1,2]"), QByteArray(R"({"type":2,"children":[{"id":"F","path":"../x"}]})"),
          QByteArray(R"({"type":2,"children":[{"id":"F","path":"/a/../../x"}]})"),
          QByteArray(R"({"type":2,"children":[{"id":"../F","path":"/x"}]})"),
          QByteArray(R"({"type":2,"children":[{"type":1,"path":"/d","children":[{"id":"F"}]}]})")}) {
        const auto parsed = ostromfs::itemFromReply(body);
        EXPECT_FALSE(parsed) << body.constData();
    }
    const auto outside = ostromfs::itemFromReply(R"({"type":2,"children":[{"id":"F","path":"../x"}]})");
    ASSERT_FALSE(outside);
    // The message quotes the path as the service sent it, so the offending item can be found in
    // the reply.
    EXPECT_EQ(outside.error().localizedDescription(),
              QStringLiteral("The storage service described an item outside its bucket: ../x"));
}

TEST(OstromFSReplies, UploadStatusAndConfiguration) {
    const auto status = ostromfs::multipartStatusOfReply(R"({"parts":[{"partNum":1},{"partNum":"3"}],"totalStoredLength":200})");
    ASSERT_TRUE(status);
    // Part numbers are accepted as numbers and as text, 1 and "3" here, and come out as integers
    // in the order of the reply.
    EXPECT_EQ(status->parts, (QList<qint64>{1, 3}));
    EXPECT_EQ(status->totalStoredLength, 200);
    // A wrong shape is refused and not read as an empty status: an object where the list belongs,
    // or a part without its number. Reading either as "nothing stored" would hide the broken
    // reply.
    EXPECT_FALSE(ostromfs::multipartStatusOfReply(R"({"parts":{"partNum":1}})"));
    EXPECT_FALSE(ostromfs::multipartStatusOfReply(R"({"parts":[{"part":1}]})"));
    EXPECT_FALSE(ostromfs::multipartStatusOfReply(R"({"totalStoredLength":-5})"));

    const auto topic = ostromfs::topicOfConfigReply(R"({"topics":[{"partsize":5}]})");
    // The result has two layers: the outer one says whether the reply could be read, the inner one
    // whether it holds a topic. Both are checked before the double dereference below.
    ASSERT_TRUE(topic && *topic);
    EXPECT_EQ(platform::intValue((**topic).value(QStringLiteral("partsize"))), 5);
    // An empty list is a valid answer that has no topic, so the outer layer succeeds and just the
    // inner one is empty. Callers must not treat it as an error.
    const auto none = ostromfs::topicOfConfigReply(R"({"topics":[]})");
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}

// --- folder archives and BinHex ---------------------------------------------------------

TEST(FolderArchive, FolderComesBackWithItsTreeAndPermissions) {
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("Docs"));
    writeFile(source + QStringLiteral("/x/y.txt"), 3000);
    writeFile(source + QStringLiteral("/run.sh"), 10, 2);
    ::chmod(QFile::encodeName(source + QStringLiteral("/run.sh")).constData(), 0750);
    const QString archive = folder.filePath(QStringLiteral("Docs.zip"));
    ASSERT_TRUE(ostromfs::archiveFolder(source, archive));

    const QString target = folder.filePath(QStringLiteral("out"));
    QDir().mkpath(target);
    ASSERT_TRUE(ostromfs::extractArchive(archive, target));
    // Names in the archive are relative to the folder itself: x/y.txt lands directly in the
    // target, without a Docs folder in between.
    EXPECT_EQ(sha256Of(target + QStringLiteral("/x/y.txt")), sha256Of(source + QStringLiteral("/x/y.txt")));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(target + QStringLiteral("/run.sh")).constData(), &status), 0);
    // The mask removes the file type bits that stat returns along with the permissions. 0750 is
    // used because it differs from what a newly created file usually gets, so a lost mode would
    // show.
    EXPECT_EQ(status.st_mode & 0777, 0750u);
}

TEST(FolderArchive, ArchiveWhoseNamesLeaveTheFolderIsNotExtracted) {
    QTemporaryDir folder;
    // Writes an archive with one harmless entry followed by the entry under test. With link set,
    // the second entry is marked as a symbolic link, and its content is then the link's target.
    auto archiveWith = [&](const QString& name, const char* entry, bool link) {
        const QString path = folder.filePath(name);
        int error = 0;
        // Truncation matters because each round uses the same archive name; otherwise entries from
        // the round before would still be there.
        zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        // The last argument, 0, leaves the buffer with the caller. libzip reads it no earlier than
        // zip_close, so it has to live until then, which string literals do.
        zip_source_t* good = zip_source_buffer(zip, "fine", 4, 0);
        zip_file_add(zip, "good.txt", good, 0);
        zip_source_t* bad = zip_source_buffer(zip, "/etc/passwd", 11, 0);
        const zip_int64_t index = zip_file_add(zip, entry, bad, 0);
        // A zip entry keeps its Unix mode in the upper 16 bits of the external attributes, hence
        // the shift. Without the link type in that mode the entry would be an ordinary file
        // holding 11 bytes of text.
        if (link)
            zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFLNK | 0777) << 16);
        zip_close(zip);
        return path;
    };
    for (const auto& [entry, link] : std::vector<std::pair<const char*, bool>>{
             {"../evil.txt", false}, {"a/../../evil.txt", false}, {"/tmp/evil.txt", false}, {"innocent", true}}) {
        const QString target = folder.filePath(QStringLiteral("target"));
        // The folder is emptied for each round, so that the check for an empty target speaks about
        // this archive alone.
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        const auto extracted = ostromfs::extractArchive(archiveWith(QStringLiteral("bad.zip"), entry, link), target);
        EXPECT_FALSE(extracted) << entry;
        // The harmless entry comes first in the archive, so extracting entry by entry until the
        // bad one turns up would leave good.txt behind. An empty target means the refusal came
        // before anything was written.
        EXPECT_TRUE(QDir(target).isEmpty()) << "nothing is written: " << entry;
        // Both climbing names resolve to this place beside the target: "../evil.txt" directly, and
        // "a/../../evil.txt" after going into a and up twice.
        EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("evil.txt"))));
    }
}

TEST(BinHex, DataForkComesBackAndDamageIsRefused) {
    // 0x90 marks a repeated byte in BinHex, so as data it has to be escaped. Putting it at each
    // seventh position, starting with the first, makes the encoder and the decoder handle that
    // case throughout.
    QByteArray data;
    for (int i = 0; i < 3000; ++i)
        data.append(char(i % 7 == 0 ? 0x90 : (i * 13) & 0xff));
    const QByteArray encoded = ostromfs::encodeBinHex(data, "report.pdf");
    // Text in front of the BinHex section is skipped, as the encoded file may arrive inside a
    // mail.
    const auto decoded = ostromfs::decodeBinHex("Some mail text\r\n" + encoded);
    ASSERT_TRUE(decoded) << qPrintable(decoded.error().localizedDescription());
    EXPECT_EQ(*decoded, data);

    // Made by another implementation of the format.
    const QByteArray foreign = "(This file must be converted with BinHex 4.0)\r\n:#R*PF'pbG#j`C'B!9%9B9(4dH(3!!!!!!\"d!!!!!(d3P8%4',"
                               "6%Z0b\"K)(0YB@a\r\nX)(*PF'pbG!U3!*!!!!%#UB%!!!:\r\n";
    // The length is given because the data contains a zero byte, at which a plain literal would
    // end. The 24 characters of text with their line break and 5 further bytes make 29, among them
    // two 0x90 in a row.
    EXPECT_EQ(ostromfs::decodeBinHex(foreign).valueOr({}), QByteArray("%PDF-1.7 a small report\n\x90\x90\0\1\2", 29));

    QByteArray damaged = encoded;
    // A and B both belong to the BinHex alphabet, so the new character is not illegal in itself.
    // The damage has to be found from what the section decodes to.
    damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(ostromfs::decodeBinHex(damaged));
    EXPECT_FALSE(ostromfs::decodeBinHex("no section here"));
    // Half a section with the closing colon put back looks complete from outside, so the missing
    // data has to be noticed while decoding.
    EXPECT_FALSE(ostromfs::decodeBinHex(encoded.left(encoded.size() / 2) + ":"));
}

// --- delegates ----------------------------------------------------------------------------

TEST(OstromFSDelegates, AuthenticatedHeadersCarryTheUploadsMetadataOnly) {
    const auto client = OstromFS::create();
    auto delegate = std::make_shared<OstromFSAuthenticatedDelegate>();
    auto list = std::make_shared<OstromFSBucketList>();
    auto file = OstromFSBucketFile::_init();
    file->setAppMetaData({{QStringLiteral("TS-Metadata-Token"), QStringLiteral("secret")},
                          {QStringLiteral("TS-Metadata-Type"), QStringLiteral("SCREEN_REC")},
                          {QStringLiteral("TS-SessionID"), QStringLiteral("42")},
                          {QStringLiteral("TS-TesseraID"), QStringLiteral("1001")}});
    // The delegate finds the file's metadata through this list, under the same bucket id that the
    // upload below passes in.
    list->insert(QStringLiteral("B1"), file);
    delegate->setBucketList(list);
    QStringList logged;
    // The log writer is shared by the whole process and this one refers to a local list. It is
    // taken out again right after the two calls, before a failed check can leave the test.
    lintel::setBuildLogWriter([&](const QString& line) { logged << line; });
    platform::OptionalError error;
    const auto upload = delegate->ostromFSAuthorizationHeadersForOperation(*client, OstromFSOperationType_Upload,
                                                                          QStringLiteral("B1"), error);
    const auto listing = delegate->ostromFSAuthorizationHeadersForOperation(*client, OstromFSOperationType_FetchFileList,
                                                                           QString(), error);
    lintel::setBuildLogWriter(nullptr);
    EXPECT_FALSE(error);
    ASSERT_TRUE(upload && listing);
    EXPECT_EQ(upload->value(QStringLiteral("x-ofs-operationtype")), QStringLiteral("OstromFSOperationType_Upload"));
    EXPECT_EQ(upload->value(QStringLiteral("TS-Metadata-Token")), QStringLiteral("secret"));
    EXPECT_EQ(upload->value(QStringLiteral("TS-SessionID")), QStringLiteral("42"));
    // A listing is not tied to a bucket, and the empty id is sent as three hyphens, so the header
    // is still present.
    EXPECT_EQ(listing->value(QStringLiteral("x-ofs-bucketID")), QStringLiteral("---"));
    // The same delegate and list serve both calls, yet the listing gets none of the upload's
    // metadata. A missing header reads as an empty string here; the count below covers the headers
    // that are present.
    EXPECT_EQ(listing->value(QStringLiteral("TS-Metadata-Token")), QString());
    EXPECT_EQ(listing->size(), 7);
    ASSERT_FALSE(logged.isEmpty());
    EXPECT_TRUE(logged.first().startsWith(QStringLiteral(
        "LogType=Lintel Type=Info -[OstromFSAuthenticatedDelegate ostromFS:authorizationHeadersForOperation:relatedToBucketWithID:error:]:")));
    EXPECT_TRUE(logged.first().endsWith(QStringLiteral(" OstromFS Requesting Token for Bucket: B1, opType: OstromFSOperationType_Upload")));
    // The token goes into the headers but must not appear in the log, so all the lines are
    // searched and not just the first.
    EXPECT_FALSE(logged.join(QString()).contains(QStringLiteral("secret")));
}

TEST(OstromFSDelegates, ClientAddressIsTheLastOfTheInterfaceThatStandsForEn0) {
    using Entries = QList<QPair<QString, QString>>;
    // eth0 comes first but en0 is preferred, and of its two addresses the later one wins,
    // 192.168.1.3.
    EXPECT_EQ(OstromFSAuthenticatedDelegate::addressOfInterfaces(
                  Entries{{"eth0", "10.0.0.2"}, {"en0", "192.168.1.2"}, {"en0", "192.168.1.3"}}),
              QStringLiteral("192.168.1.3"));
    // Without an en0 the address of enp3s0 is taken, and wlan0, although listed last, does not
    // replace it.
    EXPECT_EQ(OstromFSAuthenticatedDelegate::addressOfInterfaces(Entries{{"enp3s0", "10.0.0.2"}, {"wlan0", "10.0.0.9"}}),
              QStringLiteral("10.0.0.2"));
    // With no interfaces the answer is the word "error", not an empty string, so callers cannot
    // detect the failure by testing for emptiness.
    EXPECT_EQ(OstromFSAuthenticatedDelegate::addressOfInterfaces({}), QStringLiteral("error"));
    EXPECT_EQ(OstromFSAbstractDelegate::levelName(7), QStringLiteral("Unknown"));
}

TEST(OstromFSDelegates, DownloadsMarkedEncodedAreDecoded) {
    QTemporaryDir folder;
    const auto client = OstromFS::create();
    OstromFSAbstractDelegate delegate;
    auto file = item({{QStringLiteral("path"), QStringLiteral("/report.pdf")}});
    const QString source = folder.filePath(QStringLiteral("download"));
    const QString target = folder.filePath(QStringLiteral("decoded"));
    QFile encoded(source);
    ASSERT_TRUE(encoded.open(QIODevice::WriteOnly));
    encoded.write(ostromfs::encodeBinHex("%PDF-1.7 content", "report.pdf"));
    encoded.close();

    // The content is valid BinHex already, but the file's metadata does not say so. The mark
    // decides, not a look at the content.
    EXPECT_FALSE(delegate.ostromFSProcessAfterDownload(*client, file, source, target)) << "not marked encoded";
    file->setAppMetaData({{QStringLiteral("encoded"), true}});
    QStringList logged;
    lintel::setBuildLogWriter([&](const QString& line) { logged << line; });
    EXPECT_TRUE(delegate.ostromFSProcessAfterDownload(*client, file, source, target));
    EXPECT_EQ(readAll(target), QByteArray("%PDF-1.7 content"));
    // The decoded file is fed in again although it is no longer BinHex. The result is false, just
    // as for an unmarked file, so the log line is what tells a failed decoding from one that was
    // not needed.
    EXPECT_FALSE(delegate.ostromFSProcessAfterDownload(*client, file, target, folder.filePath(QStringLiteral("again"))));
    lintel::setBuildLogWriter(nullptr);
    // The name in the message comes from the item's path in the bucket; the local file is called
    // "decoded".
    EXPECT_TRUE(logged.join(QLatin1Char('\n')).contains(QStringLiteral("Ostrom Error: Decoding of report.pdf failed.")));
}

TEST(OstromFSDelegates, SharedDelegateIsMadeOnceByWhicheverClassAsksFirst) {
    // The subclass asks first here, and the base class then returns the same object and makes none
    // of its own. Asking through the base class first could leave the process with a shared
    // delegate that is not of the authenticated kind.
    const auto first = OstromFSAuthenticatedDelegate::sharedInstance();
    EXPECT_TRUE(std::dynamic_pointer_cast<OstromFSAuthenticatedDelegate>(first));
    EXPECT_EQ(OstromFSAbstractDelegate::sharedInstance(), first);
}
