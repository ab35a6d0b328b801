#pragma once

#include "platform/Error.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

class LTOstromHelperDelegate;
namespace platform::ipc {
class ServiceConnection;
}

// The application's end of the connection to the upload service. It hands the
// service its upload configuration, passes the service's events, log lines and
// token requests to the caller delegate, and keeps the service running: each
// time the service goes away the caller hears event 3051, a new connection is
// built, the configuration is handed over again and the caller hears 3052.
//
// Requests made before startUploaderService() are ignored (their blocks are not
// called). Held by std::shared_ptr.
class LTOstromHelper : public std::enable_shared_from_this<LTOstromHelper> {
public:
    static constexpr qint64 EventServiceStopped = 3051;
    static constexpr qint64 EventServiceResumed = 3052;

    using TokenHandler = std::function<void(const QVariant& token, const platform::OptionalError& error)>;
    using ReplyBlock = std::function<void(const QVariant& answer)>;

    static std::shared_ptr<LTOstromHelper> init();
    ~LTOstromHelper();
    LTOstromHelper(const LTOstromHelper&) = delete;
    LTOstromHelper& operator=(const LTOstromHelper&) = delete;

    // The second argument is not used.
    void registerDelegate(std::shared_ptr<LTOstromHelperDelegate> delegate, const QVariant& object = QVariant());
    std::shared_ptr<LTOstromHelperDelegate> callerDelegate() const;
    // The current connection; none before the start.
    std::shared_ptr<platform::ipc::ServiceConnection> uploaderService() const;

    // Connects (the service starts on demand) and hands over the configuration;
    // returns at once. A second start replaces the connection.
    void startUploaderService(const QVariantMap& configuration);
    void startOstromUploadService(const QVariantMap& configuration);
    void stopUploaderService();
    // The state number of the transfer in progress.
    void getUploaderState(std::function<void(qint32 state)> handler);
    void uploadMetaData();
    void getPendingUploads(ReplyBlock block);
    void removeFiles(const QVariantList& files, ReplyBlock handler);

    // Calls of the service.
    void updateEvent(const QVariantMap& event, const platform::OptionalError& error);
    void getUploadToken(const QVariant& request, TokenHandler handler);
    void logEvent(const QString& text);

    // Carried for the caller.
    quint64 bytesTransferred() const;
    void setBytesTransferred(quint64 bytes);
    quint64 totalBytesToTransfer() const;
    void setTotalBytesToTransfer(quint64 bytes);
    QVariant bucketList() const;
    void setBucketList(const QVariant& list);

private:
    LTOstromHelper();
    void sendUserEvent(qint64 event, const QString& message);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};
