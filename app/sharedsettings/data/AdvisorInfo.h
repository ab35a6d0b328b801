#pragma once

// The advisor record of one shared-settings window: what the shared-settings
// sign-in returned, and the sign-in status that every screen of the window
// observes. Every store of the status (also of the same value) reaches the
// observers, on the storing thread, outside the record's lock.

#include "platform/JsonDecoding.h"
#include "platform/Mutex.h"
#include "platform/Observable.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tessera {

struct AdvisorInfoFields {
    std::optional<QString> sharedSettingsID = QStringLiteral("");
    std::optional<QString> advisorZUID = QStringLiteral("");
    std::optional<QString> advisorFirstName = QStringLiteral("");
    std::optional<QString> advisorLastName = QStringLiteral("");
    std::optional<QString> sstTesseraId;
    std::optional<QString> sstID;
    std::optional<QString> sstAdvisorZuid;
    std::optional<bool> sstSharedSettingsAccess;
    std::optional<bool> sstAdvisorOSSupported;
    std::optional<QString> businessUnit = QStringLiteral("");
    std::optional<QString> advisorSiteName = QStringLiteral("");
    std::optional<bool> standaloneAccess;
    bool isSSTLoginFailed = false;
};

class AdvisorInfo {
public:
    using SigningStatus = std::optional<QString>;

    AdvisorInfo();
    AdvisorInfo(const AdvisorInfo&) = delete;
    AdvisorInfo& operator=(const AdvisorInfo&) = delete;

    // "SigningInProgress", "SigningInSuccess" or "SigningInFailure"; the empty
    // text at creation.
    SigningStatus signingStatus() const;
    void setSigningStatus(const SigningStatus& status);
    platform::ObserverToken addSigningStatusObserver(platform::Observable<SigningStatus>::Observer observer);
    void removeSigningStatusObserver(platform::ObserverToken token);

    AdvisorInfoFields fields() const;
    void updateFields(const std::function<void(AdvisorInfoFields&)>& change);

    // Stores what the sign-in reply's "returnParams" carries: its texts, and the
    // Booleans of its "sharedSettingsProfile"; each only when its value has the
    // field's type, leaving the field as it was otherwise. False, storing
    // nothing, when "sstId" is not a non-empty text (the sign-in fails).
    bool applySignInReply(const QVariantMap& returnParams);

private:
    platform::Observable<SigningStatus> signingStatus_{SigningStatus(QStringLiteral(""))};
    mutable platform::Mutex mutex_;
    AdvisorInfoFields fields_ TESSERA_GUARDED_BY(mutex_);
};

// A profile error of the advisor's sign-in.
struct ProfileErrorKey {
    qint64 code = 0;                                       // "code", required
    std::optional<QString> profileErrorKeyDescription;     // "description"

    static ProfileErrorKey fromJson(const platform::JsonObject& json);
    QVariantMap toJson() const;
};

} // namespace tessera
