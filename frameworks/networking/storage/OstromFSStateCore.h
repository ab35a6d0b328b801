#pragma once

// The set-up and state of the storage client that every build of the client
// shares: this client (OstromFS.cpp) and the older build carried in the
// application (app/legacystorage). Each step is a template over the client
// and its state (the Impl of each build, with the same field names): the
// queues, the built-in endpoints and the topic, the names of operation types
// and reachability flags, the saved transfers (loading and saving), the
// tracking of active transfers, and the connectivity check.

#include "frameworks/networking/storage/OstromFSTypes.h"

#include "platform/Format.h"
#include "platform/KeyedArchive.h"
#include "platform/Mutex.h"
#include "platform/Operation.h"
#include "platform/Queue.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"

#include <QMap>
#include <QRandomGenerator>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace ostromfs::core {

// The built-in endpoints; a deployment names another with customEndpoint.
inline const QString NonProductionTrafficServer = QStringLiteral("https://ostrom-traffic-uat.corvana.com/OstromTrafficServer/");
inline const QString NonProductionServers = QStringLiteral("https://ostrom-uat.corvana.com/OstromServers/");
inline const QString ProductionTrafficServer = QStringLiteral("https://ostrom-traffic.corvana.com/OstromTrafficServer/");

// A queue's label with a random number in it, so that two clients' differ.
inline QString queueLabel(const char* format) {
    return platform::format(format, qint32(QRandomGenerator::global()->generate()));
}

// The processing queue and the serial queues of progress, logging, state
// management and upload handling.
template <typename Impl>
void createQueues(Impl& state) {
    state.processingQ = std::make_unique<platform::OperationQueue>(
        platform::ConcurrentQueue::create(QStringLiteral("OstromFS Processing Q"), 10));
    state.processingQ->setName(QStringLiteral("OstromFS Processing Q"));
    state.progressCallBackQ = platform::SerialQueue::create(queueLabel("com.corvana.qor.OstromFS.progressCallBackQ.%i"));
    state.loggingQ = platform::SerialQueue::create(queueLabel("com.corvana.qor.OstromFS.loggingQ.%i"));
    state.stateManagementQ = platform::SerialQueue::create(queueLabel("com.corvana.qor.OstromFS.stateManagementQ.%i"));
    state.uploadHandlingQ = platform::SerialQueue::create(queueLabel("com.corvana.qor.OstromFS.uploadHandlingQ.%i"));
}

// "OstromFSOperationType_Upload" and so on, for the first `known` types of
// the list; "Unknown" for any other.
inline QString operationTypeName(qint32 type, qint32 known) {
    static const char* const names[] = {"Upload",          "Download",         "FetchFileList",    "FetchBucketFileCount",
                                        "DeleteFile",      "DeleteBucket",     "FetchConfig",      "FetchMetaData",
                                        "FetchFileLength", "CancelFileUpload", "RenameFile",       "FetchFileChecksum",
                                        "CheckAssetExistence", "ReplicateFile", "VirusScanStatus", "CopyFileToAnotherBucket",
                                        "RecalculateFileChecksum"};
    if (type < 0 || type >= known || type >= qint32(std::size(names)))
        return QStringLiteral("Unknown");
    return QStringLiteral("OstromFSOperationType_") + QLatin1String(names[type]);
}

inline QString topicNameWithEnvironment(qint32 environment, const QString& appName, const QString& serviceName) {
    static const char* const words[] = {"dev", "qa", "test", "prod"};
    const QVariant word = environment >= 0 && environment <= 3 ? QVariant(QString::fromLatin1(words[environment])) : QVariant();
    return platform::format("%@.%@.hierarchicalasset.%@", appName, word, serviceName);
}

inline QString reachabilityFlagsAsString(quint32 flags) {
    auto flag = [flags](quint32 bit, char letter) { return QChar(flags & bit ? letter : '-'); };
    using R = platform::Reachability;
    QString text;
    text += QLatin1Char('-');
    text += flag(R::Reachable, 'R');
    text += QLatin1Char(' ');
    text += flag(R::TransientConnection, 't');
    text += flag(R::ConnectionRequired, 'c');
    text += flag(R::ConnectionOnTraffic, 'C');
    text += flag(R::InterventionRequired, 'i');
    text += flag(R::ConnectionOnDemand, 'D');
    text += flag(R::IsLocalAddress, 'l');
    text += flag(R::IsDirect, 'd');
    return text;
}

// The custom endpoint, else the built-in one of the environment unless the
// deployment's settings name another.
template <typename Client, typename Config>
QString endpointForConfig(const Config& config) {
    if (const QString custom = config.customEndpoint(); !custom.isEmpty())
        return custom;
    auto setting = [](const QString& key, const QString& builtIn) {
        const QString value = platform::UserDefaults::standardUserDefaults()->stringForKey(key);
        return value.isEmpty() ? builtIn : value;
    };
    switch (config.environment()) {
    case Config::Dev:
    case Config::QA:
    case Config::Test:
        return config.useOstromTrafficServer() ? setting(Client::TrafficServerEndpointKey, NonProductionTrafficServer)
                                               : setting(Client::ServersEndpointKey, NonProductionServers);
    case Config::Production:
        return setting(Client::ProductionEndpointKey, ProductionTrafficServer);
    default:
        return {};
    }
}

template <typename Config>
QString topicName(const Config* config) {
    if (!config)
        return topicNameWithEnvironment(-1, QString(), QString());
    return topicNameWithEnvironment(config->environment(), config->appName(), config->serviceName());
}

// The service's virus-scan settings from a GetConfig answer's topic; a
// negative threshold is read as 0 when `clampsThreshold`.
template <typename Client, typename Config>
void applyVirusScanSettings(Client& client, Config& config, const QVariantMap& topic, const QString& topicName,
                            bool clampsThreshold) {
    if (platform::boolValue(topic.value(QStringLiteral("virusscan")))) {
        if (platform::boolValue(topic.value(QStringLiteral("async-scan")))) {
            config.setVirusScan(Config::VirusScanAsync);
            client._logInfoMessage("ASync Virus Scanning enabled on %@", topicName);
        } else {
            config.setVirusScan(Config::VirusScanSync);
            client._logInfoMessage("Sync Virus Scanning enabled on %@", topicName);
        }
        config.setAllowsPayloadWOScan(platform::boolValue(topic.value(QStringLiteral("allow-payload-wo-scan"))));
        const qint64 threshold = platform::integerValue(topic.value(QStringLiteral("scan-file-threshold")));
        config.setScanFileThreshold(quint64(clampsThreshold ? std::max<qint64>(0, threshold) : threshold));
        const double gigabytes = double(config.scanFileThreshold()) / 1073741824.0;
        if (config.allowsPayloadWOScan())
            client._logInfoMessage("Can upload files > %.2f GB", gigabytes);
        else
            client._logInfoMessage("Cannnot upload files > %.2fGB", gigabytes);
    } else {
        config.setVirusScan(Config::VirusScanOff);
        client._logInfoMessage("Virus Scanning disabled on %@", topicName);
    }
}

// Hands the delegate the active transfers, archived by bucket and file key
// (empty data when there are none), when it saves and loads state.
template <typename Client, typename Transfers>
void saveTransferState(Client& client, const Transfers& transfers) {
    const auto delegate = client.delegate();
    using Delegate = typename decltype(delegate)::element_type;
    if (!delegate || !delegate->implements(Delegate::Method::SaveTransferState)
        || !delegate->implements(Delegate::Method::LoadSavedTransferState))
        return;
    QByteArray data;
    if (!transfers.isEmpty()) {
        QVariantMap buckets;
        for (auto bucket = transfers.cbegin(); bucket != transfers.cend(); ++bucket) {
            QVariantMap operations;
            for (auto entry = bucket.value().cbegin(); entry != bucket.value().cend(); ++entry)
                operations.insert(entry.key(), entry.value()->archiveValue());
            buckets.insert(bucket.key(), operations);
        }
        data = platform::keyedArchive(buckets);
    }
    client._logDebugMessage("Asking delegate to save transfer state....");
    delegate->ostromFSSaveTransferState(client, data);
}

// Takes the transfers the delegate saved into the state, each operation owned
// by the client; nothing when the delegate does not save state or the saved
// data cannot be read.
template <typename Operation, typename Client, typename Impl>
void loadSavedTransfers(const std::shared_ptr<Client>& client, Impl& state) {
    const auto delegate = client->delegate();
    using Delegate = typename decltype(delegate)::element_type;
    if (!delegate || !delegate->implements(Delegate::Method::SaveTransferState)
        || !delegate->implements(Delegate::Method::LoadSavedTransferState))
        return;
    client->_logInfoMessage("Loading saved transfer state....");
    const QByteArray saved = delegate->loadSavedTransferStateForOstromFS(*client);
    if (saved.isEmpty())
        return;
    const auto decoded = platform::keyedUnarchive(saved, platform::ArchiveRootKind::Dictionary);
    if (!decoded) {
        client->_logErrorMessage("Exception occurred when trying to deserialize transfer state. Exception: %@",
                                 decoded.error().localizedDescription());
        return;
    }
    const QVariantMap buckets = decoded->toMap();
    platform::MutexLock lock(state.transfersMutex);
    for (auto bucket = buckets.cbegin(); bucket != buckets.cend(); ++bucket) {
        QMap<QString, std::shared_ptr<Operation>> operations;
        const QVariantMap byKey = bucket.value().toMap();
        for (auto entry = byKey.cbegin(); entry != byKey.cend(); ++entry) {
            auto operation = Operation::fromArchiveValue(entry.value().toMap());
            operation->setOstrom(client);
            operations.insert(entry.key(), operation);
        }
        state.activeTransfers.insert(bucket.key(), operations);
    }
}

// Tracks an operation (or stops tracking it) under its bucket and file key,
// then saves the state; runs on the state-management queue. With
// `logsEmptiedBucket` a bucket left without transfers is logged.
template <typename Client, typename Impl, typename OperationPtr, typename FileKey>
void changeTracking(Client& client, Impl& state, const OperationPtr& operation, bool track, FileKey fileKey,
                    bool logsEmptiedBucket) {
    const auto file = operation->actionOnFile();
    if (!file)
        return;
    const QString bucket = file->bucketID(), key = fileKey(*file);
    if (bucket.isEmpty() || key.isEmpty())
        return;
    client._logInfoMessage(track ? "Tracking OstromFSOp, opType: %@, bucketID: %@, fileID: %@, fileName: %@"
                                 : "UnTracking OstromFSOp, opType: %@, bucketID: %@, fileID: %@, fileName: %@",
                           Client::stringReprenstationOfOperationType(operation->type()), bucket, key, file->fileName());
    typename Impl::Transfers snapshot;
    bool bucketEmptied = false;
    {
        platform::MutexLock lock(state.transfersMutex);
        auto& transfers = state.activeTransfers;
        if (track) {
            transfers[bucket].insert(key, operation);
        } else if (auto found = transfers.find(bucket); found != transfers.end()) {
            found->remove(key);
            if (found->isEmpty()) {
                transfers.erase(found);
                bucketEmptied = true;
            }
        }
        snapshot = transfers;
    }
    if (bucketEmptied && logsEmptiedBucket)
        client._logInfoMessage("No more tracked ops for Bucket: %@", bucket);
    saveTransferState(client, snapshot);
}

// The connectivity check: with reachability checks on and flags known, the
// servers must be reachable without a connection to be made first. When they
// are not, `unreachable(flagsText)` gives the line to log, or an empty one
// when they count as reachable after all; then the error -1000.
template <typename Client, typename Unreachable>
platform::OptionalError connectivityCheck(Client& client, const std::shared_ptr<platform::Reachability>& reachability,
                                          Unreachable unreachable) {
    const auto config = client.config();
    if (!config || !config->performReachabilityChecks())
        return std::nullopt;
    const auto flags = reachability ? reachability->flags() : std::nullopt;
    if (!flags)
        return std::nullopt;
    const QString text = reachabilityFlagsAsString(*flags);
    client._logDebugMessage("Ostrom Rechability: %@", text);
    using R = platform::Reachability;
    const quint32 relevant = *flags & (R::Reachable | R::ConnectionRequired | R::ConnectionOnTraffic
                                       | R::InterventionRequired | R::ConnectionOnDemand);
    if (relevant == R::Reachable)
        return std::nullopt;
    const QString message = unreachable(text);
    if (message.isEmpty())
        return std::nullopt;
    client._logErrorMessage("%@", message);
    return ostromfs::error(ostromfs::ErrorNetworkFailure,
                           QStringLiteral("Ostrom servers are not reachable. Please check your internet connection."));
}

} // namespace ostromfs::core
