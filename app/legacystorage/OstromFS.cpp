// Set-up and request plumbing of the older client: the three request
// services, identifier escaping, reachability and the connectivity check,
// the topic configuration, dispatch and the per-request hook, and the
// tracking of active transfers.
#include "app/legacystorage/OstromFSPrivate.h"

#include "app/legacystorage/OstromFSReplies.h"

#include "OstromFSClientCore.h"
#include "OstromFSUploadCore.h"

#include "platform/FileItems.h"
#include "platform/Json.h"
#include "platform/KeyedArchive.h"
#include "platform/LogRedaction.h"
#include "platform/Mutex.h"
#include "platform/Paths.h"
#include "platform/PercentEncoding.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/Uuid.h"
#include "platform/Value.h"
#include "platform/http/Request.h"
#include "platform/http/Response.h"
#include "platform/http/Session.h"
#include "platform/http/SessionTask.h"

#include <QDir>
#include <QLocale>
#include <QRandomGenerator>
#include <QTimeZone>
#include <QUrl>

#include <condition_variable>

namespace legacystorage {

namespace {

// The built-in endpoints; a deployment names another with customEndpoint.
const QString OlderNonProductionTrafficServer = QStringLiteral("https://ostrom-traffic-uat.corvana.com/OstromTrafficServer/");
const QString OlderNonProductionServers = QStringLiteral("https://ostrom-uat.corvana.com/OstromServers/");
const QString OlderProductionTrafficServer = QStringLiteral("https://ostrom-traffic.corvana.com/OstromTrafficServer/");

// Both context keys are written by _sendRequest and looked for in ofsHTTPServiceWillSendRequest; a
// request that lacks either gets no credential attached there.
const QString BucketIdContextKey = QStringLiteral("bucketid");
const QString OperationTypeContextKey = QStringLiteral("opType");
const QString TopicRevisionHeader = QStringLiteral("x-ostrom-topic-rev");

// Given by _sendRequest to every kind of request except uploads, whose timeout it leaves as it is.
constexpr double OlderRequestTimeout = 60.0;

// The random number, cast to signed and so at times negative, makes it unlikely that the queues of
// two clients share a label.
QString olderQueueLabel(const char* format) {
    return platform::format(format, qint32(QRandomGenerator::global()->generate()));
}

// Letters, digits and - _ . ~ ' / are what RFC 2396 allows in a path minus
// the reserved characters the client escapes as well.
bool keptInFileID(char32_t c) {
    // The ranges are plain ASCII on purpose: an accented letter is a letter to Unicode but falls
    // outside them, so it is escaped.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.'
           || c == '~' || c == '\'' || c == '/';
}

} // namespace

// --- class methods -------------------------------------------------------------------

QString OstromFS::version() {
    return QStringLiteral("1.5");
}

// The client is made on the first call, which C++ guarantees to happen once even with several
// threads calling. It has no configuration until initializeWithConfig is called on it.
std::shared_ptr<OstromFS> OstromFS::sharedInstance() {
    // Never destroyed: its queues may still work while the process exits.
    static const auto* shared = new std::shared_ptr<OstromFS>(create());
    return *shared;
}

// The delegates are set here and not in the constructor because the services are handed a shared
// pointer to the client, and none exists while the constructor is still running.
std::shared_ptr<OstromFS> OstromFS::create() {
    std::shared_ptr<OstromFS> client(new OstromFS());
    client->d->uploadService->setDelegate(client);
    client->d->downloadService->setDelegate(client);
    client->d->miscService->setDelegate(client);
    return client;
}

// A UUID without its four dashes: 32 upper-case hexadecimal digits. Since "R" is no such digit,
// _truncatePilkinAccessKey leaves these identifiers whole.
QString OstromFS::generateBucketID() {
    return platform::uuidString().remove(QLatin1Char('-')).toUpper();
}

// The names are indexed by the value of OstromFSOperationType, so their order has to follow that
// enumeration, and a new type needs a name here and a higher limit below. Type 6 gives
// "OstromFSOperationType_FetchConfig"; 15, which the storage client has and this build does not,
// gives "Unknown".
QString OstromFS::stringReprenstationOfOperationType(qint32 type) {
    static const char* const names[] = {"Upload",          "Download",         "FetchFileList",    "FetchBucketFileCount",
                                        "DeleteFile",      "DeleteBucket",     "FetchConfig",      "FetchMetaData",
                                        "FetchFileLength", "CancelFileUpload", "RenameFile",       "FetchFileChecksum",
                                        "CheckAssetExistence", "ReplicateFile", "VirusScanStatus"};
    if (type < 0 || type > 14)
        return QStringLiteral("Unknown");
    return QStringLiteral("OstromFSOperationType_") + QLatin1String(names[type]);
}

// Both conditions must hold: 32 characters that start with "RJ" are cut to the first 16, while an
// identifier of 31 characters, or one with another start, comes back unchanged.
QString OstromFS::_truncatePilkinAccessKey(const QString& bucketID) {
    if (bucketID.size() == 32 && bucketID.startsWith(QLatin1String("RJ")))
        return bucketID.left(16);
    return bucketID;
}

// Environment 2 with the application "mail" and the service "docs" gives
// "mail.test.hierarchicalasset.docs". A value outside 0 to 3, such as the -1 that _topicName
// passes without a configuration, reads no word from the table and formats a null value in its
// place.
QString OstromFS::_topicNameWithEnvironment(qint32 environment, const QString& appName, const QString& serviceName) {
    static const char* const words[] = {"dev", "qa", "test", "prod"};
    const QVariant word = environment >= 0 && environment <= 3 ? QVariant(QString::fromLatin1(words[environment])) : QVariant();
    return platform::format("%@.%@.hierarchicalasset.%@", appName, word, serviceName);
}

// The time is converted to UTC before it is printed, so 14:00 at two hours ahead is written as
// 12:00 with "GMT" after it. Fractions of a second are dropped.
QString OstromFS::_tsStringFromDate(const QDateTime& date) {
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" GMT");
}

// Reads what _tsStringFromDate writes. The pattern takes exactly 19 characters, and whatever
// follows them is treated as the zone; no zone counts as UTC. Text that does not parse gives an
// invalid date.
QDateTime OstromFS::_tsDateFromString(const QString& text) {
    // The C locale keeps the result independent of the user's language settings.
    QDateTime date = QLocale::c().toDateTime(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!date.isValid())
        return {};
    const QString zone = text.mid(19).trimmed();
    // Any other zone is refused, because the clock time is taken as UTC below and would otherwise
    // be off by that zone's offset.
    if (!zone.isEmpty() && zone != QLatin1String("GMT") && zone != QLatin1String("UTC") && zone != QLatin1String("Z"))
        return {};
    // This keeps the clock reading and changes the zone it is read in. Converting with toUTC()
    // would instead shift the time by the local offset.
    date.setTimeZone(QTimeZone::utc());
    return date;
}

// The slash is kept, so a path stays divided into its components: "a b/c+d" becomes "a%20b/c%2Bd".
// An identifier that cannot be encoded gives an empty string, which a caller must not take for a
// valid one.
QString OstromFS::_URLEncodeFileID(const QString& fileID) {
    return platform::percentEncoded(fileID, platform::CharacterSet(keptInFileID)).value_or(QString());
}

// Each flag has a fixed place, shown as its letter when set and as "-" when not; the first place
// is a constant "-". With Reachable alone the text is "-R -------", and with ConnectionRequired as
// well it is "-R -c-----".
QString OstromFS::_reachabilityFlagsAsString(quint32 flags) {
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

// --- creation and initialisation -----------------------------------------------------------

OstromFS::OstromFS() : d(std::make_unique<Impl>()) {
    d->uploadService = OFSService::initWithServiceIdentifier(QStringLiteral("OstromFS Upload Service"));
    d->downloadService = OFSService::initWithServiceIdentifier(QStringLiteral("OstromFS Download Service"));
    d->miscService = OFSService::initWithServiceIdentifier(QStringLiteral("OstromFS Misc Service"));
    // The width of 10 agrees with the operation count that initializeWithConfig sets on this
    // queue; raising one of them alone would leave the other as the limit.
    d->processingQ = std::make_unique<platform::OperationQueue>(
        platform::ConcurrentQueue::create(QStringLiteral("OstromFS Processing Q"), 10));
    d->processingQ->setName(QStringLiteral("OstromFS Processing Q"));
    // These four queues are serial: blocks put on one of them run one at a time, in the order
    // queued. Tracking relies on this for stateManagementQ, and log lines keep their order through
    // loggingQ.
    d->progressCallBackQ = platform::SerialQueue::create(olderQueueLabel("com.corvana.qor.OstromFS.progressCallBackQ.%i"));
    d->loggingQ = platform::SerialQueue::create(olderQueueLabel("com.corvana.qor.OstromFS.loggingQ.%i"));
    d->stateManagementQ = platform::SerialQueue::create(olderQueueLabel("com.corvana.qor.OstromFS.stateManagementQ.%i"));
    d->uploadHandlingQ = platform::SerialQueue::create(olderQueueLabel("com.corvana.qor.OstromFS.uploadHandlingQ.%i"));
}

OstromFS::~OstromFS() {
    // Read without the lock, as no other owner of the client is left when its destructor runs. The
    // monitor is taken off its queue first and loses its callback after that.
    if (d->reachability) {
        d->reachability->unschedule();
        d->reachability->setCallback(nullptr);
    }
}

// The caller gets its own reference, so the configuration it works with stays alive even if
// initializeWithConfig puts another in place meanwhile. Code that reads several settings should
// fetch it once and keep it.
OstromFSConfigPtr OstromFS::config() const {
    platform::MutexLock lock(d->mutex);
    return d->config;
}

OstromFSCredentialPtr OstromFS::credential() const {
    platform::MutexLock lock(d->mutex);
    return d->credential;
}

// The client does not keep its delegate alive. The result is null once the delegate is gone, so it
// has to be tested at each use; the returned pointer then holds the delegate for the length of the
// call.
std::shared_ptr<OstromFSDelegate> OstromFS::delegate() const {
    platform::MutexLock lock(d->mutex);
    return d->delegate.lock();
}

// The services and queues are made in the constructor, before another thread can reach the client,
// and so are handed out without the lock.
OFSServicePtr OstromFS::uploadService() const { return d->uploadService; }
OFSServicePtr OstromFS::downloadService() const { return d->downloadService; }
OFSServicePtr OstromFS::miscService() const { return d->miscService; }
platform::OperationQueue& OstromFS::processingQ() const { return *d->processingQ; }
platform::QueuePtr OstromFS::progressCallBackQ() const { return d->progressCallBackQ; }
platform::QueuePtr OstromFS::loggingQ() const { return d->loggingQ; }
platform::QueuePtr OstromFS::stateManagementQ() const { return d->stateManagementQ; }
platform::QueuePtr OstromFS::uploadHandlingQ() const { return d->uploadHandlingQ; }

// With false, _ostromConnectivityCheck no longer trusts unfavourable flags by themselves and asks
// the endpoint with a GET before it reports a failure. Favourable flags still end the check at
// once.
void OstromFS::setUseReachabilityAPIForTesting(bool use) {
    platform::MutexLock lock(d->mutex);
    d->useReachabilityAPI = use;
}

namespace {

// Reads back the nested dictionaries that saveOlderTransfers writes: bucket ID, then file key,
// then the archived operation. It must run on stateManagementQ, the one place where
// activeTransfers is changed. Without a delegate, or with one that implements just one of the two
// methods, nothing is loaded.
void loadSavedTransfers(const std::weak_ptr<OstromFS>& weak, OstromFS::Impl& state) {
    const auto client = weak.lock();
    const auto delegate = client ? client->delegate() : nullptr;
    if (!delegate || !delegate->implements(OstromFSDelegate::Method::SaveTransferState)
        || !delegate->implements(OstromFSDelegate::Method::LoadSavedTransferState))
        return;
    client->_logInfoMessage("Loading saved transfer state....");
    const QByteArray saved = delegate->loadSavedTransferStateForOstromFS(*client);
    // Empty data is what saveOlderTransfers hands over when no transfer is left, so it is a normal
    // answer and no error.
    if (saved.isEmpty())
        return;
    const auto decoded = platform::keyedUnarchive(saved, platform::ArchiveRootKind::Dictionary);
    if (!decoded) {
        client->_logErrorMessage("Exception occurred when trying to deserialize transfer state. Exception: %@",
                                 decoded.error().localizedDescription());
        return;
    }
    const QVariantMap buckets = decoded->toMap();
    // Taken after the delegate call and the decoding, so that neither runs while other threads
    // wait for the transfers.
    platform::MutexLock lock(state.transfersMutex);
    for (auto bucket = buckets.cbegin(); bucket != buckets.cend(); ++bucket) {
        QMap<QString, OstromFSOperationPtr> operations;
        const QVariantMap byKey = bucket.value().toMap();
        for (auto entry = byKey.cbegin(); entry != byKey.cend(); ++entry) {
            auto operation = OstromFSOperation::fromArchiveValue(entry.value().toMap());
            // The archive holds neither client nor handlers. The client is put back here, and the
            // operation refers to it weakly, so tracked transfers do not keep the client alive.
            operation->setOstrom(client);
            operations.insert(entry.key(), operation);
        }
        state.activeTransfers.insert(bucket.key(), operations);
    }
}

} // namespace

// Config must not be null, as it is dereferenced below; a null credential is accepted and gets
// logged when a request is sent. Settings are stored first, then the limits, then whatever needs
// an endpoint. The GetConfig answer is not waited for, so the service's settings arrive after this
// returns.
void OstromFS::initializeWithConfig(const OstromFSConfigPtr& config, const OstromFSCredentialPtr& credential,
                                    const std::weak_ptr<OstromFSDelegate>& delegate) {
    {
        // Held for the assignments alone: ostromFSEndpoint and _updateDownloadConcurrency below
        // read the settings through config(), which takes this same lock.
        platform::MutexLock lock(d->mutex);
        d->credential = credential;
        d->config = config;
        d->delegate = delegate;
    }
    _logInfoMessage("OstromFS version: %@", version());
    d->processingQ->setMaxConcurrentOperationCount(10);
    d->uploadService->setMaxNumberOfConcurrentRequests(unsigned(config->concurrentFileTransfers()));
    d->miscService->setMaxNumberOfConcurrentRequests(unsigned(config->concurrentFileTransfers()));
    // The configuration is not yet tied to the client here, so the limit is set directly.
    _updateDownloadConcurrency();

    const QString endpoint = ostromFSEndpoint();
    // An empty endpoint means an environment without a known server. Saved transfers are then not
    // loaded, reachability is not watched and no configuration is requested.
    if (!endpoint.isEmpty()) {
        const QString host = QUrl(endpoint).host();
        config->setOstromFS(weak_from_this());
        // Queued before the caller can ask for any tracking on a new client, so the loading comes
        // first and later snapshots contain the restored transfers. The raw state pointer is used
        // only while the locked client keeps its owner alive.
        d->stateManagementQ->async([weak = weak_from_this(), state = d.get()] {
            if (const auto client = weak.lock())
                loadSavedTransfers(weak, *state);
        });
        if (config->performReachabilityChecks()) {
            _logDebugMessage("Creating reachability for %@", host);
            // Without a monitor the client goes on working: _ostromConnectivityCheck then has no
            // flags to judge by and reports no failure.
            if (auto reachability = platform::Reachability::withName(host)) {
                {
                    platform::MutexLock lock(d->mutex);
                    d->reachability = std::move(reachability);
                }
                _startReachabilityMonitoring();
            } else {
                _logErrorMessage("Error: Not able to create ostrom reachability instance.");
            }
        }
        _fetchAndUpdateConfig(config);
    } else {
        _logErrorMessage("Ostrom endpoint could not be determined for environment %i:", config->environment());
    }
    if (!config->useOstromTrafficServer())
        _logInfoMessage("WARNING! Not using Ostrom Traffic Server. This means user level authentication is deactivated!");
    _logInfoMessage("OstromFS Initialized with config:\n%@\n\nCredential:\n%@\n", config->description(),
                    credential ? credential->description() : QString());
}

QString OstromFS::ostromFSEndpoint() const {
    const auto config = this->config();
    return config ? _endpointForConfig(*config) : QString();
}

// The first match wins: the configuration's custom endpoint, then a non-empty user default, then
// the built-in address. Production takes the traffic server whatever useOstromTrafficServer says;
// the other environments choose by it. An unknown environment gives an empty string, which
// initializeWithConfig tests for.
QString OstromFS::_endpointForConfig(const OstromFSConfig& config) {
    if (const QString custom = config.customEndpoint(); !custom.isEmpty())
        return custom;
    auto setting = [](const QString& key, const QString& builtIn) {
        const QString value = platform::UserDefaults::standardUserDefaults()->stringForKey(key);
        return value.isEmpty() ? builtIn : value;
    };
    switch (config.environment()) {
    case OstromFSConfig::Dev:
    case OstromFSConfig::QA:
    case OstromFSConfig::Test:
        return config.useOstromTrafficServer() ? setting(TrafficServerEndpointKey, OlderNonProductionTrafficServer)
                                               : setting(ServersEndpointKey, OlderNonProductionServers);
    case OstromFSConfig::Production:
        return setting(ProductionEndpointKey, OlderProductionTrafficServer);
    default:
        return {};
    }
}

QString OstromFS::_topicName() const {
    const auto config = this->config();
    if (!config)
        return _topicNameWithEnvironment(-1, QString(), QString());
    return _topicNameWithEnvironment(config->environment(), config->appName(), config->serviceName());
}

// Nothing is added between endpoint and verb, so an endpoint, a custom one included, has to end in
// "/". The identifier goes in as given; a caller whose identifier may hold reserved characters has
// to escape it beforehand, for example with _URLEncodeFileID.
QString OstromFS::_urlOfVerb(const QString& verb, const QString& identifier) const {
    return ostromFSEndpoint() + verb + QLatin1Char('/') + _topicName() + QLatin1Char('/') + identifier;
}

// Asks the service for the topic's settings and fills the configuration when the answer comes. If
// the status is not 200, the body is empty or no topic can be read from it, the configuration
// keeps the values it had.
void OstromFS::_fetchAndUpdateConfig(const OstromFSConfigPtr& config) {
    // Covers preparing and queuing the request. The completion block runs later and does not rely
    // on this lock.
    platform::RecursiveMutexLock clientLock(d->clientLock);
    auto request = OFSServiceRequest::initWithURL(platform::format("%@GetConfig/%@/", ostromFSEndpoint(), _topicName()),
                                                  OFSServiceRequest::GET, QByteArray());
    request->addHTTPHeaderFields({{QStringLiteral("Content-Length"), QStringLiteral("0")}});
    // The block holds the configuration the request was made for, so a late answer fills that
    // object even if the client has been given another one since.
    detail::sendRequest(*this, request, QString(), OstromFSOperationType_FetchConfig, [config](OstromFS& client, OFSServiceRequest& request) {
        const QByteArray body = request.responseHTTPBody();
        if (request.statusCode() != 200) {
            qWarning("%s", qPrintable(client._parseErrorFromCompletedRequest(request).localizedDescription()));
            return;
        }
        if (body.isEmpty())
            return;
        const auto topic = topicOfConfigReply(body);
        // There are two levels here: the outer result fails when the body cannot be read, and the
        // inner value is missing when the reply is readable but names no topic.
        if (!topic) {
            client._logErrorMessage("%@, parsing Error: %@", "_fetchAndUpdateConfig:", topic.error());
            return;
        }
        if (!*topic) {
            client._logErrorMessage("Strange response from Ostrom Server: %@", platform::redactedJsonText(body));
            return;
        }
        const QVariantMap& t = **topic;
        const QString topicName = client._topicName();
        if (platform::boolValue(t.value(QStringLiteral("virusscan")))) {
            if (platform::boolValue(t.value(QStringLiteral("async-scan")))) {
                config->setVirusScan(OstromFSConfig::VirusScanAsync);
                client._logInfoMessage("ASync Virus Scanning enabled on %@", topicName);
            } else {
                config->setVirusScan(OstromFSConfig::VirusScanSync);
                client._logInfoMessage("Sync Virus Scanning enabled on %@", topicName);
            }
            config->setAllowsPayloadWOScan(platform::boolValue(t.value(QStringLiteral("allow-payload-wo-scan"))));
            // A negative number is raised to 0 before the cast, since as an unsigned value it
            // would turn into an enormous threshold.
            config->setScanFileThreshold(quint64(std::max<qint64>(0, platform::integerValue(t.value(QStringLiteral("scan-file-threshold"))))));
            // The division is for the log text alone: a threshold of 5368709120 bytes is printed
            // as 5.00 GB, while the configuration keeps bytes.
            const double gigabytes = double(config->scanFileThreshold()) / 1073741824.0;
            if (config->allowsPayloadWOScan())
                client._logInfoMessage("Can upload files > %.2f GB", gigabytes);
            else
                client._logInfoMessage("Cannnot upload files > %.2fGB", gigabytes);
        } else {
            config->setVirusScan(OstromFSConfig::VirusScanOff);
            client._logInfoMessage("Virus Scanning disabled on %@", topicName);
        }
        // A reply without "locations" replaces the earlier list with an empty one.
        config->setRegionalLocations(t.value(QStringLiteral("locations")).toList());
        const quint64 partSize = quint64(std::max<qint64>(0, platform::integerValue(t.value(QStringLiteral("partsize")))));
        // A missing or negative "partsize" is stored as 0, for which the upload's
        // partSizeOfNewUpload works out no size. Dynamic sizes are switched on above 1048576 only:
        // that is the smallest size worked out there, so a lower maximum would give the maximum
        // each time. They are not switched off here.
        config->setMaxPartSize(partSize);
        if (partSize > 1048576)
            config->setEnableDynamicPartSize(true);
        // Last, so that a revision in place means the whole answer is.
        config->setVersion(t.value(QStringLiteral("version")));
    });
}

// --- dispatch and headers --------------------------------------------------------------------

void OstromFS::_sendRequest(const OFSServiceRequestPtr& request, const QString& bucketID, qint32 operationType) {
    // Every request of detail::sendRequest passes through here to get its headers, context,
    // timeout and service. The revision header is left out until the configuration has a version,
    // so a GetConfig sent before then goes without it.
    const auto config = this->config();
    if (config && config->version().isValid() && config->includeTopicVersionInRequests())
        request->addHTTPHeaderFields({{TopicRevisionHeader, platform::stringValue(config->version())}});
    // Set before the request is queued, because ofsHTTPServiceWillSendRequest reads it when the
    // service sends. A null bucket ID is stored as an empty string.
    request->setContextInfo(QVariantMap{{BucketIdContextKey, bucketID.isNull() ? QStringLiteral("") : bucketID},
                                        {OperationTypeContextKey, platform::number(qint64(operationType))}});
    switch (operationType) {
    case OstromFSOperationType_Upload:
        d->uploadService->addRequest(request);
        break;
    case OstromFSOperationType_Download:
        request->setTimeoutInteval(OlderRequestTimeout);
        d->downloadService->addRequest(request);
        break;
    case OstromFSOperationType_DeleteFile: {
        // Deletions jump the queue, on the least busy service.
        OFSServicePtr service = d->uploadService->operationsInQueue() < d->miscService->operationsInQueue()
                                    ? d->uploadService
                                    : d->miscService;
        // The comparisons are strict, so a tie goes to the misc service over the upload service,
        // and to either of them over the download service. With 3 uploads, 5 misc requests and 3
        // downloads waiting, the upload service is taken.
        if (d->downloadService->operationsInQueue() < service->operationsInQueue())
            service = d->downloadService;
        request->setQueuePriority(platform::Operation::VeryHigh);
        request->setTimeoutInteval(OlderRequestTimeout);
        service->addRequest(request);
        break;
    }
    default:
        request->setTimeoutInteval(OlderRequestTimeout);
        d->miscService->addRequest(request);
        break;
    }
}

void OstromFS::_updateDownloadConcurrency() {
    const auto config = this->config();
    if (!config)
        return;
    // The limit counts requests, not files: 4 files at once with 3 segments each need 12, while
    // without segments 4 are enough. It has to be worked out again when one of these settings
    // changes.
    const quint64 perFile = config->enableSegmentedDownload() ? config->segDownloadConcurrency() : 1;
    d->downloadService->setMaxNumberOfConcurrentRequests(unsigned(config->concurrentFileTransfers() * perFile));
}

std::optional<QVariantMap> OstromFS::_fetchAuthroizationHeadersForOpType(qint32 operationType, const QString& bucketID,
                                                                         platform::OptionalError& error) {
    return ostromfs::core::authorizationHeaders(*this, operationType, bucketID, error);
}

// Adds the credential just before a request goes out, using the bucket ID that _sendRequest left
// in the context. Failing to attach one is logged and does not stop the request, which still goes
// through addAuthorizationAndHost.
void OstromFS::ofsHTTPServiceWillSendRequest(OFSService&, OFSServiceRequest& request) {
    const QVariantMap context = request.contextInfo().toMap();
    if (context.contains(BucketIdContextKey) && context.contains(OperationTypeContextKey)) {
        if (const auto credential = this->credential()) {
            QString message;
            credential->_attachCredentialToRequest(request, platform::stringValue(context.value(BucketIdContextKey)), message,
                                                   [weak = weak_from_this()](const QString& line) {
                                                       if (const auto client = weak.lock())
                                                           client->_logErrorMessage("%@", line);
                                                   });
            if (!message.isEmpty())
                _logErrorMessage("%@", message);
        } else {
            _logErrorMessage("No credential to attach!");
        }
    }
    ostromfs::core::addAuthorizationAndHost(*this, request);
}

// Traffic lines, with the values of headers and JSON keys that name secrets left out.
void OstromFS::ofsHTTPServiceDidSendRequest(OFSService&, OFSServiceRequest& request) {
    ostromfs::core::logSentRequest(*this, request);
}

void OstromFS::ofsHTTPServiceDidFinishRequest(OFSService&, OFSServiceRequest& request) {
    ostromfs::core::logFinishedRequest(*this, request);
}

// --- errors and reachability --------------------------------------------------------------------

platform::Error OstromFS::_parseErrorFromCompletedRequest(const OFSServiceRequest& request) {
    return ostromfs::core::parseErrorFromCompletedRequest(*this, request);
}

bool OstromFS::_isNetworkFailureError(const platform::OptionalError& error) const {
    // The temporary returned by config() lives until the whole expression ends, so the raw pointer
    // stays valid during the call. Storing the pointer in a variable first would not give that
    // guarantee.
    return ostromfs::core::isNetworkFailureError(config().get(), error);
}

// Does nothing unless a configuration asks for the checks and a monitor exists. Changes are logged
// and nothing more: no transfer is paused or resumed from here.
void OstromFS::_startReachabilityMonitoring() {
    const auto config = this->config();
    std::shared_ptr<platform::Reachability> reachability;
    {
        platform::MutexLock lock(d->mutex);
        reachability = d->reachability;
    }
    if (!config || !config->performReachabilityChecks() || !reachability)
        return;
    // The client owns the monitor and the monitor its callback, so a strong reference would form a
    // cycle and the destructor would never run. The callback is in place before scheduling so that
    // the first change is not missed.
    reachability->setCallback([weak = weak_from_this()](platform::Reachability::Flags flags) {
        if (const auto client = weak.lock())
            client->_logDebugMessage("Reacbility changed to: %@", _reachabilityFlagsAsString(flags));
    });
    reachability->scheduleOnQueue(platform::Queue::main());
}

namespace {

// The check of old systems: a plain GET of the endpoint, waited for. Only
// "host not found" counts as unreachable.
platform::OptionalError fallbackReachabilityCheck(const QString& endpoint) {
    struct Answer {
        platform::Mutex mutex;
        // The general condition variable is needed because it waits on the platform's own lock
        // type; std::condition_variable accepts std::unique_lock of std::mutex only.
        std::condition_variable_any cv;
        bool done TESSERA_GUARDED_BY(mutex) = false;
        platform::OptionalError error TESSERA_GUARDED_BY(mutex);
    };
    // Shared with the completion handler, which may still be releasing the mutex when the waiting
    // thread has already returned.
    auto answer = std::make_shared<Answer>();
    platform::http::Request request(endpoint);
    request.setHttpMethod(QStringLiteral("GET"));
    // Nobody reads the body: a long one ends the check early, as reachable.
    request.setMaximumResponseLength(platform::http::Request::ShortAnswerLimit);
    auto task = platform::http::Session::shared()->dataTask(
        request, [answer](const QByteArray&, const std::optional<platform::http::Response>&, const platform::OptionalError& error) {
            platform::MutexLock lock(answer->mutex);
            answer->error = error;
            answer->done = true;
            answer->cv.notify_all();
        });
    task->resume();
    platform::MutexUniqueLock lock(answer->mutex);
    // The flag is tested before the first wait, so an answer that came before the lock was taken
    // is not missed, and tested again after each wake-up, which may be spurious.
    while (!answer->done)
        answer->cv.wait(lock);
    return answer->error;
}

} // namespace

// No error means that the service seems reachable or that nothing could be found out: no
// configuration, checks turned off, no monitor or no flags. With the alternate check in use it
// waits for a network answer, so it should not be called on a thread that must stay responsive.
platform::OptionalError OstromFS::_ostromConnectivityCheck() {
    const auto config = this->config();
    if (!config || !config->performReachabilityChecks())
        return std::nullopt;
    std::shared_ptr<platform::Reachability> reachability;
    bool useAPI = true;
    {
        // The values are copied and the lock released, since the check below may wait for the
        // network and config() needs the same lock.
        platform::MutexLock lock(d->mutex);
        reachability = d->reachability;
        useAPI = d->useReachabilityAPI;
    }
    const auto flags = reachability ? reachability->flags() : std::nullopt;
    if (!flags)
        return std::nullopt;
    const QString text = _reachabilityFlagsAsString(*flags);
    _logDebugMessage("Ostrom Rechability: %@", text);
    using R = platform::Reachability;
    // The transient, local-address and direct flags are masked out and do not count. Reachable
    // with TransientConnection therefore passes, while Reachable with ConnectionRequired does not,
    // as a connection would have to be set up first.
    const quint32 relevant = *flags & (R::Reachable | R::ConnectionRequired | R::ConnectionOnTraffic
                                       | R::InterventionRequired | R::ConnectionOnDemand);
    if (relevant == R::Reachable)
        return std::nullopt;
    QString message = platform::format("Ostrom servers are not reachable. Flags: %@", text);
    if (!useAPI) {
        _logDebugMessage("Trying alternate method to determine reachability.");
        const auto failure = fallbackReachabilityCheck(ostromFSEndpoint());
        message.clear();
        // This code comes from the network layer, where it stands for a host that was not found;
        // it is not this client's ErrorBeingScanned, which has the same number. Other failures, a
        // refused connection for one, leave the message empty and count as reachable.
        if (failure && failure->code() == -1003) {
            _logErrorMessage("Reachability check failed. Error: %@", *failure);
            message = failure->localizedDescription();
        }
    }
    if (message.isEmpty())
        return std::nullopt;
    _logErrorMessage("%@", message);
    return legacystorage::error(ErrorNetworkFailure,
                                QStringLiteral("Ostrom servers are not reachable. Please check your internet connection."));
}

bool OstromFS::canConnectToOstromServers() {
    return !_ostromConnectivityCheck();
}

// --- active transfers ---------------------------------------------------------------------

namespace {

// The counterpart of loadSavedTransfers, with the same requirement that the delegate implements
// both methods. The caller passes a snapshot and holds no lock, because the delegate's code runs
// inside this call.
void saveOlderTransfers(OstromFS& client, const OstromFS::Impl::Transfers& transfers) {
    const auto delegate = client.delegate();
    if (!delegate || !delegate->implements(OstromFSDelegate::Method::SaveTransferState)
        || !delegate->implements(OstromFSDelegate::Method::LoadSavedTransferState))
        return;
    QByteArray data;
    // With no transfers left the data stays empty, and the delegate is still called, so that an
    // earlier saved state is replaced.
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

// A file that has no ID yet is known by its path in the bucket. Untracking finds an entry only
// under the key it was added with.
QString olderFileKey(const OstromFSBucketFile& file) {
    const QString id = file.fileID();
    return id.isEmpty() ? file.pathInBucket() : id;
}

} // namespace

// Tracking changes happen later, one after another, on stateManagementQ, so transfersInProgress
// may not show a change as soon as this returns. The block holds the operation strongly, which
// keeps it alive until the change is made. Items without a bucket ID or key are left out.
void OstromFS::changeTracking(const OstromFSOperationPtr& operation, bool track) {
    d->stateManagementQ->async([weak = weak_from_this(), operation, track] {
        const auto client = weak.lock();
        const auto file = operation->actionOnFile();
        if (!client || !file)
            return;
        const QString bucket = file->bucketID(), key = olderFileKey(*file);
        if (bucket.isEmpty() || key.isEmpty())
            return;
        client->_logInfoMessage(track ? "Tracking OstromFSOp, opType: %@, bucketID: %@, fileID: %@, fileName: %@"
                                      : "UnTracking OstromFSOp, opType: %@, bucketID: %@, fileID: %@, fileName: %@",
                                stringReprenstationOfOperationType(operation->type()), bucket, key, file->fileName());
        // The copy lets the delegate be called after the lock is released; a delegate that asks
        // transfersInProgress while saving would otherwise block on it. QMap shares its data, so
        // the copy is cheap.
        Impl::Transfers snapshot;
        {
            platform::MutexLock lock(client->d->transfersMutex);
            auto& transfers = client->d->activeTransfers;
            if (track) {
                // A second operation for the same file takes the place of the first, so each key
                // has one operation at most.
                transfers[bucket].insert(key, operation);
            } else if (auto found = transfers.find(bucket); found != transfers.end()) {
                found->remove(key);
                // A bucket without operations is removed, because transfersInProgress looks only
                // at whether the outer map is empty.
                if (found->isEmpty())
                    transfers.erase(found);
            }
            snapshot = transfers;
        }
        saveOlderTransfers(*client, snapshot);
    });
}

void OstromFS::_addOperationToActiveTransfers(const OstromFSOperationPtr& operation) {
    changeTracking(operation, true);
}

void OstromFS::_removeOperationFromActiveTransfers(const OstromFSOperationPtr& operation) {
    changeTracking(operation, false);
}

// Paused transfers count too, among them those restored from the saved state, as they stay in the
// map until they are untracked.
bool OstromFS::transfersInProgress() const {
    platform::MutexLock lock(d->transfersMutex);
    return !d->activeTransfers.isEmpty();
}

// --- helpers ------------------------------------------------------------------------------------

QVariantMap OstromFS::_createMetaDataDictForFile(const OstromFSBucketFilePtr& file) const {
    return ostromfs::core::metaDataDictForFile(*this, file);
}

QString OstromFS::_cacheDirectory() const {
    return ostromfs::core::cacheDirectory(config().get());
}

void OstromFS::_assignPriorityForTransferRequest(platform::Operation& request, const OstromFSBucketFile& file) {
    ostromfs::core::assignPriorityForTransferRequest(request, file);
}

QList<OstromFSBucketFilePtr> OstromFS::_flattenFileHeirarchy(const OstromFSBucketFilePtr& file) {
    return ostromfs::core::flattenFileHeirarchy(file);
}

// Only the direct parent of what was taken out is given its size again.
void OstromFS::_updateParentsAfterDeletingChild(const OstromFSBucketFilePtr& item) {
    ostromfs::core::updateParentsAfterDeletingChild(item, [](const OstromFSBucketFilePtr& parent) {
        // Adds up the children that remain, each with the size it has at the moment; a parent left
        // without children gets 0.
        quint64 size = 0;
        for (const auto& each : parent->children())
            size += each->fileSize();
        parent->setFileSize(size);
    });
}

// The delegate is called on loggingQ, not on the thread that logs, so it sees the lines in order
// and cannot hold up a transfer. Lines still queued when the client goes away are dropped.
void OstromFS::deliverLog(int level, const QString& text) {
    d->loggingQ->async([weak = weak_from_this(), level, text] {
        const auto client = weak.lock();
        const auto delegate = client ? client->delegate() : nullptr;
        if (delegate)
            delegate->ostromFSLogMessage(*client, text, level);
    });
}

namespace detail {

OFSServiceRequestPtr verbRequest(const OstromFS& client, const QString& verb, const QString& identifier, qint32 method,
                                 const QVariantMap& headers) {
    auto request = OFSServiceRequest::initWithURL(client._urlOfVerb(verb, identifier), method, QByteArray());
    QVariantMap fields = headers;
    // The lookup is case-sensitive, so a caller that gives its own length has to spell the name
    // exactly this way.
    if (!fields.contains(QStringLiteral("Content-Length")))
        fields.insert(QStringLiteral("Content-Length"), QStringLiteral("0"));
    request->addHTTPHeaderFields(fields);
    return request;
}

void sendRequest(OstromFS& client, const OFSServiceRequestPtr& request, const QString& bucketID, qint32 operationType,
                 std::function<void(OstromFS&, OFSServiceRequest&)> finished) {
    // The request owns its completion block, so a strong reference in the block would keep the
    // request alive for ever. The client is held strongly instead, so that it outlasts the
    // requests it has under way; it must already be owned by a shared pointer.
    const std::weak_ptr<OFSServiceRequest> weakRequest = request;
    request->setCompletionBlock([client = client.shared_from_this(), weakRequest, finished = std::move(finished)] {
        if (const auto request = weakRequest.lock())
            finished(*client, *request);
    });
    // Comes after the block is set, since a request may finish as soon as it is queued.
    client._sendRequest(request, bucketID, operationType);
}

QString cacheComponent(const QString& identifier) {
    return ostromfs::core::cacheComponent(identifier, [] { return OstromFS::generateBucketID(); });
}

bool hasStopped(qint32 state) {
    return ostromfs::core::hasStopped(state);
}

QString responseHeader(const OFSServiceRequest& request, const QString& name) {
    const auto response = request.httpResponse();
    return response ? response->valueForHTTPHeaderField(name) : QString();
}

} // namespace detail

} // namespace legacystorage
