// Set-up and request plumbing of the older client: the three request
// services, identifier escaping, reachability and the connectivity check,
// the topic configuration, dispatch and the per-request hook, and the
// tracking of active transfers.
#include "app/legacystorage/OlderOstromFSPrivate.h"

#include "app/legacystorage/OlderOstromFSReplies.h"

#include "frameworks/networking/storage/OstromFSClientCore.h"
#include "frameworks/networking/storage/OstromFSStateCore.h"
#include "frameworks/networking/storage/OstromFSUploadCore.h"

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
#include <QTimeZone>
#include <QUrl>

#include <condition_variable>

namespace legacystorage {

namespace {

using ostromfs::core::BucketIdContextKey;
using ostromfs::core::OperationTypeContextKey;

constexpr double OlderRequestTimeout = ostromfs::core::DefaultRequestTimeout;

// Letters, digits and - _ . ~ ' / are what RFC 2396 allows in a path minus
// the reserved characters the client escapes as well.
bool keptInFileID(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.'
           || c == '~' || c == '\'' || c == '/';
}

} // namespace

// --- class methods -------------------------------------------------------------------

QString OstromFS::version() {
    return QStringLiteral("1.5");
}

std::shared_ptr<OstromFS> OstromFS::sharedInstance() {
    // Never destroyed: its queues may still work while the process exits.
    static const auto* shared = new std::shared_ptr<OstromFS>(create());
    return *shared;
}

std::shared_ptr<OstromFS> OstromFS::create() {
    std::shared_ptr<OstromFS> client(new OstromFS());
    client->d->uploadService->setDelegate(client);
    client->d->downloadService->setDelegate(client);
    client->d->miscService->setDelegate(client);
    return client;
}

QString OstromFS::generateBucketID() {
    return platform::uuidString().remove(QLatin1Char('-')).toUpper();
}

// The types up to VirusScanStatus: this build has no copy or checksum
// recalculation.
QString OstromFS::stringReprenstationOfOperationType(qint32 type) {
    return ostromfs::core::operationTypeName(type, 15);
}

QString OstromFS::_truncatePilkinAccessKey(const QString& bucketID) {
    if (bucketID.size() == 32 && bucketID.startsWith(QLatin1String("RJ")))
        return bucketID.left(16);
    return bucketID;
}

QString OstromFS::_topicNameWithEnvironment(qint32 environment, const QString& appName, const QString& serviceName) {
    return ostromfs::core::topicNameWithEnvironment(environment, appName, serviceName);
}

QString OstromFS::_tsStringFromDate(const QDateTime& date) {
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" GMT");
}

QDateTime OstromFS::_tsDateFromString(const QString& text) {
    QDateTime date = QLocale::c().toDateTime(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!date.isValid())
        return {};
    const QString zone = text.mid(19).trimmed();
    if (!zone.isEmpty() && zone != QLatin1String("GMT") && zone != QLatin1String("UTC") && zone != QLatin1String("Z"))
        return {};
    date.setTimeZone(QTimeZone::utc());
    return date;
}

QString OstromFS::_URLEncodeFileID(const QString& fileID) {
    return platform::percentEncoded(fileID, platform::CharacterSet(keptInFileID)).value_or(QString());
}

QString OstromFS::_reachabilityFlagsAsString(quint32 flags) {
    return ostromfs::core::reachabilityFlagsAsString(flags);
}

// --- creation and initialisation -----------------------------------------------------------

OstromFS::OstromFS() : d(std::make_unique<Impl>()) {
    d->uploadService = OFSService::initWithServiceIdentifier(QStringLiteral("OstromFS Upload Service"));
    d->downloadService = OFSService::initWithServiceIdentifier(QStringLiteral("OstromFS Download Service"));
    d->miscService = OFSService::initWithServiceIdentifier(QStringLiteral("OstromFS Misc Service"));
    ostromfs::core::createQueues(*d);
}

OstromFS::~OstromFS() {
    if (d->reachability) {
        d->reachability->unschedule();
        d->reachability->setCallback(nullptr);
    }
}

OstromFSConfigPtr OstromFS::config() const {
    platform::MutexLock lock(d->mutex);
    return d->config;
}

OstromFSCredentialPtr OstromFS::credential() const {
    platform::MutexLock lock(d->mutex);
    return d->credential;
}

std::shared_ptr<OstromFSDelegate> OstromFS::delegate() const {
    platform::MutexLock lock(d->mutex);
    return d->delegate.lock();
}

OFSServicePtr OstromFS::uploadService() const { return d->uploadService; }
OFSServicePtr OstromFS::downloadService() const { return d->downloadService; }
OFSServicePtr OstromFS::miscService() const { return d->miscService; }
platform::OperationQueue& OstromFS::processingQ() const { return *d->processingQ; }
platform::QueuePtr OstromFS::progressCallBackQ() const { return d->progressCallBackQ; }
platform::QueuePtr OstromFS::loggingQ() const { return d->loggingQ; }
platform::QueuePtr OstromFS::stateManagementQ() const { return d->stateManagementQ; }
platform::QueuePtr OstromFS::uploadHandlingQ() const { return d->uploadHandlingQ; }

void OstromFS::setUseReachabilityAPIForTesting(bool use) {
    platform::MutexLock lock(d->mutex);
    d->useReachabilityAPI = use;
}

void OstromFS::initializeWithConfig(const OstromFSConfigPtr& config, const OstromFSCredentialPtr& credential,
                                    const std::weak_ptr<OstromFSDelegate>& delegate) {
    {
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
    if (!endpoint.isEmpty()) {
        const QString host = QUrl(endpoint).host();
        config->setOstromFS(weak_from_this());
        d->stateManagementQ->async([weak = weak_from_this(), state = d.get()] {
            if (const auto client = weak.lock())
                ostromfs::core::loadSavedTransfers<OstromFSOperation>(client, *state);
        });
        if (config->performReachabilityChecks()) {
            _logDebugMessage("Creating reachability for %@", host);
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

QString OstromFS::_endpointForConfig(const OstromFSConfig& config) {
    return ostromfs::core::endpointForConfig<OstromFS>(config);
}

QString OstromFS::_topicName() const {
    return ostromfs::core::topicName(config().get());
}

QString OstromFS::_urlOfVerb(const QString& verb, const QString& identifier) const {
    return ostromFSEndpoint() + verb + QLatin1Char('/') + _topicName() + QLatin1Char('/') + identifier;
}

void OstromFS::_fetchAndUpdateConfig(const OstromFSConfigPtr& config) {
    platform::RecursiveMutexLock clientLock(d->clientLock);
    auto request = OFSServiceRequest::initWithURL(platform::format("%@GetConfig/%@/", ostromFSEndpoint(), _topicName()),
                                                  OFSServiceRequest::GET, QByteArray());
    request->addHTTPHeaderFields({{QStringLiteral("Content-Length"), QStringLiteral("0")}});
    detail::sendRequest(*this, request, QString(), OstromFSOperationType_FetchConfig, [config](OstromFS& client, OFSServiceRequest& request) {
        const QByteArray body = request.responseHTTPBody();
        if (request.statusCode() != 200) {
            qWarning("%s", qPrintable(client._parseErrorFromCompletedRequest(request).localizedDescription()));
            return;
        }
        if (body.isEmpty())
            return;
        const auto topic = topicOfConfigReply(body);
        if (!topic) {
            client._logErrorMessage("%@, parsing Error: %@", "_fetchAndUpdateConfig:", topic.error());
            return;
        }
        if (!*topic) {
            client._logErrorMessage("Strange response from Ostrom Server: %@", platform::redactedJsonText(body));
            return;
        }
        const QVariantMap& t = **topic;
        // A negative threshold counts as none.
        ostromfs::core::applyVirusScanSettings(client, *config, t, client._topicName(), true);
        config->setRegionalLocations(t.value(QStringLiteral("locations")).toList());
        const quint64 partSize = quint64(std::max<qint64>(0, platform::integerValue(t.value(QStringLiteral("partsize")))));
        config->setMaxPartSize(partSize);
        if (partSize > 1048576)
            config->setEnableDynamicPartSize(true);
        // Last, so that a revision in place means the whole answer is.
        config->setVersion(t.value(QStringLiteral("version")));
    });
}

// --- dispatch and headers --------------------------------------------------------------------

void OstromFS::_sendRequest(const OFSServiceRequestPtr& request, const QString& bucketID, qint32 operationType) {
    ostromfs::core::prepareRequest(*this, *request, bucketID, operationType);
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
    const quint64 perFile = config->enableSegmentedDownload() ? config->segDownloadConcurrency() : 1;
    d->downloadService->setMaxNumberOfConcurrentRequests(unsigned(config->concurrentFileTransfers() * perFile));
}

std::optional<QVariantMap> OstromFS::_fetchAuthroizationHeadersForOpType(qint32 operationType, const QString& bucketID,
                                                                         platform::OptionalError& error) {
    return ostromfs::core::authorizationHeaders(*this, operationType, bucketID, error);
}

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
    return ostromfs::core::isNetworkFailureError(config().get(), error);
}

void OstromFS::_startReachabilityMonitoring() {
    const auto config = this->config();
    std::shared_ptr<platform::Reachability> reachability;
    {
        platform::MutexLock lock(d->mutex);
        reachability = d->reachability;
    }
    if (!config || !config->performReachabilityChecks() || !reachability)
        return;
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
        std::condition_variable_any cv;
        bool done TESSERA_GUARDED_BY(mutex) = false;
        platform::OptionalError error TESSERA_GUARDED_BY(mutex);
    };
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
    while (!answer->done)
        answer->cv.wait(lock);
    return answer->error;
}

} // namespace

platform::OptionalError OstromFS::_ostromConnectivityCheck() {
    std::shared_ptr<platform::Reachability> reachability;
    bool useAPI = true;
    {
        platform::MutexLock lock(d->mutex);
        reachability = d->reachability;
        useAPI = d->useReachabilityAPI;
    }
    // Without the reachability interface, only the fallback's "host not found"
    // counts as unreachable.
    return ostromfs::core::connectivityCheck(*this, reachability, [this, useAPI](const QString& text) {
        QString message = platform::format("Ostrom servers are not reachable. Flags: %@", text);
        if (!useAPI) {
            _logDebugMessage("Trying alternate method to determine reachability.");
            const auto failure = fallbackReachabilityCheck(ostromFSEndpoint());
            message.clear();
            if (failure && failure->code() == -1003) {
                _logErrorMessage("Reachability check failed. Error: %@", *failure);
                message = failure->localizedDescription();
            }
        }
        return message;
    });
}

bool OstromFS::canConnectToOstromServers() {
    return !_ostromConnectivityCheck();
}

// --- active transfers ---------------------------------------------------------------------

namespace {

QString olderFileKey(const OstromFSBucketFile& file) {
    const QString id = file.fileID();
    return id.isEmpty() ? file.pathInBucket() : id;
}

} // namespace

// An emptied bucket is not logged.
void OstromFS::changeTracking(const OstromFSOperationPtr& operation, bool track) {
    d->stateManagementQ->async([weak = weak_from_this(), operation, track] {
        if (const auto client = weak.lock())
            ostromfs::core::changeTracking(*client, *client->d, operation, track, olderFileKey, false);
    });
}

void OstromFS::_addOperationToActiveTransfers(const OstromFSOperationPtr& operation) {
    changeTracking(operation, true);
}

void OstromFS::_removeOperationFromActiveTransfers(const OstromFSOperationPtr& operation) {
    changeTracking(operation, false);
}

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
        quint64 size = 0;
        for (const auto& each : parent->children())
            size += each->fileSize();
        parent->setFileSize(size);
    });
}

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
    return ostromfs::core::verbRequest<OFSServiceRequest>(client, verb, identifier, method, headers, QByteArray());
}

void sendRequest(OstromFS& client, const OFSServiceRequestPtr& request, const QString& bucketID, qint32 operationType,
                 std::function<void(OstromFS&, OFSServiceRequest&)> finished) {
    ostromfs::core::sendRequest(client, request, bucketID, operationType, std::move(finished), false);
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
