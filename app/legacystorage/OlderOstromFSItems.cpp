// Operations on stored items: delete, metadata, listing, stored length, the
// cancel of an upload, and the copy and move this build does not offer.
#include "app/legacystorage/OlderOstromFSPrivate.h"

#include "app/legacystorage/OlderOstromFSReplies.h"

#include "libs/transfer/RaisedException.h"
#include "platform/Value.h"

namespace legacystorage {

namespace {

using detail::sendRequest;
using detail::verbRequest;

const QString ItemBucketHeader = QStringLiteral("x-ostrom-bucket");
const QString ItemAssetTypeHeader = QStringLiteral("x-ostrom-hierarchical-asset-type");

// The item of a metadata or listing reply.
void finishItemFetch(OstromFS& client, OFSServiceRequest& request, const OstromFS::ItemHandler& handler) {
    ostromfs::core::finishItemFetch(client, request, handler, itemFromReply, [] {});
}

} // namespace

// Deletes a file or folder on the service and, once that succeeded, takes it out of its local
// parents. A failed connectivity check reaches the handler before this method returns, and no
// request is sent.
void OstromFS::deleteFile(const OstromFSBucketFilePtr& item, ErrorHandler completionHandler) {
    if (const auto failure = _ostromConnectivityCheck()) {
        completionHandler(failure);
        return;
    }
    const bool folder = item->isFolder();
    // A folder goes by its path even if it has an ID; a file goes by its ID and falls back to the
    // path when the ID is empty. A folder at "a/b" with ID "7" is sent as "a/b", a file with ID
    // "7" as "7".
    const QString identifier = folder || item->fileID().isEmpty() ? item->pathInBucket() : item->fileID();
    QVariantMap headers{{ItemBucketHeader, item->bucketID()}, {ItemAssetTypeHeader, folder ? QStringLiteral("1") : QStringLiteral("0")}};
    // Tells the service that the identifier is a path and not an ID.
    if (folder)
        headers.insert(QStringLiteral("x-ostrom-use-path"), QStringLiteral("true"));
    sendRequest(*this,
                verbRequest(*this, QStringLiteral("DeleteHierarchicalAsset"), _URLEncodeFileID(identifier),
                            OFSServiceRequest::GET, headers),
                item->bucketID(), OstromFSOperationType_DeleteFile,
                [item, completionHandler](OstromFS& client, OFSServiceRequest& request) {
                    platform::OptionalError failure;
                    // Only a 200 changes the local tree; after any other status the item stays
                    // with its parents. The update comes before the handler is called, so the
                    // handler already finds the parents up to date.
                    if (request.statusCode() != 200)
                        failure = client._parseErrorFromCompletedRequest(request);
                    else
                        _updateParentsAfterDeletingChild(item);
                    completionHandler(failure);
                });
}

// The asset type is fixed at 0, the value deleteFile sends for files. Unlike deleteFile, this
// method makes no connectivity check of its own.
void OstromFS::getMetadataOfFileWithID(const QString& fileID, const QString& bucketID, ItemHandler completionHandler) {
    sendRequest(*this,
                verbRequest(*this, QStringLiteral("GetMetadata"), _URLEncodeFileID(fileID), OFSServiceRequest::GET,
                            {{ItemBucketHeader, bucketID}, {ItemAssetTypeHeader, QStringLiteral("0")}}),
                bucketID, OstromFSOperationType_FetchMetaData,
                [completionHandler](OstromFS& client, OFSServiceRequest& request) {
                    finishItemFetch(client, request, completionHandler);
                });
}

void OstromFS::fetchContentsOfOstromBucketWithID(const QString& bucketID, ItemsHandler completionHandler) {
    // Type 2 asks for the bucket itself, so its ID goes in as the item and the bucket argument
    // stays empty.
    _fetchOstromItemWithID(_truncatePilkinAccessKey(bucketID), QString(), 2,
                           [completionHandler](const OstromFSBucketFilePtr& item, const platform::OptionalError& failure) {
                               // A failure gives an empty list together with the error. A missing
                               // item without an error also gives an empty list, so the handler
                               // must look at the error to tell a failed fetch from an empty
                               // bucket.
                               completionHandler(failure || !item ? QList<OstromFSBucketFilePtr>() : item->children(), failure);
                           });
}

// Raises at once and never calls the handler, so a caller must not wait for a completion. The same
// holds for moveFile.
void OstromFS::copyFile(const OstromFSBucketFilePtr&, const QString&, ErrorHandler) {
    throw transfer::RaisedException(transfer::InternalInconsistencyException,
                                    QStringLiteral("copyFile:toBucketWithID:completionHandler: not implemented!"));
}

void OstromFS::moveFile(const OstromFSBucketFilePtr&, const QString&, ErrorHandler) {
    throw transfer::RaisedException(transfer::InternalInconsistencyException,
                                    QStringLiteral("moveFile:toBucketWithID:completionHandler: not implemented!"));
}

void OstromFS::_fetchLengthOfFileInOstromFS(const OstromFSBucketFilePtr& item,
                                            std::function<void(qint64, const platform::OptionalError&)> completionHandler) {
    // An item without a path is asked for as "/", so the path header is never empty. The path is
    // sent encoded, and the last header tells the service so.
    const QString path = item->pathInBucket().isEmpty() ? QStringLiteral("/") : item->pathInBucket();
    sendRequest(*this,
                verbRequest(*this, QStringLiteral("GetFileLength"), _URLEncodeFileID(item->fileID()), OFSServiceRequest::GET,
                            {{ItemBucketHeader, item->bucketID()},
                             {ItemAssetTypeHeader, QStringLiteral("0")},
                             {QStringLiteral("x-ostrom-filepath"), _URLEncodeFileID(path)},
                             {QStringLiteral("x-ostrom-encoded-filePath"), QStringLiteral("true")}}),
                item->bucketID(), OstromFSOperationType_FetchFileLength,
                [completionHandler](OstromFS& client, OFSServiceRequest& request) {
                    // A file the service does not know counts as length 0 and not as an error, so
                    // a caller cannot tell it from a stored file that is empty.
                    if (request.statusCode() == 404) {
                        completionHandler(0, std::nullopt);
                    } else if (request.statusCode() == 200) {
                        // The length is accepted only if the whole trimmed header is a number of
                        // at least 0: " 120 " gives 120, while an empty text, "abc" or "-5" ends
                        // in the validation error.
                        bool ok = false;
                        const qint64 length =
                            detail::responseHeader(request, QStringLiteral("x-ostrom-content-length")).trimmed().toLongLong(&ok);
                        if (ok && length >= 0)
                            completionHandler(length, std::nullopt);
                        else
                            completionHandler(0, error(ErrorValidation,
                                                       QStringLiteral("The storage service gave no valid stored length.")));
                    } else {
                        completionHandler(0, client._parseErrorFromCompletedRequest(request));
                    }
                });
}

// Fetches a bucket, folder or file by ID, with type choosing the headers. For type 2 the item is
// the bucket: no bucket header is sent, and the encoded item ID serves as the request's bucket
// further down.
void OstromFS::_fetchOstromItemWithID(const QString& itemID, const QString& bucketID, qint32 type,
                                      ItemHandler completionHandler) {
    if (const auto failure = _ostromConnectivityCheck()) {
        completionHandler(nullptr, failure);
        return;
    }
    const QString encoded = _URLEncodeFileID(itemID);
    QVariantMap headers{{ItemAssetTypeHeader, QString::number(type)}};
    if (type != 2) {
        if (!bucketID.isEmpty())
            headers.insert(ItemBucketHeader, bucketID);
        // A slash marks a type 1 identifier as a path. The test reads the encoded text, so it
        // depends on _URLEncodeFileID leaving slashes as they are.
        if (type == 1 && encoded.contains(QLatin1Char('/')))
            headers.insert(QStringLiteral("x-ostrom-use-path"), QStringLiteral("true"));
    }
    sendRequest(*this, verbRequest(*this, QStringLiteral("GetFileList"), encoded, OFSServiceRequest::GET, headers),
                type == 2 ? encoded : bucketID, OstromFSOperationType_FetchFileList,
                [completionHandler](OstromFS& client, OFSServiceRequest& request) {
                    finishItemFetch(client, request, completionHandler);
                });
}

void OstromFS::_cancelFileUpload(const QList<OstromFSBucketFilePtr>& files, ErrorHandler completionHandler) {
    // With no files there is no request whose end could call the handler, so it is called here.
    if (files.isEmpty()) {
        completionHandler(std::nullopt);
        return;
    }
    // One request per file; with several, the handler hears when all ended.
    std::shared_ptr<platform::BlockOperation> all;
    // This step waits for every request and then calls the handler once, without an error whatever
    // the single answers were. With three files it runs after the third has ended.
    if (files.size() > 1)
        all = platform::BlockOperation::create([completionHandler] { completionHandler(std::nullopt); });
    for (const auto& file : files) {
        auto request = verbRequest(*this, QStringLiteral("PutFileCancel"), _URLEncodeFileID(file->fileID()),
                                   OFSServiceRequest::POST, {{ItemBucketHeader, file->bucketID()}});
        // The dependency is added before the request is sent, so the closing step cannot miss its
        // end.
        if (all)
            all->addDependency(request);
        sendRequest(*this, request, file->bucketID(), OstromFSOperationType_CancelFileUpload,
                    [completionHandler, single = !all](OstromFS& client, OFSServiceRequest& request) {
                        // With several files the closing step speaks to the handler; answering
                        // here too would call it more than once.
                        if (!single)
                            return;
                        // A cancel request that was itself cancelled is reported as success.
                        if (request.statusCode() == 200 || request.isCancelled())
                            completionHandler(std::nullopt);
                        else
                            completionHandler(client._parseErrorFromCompletedRequest(request));
                    });
    }
    // Queued only after the loop, when all requests are its dependencies; queued earlier, it could
    // run before the later ones were added.
    if (all)
        d->miscService->addOperation(all);
}

} // namespace legacystorage
