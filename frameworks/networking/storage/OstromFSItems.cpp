#include "frameworks/networking/storage/OstromFSPrivate.h"

#include "frameworks/networking/storage/OstromFSReplies.h"

#include "libs/transfer/RaisedException.h"
#include "platform/Value.h"
#include "platform/http/Response.h"

namespace {

using ostromfs::detail::sendRequest;
using ostromfs::detail::verbRequest;

platform::Error itemError(const QString& description) {
    return ostromfs::error(ostromfs::ErrorValidation, description);
}

QString headerOf(const OFSServiceRequest& request, const char* name) {
    const auto response = request.httpResponse();
    return response ? response->valueForHTTPHeaderField(QLatin1String(name)) : QString();
}

const QString LengthHeader = QStringLiteral("Content-Length");
const QString BucketHeader = QStringLiteral("x-ostrom-bucket");
const QString AssetTypeHeader = QStringLiteral("x-ostrom-hierarchical-asset-type");

// The client's scan status for the service's value.
qint32 clientScanStatus(const QString& header) {
    bool ok = false;
    const int value = header.trimmed().toInt(&ok);
    if (!ok)
        return 0;
    switch (value) {
    case -1: return 1;
    case 0: return 3;
    case 1: return 4;
    case 2:
    case 3: return 2;
    case 4:
    case 5: return 5;
    default: return 0;
    }
}

// The item of a metadata or item fetch reply.
// An empty body is logged first.
void finishItemFetch(OstromFS& client, OFSServiceRequest& request, const OstromFS::ItemHandler& handler) {
    ostromfs::core::finishItemFetch(client, request, handler, ostromfs::itemFromReply, [&client] {
        client._logDebugMessage("%@ no reponse body!", "-[OstromFS _fetchOstromItemWithID:inBucket:ofType:completionHandler:]");
    });
}

} // namespace

void OstromFS::deleteFile(const OstromFSBucketFilePtr& item, ErrorHandler completionHandler) {
    if (const auto error = _ostromConnectivityCheck()) {
        completionHandler(error);
        return;
    }
    const bool folder = item->isFolder();
    const QString identifier = folder || item->fileID().isEmpty() ? item->pathInBucket() : item->fileID();
    QVariantMap headers{{BucketHeader, item->bucketID()}, {AssetTypeHeader, folder ? QStringLiteral("1") : QStringLiteral("0")}};
    if (folder)
        headers.insert(QStringLiteral("x-ostrom-use-path"), QStringLiteral("true"));
    sendRequest(*this, verbRequest(*this, QStringLiteral("DeleteHierarchicalAsset"), _URLEncodeFileID(identifier),
                                       OFSServiceRequest::GET, headers),
                    item->bucketID(), OstromFSOperationType_DeleteFile,
                    [item, completionHandler](OstromFS& client, OFSServiceRequest& request) {
                        platform::OptionalError error;
                        if (request.statusCode() != 200)
                            error = client._parseErrorFromCompletedRequest(request);
                        if (!error)
                            _updateParentsAfterDeletingChild(item);
                        completionHandler(error);
                    }, true);
}

void OstromFS::renameFile(const OstromFSBucketFilePtr& item, const QString& newName, ErrorHandler completionHandler) {
    if (item->isFolder()) {
        completionHandler(itemError(QStringLiteral("Renaming folders is currently not supported.")));
        return;
    }
    if (newName.contains(QLatin1Char('/')) || newName.contains(QLatin1Char(':'))) {
        completionHandler(itemError(QStringLiteral("'/' or ':' is not allowed in a file/folder's name.")));
        return;
    }
    if (const auto error = _ostromConnectivityCheck()) {
        completionHandler(error);
        return;
    }
    QString path = item->pathInBucket();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    path = (slash < 0 ? QString() : path.left(slash + 1)) + newName;
    item->setPathInBucket(path);
    sendRequest(*this,
                    verbRequest(*this, QStringLiteral("MoveFile"), _URLEncodeFileID(item->fileID()), OFSServiceRequest::POST,
                                {{BucketHeader, item->bucketID()},
                                 {QStringLiteral("x-ostrom-filepath"), _URLEncodeFileID(path)},
                                 {QStringLiteral("x-ostrom-encoded-filePath"), QStringLiteral("true")}}),
                    item->bucketID(), OstromFSOperationType_RenameFile,
                    [completionHandler](OstromFS& client, OFSServiceRequest& request) {
                        completionHandler(request.statusCode() == 200 ? std::nullopt
                                                                       : platform::OptionalError(client._parseErrorFromCompletedRequest(request)));
                    });
}

void OstromFS::copyFile(const OstromFSBucketFilePtr& item, const QString& toBucketWithID, ErrorHandler completionHandler) {
    if (item->isFolder()) {
        completionHandler(itemError(QStringLiteral("Copying folders is currently not supported.")));
        return;
    }
    if (const auto error = _ostromConnectivityCheck()) {
        completionHandler(error);
        return;
    }
    sendRequest(*this,
                    verbRequest(*this, QStringLiteral("CopyFile"), _URLEncodeFileID(item->fileID()), OFSServiceRequest::POST,
                                {{BucketHeader, item->bucketID()},
                                 {QStringLiteral("x-ostrom-filepath"), _URLEncodeFileID(item->pathInBucket())},
                                 {QStringLiteral("x-ostrom-dest-fileid"), item->fileID()},
                                 {QStringLiteral("x-ostrom-dest-bucket"), toBucketWithID},
                                 {QStringLiteral("x-ostrom-encoded-filePath"), QStringLiteral("true")}}),
                    item->bucketID(), OstromFSOperationType_CopyFileToAnotherBucket,
                    [completionHandler](OstromFS& client, OFSServiceRequest& request) {
                        completionHandler(request.statusCode() == 200 ? std::nullopt
                                                                       : platform::OptionalError(client._parseErrorFromCompletedRequest(request)));
                    });
}

void OstromFS::fetchCheckSumOfFile(const OstromFSBucketFilePtr& item,
                                   std::function<void(const QString&, const platform::OptionalError&)> completionHandler) {
    if (item->isFolder()) {
        completionHandler({}, itemError(QStringLiteral("Folders cannot have a checksume")));
        return;
    }
    sendRequest(*this,
                    verbRequest(*this, QStringLiteral("GetFileChecksum"), _URLEncodeFileID(item->fileID()),
                                OFSServiceRequest::GET, {{BucketHeader, item->bucketID()}}),
                    item->bucketID(), OstromFSOperationType_FetchFileChecksum,
                    [completionHandler](OstromFS& client, OFSServiceRequest& request) {
                        if (request.statusCode() == 200)
                            completionHandler(headerOf(request, "x-ostrom-checksum"), std::nullopt);
                        else
                            completionHandler({}, client._parseErrorFromCompletedRequest(request));
                    });
}

void OstromFS::recalculateCheckSumOfFile(const OstromFSBucketFilePtr& item, ErrorHandler completionHandler) {
    if (item->isFolder()) {
        completionHandler(itemError(QStringLiteral("Folders cannot have a checksume")));
        return;
    }
    sendRequest(*this,
                    verbRequest(*this, QStringLiteral("RecalculateFileChecksum"), _URLEncodeFileID(item->fileID()),
                                OFSServiceRequest::GET, {{BucketHeader, item->bucketID()}, {AssetTypeHeader, QStringLiteral("0")}}),
                    item->bucketID(), OstromFSOperationType_RecalculateFileChecksum,
                    [completionHandler](OstromFS& client, OFSServiceRequest& request) {
                        completionHandler(request.statusCode() == 202 ? std::nullopt
                                                                       : platform::OptionalError(client._parseErrorFromCompletedRequest(request)));
                    });
}

void OstromFS::checkExistenceOfFileWithID(const QString& fileID, const QString& bucketID,
                                          std::function<void(bool, const platform::OptionalError&)> completionHandler) {
    if (const auto error = _ostromConnectivityCheck()) {
        completionHandler(false, error);
        return;
    }
    sendRequest(*this,
                    verbRequest(*this, QStringLiteral("CheckHierarchicalAssetExists"), fileID, OFSServiceRequest::GET,
                                {{BucketHeader, bucketID}, {AssetTypeHeader, QStringLiteral("0")}}),
                    bucketID, OstromFSOperationType_CheckAssetExistence,
                    [completionHandler](OstromFS& client, OFSServiceRequest& request) {
                        if (request.statusCode() == 200)
                            completionHandler(true, std::nullopt);
                        else if (request.statusCode() == 404)
                            completionHandler(false, std::nullopt);
                        else
                            completionHandler(false, client._parseErrorFromCompletedRequest(request));
                    }, true);
}

void OstromFS::getMetadataOfFileWithID(const QString& fileID, const QString& bucketID, ItemHandler completionHandler) {
    _getMetadataOfFileWithID(fileID, bucketID, std::move(completionHandler));
}

OFSServiceRequestPtr OstromFS::_getMetadataOfFileWithID(const QString& fileID, const QString& bucketID, ItemHandler completionHandler) {
    auto request = verbRequest(*this, QStringLiteral("GetMetadata"), fileID, OFSServiceRequest::GET,
                               {{BucketHeader, bucketID}, {AssetTypeHeader, QStringLiteral("0")}});
    sendRequest(*this, request, bucketID, OstromFSOperationType_FetchMetaData,
                [completionHandler](OstromFS& client, OFSServiceRequest& request) {
                    finishItemFetch(client, request, completionHandler);
                });
    return request;
}

void OstromFS::findFileWithID(const QString& fileID, const QString& bucketID, ItemHandler completionHandler) {
    getMetadataOfFileWithID(fileID, bucketID, std::move(completionHandler));
}

void OstromFS::deleteBucketWithID(const QString& bucketID, ErrorHandler completionHandler) {
    if (const auto error = _ostromConnectivityCheck()) {
        completionHandler(error);
        return;
    }
    sendRequest(*this,
                    verbRequest(*this, QStringLiteral("DeleteHierarchicalAsset"), bucketID, OFSServiceRequest::GET,
                                {{AssetTypeHeader, QStringLiteral("2")}}),
                    bucketID, OstromFSOperationType_DeleteBucket,
                    [completionHandler](OstromFS& client, OFSServiceRequest& request) {
                        if (request.statusCode() == 200 || request.isCancelled())
                            completionHandler(std::nullopt);
                        else
                            completionHandler(client._parseErrorFromCompletedRequest(request));
                    }, true);
}

void OstromFS::fetchCountOfFilesInOstromBucketWithID(const QString& bucketID,
                                                     std::function<void(qint64, const platform::OptionalError&)> completionHandler) {
    if (const auto error = _ostromConnectivityCheck()) {
        completionHandler(-1, error);
        return;
    }
    const QString bucket = _truncatePilkinAccessKey(bucketID);
    sendRequest(*this,
                    verbRequest(*this, QStringLiteral("GetFileCount"), bucket, OFSServiceRequest::GET,
                                {{AssetTypeHeader, QStringLiteral("2")}}),
                    bucket, OstromFSOperationType_FetchBucketFileCount,
                    [bucket, completionHandler](OstromFS& client, OFSServiceRequest& request) {
                        qint64 count = 0;
                        platform::OptionalError error;
                        const int status = request.statusCode();
                        if (status == 200 || (status != 404 && request.isCancelled())) {
                            count = headerOf(request, "x-ostrom-filecount").toLongLong();
                        } else if (status != 404) {
                            count = -1;
                            error = client._parseErrorFromCompletedRequest(request);
                        }
                        if (!error && client.config() && client.config()->enableStateManagment()) {
                            for (const auto& operation : client._activeTransfersForBucketWithID(bucket)) {
                                if (operation->type() == OstromFSOperationType_Upload
                                    && operation->state() != FileTransferState_Completed)
                                    ++count;
                            }
                        }
                        completionHandler(count, error);
                    }, true);
}

namespace {

// An active transfer's file merged into a bucket listing.
void mergeActiveTransfer(QList<OstromFSBucketFilePtr>& list, const OstromFSOperationPtr& operation) {
    const auto file = operation->actionOnFile();
    if (!file)
        return;
    if (operation->type() == OstromFSOperationType_Upload) {
        const bool folder = file->isFolder();
        const QString key = folder ? file->fileName() : file->fileID();
        for (auto& entry : list) {
            if ((folder ? entry->fileName() : entry->fileID()) == key) {
                entry = file;
                return;
            }
        }
        list.append(file);
        return;
    }
    if (operation->type() != OstromFSOperationType_Download)
        return;
    const QStringList components = file->pathInBucket().split(QLatin1Char('/'));  // "/a/b" gives "", "a", "b"
    if (components.size() < 3) {
        for (auto& entry : list) {
            if (entry->isFolder() != file->isFolder())
                continue;
            const bool same = file->isFolder() ? entry->fileName().compare(file->fileName(), Qt::CaseInsensitive) == 0
                                               : entry->fileID().compare(file->fileID(), Qt::CaseInsensitive) == 0;
            if (same) {
                entry = file;
                return;
            }
        }
        return;
    }
    OstromFSBucketFilePtr top;
    for (const auto& entry : list) {
        if (entry->fileName() == components.value(1)) {
            top = entry;
            break;
        }
    }
    if (!top)
        return;
    top->setSubfiles(OstromFS::_flattenFileHeirarchy(top));
    auto replaceIn = [&file](const OstromFSBucketFilePtr& parent, const std::function<bool(const OstromFSBucketFilePtr&)>& match) {
        if (!parent)
            return;
        QList<OstromFSBucketFilePtr> children = parent->children();
        for (auto& child : children) {
            if (match(child))
                child = file;
        }
        parent->setChildren(children);
    };
    if (file->isFolder()) {
        std::function<OstromFSBucketFilePtr(const OstromFSBucketFilePtr&)> findFolder = [&](const OstromFSBucketFilePtr& folder) -> OstromFSBucketFilePtr {
            for (const auto& child : folder->children()) {
                if (!child->isFolder())
                    continue;
                if (child->pathInBucket() == file->pathInBucket())
                    return child;
                if (auto found = findFolder(child))
                    return found;
            }
            return nullptr;
        };
        if (const auto found = findFolder(top))
            replaceIn(found->parent(), [&](const OstromFSBucketFilePtr& child) { return child->pathInBucket() == file->pathInBucket(); });
        return;
    }
    OstromFSBucketFilePtr found;
    for (const auto& subfile : top->subfiles()) {
        if (subfile->fileID() == file->fileID()) {
            found = subfile;
            break;
        }
    }
    top->setSubfiles({});
    if (found)
        replaceIn(found->parent(), [&](const OstromFSBucketFilePtr& child) { return child == found; });
}

} // namespace

void OstromFS::fetchContentsOfOstromBucketWithID(const QString& bucketID, ItemsHandler completionHandler) {
    stateManagementQ()->async([weak = weak_from_this(), bucketID, completionHandler] {
        const auto client = weak.lock();
        if (!client)
            return;
        const QString bucket = _truncatePilkinAccessKey(bucketID);
        client->_fetchOstromItemWithID(bucket, QString(), 2, [weak, bucket, completionHandler](const OstromFSBucketFilePtr& item, const platform::OptionalError& error) {
            const auto client = weak.lock();
            if (!client)
                return;
            const auto config = client->config();
            if (!config || !config->enableStateManagment()) {
                completionHandler(error ? QList<OstromFSBucketFilePtr>() : item->children(), error);
                return;
            }
            const auto active = client->_activeTransfersForBucketWithID(bucket);
            if (error && !(error->code() == 404 && !active.isEmpty())) {
                completionHandler({}, error);
                return;
            }
            QList<OstromFSBucketFilePtr> list = item ? item->children() : QList<OstromFSBucketFilePtr>();
            for (const auto& operation : active)
                mergeActiveTransfer(list, operation);
            completionHandler(list, std::nullopt);
        });
    });
}

void OstromFS::replicateFile(const OstromFSBucketFilePtr& item, const QString& location, ErrorHandler completionHandler) {
    if (const auto error = _ostromConnectivityCheck()) {
        completionHandler(error);
        return;
    }
    const QStringList locations = regionalLocations();
    if (!locations.contains(location)) {
        completionHandler(itemError(platform::format("Location specified (%@) is not one amoung valid locations (%@)",
                                                     location, locations.join(QLatin1Char(',')))));
        return;
    }
    if (item->isFolder()) {
        completionHandler(itemError(platform::format("Only files can be replicated. %@ is a folder.", item->fileName())));
        return;
    }
    sendRequest(*this,
                    verbRequest(*this, QStringLiteral("ReplicateFile"), item->fileID(), OFSServiceRequest::POST,
                                {{QStringLiteral("x-ostrom-location"), location}, {BucketHeader, item->bucketID()}}),
                    item->bucketID(), OstromFSOperationType_ReplicateFile,
                    [completionHandler](OstromFS& client, OFSServiceRequest& request) {
                        completionHandler(request.statusCode() == 200 ? std::nullopt
                                                                       : platform::OptionalError(client._parseErrorFromCompletedRequest(request)));
                    });
}

void OstromFS::virusScanStatusOfFile(const OstromFSBucketFilePtr& item,
                                     std::function<void(qint32, const platform::OptionalError&)> completionHandler) {
    if (const auto error = _ostromConnectivityCheck()) {
        completionHandler(0, error);
        return;
    }
    auto request = OFSServiceRequest::initWithURL(_urlOfVerb(QStringLiteral("GetFileScanResult"), item->fileID()),
                                                  OFSServiceRequest::GET, QByteArray());
    request->addHTTPHeaderFields({{BucketHeader, item->bucketID()}});
    sendRequest(*this, request, item->bucketID(), OstromFSOperationType_VirusScanStatus,
                    [item, completionHandler](OstromFS& client, OFSServiceRequest& request) {
                        qint32 status = 0;
                        platform::OptionalError error;
                        if (request.statusCode() == 200)
                            status = clientScanStatus(headerOf(request, "x-ostrom-scan-result-status"));
                        else
                            error = client._parseErrorFromCompletedRequest(request);
                        item->setCachedScanStatus(status);
                        completionHandler(status, error);
                    });
}

void OstromFS::moveFile(const OstromFSBucketFilePtr&, const QString&, ErrorHandler) {
    throw transfer::RaisedException(transfer::InternalInconsistencyException,
                                    QStringLiteral("moveFile:toBucketWithID:completionHandler: not implemented!"));
}

void OstromFS::_fetchLengthOfFileInOstromFS(const OstromFSBucketFilePtr& item,
                                            std::function<void(qint64, const platform::OptionalError&)> completionHandler) {
    const QString path = item->pathInBucket().isEmpty() ? QStringLiteral("/") : item->pathInBucket();
    sendRequest(*this,
                    verbRequest(*this, QStringLiteral("GetFileLength"), item->fileID(), OFSServiceRequest::GET,
                                {{BucketHeader, item->bucketID()},
                                 {AssetTypeHeader, QStringLiteral("0")},
                                 {QStringLiteral("x-ostrom-filepath"), path}}),
                    item->bucketID(), OstromFSOperationType_FetchFileLength,
                    [completionHandler](OstromFS& client, OFSServiceRequest& request) {
                        if (request.statusCode() == 404)
                            completionHandler(0, std::nullopt);
                        else if (request.statusCode() == 200)
                            completionHandler(headerOf(request, "x-ostrom-content-length").toLongLong(), std::nullopt);
                        else
                            completionHandler(0, client._parseErrorFromCompletedRequest(request));
                    });
}

void OstromFS::_fetchOstromItemWithID(const QString& itemID, const QString& bucketID, qint32 type,
                                      ItemHandler completionHandler) {
    if (const auto error = _ostromConnectivityCheck()) {
        completionHandler(nullptr, error);
        return;
    }
    const QString encoded = _URLEncodeFileID(itemID);
    QVariantMap headers{{AssetTypeHeader, QString::number(type)}};
    if (type != 2) {
        if (!bucketID.isEmpty())
            headers.insert(BucketHeader, bucketID);
        if (type == 1 && itemID.contains(QLatin1Char('/')))
            headers.insert(QStringLiteral("x-ostrom-use-path"), QStringLiteral("true"));
    }
    sendRequest(*this, verbRequest(*this, QStringLiteral("GetFileList"), encoded, OFSServiceRequest::GET, headers),
                    type == 2 ? encoded : bucketID, OstromFSOperationType_FetchFileList,
                    [completionHandler](OstromFS& client, OFSServiceRequest& request) {
                        finishItemFetch(client, request, completionHandler);
                    });
}
