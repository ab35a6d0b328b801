#pragma once

// The client that looks up a customer (by phone number, account identifier
// or directory identifier) and obtains the customer's consent to share the
// devices' information: apis 1025 lookup, 1026 consent, 1027 device
// information and 1028 consent status, polled every 5 s while the consent is
// pending. It keeps one lookup's state for the lookup sheet and applies the
// consent updates the web service pushes.
//
// Every handler is called exactly once, errors included, on the web-service
// reply's queue. Polling runs on the main queue (a test sets another), one
// chain at a time; a reset or a new consent request ends the chain before.
// Tokens, session ids and whole replies stay out of the log; customer
// identifiers appear only masked.

#include "platform/Error.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tessera {

class TSTamarackHandler : public std::enable_shared_from_this<TSTamarackHandler> {
public:
    enum LookupType : qint32 { PhoneNumber = 0, CorvanaID = 1, DirectoryID = 2 };
    enum ConsentType : qint32 { Revoke = 0, Check = 1, ForceCheck = 2 };
    static constexpr std::chrono::milliseconds PollInterval{5000};
    static constexpr qint64 NoRecordsFound = 2000;

    // The instance; the application makes it the receiver of the pushed
    // consent events (updateConsentResponse).
    static std::shared_ptr<TSTamarackHandler> getInstance();

    TSTamarackHandler() = default;

    // Clears the lookup (type, customer, session) and ends any polling.
    void reset();

    using LookupHandler = std::function<void(const std::optional<QVariantMap>& customerInfo,
                                             const std::optional<QVariantList>& consentDetails, const platform::OptionalError& error)>;
    void getCustomerLookup(qint32 lookupType, qint32 appType, const QString& lookupId, const QString& caseId, LookupHandler handler);
    using ConsentHandler = std::function<void(const std::optional<QVariantMap>& consentInfo, const platform::OptionalError& error)>;
    void getCustomerConsentWithType(qint32 consentType, const QString& reasonText, ConsentHandler handler);
    using DeviceHandler = std::function<void(const std::optional<QVariantList>& devices, const platform::OptionalError& error)>;
    void getDeviceInfoWithHandler(DeviceHandler handler);
    // A pushed "CONSENT_RESPONSE" event; applied on the main queue.
    void updateConsentResponse(const QVariantMap& update);

    QVariantMap generateCustomerLookupPayload(const QString& lookupId, const QString& caseId) const;
    QVariantMap generateRequestConsertRequiredPayload(const QString& reasonText) const;
    QVariantMap generateFetchDeviceInfoRequestPayload() const;
    QVariantMap generateConsentStatusPayload() const;

    qint32 lookupType() const;
    qint32 appType() const;
    qint32 consentType() const;
    QVariantMap customerInfo() const;
    QVariantMap sessionInfo() const;
    QVariantMap consentInfo() const;
    QVariantList deviceInfo() const;
    double currentEpocTime() const;
    // Whether a polling chain runs.
    bool isPolling() const;

    // Tests: the queue of the polling steps and the clock of the consent's time.
    void setPollQueueForTesting(platform::QueuePtr queue);
    void setClockForTesting(std::function<double()> millisecondsSinceEpoch);

private:
    void schedulePoll(quint64 chain);
    void concentPolling(quint64 chain);
    void applyPoll(quint64 chain, const QVariantMap& reply);
    platform::QueuePtr pollQueue() const;
    double now() const TESSERA_REQUIRES(mutex_);

    mutable platform::Mutex mutex_;
    qint32 lookupType_ TESSERA_GUARDED_BY(mutex_) = PhoneNumber;
    qint32 appType_ TESSERA_GUARDED_BY(mutex_) = 0;
    qint32 consentType_ TESSERA_GUARDED_BY(mutex_) = Check;
    QVariantMap customerInfo_ TESSERA_GUARDED_BY(mutex_);
    QVariantMap sessionInfo_ TESSERA_GUARDED_BY(mutex_);
    QVariantMap consentInfo_ TESSERA_GUARDED_BY(mutex_);
    QVariantList deviceInfo_ TESSERA_GUARDED_BY(mutex_);
    double currentEpocTime_ TESSERA_GUARDED_BY(mutex_) = 0;
    // The polling chain that may run; 0 none. A new chain or a reset moves it on.
    quint64 chain_ TESSERA_GUARDED_BY(mutex_) = 0;
    quint64 nextChain_ TESSERA_GUARDED_BY(mutex_) = 0;
    platform::QueuePtr pollQueue_ TESSERA_GUARDED_BY(mutex_);
    std::function<double()> clock_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace tessera
