#pragma once

// A stand-in for the file storage service, on the stand-in HTTP server, for
// tests of the storage client: it speaks the REST verbs of the client's wire
// format ("<endpoint><Verb>/<topic>/<identifier>", the x-ostrom headers, the
// multipart bodies), keeps what it receives in a folder of its own, digests
// it, and answers as the service does. Tests tell it to break a request: drop
// the connection after some body bytes, stall, answer with a status and
// body of their choice, or cut a reply short.
//
// What it holds: buckets of files by file ID, each with its path in the
// bucket, data, size, metadata ("extAttr"), tags, checksum method and value,
// part size and part count. A file is stored only once its upload arrived
// whole, and then in one step: an upload of a file ID that is stored already
// replaces it, so that one ID never holds two files nor a mix of two
// uploads. Each whole-file upload writes a data file of its own; one that
// broke keeps what arrived apart from the stored files, for GetFileLength to
// report and PutFileResume to continue, and is never listed, described, served
// or counted. Segmented uploads keep their parts apart until they are
// finalised, when the parts are joined in order.
//
// The request parsing is in layers that a variant of the wire format can
// reuse: parseRequest() reads the verb, topic and identifier of a request;
// each verb is a VerbHandler (how its body is taken, how it is answered),
// and setVerb() replaces or adds one; bodies in parts go through
// MultipartFormReader, whose part handler decides each part's framing.

#include "testing/http/HttpServer.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace testing_support {

class OstromStandIn {
public:
    using CapturedRequest = HttpServer::CapturedRequest;

    // One request as the storage service reads it.
    struct StorageRequest {
        const CapturedRequest* head = nullptr;
        QByteArray verb;
        QString topic;
        QString identifier;  // percent-decoded
        QByteArray header(const QByteArray& name) const { return head ? head->header(name) : QByteArray(); }
        // The value of a path header, decoded when "x-ostrom-encoded-filePath" says so.
        QString pathHeader(const QByteArray& name) const;
    };
    // "/ostrom/PutFile/app.test.hierarchicalasset.svc/ID" and so on; none
    // for a path outside the endpoint.
    static std::optional<StorageRequest> parseRequest(const CapturedRequest& head);

    // One verb: how its request body is taken (a shared state for the answer
    // may be left in `context`), and its answer.
    struct VerbContext {
        StorageRequest request;
        std::shared_ptr<void> context;
    };
    struct VerbHandler {
        std::function<HttpServer::Intake(VerbContext&)> intake;
        std::function<HttpServer::Reply(VerbContext&)> answer;
    };

    struct StoredFile {
        QString bucketID;
        QString fileID;
        QString path;         // in the bucket, starting with "/"
        QString dataPath;     // the local file holding the data
        qint64 size = 0;      // complete files: the stored size; else what arrived
        qint64 expectedSize = -1;
        bool complete = false;
        QByteArray checksumMethod;  // "md5", "SHA-256"... or empty
        QByteArray checksum;        // lower-case hexadecimal
        qint64 partSize = 0;
        qint64 numParts = 0;
        QVariantMap metadata;       // the upload's "extAttr"
        QVariantMap tags;
        QString creator;
        QDateTime created;
    };

    // A change to the next requests of a verb (all verbs when empty).
    // A fault that breaks a connection is best given for as many times as
    // the transport may try again (a request that fails on a kept-alive
    // connection is sent once more on a new one), and cleared afterwards.
    struct Fault {
        QByteArray verb;
        int times = 1;
        // Taking the body: close after this many body bytes, or stall after
        // them until the server's stalls are released.
        qint64 dropAfterBodyBytes = -1;
        qint64 stallAfterBodyBytes = -1;
        // The answer: a status (with this body and these headers) instead of
        // the verb's own, or the verb's own answer cut after this many body
        // bytes, or none at all.
        int status = 0;
        QByteArray body{};
        QList<HttpServer::Field> headers{};
        qint64 dropReplyAfterBytes = -1;
        bool neverAnswer = false;
        // Once the body arrived whole, the request is neither carried out nor
        // answered until releaseHeld() (a storage slow to take in what it
        // received, while its client may be gone).
        bool holdAfterBody = false;
        // Only requests for which this holds (all when unset).
        std::function<bool(const StorageRequest&)> when{};
    };

    // Keeps what it receives in `storageFolder`.
    explicit OstromStandIn(QString storageFolder);
    ~OstromStandIn();
    OstromStandIn(const OstromStandIn&) = delete;
    OstromStandIn& operator=(const OstromStandIn&) = delete;

    bool listen(quint16 port = 0);
    void stop();
    // The base URL of the client's requests, ending in "/".
    QString endpoint() const;
    HttpServer& server();

    // The topic settings of GetConfig ("virusscan", "partsize", "version"...).
    void setTopicSettings(const QVariantMap& settings);
    void addFault(Fault fault);
    // Forgets the faults not used up yet.
    void clearFaults();
    // The requests held after their bodies (Fault::holdAfterBody), and their release.
    std::size_t heldRequests() const;
    void releaseHeld();
    void setVerb(const QByteArray& verb, VerbHandler handler);

    // Files of a bucket (the stored ones, and the uploads under way or broken
    // when asked), and one file (the stored one, else its upload).
    std::vector<StoredFile> files(const QString& bucketID, bool completeOnly = true) const;
    std::optional<StoredFile> file(const QString& bucketID, const QString& fileID) const;
    // The buckets that hold stored files.
    QStringList bucketIDs() const;
    bool hasBucket(const QString& bucketID) const;
    QByteArray sha256OfFile(const StoredFile& file) const;
    // A complete file put in place directly (downloads, listings).
    StoredFile putStoredFile(const QString& bucketID, const QString& fileID, const QString& path, const QByteArray& data,
                             qint64 partSize = 0);
    void updateStoredFile(const StoredFile& file);
    void removeBucket(const QString& bucketID);

    // The requests of a verb in the order they came.
    std::vector<CapturedRequest> requestsOf(const QByteArray& verb) const;

    // The digest of bytes with a method name of the client ("md5",
    // "SHA-1", "SHA-256", "SHA-512"), lower-case hexadecimal; empty for
    // another name.
    static QByteArray digestOf(const QByteArray& method, const QByteArray& bytes);
    // The SHA-256 of a local file, lower-case hexadecimal; empty when it cannot be read.
    static QByteArray sha256Of(const QString& path);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace testing_support
