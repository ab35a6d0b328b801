#pragma once

// One customer request inside a share flow: the request it belongs to (held
// weakly: the request owns its sessions), the request dictionary it was made
// from, the customer and the customer's devices, what the web service
// returned when the session was initiated, and the progress record the
// progress screens observe (created with the session, kept for its life).
// Shared between threads: one lock guards all of it.

#include "app/shareflows/CorvanaIDDetail.h"
#include "app/shareflows/Device.h"
#include "app/shareflows/SessionInfo.h"
#include "platform/Mutex.h"

#include <QList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tessera {

class ProgressViewModel;
class TSBaseShareModel;

class TSBaseShareSessionModel {
public:
    TSBaseShareSessionModel(const std::shared_ptr<TSBaseShareModel>& parentRequest, const QVariantMap& customerSessionInfo);
    virtual ~TSBaseShareSessionModel();
    TSBaseShareSessionModel(const TSBaseShareSessionModel&) = delete;
    TSBaseShareSessionModel& operator=(const TSBaseShareSessionModel&) = delete;

    std::shared_ptr<TSBaseShareModel> parentRequest() const;
    QVariantMap customerSessionInfo() const;
    void setCustomerSessionInfo(const QVariantMap& info);
    // One entry written in place (an invalid value removes it).
    void setCustomerSessionInfoValue(const QString& key, const QVariant& value);
    std::optional<SessionInfo> sessionInitiationDetails() const;
    void setSessionInitiationDetails(const std::optional<SessionInfo>& details);

    QList<Device> devices() const;
    void setDevices(const QList<Device>& devices);
    CorvanaIDDetail corvanaIDDetail() const;
    void setCorvanaIDDetail(const CorvanaIDDetail& detail);
    std::shared_ptr<ProgressViewModel> progressViewDetailsModel() const { return progressViewDetailsModel_; }

    // For the host: "iOSSession" when the request has it as text, and the
    // initiation's "sstId", "ssType", "lsid" and "sstSessionId" present; never
    // its token.
    QVariantMap getSessiondetails() const;
    // The request's "SST_CONSULT_TRANSFER" is text equal to "yes" in any case.
    bool isSSTConsultTransfer() const;

protected:
    mutable platform::Mutex mutex_;

private:
    const std::weak_ptr<TSBaseShareModel> parentRequest_;
    QVariantMap customerSessionInfo_ TESSERA_GUARDED_BY(mutex_);
    QList<Device> devices_ TESSERA_GUARDED_BY(mutex_);
    std::optional<SessionInfo> sessionInitiationDetails_ TESSERA_GUARDED_BY(mutex_);
    CorvanaIDDetail corvanaIDDetail_ TESSERA_GUARDED_BY(mutex_);
    const std::shared_ptr<ProgressViewModel> progressViewDetailsModel_;
};

} // namespace tessera
