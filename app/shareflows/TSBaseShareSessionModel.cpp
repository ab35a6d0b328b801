#include "app/shareflows/TSBaseShareSessionModel.h"

#include "app/shareflows/ProgressViewModel.h"
#include "app/shareflows/TSBaseShareModel.h"
#include "platform/Value.h"

namespace tessera {

TSBaseShareSessionModel::TSBaseShareSessionModel(const std::shared_ptr<TSBaseShareModel>& parentRequest,
                                                 const QVariantMap& customerSessionInfo)
    : parentRequest_(parentRequest),
      customerSessionInfo_(customerSessionInfo),
      progressViewDetailsModel_(std::make_shared<ProgressViewModel>()) {}

TSBaseShareSessionModel::~TSBaseShareSessionModel() = default;

std::shared_ptr<TSBaseShareModel> TSBaseShareSessionModel::parentRequest() const {
    return parentRequest_.lock();
}

QVariantMap TSBaseShareSessionModel::customerSessionInfo() const {
    platform::MutexLock lock(mutex_);
    return customerSessionInfo_;
}

void TSBaseShareSessionModel::setCustomerSessionInfo(const QVariantMap& info) {
    platform::MutexLock lock(mutex_);
    customerSessionInfo_ = info;
}

void TSBaseShareSessionModel::setCustomerSessionInfoValue(const QString& key, const QVariant& value) {
    platform::MutexLock lock(mutex_);
    if (value.isValid())
        customerSessionInfo_.insert(key, value);
    else
        customerSessionInfo_.remove(key);
}

std::optional<SessionInfo> TSBaseShareSessionModel::sessionInitiationDetails() const {
    platform::MutexLock lock(mutex_);
    return sessionInitiationDetails_;
}

void TSBaseShareSessionModel::setSessionInitiationDetails(const std::optional<SessionInfo>& details) {
    platform::MutexLock lock(mutex_);
    sessionInitiationDetails_ = details;
}

QList<Device> TSBaseShareSessionModel::devices() const {
    platform::MutexLock lock(mutex_);
    return devices_;
}

void TSBaseShareSessionModel::setDevices(const QList<Device>& devices) {
    platform::MutexLock lock(mutex_);
    devices_ = devices;
}

CorvanaIDDetail TSBaseShareSessionModel::corvanaIDDetail() const {
    platform::MutexLock lock(mutex_);
    return corvanaIDDetail_;
}

void TSBaseShareSessionModel::setCorvanaIDDetail(const CorvanaIDDetail& detail) {
    platform::MutexLock lock(mutex_);
    corvanaIDDetail_ = detail;
}

QVariantMap TSBaseShareSessionModel::getSessiondetails() const {
    platform::MutexLock lock(mutex_);
    QVariantMap details;
    if (const QVariant iOSSession = customerSessionInfo_.value(QStringLiteral("iOSSession")); platform::isString(iOSSession))
        details.insert(QStringLiteral("iOSSession"), iOSSession);
    if (sessionInitiationDetails_ && sessionInitiationDetails_->sessionDetails) {
        const SessionDetails& session = *sessionInitiationDetails_->sessionDetails;
        const auto add = [&details](const char* key, const std::optional<QString>& value) {
            if (value)
                details.insert(QString::fromLatin1(key), *value);
        };
        add("sstId", session.sstId);
        add("ssType", session.ssType);
        add("lsid", session.lsid);
        add("sstSessionId", session.sstSessionId);
    }
    return details;
}

bool TSBaseShareSessionModel::isSSTConsultTransfer() const {
    platform::MutexLock lock(mutex_);
    const QVariant value = customerSessionInfo_.value(QStringLiteral("SST_CONSULT_TRANSFER"));
    return platform::isString(value) && value.toString().compare(QStringLiteral("yes"), Qt::CaseInsensitive) == 0;
}

} // namespace tessera
