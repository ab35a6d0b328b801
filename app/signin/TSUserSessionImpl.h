#pragma once

// The user session's state and the names its sources share (private to app/signin).

#include "app/signin/TSUserSession.h"
#include "platform/Mutex.h"
#include "platform/Value.h"

#include <QString>


namespace tessera {

struct TSUserSession::Impl {
    mutable platform::Mutex mutex;
    // privateUserInfo: none until the first sign-in reaches the session creation.
    std::optional<QVariantMap> info TESSERA_GUARDED_BY(mutex);
    std::optional<QVariantMap> authenticationResponseinfo TESSERA_GUARDED_BY(mutex);
    bool valid TESSERA_GUARDED_BY(mutex) = false;
    bool userLoggedIn TESSERA_GUARDED_BY(mutex) = false;
    qint32 autoRegistrationRetryCount TESSERA_GUARDED_BY(mutex) = 0;
    qint32 autoRegistrationMaxRetryCount TESSERA_GUARDED_BY(mutex) = 0;
    bool autoRegistrationTryAgainClick TESSERA_GUARDED_BY(mutex) = false;
    bool observingAutoRegistrationState TESSERA_GUARDED_BY(mutex) = false;
    platform::Observable<bool> sessionValid{false};
    platform::ObserverList<const QString&, const QVariant&> infoObservers;
    platform::Observable<qint32> autoRegistrationState{0};
    std::shared_ptr<LTProcessMonitor> processApi TESSERA_GUARDED_BY(mutex);
    platform::ObserverToken newAuthTokenObserver = 0;
};

namespace signin_detail {

inline const QString ServiceTicketKey = SignedInAdvisor::ServiceTicketKey;
inline const QString UserIdKey = SignedInAdvisor::UserIdKey;
inline const QString FromIdKey = QStringLiteral("fromId");
inline const QString TesseraIdKey = QStringLiteral("tesseraId");
inline const QString TesseraProfileKey = QStringLiteral("tesseraProfile");
inline const QString ScreenSharingProfileKey = QStringLiteral("screenSharingProfile");
inline const QString OutpostProfileKey = QStringLiteral("outpostProfile");
inline const QString ReturnParamsKey = QStringLiteral("returnParams");
inline const QString ResponseCodeKey = QStringLiteral("responseCode");
inline const QString ResponseMessageKey = QStringLiteral("responseMessage");
inline const QString InputParamsKey = QStringLiteral("inputParams");
inline const QString ApiKey = QStringLiteral("api");
inline const QString AutoLoginKey = QStringLiteral("autoLogin");
inline const QString IxsTokenKey = QStringLiteral("ixsToken");
inline const QString TesseraEmailIdKey = QStringLiteral("tesseraEmailId");
inline const QString AdvisorZuidKey = QStringLiteral("advisorZuid");
inline const QString ServerCommunicationMessageKey = QStringLiteral("LOC_TSSServerCommunicationErrorMsg");

// "com.corvana.Halyard" 920: no single sign-on to be had.
constexpr qint64 NoSingleSignOnErrorCode = 920;
// "unknownErrorDomain" 601: the web service could not be reached or gave no answer.
constexpr qint64 CommunicationErrorCode = 601;

// The integer value of the profile's "autoLogin" in the session information.
inline qint64 storedAutoLogin(const QVariantMap& info) {
    return platform::integerValue(info.value(TesseraProfileKey).toMap().value(AutoLoginKey));
}

} // namespace signin_detail

} // namespace tessera
