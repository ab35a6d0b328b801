#include "ServiceDelegate.h"

#include "LTOstromUploaderProcessor.h"
#include "LTServiceUtility.h"
#include "LintelBuildLog.h"
#include "frameworks/networking/storage/OstromFS.h"
#include "frameworks/networking/storage/OstromFSAuthenticatedDelegate.h"
#include "frameworks/networking/storage/OstromFSBucketFile.h"
#include "frameworks/networking/storage/OstromFSOperation.h"

#include "libs/agentlogger/AgentLogger.h"
#include "libs/transfer/RaisedException.h"
#include "platform/FileItems.h"
#include "platform/Format.h"
#include "platform/Queue.h"
#include "platform/SecureErase.h"
#include "platform/Timer.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "platform/ipc/ServiceConnection.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimeZone>
#include <QUuid>

#include <sys/xattr.h>

using platform::ipc::Invocation;
using platform::ipc::ServiceConnection;

namespace {

// Keys of the upload settings and the upload entries.
const QString MetadataFolderKey = QStringLiteral("METADATA_FOLDER");
const QString SupportedFileTypesKey = QStringLiteral("SupportedFileTypes");
const QString PendingFilesKey = QStringLiteral("PendingFiles");
const QString UploadListKey = QStringLiteral("UploadList");
const QString BucketListKey = QStringLiteral("OSTROMBUCKETLIST");
const QString TotalBytesKey = QStringLiteral("TotalBytesToTransfer");
const QString BytesTransferredKey = QStringLiteral("BytesTransferred");
const QString FileInBucketKey = QStringLiteral("FILEINBUCKET");
const QString FileSizeKey = QStringLiteral("UploadFileSize");
const QString BucketIDKey = QStringLiteral("x-ofs-bucketID");
const QString SessionIdKey = QStringLiteral("sessionId");
const QString TesseraIdKey = QStringLiteral("tesseraId");
const QString MetaDataTypeKey = QStringLiteral("metaDataType");
const QString TokenKey = QStringLiteral("TS-Metadata-Token");
const QString RecordingKind = QStringLiteral("SCREEN_REC");
const QString ScreenshotKind = QStringLiteral("SCREEN_SHOT");

enum UploadEvent : qint64 {
    RecordingStarted = 2066,
    ScreenshotStarted = 2067,
    RecordingStored = 2041,
    ScreenshotStored = 2043,
    RecordingFailed = 2042,
    ScreenshotFailed = 2044,
};

constexpr double DefaultScanInterval = 5.0;

void serviceLog(const char* function, int line, const QString& message) {
    lintel::buildInfoLog(function, line, message);
}

// The application name in a metadata folder path: the component after the
// last "Application Support".
std::optional<QString> mainApplicationName(const QString& folder) {
    const QStringList components = folder.split(QLatin1Char('/'));
    std::optional<QString> name;
    for (qsizetype i = 0; i + 1 < components.size(); ++i) {
        if (components[i] == QLatin1String("Application Support"))
            name = components[i + 1];
    }
    return name;
}

// The storage's identifier of a file to upload: the same for the same file
// (its name and size in its bucket), so that the upload of a service that
// died and the one sent again by its successor, whichever of the two the
// storage takes in last, store one file.
QString storageFileID(const OstromFSBucketFile& file) {
    static const QUuid space(QStringLiteral("{94a523f1-5aeb-4426-b460-b819ceed354a}"));
    const QString identity = QStringLiteral("%1\n%2\n%3").arg(file.bucketID(), file.fileName()).arg(file.fileSize());
    return QUuid::createUuidV5(space, identity).toString(QUuid::Id128).toUpper();
}

bool secureErase(const QString& path) {
    const bool erased = platform::overwriteAndUnlink(path).ok();
    const QFileInfo info(path);
    return erased && !info.exists() && !info.isSymLink();
}

std::optional<QString> extendedAttribute(const QString& path, const char* name) {
    const QByteArray file = QFile::encodeName(path);
    const QByteArray key = QByteArray("user.") + name;
    const ssize_t length = ::getxattr(file.constData(), key.constData(), nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    QByteArray value(qsizetype(length), Qt::Uninitialized);
    if (::getxattr(file.constData(), key.constData(), value.data(), size_t(length)) != length)
        return std::nullopt;
    return QString::fromUtf8(value);
}

} // namespace

struct ServiceDelegate::Impl : std::enable_shared_from_this<Impl> {
    platform::QueuePtr queue = platform::SerialQueue::create(QStringLiteral("com.corvana.LTOstromUploader.serviceQ"));

    // All below on `queue`.
    std::shared_ptr<platform::Timer> uploadTimer;
    bool uploadIsInterrupted = false;
    std::weak_ptr<ServiceConnection> xpcConnection;
    OstromFSOperationPtr ostromOpInProgress;
    QVariantMap uploadInfo;
    bool hasSettings = false;
    QVariantList pendingFiles;
    QVariantList uploadList;
    std::shared_ptr<OstromFSBucketList> bucketList = std::make_shared<OstromFSBucketList>();
    bool ostromInitialized = false;
    // The file whose token or transfer is under way: no other is taken meanwhile.
    QSet<QString> taken;
    QSet<QString> reportedLinks;

    QString folder() const { return uploadInfo.value(MetadataFolderKey).toString(); }
    QString pathOf(const QString& name) const { return platform::format("%@/%@", folder(), name); }

    // --- the client end ----------------------------------------------------------------

    void sendToClient(const QString& selector, const QVariantList& arguments) {
        if (const auto connection = xpcConnection.lock())
            connection->remoteObjectProxy().send(selector, arguments);
    }

    void logEvent(const QString& text) { sendToClient(QStringLiteral("logEvent:"), {text}); }

    void updateEvent(const OstromFSBucketFilePtr& file, qint64 event, const QString& message, const platform::OptionalError& error) {
        const QVariantMap metadata = file ? file->appMetaData() : QVariantMap();
        sendToClient(QStringLiteral("updateEvent:error:"),
                     {QVariantMap{{QStringLiteral("event"), platform::number(event)},
                                  {SessionIdKey, metadata.value(QStringLiteral("TS-SessionID"))},
                                  {MetaDataTypeKey, metadata.value(QStringLiteral("TS-Metadata-Type"))},
                                  {QStringLiteral("eventmessage"), message}},
                      error ? QVariant::fromValue(*error) : QVariant()});
    }

    // --- processing ------------------------------------------------------------------

    void doProcessing() {
        if (uploadTimer)
            return;
        double seconds = platform::doubleValue(platform::UserDefaults::standardUserDefaults()->objectForKey(ScanIntervalKey));
        if (!(seconds > 0))
            seconds = DefaultScanInterval;
        const auto interval = std::chrono::duration_cast<platform::Timer::Duration>(std::chrono::duration<double>(seconds));
        uploadTimer = platform::Timer::repeating(queue, interval, platform::Timer::Duration(0), [weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->tick();
        });
    }

    void tick() {
        const auto client = OstromFS::sharedInstance();
        if (ostromInitialized && client->transfersInProgress()) {
            serviceLog("-[ServiceDelegate doProcessing]_block_invoke", __LINE__, QStringLiteral("Transfer in progress..."));
            if (!uploadIsInterrupted)
                return;
            const bool reachable = client->canConnectToOstromServers();
            serviceLog("-[ServiceDelegate doProcessing]_block_invoke", __LINE__,
                       platform::format("CanconnectToostrom %d", int(reachable)));
            if (!reachable || !ostromOpInProgress)
                return;
            const qint32 state = ostromOpInProgress->state();
            if (state != FileTransferState_UploadPaused && state != FileTransferState_UploadInterrupted)
                return;
            logEvent(QStringLiteral("CanconnectToostrom=YES Resuming upload."));
            const auto entry = currentEntry;
            try {
                ostromOpInProgress = client->resumeUploadOfOperation(ostromOpInProgress, progressBlock(false),
                                                                     completionBlock(entry));
            } catch (const transfer::RaisedException& exception) {
                serviceLog("-[ServiceDelegate doProcessing]_block_invoke", __LINE__, exception.reason());
                ostromOpInProgress.reset();
            }
            return;
        }
        // One file at a time: the one whose token is asked for, or whose
        // upload is being set up, counts as a transfer in progress.
        if (!taken.isEmpty())
            return;
        updateUploadFileList();
        const auto entry = getNextFileDataToUpload();
        if (!entry)
            return;
        if (!ostromInitialized) {
            serviceLog("-[ServiceDelegate doProcessing]_block_invoke", __LINE__,
                       QStringLiteral("File found to upload. Initializing Ostrom..."));
            initOstrom();
        }
        const QString name = entry->value(FileInBucketKey).toString();
        logEvent(platform::format("File found to upload to Ostrom uploadFilename=%@ Filesize=%llu ", name,
                                  quint64(platform::integerValue(entry->value(FileSizeKey)))));
        const auto connection = xpcConnection.lock();
        if (!connection)
            return;
        taken.insert(name);
        const std::weak_ptr<Impl> weak = weak_from_this();
        auto release = [weak, name] {
            if (const auto self = weak.lock())
                self->queue->async([self, name] { self->taken.remove(name); });
        };
        connection->remoteObjectProxyWithErrorHandler([release](const platform::Error&) { release(); })
            .send(QStringLiteral("getUploadToken:withResponseHandler:"), {*entry},
                  [weak, entry = *entry, release](const QVariantList& values) {
                      const auto self = weak.lock();
                      if (!self)
                          return;
                      self->queue->async([self, entry, values, release] {
                          serviceLog("-[ServiceDelegate doProcessing]_block_invoke_2", __LINE__,
                                     QStringLiteral("Upload token received from main app."));
                          const QVariant token = values.value(0);
                          if (values.value(1).userType() == qMetaTypeId<platform::Error>()) {
                              self->logEvent(QStringLiteral("Error getting Ostrom upload token"));
                              release();
                          } else if (token.isValid() && !platform::isNull(token)) {
                              self->uploadFileWithMetadata({{QStringLiteral("fileMetaData"), entry}, {TokenKey, token}});
                          } else {
                              release();
                          }
                      });
                  });
    }

    // The scan of the metadata folder.
    void updateUploadFileList() {
        const QDir directory(folder());
        if (folder().isEmpty() || !directory.exists())
            return;
        const QStringList names = directory.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                      QDir::Name);
        pendingFiles.clear();
        const QStringList supported = uploadInfo.value(SupportedFileTypesKey).toStringList();
        const bool attributeMode = platform::boolValue(uploadInfo.value(QStringLiteral("UploadQSMFiles")));
        for (const QString& name : names) {
            if (name.contains(QStringLiteral(".DS_Store")))
                continue;
            const QString path = pathOf(name);
            const QFileInfo info(path);
            const qint64 size = info.exists() ? info.size() : 0;
            pendingFiles.append(QVariantMap{{FileInBucketKey, name}, {FileSizeKey, platform::format("%llu", quint64(size))}});
            if (taken.contains(name) || std::any_of(uploadList.begin(), uploadList.end(), [&](const QVariant& entry) {
                    return entry.toMap().value(FileInBucketKey).toString() == name;
                }))
                continue;
            // Links could make the service upload, then erase, what lies elsewhere.
            if (info.isSymLink() || !info.isFile()) {
                if (info.isSymLink() && !reportedLinks.contains(name)) {
                    reportedLinks.insert(name);
                    serviceLog("-[ServiceDelegate updateUploadFileList]", __LINE__,
                               platform::format("%@ is a link and is not uploaded.", name));
                }
                continue;
            }
            const auto type = LTServiceUtility::getFileType(path);
            auto entry = attributeMode ? attributeEntry(path, name, type.value_or(QString()), supported)
                                       : uploadEntryForName(name, type.value_or(QString()), supported);
            if (!entry || size == 0)
                continue;
            entry->insert(FileSizeKey, platform::number(size));
            if (!uploadList.contains(*entry))
                uploadList.append(*entry);
        }
    }

    std::optional<QVariantMap> attributeEntry(const QString& path, const QString& name, const QString& type,
                                              const QStringList& supported) {
        const auto base = uploadEntryForName(QStringLiteral("x_0_0_00000000000000.") + QFileInfo(name).suffix(), type, supported);
        const auto session = extendedAttribute(path, "sessionId");
        const auto tessera = extendedAttribute(path, "tesseraId");
        if (!base || !session || !tessera)
            return std::nullopt;
        const QFileInfo info(path);
        QDateTime created = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
        const QString time = created.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyyMMddHHmmss"));
        QVariantMap entry = *base;
        const QString format = entry.value(MetaDataTypeKey) == RecordingKind ? QStringLiteral("%@_%@_%@_MOV")
                                                                             : QStringLiteral("%@_%@_%@_PNG");
        entry.insert(SessionIdKey, *session);
        entry.insert(TesseraIdKey, *tessera);
        entry.insert(BucketIDKey, platform::format(format.toUtf8().constData(), *tessera, *session, time));
        entry.insert(FileInBucketKey, name);
        return entry;
    }

    std::optional<QVariantMap> getNextFileDataToUpload() {
        if (uploadList.isEmpty())
            return std::nullopt;
        const QVariantMap entry = uploadList.takeFirst().toMap();
        const QString bucket = entry.value(BucketIDKey).toString();
        if (OstromFS::sharedInstance()->countOfTransfersInProgressForBucket(bucket) > 0) {
            serviceLog("-[ServiceDelegate getNextFileDataToUpload]", __LINE__,
                       platform::format("Transfer in progress for bucketID=%@", bucket));
            return std::nullopt;
        }
        return entry;
    }

    void initOstrom() {
        const qint32 environment = uploadInfo.value(QStringLiteral("ENV")).toString() == QLatin1String("ENV_PROD") ? 3 : 2;
        const auto credential = OstromFSCredential::makeforUserWithZUID(uploadInfo.value(QStringLiteral("UserZUID")),
                                                                        uploadInfo.value(QStringLiteral("UserID")).toString());
        const auto config = OstromFSConfig::initWithEnvironment(environment, uploadInfo.value(QStringLiteral("OSTROM_APPNAME")).toString(),
                                                                uploadInfo.value(QStringLiteral("OSTROM_HA_SERVICE")).toString());
        const auto delegate = OstromFSAuthenticatedDelegate::sharedInstance();
        if (const auto authenticated = std::dynamic_pointer_cast<OstromFSAuthenticatedDelegate>(delegate))
            authenticated->setBucketList(bucketList);
        OstromFS::sharedInstance()->initializeWithConfig(config, credential, delegate);
        ostromInitialized = true;
    }

    // --- one upload --------------------------------------------------------------------

    QVariantMap currentEntry;

    void forget(const QVariantMap& entry, const OstromFSBucketFilePtr& file) {
        const QString name = entry.value(FileInBucketKey).toString();
        uploadList.removeIf([&](const QVariant& each) { return each.toMap().value(FileInBucketKey).toString() == name; });
        bucketList->remove(file ? file->bucketID() : entry.value(BucketIDKey).toString());
        taken.remove(name);
    }

    void eraseStored(const QString& name) {
        if (!secureErase(pathOf(name)))
            logEvent(QStringLiteral("File secure erase failed!"));
    }

    OstromFSProgressHandler progressBlock(bool reportsInterruption) {
        return [weak = weak_from_this(), reportsInterruption](quint64 sent, quint64 total, bool interrupted) {
            if (const auto self = weak.lock())
                self->queue->async([self, sent, total, interrupted, reportsInterruption] {
                    self->uploadIsInterrupted = interrupted;
                    self->uploadInfo.insert(TotalBytesKey, platform::number(qint64(total)));
                    self->uploadInfo.insert(BytesTransferredKey, platform::number(qint64(sent)));
                    if (interrupted && reportsInterruption)
                        self->logEvent(platform::format("File upload interrupted! %llu / %llu", sent, total));
                });
        };
    }

    OstromFSUploadCompletionHandler completionBlock(const QVariantMap& entry) {
        return [weak = weak_from_this(), entry](const OstromFSBucketFilePtr& file, const platform::OptionalError& error) {
            if (const auto self = weak.lock())
                self->queue->async([self, entry, file, error] { self->handleCompletion(entry, file, error); });
        };
    }

    void uploadFileWithMetadata(const QVariantMap& request) {
        const QVariantMap entry = request.value(QStringLiteral("fileMetaData")).toMap();
        const QString name = entry.value(FileInBucketKey).toString();
        const QString bucketID = entry.value(BucketIDKey).toString();
        const QString kind = entry.value(MetaDataTypeKey).toString();
        auto file = OstromFSBucketFile::createForUploadingFileAtPath(pathOf(name), bucketID);
        file->setFileID(storageFileID(*file));
        file->setAppMetaData({{TokenKey, platform::stringValue(request.value(TokenKey))},
                              {QStringLiteral("TS-Metadata-Type"), kind},
                              {QStringLiteral("TS-SessionID"), entry.value(SessionIdKey)},
                              {QStringLiteral("TS-TesseraID"), uploadInfo.value(QStringLiteral("TSID"))}});
        bucketList->insert(file->bucketID(), file);
        if (kind == RecordingKind)
            updateEvent(file, RecordingStarted, QStringLiteral("Upload started"), std::nullopt);
        else if (kind == ScreenshotKind)
            updateEvent(file, ScreenshotStarted, QStringLiteral("Upload started"), std::nullopt);
        OstromFS::sharedInstance()->fetchContentsOfOstromBucketWithID(
            file->bucketID(), [weak = weak_from_this(), file, entry](const QList<OstromFSBucketFilePtr>& files,
                                                                     const platform::OptionalError& error) {
                if (const auto self = weak.lock())
                    self->queue->async([self, file, entry, files, error] { self->bucketListed(file, entry, files, error); });
            });
    }

    void bucketListed(const OstromFSBucketFilePtr& file, const QVariantMap& entry, const QList<OstromFSBucketFilePtr>& files,
                      const platform::OptionalError& error) {
        // An empty listing holds nothing: the file is not stored yet.
        if (!error) {
            // The bucket holds files: this one is erased only when the service
            // holds it whole already (a run that ended before the erase).
            const bool held = std::any_of(files.begin(), files.end(), [&](const OstromFSBucketFilePtr& stored) {
                return !stored->isFolder() && stored->fileName() == file->fileName() && stored->fileSize() == file->fileSize();
            });
            if (held) {
                logEvent(platform::format("Bucket id already present %@", file->bucketID()));
                forget(entry, file);
                eraseStored(file->fileName());
                return;
            }
        }
        currentEntry = entry;
        ostromOpInProgress = OstromFS::sharedInstance()->uploadFile(file, progressBlock(true), completionBlock(entry));
        if (!ostromOpInProgress)
            serviceLog("-[ServiceDelegate uploadFileWithMetadata:]_block_invoke", __LINE__, QStringLiteral("Ostrom operation failed"));
    }

    void handleCompletion(const QVariantMap& entry, const OstromFSBucketFilePtr& stored, const platform::OptionalError& error) {
        ostromOpInProgress.reset();
        const QString name = entry.value(FileInBucketKey).toString();
        const QString kind = entry.value(MetaDataTypeKey).toString();
        const QString path = pathOf(name);
        // The events name the file's session and kind even when nothing was stored.
        const auto described = stored ? stored : bucketList->value(entry.value(BucketIDKey).toString());
        if (error) {
            serviceLog("-[ServiceDelegate handleCompletion:withError:]", __LINE__,
                       platform::format("Error %@ while uploaded file: %@", error->localizedDescription(), path));
            if (kind == ScreenshotKind)
                updateEvent(described, ScreenshotFailed, error->localizedDescription(), error);
            else if (kind == RecordingKind)
                updateEvent(described, RecordingFailed, error->localizedDescription(), error);
            taken.remove(name);
            return;
        }
        forget(entry, stored);
        const QString message = platform::format("Upload success. TotalBytesToTransfer=%@ TotalBytesTransferred=%@",
                                                 uploadInfo.value(TotalBytesKey), uploadInfo.value(BytesTransferredKey));
        if (kind == ScreenshotKind)
            updateEvent(described, ScreenshotStored, message, std::nullopt);
        else if (kind == RecordingKind)
            updateEvent(described, RecordingStored, message, std::nullopt);
        eraseStored(name);
    }

    // --- remote calls ------------------------------------------------------------------

    void initFileUpload(const QVariantMap& settings) {
        if (const auto name = mainApplicationName(settings.value(MetadataFolderKey).toString()))
            agent::AgentLogger::service().setMainAppName(*name);
        uploadInfo = settings;
        uploadInfo.remove(BucketListKey);
        uploadInfo.remove(UploadListKey);
        uploadInfo.remove(PendingFilesKey);
        hasSettings = true;
        pendingFiles.clear();
        uploadList.clear();
        // A new list of bucket files, which the storage client's delegate follows.
        bucketList = std::make_shared<OstromFSBucketList>();
        if (ostromInitialized) {
            if (const auto authenticated =
                    std::dynamic_pointer_cast<OstromFSAuthenticatedDelegate>(OstromFSAuthenticatedDelegate::sharedInstance()))
                authenticated->setBucketList(bucketList);
        }
        uploadIsInterrupted = false;
        doProcessing();
    }

    QVariantList removeUploads(const QVariantList& names) {
        QVariantList results;
        for (const QVariant& each : names) {
            const QString name = platform::stringValue(each);
            bool erased = false;
            if (platform::isPlainFileName(name) && !folder().isEmpty()) {
                erased = secureErase(pathOf(name));
            } else {
                serviceLog("-[ServiceDelegate removeUploads:withHandler:]", __LINE__,
                           platform::format("%@ names no file of the metadata folder.", name));
            }
            logEvent(erased ? QStringLiteral("File securely erased") : QStringLiteral("File secure erase failed!"));
            results.append(QVariantMap{{QStringLiteral("filename"), each}, {QStringLiteral("eraseStatus"), platform::format("%d", int(erased))}});
        }
        return results;
    }

    void invoke(const Invocation& invocation) {
        const QString& selector = invocation.selector();
        const QVariantList& arguments = invocation.arguments();
        if (selector == QLatin1String("initFileUpload:")) {
            initFileUpload(arguments.value(0).toMap());
        } else if (selector == QLatin1String("upload")) {
            if (hasSettings)
                doProcessing();
        } else if (selector == QLatin1String("stopFileUpload")) {
            uploadIsInterrupted = true;
            if (ostromOpInProgress) {
                ostromOpInProgress->cancel();
                // A cancelled upload ends without its handler: a later scan takes the file again.
                taken.remove(currentEntry.value(FileInBucketKey).toString());
            }
        } else if (selector == QLatin1String("getFileUploadState:")) {
            const qint32 state = ostromOpInProgress ? ostromOpInProgress->state() : FileTransferState_Idle;
            serviceLog("-[ServiceDelegate getFileUploadState:]", __LINE__,
                       platform::format("File Upload State : %@", ostromfs::stateName(state)));
            invocation.reply({platform::number(qint64(state))});
        } else if (selector == QLatin1String("getPendingFilesToUpload:")) {
            invocation.reply({QVariant(pendingFiles)});
        } else if (selector == QLatin1String("removeUploads:withHandler:")) {
            invocation.reply({QVariant(removeUploads(arguments.value(0).toList()))});
        }
    }
};

std::shared_ptr<ServiceDelegate> ServiceDelegate::create() {
    return std::shared_ptr<ServiceDelegate>(new ServiceDelegate());
}

ServiceDelegate::ServiceDelegate() : d(std::make_shared<Impl>()) {}

ServiceDelegate::~ServiceDelegate() = default;

bool ServiceDelegate::shouldAcceptNewConnection(platform::ipc::ServiceListener&,
                                                const std::shared_ptr<ServiceConnection>& connection) {
    connection->setExportedInterface(LTOstromUploader::processorInterface());
    connection->setRemoteObjectInterface(LTOstromUploader::clientInterface());
    connection->setExportedObject(shared_from_this());
    d->queue->sync([&] { d->xpcConnection = connection; });
    connection->resume();
    return true;
}

void ServiceDelegate::invoke(const Invocation& invocation) {
    d->queue->async([impl = d, invocation] { impl->invoke(invocation); });
}

std::optional<QVariantMap> ServiceDelegate::uploadEntryForName(const QString& name, const QString& typeDescription,
                                                               const QStringList& supportedTypes) {
    if (!supportedTypes.contains(typeDescription))
        return std::nullopt;
    QString kind, format;
    if (typeDescription == QLatin1String("QuickTime movie")) {
        kind = RecordingKind;
        format = QStringLiteral("%@_%@_%@_MOV");
    } else if (typeDescription == QLatin1String("Portable Network Graphics image") || typeDescription == QLatin1String("PNG image")) {
        kind = ScreenshotKind;
        format = QStringLiteral("%@_%@_%@_PNG");
    } else {
        return std::nullopt;
    }
    const QStringList fields = QFileInfo(name).completeBaseName().split(QLatin1Char('_'));
    if (fields.size() < 4 || !LTServiceUtility::validateObjectAsNumber(fields[1]) || !LTServiceUtility::validateObjectAsNumber(fields[2])
        || !LTServiceUtility::validateObjectAsDate(fields[3]))
        return std::nullopt;
    return QVariantMap{{SessionIdKey, fields[2]},
                       {TesseraIdKey, fields[1]},
                       {MetaDataTypeKey, kind},
                       {BucketIDKey, platform::format(format.toUtf8().constData(), fields[1], fields[2], fields[3])},
                       {FileInBucketKey, name}};
}
