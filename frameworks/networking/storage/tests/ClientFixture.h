#pragma once

// The storage client against the stand-in storage service on loopback, in a
// temporary home: a fresh client per test, configured for the stand-in.

#include "StorageTestSupport.h"

#include "frameworks/networking/storage/OstromFSConfig.h"
#include "frameworks/networking/storage/OstromFSCredential.h"

#include "platform/Value.h"
#include "testing/TemporaryHome.h"
#include "testing/storage/OstromStandIn.h"

namespace storage_test {



class StorageClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(standIn.listen());
        config->setCustomEndpoint(standIn.endpoint());
        config->setInitializeSynchronously(true);
        config->setPerformReachabilityChecks(false);
        config->setCacheFolder(home.filePath(QStringLiteral("cache")));
    }

    void initialize() {
        client->initializeWithConfig(config, credential, delegate);
    }

    // A local file for upload into the bucket, `size` bytes.
    OstromFSBucketFilePtr localFile(const QString& name, qint64 size, const QString& bucket = QStringLiteral("B1"),
                                    int seed = 1) {
        const QString path = writeFile(home.filePath(QStringLiteral("local/") + name), size, seed);
        return OstromFSBucketFile::createForUploadingFileAtPath(path, bucket);
    }

    // Uploads and waits for the end; the stored file and the error.
    std::pair<OstromFSBucketFilePtr, platform::OptionalError> upload(const OstromFSBucketFilePtr& file) {
        const auto outcome = Outcome::make();
        const auto operation = client->uploadFile(file, outcome->progressHandler(), outcome->uploadHandler());
        const auto result = outcome->uploaded.wait(std::chrono::minutes(2));
        EXPECT_TRUE(result.has_value()) << "the upload did not end";
        return result.value_or(std::pair<OstromFSBucketFilePtr, platform::OptionalError>{});
    }

    // The item the stand-in holds, as the client reads it.
    OstromFSBucketFilePtr storedItem(const QString& bucket, const QString& fileID) {
        testing_support::Slot<OstromFSBucketFilePtr> item;
        client->getMetadataOfFileWithID(fileID, bucket, [&](const OstromFSBucketFilePtr& found, const platform::OptionalError&) {
            item.put(found);
        });
        return item.wait().value_or(nullptr);
    }

    // Qt makes its registry of value types when a first one is registered.
    // Registering the error type first, before the client starts its network
    // thread, makes it on this thread: when a detached network thread made it,
    // or registered a type while this thread did, the thread sanitizer saw the
    // registry's changes unordered with the other thread's look-ups.
    const int errorType = QMetaType::fromType<platform::Error>().id();
    testing_support::TemporaryHome home;
    OstromStandIn standIn{home.filePath(QStringLiteral("service"))};
    OstromFSConfigPtr config = OstromFSConfig::initWithEnvironment(2, QStringLiteral("helpdesk"), QStringLiteral("recordings"));
    OstromFSCredentialPtr credential = OstromFSCredential::makeforUserWithZUID(platform::number(qint64(4711)), QStringLiteral("advisor"));
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<OstromFS> client = OstromFS::create();
};

} // namespace storage_test
