#include "app/sharedsettings/data/SharedSettingsModels.h"

#include "app/sharedsettings/data/SettingsFactory.h"
#include "app/sharedsettings/data/SharedSettingsConstants.h"
#include "platform/Mutex.h"
#include "platform/Value.h"

namespace tessera {

ResultScreenModel::ResultScreenModel(const QVariantMap& settingDict, const CustomerSystem& customer) {
    if (const std::optional<OSSettings> settings = SettingsParsingService(customer).parseSettings(settingDict, true))
        settingItems = settings->allSettingItems();
    timeStamp = QDateTime::currentDateTimeUtc();
    const QVariant os = settingDict.value(osKey);
    if (platform::isString(os))
        customerDeviceType = os.toString();
}

SharedSettingsSessionModel::SharedSettingsSessionModel(const std::shared_ptr<TSBaseShareModel>& parentRequest,
                                                       const QVariantMap& customerSessionInfo)
    : TSBaseShareSessionModel(parentRequest, customerSessionInfo) {}

std::optional<ResultScreenModel> SharedSettingsSessionModel::resultScreenModel() const {
    platform::MutexLock lock(mutex_);
    return resultScreenModel_;
}

void SharedSettingsSessionModel::setResultScreenModel(const std::optional<ResultScreenModel>& model) {
    platform::MutexLock lock(mutex_);
    resultScreenModel_ = model;
}

void SharedSettingsSessionModel::updateResultScreenModel(const QVariantMap& settingDict, const CustomerSystem& customer) {
    setResultScreenModel(ResultScreenModel(settingDict, customer));
}

std::shared_ptr<SharedSettingsModel> SharedSettingsModel::createShareModel(const QVariantMap&) {
    return std::shared_ptr<SharedSettingsModel>(new SharedSettingsModel());
}

bool SharedSettingsModel::canAddSession(const QVariantMap&) const {
    return internalSessions().size() < MaximumSessions;
}

void SharedSettingsModel::addSession(const QVariantMap& customerSessionInfo) {
    if (!canAddSession())
        return;
    appendSession(std::make_shared<SharedSettingsSessionModel>(shared_from_this(), customerSessionInfo), MaximumSessions);
}

} // namespace tessera
