#include "app/sharedsettings/data/AdvisorInfo.h"

#include "app/sharedsettings/SharedSettingsUserSession.h"
#include "app/sharedsettings/data/SharedSettingsConstants.h"
#include "platform/Value.h"

namespace tessera {

namespace {

const QString SharedSettingsProfileKey = QStringLiteral("sharedSettingsProfile");

void storeText(std::optional<QString>& field, const QVariantMap& values, const QString& key) {
    const QVariant value = values.value(key);
    if (platform::isString(value))
        field = value.toString();
}

void storeBoolean(std::optional<bool>& field, const QVariantMap& values, const QString& key) {
    if (const std::optional<bool> flag = SharedSettingsUserSession::booleanValue(values.value(key)))
        field = flag;
}

} // namespace

AdvisorInfo::AdvisorInfo() = default;

AdvisorInfo::SigningStatus AdvisorInfo::signingStatus() const {
    return signingStatus_.get();
}

void AdvisorInfo::setSigningStatus(const SigningStatus& status) {
    signingStatus_.set(status);
}

platform::ObserverToken AdvisorInfo::addSigningStatusObserver(platform::Observable<SigningStatus>::Observer observer) {
    return signingStatus_.addObserver(std::move(observer));
}

void AdvisorInfo::removeSigningStatusObserver(platform::ObserverToken token) {
    signingStatus_.removeObserver(token);
}

AdvisorInfoFields AdvisorInfo::fields() const {
    platform::MutexLock lock(mutex_);
    return fields_;
}

void AdvisorInfo::updateFields(const std::function<void(AdvisorInfoFields&)>& change) {
    platform::MutexLock lock(mutex_);
    change(fields_);
}

bool AdvisorInfo::applySignInReply(const QVariantMap& returnParams) {
    const QVariant sstId = returnParams.value(sstIdKey);
    if (!platform::isString(sstId) || sstId.toString().isEmpty())
        return false;
    const QVariantMap profile = returnParams.value(SharedSettingsProfileKey).toMap();
    updateFields([&](AdvisorInfoFields& fields) {
        fields.sstID = sstId.toString();
        storeText(fields.sstTesseraId, returnParams, tesseraIdKey);
        storeText(fields.sstAdvisorZuid, returnParams, advisorZuidKey);
        storeText(fields.businessUnit, returnParams, businessUnitKey);
        storeText(fields.advisorSiteName, returnParams, advisorSiteNameKey);
        storeBoolean(fields.sstSharedSettingsAccess, profile, sharedSettingsAccessKey);
        storeBoolean(fields.sstAdvisorOSSupported, profile, advisorOSSupportedKey);
        storeBoolean(fields.standaloneAccess, profile, standaloneAccessKey);
    });
    return true;
}

ProfileErrorKey ProfileErrorKey::fromJson(const platform::JsonObject& json) {
    return {json.value<qint64>(QStringLiteral("code")), json.optional<QString>(QStringLiteral("description"))};
}

QVariantMap ProfileErrorKey::toJson() const {
    QVariantMap json{{QStringLiteral("code"), QVariant::fromValue<qint64>(code)}};
    if (profileErrorKeyDescription)
        json.insert(QStringLiteral("description"), *profileErrorKeyDescription);
    return json;
}

} // namespace tessera
