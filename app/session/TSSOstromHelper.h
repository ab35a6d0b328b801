#pragma once

// The application's side of the upload service that sends recordings and
// screenshots from the metadata folder to storage: it starts the service with
// the upload configuration, answers the service's token requests from the web
// service (api 1009), turns its events into audit events and its log lines
// into the application's, and reports the uploads still pending (api 1016)
// when the server asks. One per process, which main makes and installs; it
// reads the environment and the signed-in advisor it was made with.
//
// It is used from any thread: what its lock guards is marked so, and read
// and written only under it.

#include "frameworks/networking/LTOstromHelperDelegate.h"
#include "platform/Mutex.h"

#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class LTOstromHelper;

namespace tessera {

class ApplicationEnvironment;
class SignedInAdvisor;

class TSSOstromHelper : public LTOstromHelperDelegate, public std::enable_shared_from_this<TSSOstromHelper> {
public:
    static constexpr qint64 metaDataUploadTokenAPI = 1009;
    static constexpr qint64 healthCheckResultAPI = 1016;
    // The kinds of file the service uploads.
    static inline const QStringList SupportedFileTypes{QStringLiteral("QuickTime movie"),
                                                       QStringLiteral("Portable Network Graphics image"),
                                                       QStringLiteral("PNG image")};
    // Where the token request's own identifiers go in the api 1009 request.
    static inline const QString FileIdentifiersKey = QStringLiteral("metaDataFile");

    // The application's helper; none until main (or a test) installs one.
    static std::shared_ptr<TSSOstromHelper> sharedInstance();
    // Installs the helper; returns the one it replaced.
    static std::shared_ptr<TSSOstromHelper> setShared(std::shared_ptr<TSSOstromHelper> helper);

    // The environment chooses the service's environment, the advisor's
    // information names the uploads' owner. Both are required.
    TSSOstromHelper(std::shared_ptr<const ApplicationEnvironment> environment, std::shared_ptr<const SignedInAdvisor> advisor);
    ~TSSOstromHelper() override;
    TSSOstromHelper(const TSSOstromHelper&) = delete;
    TSSOstromHelper& operator=(const TSSOstromHelper&) = delete;

    // The service client in use; none until the service is started.
    std::shared_ptr<LTOstromHelper> pOstromUploaderHelper() const;

    // Starts the service with the configuration once the server's values
    // "OSTROM_APPNAME" and "OSTROM_HA_SERVICE" are known (not without them).
    virtual void startTesseraUploaderService();
    // Asks the service to upload now (after a remote screenshot).
    virtual void uploadMetaData();
    // Asks the service for its pending uploads and, when told to, reports them
    // for the transaction.
    virtual void getPendingUploadsAndUpdateServer(bool updateServer, const QVariant& txnId);
    // The configuration the service is started with.
    QVariantMap uploadConfiguration(const QString& appName, const QString& haService) const;

    // The service's calls.
    bool implements(Method method) const override;
    void uploadTokenRequested(const QVariant& request, TokenHandler handler) override;
    void updateEvent(const QVariantMap& event, const platform::OptionalError& error) override;
    void updateUserEvent(const QVariantMap& event, const platform::OptionalError& error) override;
    void logEvent(const QString& text) override;

private:
    QVariantMap advisorInfo() const;
    // The environments that are production (the pre-production one is not).
    bool isProduction() const;

    const std::shared_ptr<const ApplicationEnvironment> environment_;
    const std::shared_ptr<const SignedInAdvisor> advisor_;
    mutable platform::Mutex mutex_;
    std::shared_ptr<LTOstromHelper> helper_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace tessera
