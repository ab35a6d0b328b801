#pragma once

// The parts of the storage client's records that every build of the client
// shares: this client and the older build carried in the application
// (app/legacystorage), whose records are classes of their own under the same
// names. Each step is a template over the record and uses only its public
// members; what a record keeps to itself is handed in.

#include "frameworks/networking/storage/OstromFSStateCore.h"
#include "frameworks/networking/storage/OstromFSTypes.h"

#include "platform/Error.h"
#include "platform/FileItems.h"
#include "platform/Format.h"
#include "platform/Json.h"
#include "platform/Value.h"
#include "platform/http/ClientIdentity.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <memory>
#include <optional>

namespace ostromfs::core {

// --- bucket files ---------------------------------------------------------------------------

template <typename FilePtr>
QVariantList fileArchiveList(const QList<FilePtr>& files) {
    QVariantList list;
    for (const auto& file : files)
        list.append(file->archiveValue());
    return list;
}

template <typename File>
QList<std::shared_ptr<File>> filesFromArchiveList(const QVariant& value) {
    QList<std::shared_ptr<File>> files;
    for (const QVariant& entry : value.toList()) {
        if (platform::isDictionary(entry))
            files.append(File::fromArchiveValue(entry.toMap()));
    }
    return files;
}

// The readings of a bucket file that touch its fields: the item a service
// dictionary describes, a copy, and the keyed archive and back. A File
// befriends BucketFileRecords<File, Flavor>; its Flavor gives what its build
// does in its own way:
//   Client   the build's client class, which reads the service's dates
//   quint64 count(const QVariant&)   a size or part count as read
//   void readType(File&, qint32 type, bool& bucketType)   the "type" key
//   void readOtherKey(File&, const QString& lowerKey, const QVariant&)
//   quint64 folderSize(const File& folder)   after the children are in
//   void copyOwnFields(const File& from, File& to)   under from's lock
//   QVariant archivedText(const QString&)   a text field, or none
//   bool restoresAsIdle(qint32 archivedState)
template <typename File, typename Flavor>
struct BucketFileRecords {
    using FilePtr = std::shared_ptr<File>;

    static FilePtr initWithDictionary(const QVariantMap& dictionary) {
        auto file = File::_init();
        bool bucketType = false;
        QList<FilePtr> children;
        for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
            const QString key = it.key().toLower();
            const QVariant& value = it.value();
            if (key == QLatin1String("bucketid")) {
                file->bucketID_ = platform::stringValue(value);
            } else if (key == QLatin1String("path")) {
                file->pathInBucket_ = platform::stringValue(value);
            } else if (key == QLatin1String("extattr")) {
                QVariantMap metadata = value.toMap();
                if (!platform::isDictionary(metadata.value(File::MetaDataKey)))
                    metadata.insert(File::MetaDataKey, QVariantMap());
                file->metadata_ = metadata;
            } else if (key == QLatin1String("size")) {
                file->fileSize_ = Flavor::count(value);
            } else if (key == QLatin1String("type")) {
                Flavor::readType(*file, platform::intValue(value), bucketType);
            } else if (key == QLatin1String("id")) {
                file->fileID_ = platform::stringValue(value);
            } else if (key == QLatin1String("children")) {
                for (const QVariant& child : value.toList()) {
                    if (platform::isDictionary(child))
                        children.append(initWithDictionary(child.toMap()));
                }
            } else if (key == QLatin1String("attr")) {
                const QVariantMap attributes = value.toMap();
                const QString created = platform::stringValue(attributes.value(QStringLiteral("createTime")));
                if (!created.isEmpty())
                    file->uploadedOn_ = Flavor::Client::_tsDateFromString(created);
                file->uploadedByPersonName_ = platform::stringValue(attributes.value(QStringLiteral("creator")));
            } else if (key == QLatin1String("partsize")) {
                file->partSize_ = Flavor::count(value);
            } else if (key == QLatin1String("numparts")) {
                file->numberOfParts_ = Flavor::count(value);
            } else {
                Flavor::readOtherKey(*file, key, value);
            }
        }
        if (!bucketType) {
            for (const auto& child : children)
                child->setParent(file);
        }
        file->children_ = children;
        if (file->isFolder_) {
            if (file->pathInBucket_.isEmpty())
                file->pathInBucket_ = file->fileID_;
            file->fileSize_ = Flavor::folderSize(*file);
            if (file->uploadedByPersonName_.isEmpty() && !children.isEmpty()) {
                file->uploadedByPersonName_ = children.first()->uploadedByPersonName();
                file->uploadedOn_ = children.first()->uploadedOn();
            }
            file->fileID_.clear();
        }
        if (file->isPilkinMigratedFile())
            file->handlePilkinMigratedFile();
        return file;
    }

    static FilePtr copy(const File& from) {
        auto copy = File::_init();
        platform::MutexLock lock(from.mutex_);
        copy->fileID_ = from.fileID_;
        copy->bucketID_ = from.bucketID_;
        copy->uploadedOn_ = from.uploadedOn_;
        copy->uploadedByPersonID_ = from.uploadedByPersonID_;
        copy->uploadedByPersonName_ = from.uploadedByPersonName_;
        copy->fileSize_ = from.fileSize_;
        copy->pathInBucket_ = from.pathInBucket_;
        copy->filePath_ = from.filePath_;
        copy->metadata_ = from.metadata_;
        copy->cachedFilePath_ = from.cachedFilePath_;
        copy->downloadedSegPaths_ = from.downloadedSegPaths_;
        copy->downloadToFolderPath_ = from.downloadToFolderPath_;
        copy->error_ = from.error_;
        copy->checksumAlgo_ = from.checksumAlgo_;
        for (const auto& subfile : from.subfiles_)
            copy->subfiles_.append(subfile->copy());
        for (const auto& child : from.children_)
            copy->children_.append(child->copy());
        copy->uploadOffset_ = from.uploadOffset_;
        copy->isFolder_ = from.isFolder_;
        copy->state_ = from.state_;
        copy->partSize_ = from.partSize_;
        copy->numberOfParts_ = from.numberOfParts_;
        copy->cachedScanStatus_ = from.cachedScanStatus_;
        Flavor::copyOwnFields(from, *copy);
        return copy;
    }

    static QVariantMap archiveValue(const File& file) {
        platform::MutexLock lock(file.mutex_);
        const auto text = &Flavor::archivedText;
        platform::DictionaryBuilder archive;
        archive.set(QStringLiteral("fileID"), text(file.fileID_))
            .set(QStringLiteral("bucketID"), text(file.bucketID_))
            .set(QStringLiteral("uploadedOn"), file.uploadedOn_.isValid() ? QVariant(file.uploadedOn_) : QVariant())
            .set(QStringLiteral("uploadedByPersonID"), text(file.uploadedByPersonID_))
            .set(QStringLiteral("fileSize"), platform::number(qint64(file.fileSize_)))
            .set(QStringLiteral("pathInBucket"), text(file.pathInBucket_))
            .set(QStringLiteral("filePath"), text(file.filePath_))
            .set(QStringLiteral("metadata"), file.metadata_)
            .set(QStringLiteral("cachedFilePath"), text(file.cachedFilePath_))
            .set(QStringLiteral("downloadToFolderPath"), text(file.downloadToFolderPath_))
            .set(QStringLiteral("downloadedSegPaths"),
                 file.downloadedSegPaths_.isEmpty() ? QVariant() : QVariant(file.downloadedSegPaths_))
            .set(QStringLiteral("subfiles"), fileArchiveList(file.subfiles_))
            .set(QStringLiteral("children"), fileArchiveList(file.children_))
            .set(QStringLiteral("folder"), file.isFolder_)
            .set(QStringLiteral("state"), platform::number(qint64(file.state_)))
            .set(QStringLiteral("checksumAlgo"), platform::number(qint64(file.checksumAlgo_)))
            .set(QStringLiteral("partSize"), platform::number(qint64(file.partSize_)))
            .set(QStringLiteral("numberOfParts"), platform::number(qint64(file.numberOfParts_)))
            .set(QStringLiteral("uploadOffset"), platform::number(file.uploadOffset_));
        // An empty checksum is left out by both builds (the map orders the keys).
        if (!file.checksumValue_.isEmpty())
            archive.set(QStringLiteral("checksumValue"), file.checksumValue_);
        return archive.map();
    }

    static FilePtr fromArchiveValue(const QVariantMap& value) {
        auto text = [&](const char* key) {
            const QVariant entry = value.value(QLatin1String(key));
            return platform::isString(entry) ? entry.toString() : QString();
        };
        auto file = File::_init();
        file->fileID_ = text("fileID");
        file->bucketID_ = text("bucketID");
        file->uploadedOn_ = value.value(QStringLiteral("uploadedOn")).toDateTime();
        file->uploadedByPersonID_ = text("uploadedByPersonID");
        file->fileSize_ = Flavor::count(value.value(QStringLiteral("fileSize")));
        file->pathInBucket_ = text("pathInBucket");
        file->filePath_ = text("filePath");
        if (platform::isDictionary(value.value(QStringLiteral("metadata"))))
            file->metadata_ = value.value(QStringLiteral("metadata")).toMap();
        file->cachedFilePath_ = text("cachedFilePath");
        file->downloadToFolderPath_ = text("downloadToFolderPath");
        for (const QVariant& path : value.value(QStringLiteral("downloadedSegPaths")).toList())
            file->downloadedSegPaths_.append(platform::stringValue(path));
        file->subfiles_ = filesFromArchiveList<File>(value.value(QStringLiteral("subfiles")));
        file->children_ = filesFromArchiveList<File>(value.value(QStringLiteral("children")));
        for (const auto& child : std::as_const(file->children_))
            child->setParent(file);
        file->isFolder_ = platform::boolValue(value.value(QStringLiteral("folder")));
        file->checksumAlgo_ = platform::intValue(value.value(QStringLiteral("checksumAlgo")));
        file->checksumValue_ = text("checksumValue");
        file->partSize_ = Flavor::count(value.value(QStringLiteral("partSize")));
        file->numberOfParts_ = Flavor::count(value.value(QStringLiteral("numberOfParts")));
        file->uploadOffset_ = platform::integerValue(value.value(QStringLiteral("uploadOffset")));
        // Work that was under way counts as paused; a file already stored
        // stays stored, so that a resumed folder does not send it again.
        const qint32 state = platform::intValue(value.value(QStringLiteral("state")));
        if (Flavor::restoresAsIdle(state))
            file->state_ = FileTransferState_Idle;
        else if (state == FileTransferState_Completed)
            file->state_ = FileTransferState_Completed;
        else
            file->state_ = file->filePath_.isEmpty() ? FileTransferState_DownloadPaused : FileTransferState_UploadPaused;
        return file;
    }
};

// A file moved over from the older store: its time, name, package flag and
// permissions come from that store's metadata; `markCompressed` notes a
// compressed file whose compressed size is not known.
template <typename File, typename MarkCompressed>
void takeOverMigratedMetadata(File& file, MarkCompressed markCompressed) {
    const QVariantMap meta = file.metadata();
    auto text = [&](const char* key) {
        const QVariant value = meta.value(QLatin1String(key));
        return platform::isString(value) ? value.toString() : QString();
    };
    QDateTime enclosed = QLocale::c().toDateTime(text("enclosedTime"), QStringLiteral("dd-MMM-yyyy HH:mm:ss"));
    enclosed.setTimeZone(QTimeZone::utc());
    file.setUploadedOn(enclosed);
    if (file.isFolder())
        file.setFileID(file.pathInBucket());
    if (text("isPackage").compare(QStringLiteral("Y"), Qt::CaseInsensitive) == 0)
        file.setAutoArchived(true);
    const QString privilege = text("unixPrivilege");
    bool numeric = false;
    const int permissions = privilege.toInt(&numeric);
    if (privilege.size() == 3 && numeric)
        file.setOstromFSMetaDataValue(File::FilePosixPermissionsKey, platform::number(qint64(permissions)));
    const QString first = text("enclosedByFirstName"), last = text("enclosedByLastName");
    if (!first.isEmpty() && !last.isEmpty())
        file.setUploadedByPersonName(first + QLatin1Char(' ') + last);
    else if (const QString name = text("enclosedByPWName"); !name.isEmpty())
        file.setUploadedByPersonName(name);
    if (text("compressionType").compare(QStringLiteral("G"), Qt::CaseInsensitive) == 0 && text("compressedFileSize").isEmpty())
        markCompressed();
}

// --- replies --------------------------------------------------------------------------------

// The service's reply bodies as both builds read them, each checked before
// anything is done with it. The Flavor gives:
//   platform::Error notJson(const platform::Error& parseError)
//   bool isContainedPath(const QString& path)   a path that stays inside
//   bool namesNothing(const QString& name)   a name refused below the top
template <typename Flavor>
struct ReplyReading {
    static platform::Error replyError(const QString& description) {
        return ostromfs::error(ostromfs::ErrorValidation, description);
    }

    static platform::Expected<QVariantMap> objectOfReply(const QByteArray& body) {
        const auto parsed = platform::parseJson(body);
        if (!parsed)
            return Flavor::notJson(parsed.error());
        if (!platform::isDictionary(*parsed))
            return replyError(QStringLiteral("The storage service's reply is not a JSON object."));
        return parsed->toMap();
    }

    // The first path, name or identifier of the tree that would leave the
    // bucket or the folders the client writes into.
    template <typename File>
    static std::optional<QString> escapingName(const File& item, bool top) {
        const QString path = item.pathInBucket();
        if (!path.isEmpty() && path != QLatin1String("/") && !Flavor::isContainedPath(path))
            return path;
        if (!top && Flavor::namesNothing(item.fileName()))
            return path.isEmpty() ? QStringLiteral("(no name)") : path;
        const QString id = item.fileID();
        if (!item.isFolder() && !id.isEmpty() && !platform::isPlainFileName(id))
            return id;
        for (const auto& child : item.children()) {
            if (auto name = escapingName(*child, false))
                return name;
        }
        return std::nullopt;
    }

    template <typename File>
    static platform::Expected<std::shared_ptr<File>> itemFromReply(const QByteArray& body) {
        const auto object = objectOfReply(body);
        if (!object)
            return object.error();
        auto item = File::initWithDictionary(*object);
        if (const auto name = escapingName(*item, true))
            return replyError(platform::format("The storage service described an item outside its bucket: %@", *name));
        return item;
    }

    static platform::Expected<std::optional<QVariantMap>> topicOfConfigReply(const QByteArray& body) {
        const auto object = objectOfReply(body);
        if (!object)
            return object.error();
        const QVariantList topics = object->value(QStringLiteral("topics")).toList();
        if (topics.isEmpty() || !platform::isDictionary(topics.first()))
            return std::optional<QVariantMap>();
        return std::optional<QVariantMap>(topics.first().toMap());
    }
};

// --- operations -----------------------------------------------------------------------------

template <typename Operation>
QVariantMap operationArchiveValue(const Operation& operation) {
    const auto file = operation.actionOnFile();
    platform::DictionaryBuilder archive;
    archive.set(QStringLiteral("bytesTransferred"), platform::number(qint64(operation.bytesTransferred())))
        .set(QStringLiteral("totayBytesToTransfer"), platform::number(qint64(operation.totayBytesToTransfer())))
        .set(QStringLiteral("type"), platform::number(qint64(operation.type())))
        .set(QStringLiteral("state"), platform::number(qint64(operation.state())))
        .set(QStringLiteral("actionOnFile"), file ? QVariant(file->archiveValue()) : QVariant())
        .set(QStringLiteral("cacheFolder"), operation.cacheFolder().isEmpty() ? QVariant() : QVariant(operation.cacheFolder()));
    return archive.map();
}

// Gives the operation its archived counts (a negative one read as 0 with
// `clampsCounts`), type, cache folder and file; returns the archived state,
// which each build settles in its own way.
template <typename File, typename OperationPtr>
qint32 restoreOperation(const OperationPtr& operation, const QVariantMap& value, bool clampsCounts) {
    auto count = [&](const char* key) {
        const qint64 number = platform::integerValue(value.value(QLatin1String(key)));
        return quint64(clampsCounts ? std::max<qint64>(number, 0) : number);
    };
    operation->setBytesTransferred(count("bytesTransferred"));
    operation->setTotayBytesToTransfer(count("totayBytesToTransfer"));
    operation->setType(platform::intValue(value.value(QStringLiteral("type"))));
    operation->setCacheFolder(platform::stringValue(value.value(QStringLiteral("cacheFolder"))));
    if (platform::isDictionary(value.value(QStringLiteral("actionOnFile")))) {
        auto file = File::fromArchiveValue(value.value(QStringLiteral("actionOnFile")).toMap());
        file->setTransferOp(operation);
        operation->setActionOnFile(file);
    }
    return platform::intValue(value.value(QStringLiteral("state")));
}

// --- configurations -------------------------------------------------------------------------

template <typename Config>
QString environmentDescription(qint32 environment) {
    switch (environment) {
    case Config::Dev: return QStringLiteral("Dev");
    case Config::QA: return QStringLiteral("QA");
    case Config::Test: return QStringLiteral("UAT");
    case Config::Production: return QStringLiteral("Production");
    default: return QStringLiteral("Error!");
    }
}

// The configuration's description; `segmentedLine` (with its line end) comes
// before the topic, when there is one.
template <typename Config>
QString configDescription(const Config& config, const QString& segmentedLine) {
    QString text = QStringLiteral("--- OstromFSConfig ---\n");
    text += platform::format("Environment: %@\n", environmentDescription<Config>(config.environment()));
    text += platform::format("App Name: %@\n", config.appName());
    text += platform::format("Service Name: %@\n", config.serviceName());
    text += platform::format("Supports Folders: %i\n", int(config.supportFolderUploads()));
    text += platform::format("Concurrent Transfers: %i\n", config.concurrentFileTransfers());
    if (config.supportFolderUploads())
        text += platform::format("Auto Tar threshold: %i\n", config.autoFolderTarThreshold());
    text += segmentedLine;
    text += platform::format("Topic: %@\n", topicNameWithEnvironment(config.environment(), config.appName(), config.serviceName()));
    text += QStringLiteral("--- OstromFSConfig ---\n");
    return text;
}

// --- credentials ----------------------------------------------------------------------------

// The client identity of a PKCS #12 file; the error when the file cannot be
// read or opened with the password.
inline platform::Expected<platform::http::ClientIdentity> identityOfCertificateAtPath(const QString& certificatePath,
                                                                                    const QString& certificatePassword) {
    QFile file(certificatePath);
    if (!file.open(QIODevice::ReadOnly))
        return platform::Error(QStringLiteral("NSCocoaErrorDomain"), 260,
                               platform::format("The file “%@” couldn’t be opened.", certificatePath.section('/', -1)));
    auto identity = platform::http::ClientIdentity::fromPkcs12(file.readAll(), certificatePassword);
    if (!identity)
        return ostromfs::error(ostromfs::ErrorValidation,
                               platform::format("Error opening client certificate (%ld)", identity.error().code()));
    return std::move(identity.value());
}

// The credential's description: user, and the certificate's path when there
// is one (never its password).
inline QString credentialDescription(const QVariant& userZUID, const QString& userName, bool certificate,
                                     const QString& certificatePath) {
    QString text = QStringLiteral("--- OstromFSCredential ---\n");
    text += platform::format("User ZUID: %@\n", userZUID);
    text += platform::format("User Name: %@\n", userName);
    if (certificate) {
        text += QStringLiteral("Auth Type: Certificate\n");
        text += platform::format("Certificate Path: %@\n", certificatePath);
    }
    text += QStringLiteral("--- OstromFSCredential ---\n");
    return text;
}

} // namespace ostromfs::core
