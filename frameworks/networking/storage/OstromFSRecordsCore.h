#pragma once

// The parts of the storage client's records that every build of the client
// shares: this client and the older build carried in the application
// (app/legacystorage), whose records are classes of their own under the same
// names. Each step is a template over the record and uses only its public
// members; what a record keeps to itself is handed in.

#include "OstromFSStateCore.h"
#include "OstromFSTypes.h"

#include "platform/Error.h"
#include "platform/Format.h"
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
