// The session creation on the web service (api 500) and the advisor's
// profiles and access rights built from its reply.

#include "app/signin/TSUserSession.h"

#include "app/NativeBridge/base/NativeBridgeData.h"
#include "app/channels/TSCommunicationChannel.h"
#include "app/foundation/ApplicationEnvironment.h"
#include "app/foundation/ApplicationMode.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSUtility.h"
#include "app/foundation/TracewellReporterHelper.h"
#include "app/logging/TSApplicationLine.h"
#include "app/sharedsettings/SharedSettingsUserSession.h"
#include "app/signin/SignInNeighbours.h"
#include "app/signin/TSUserSessionImpl.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"

#include "LTProcessMonitor.h"

namespace tessera {

using namespace signin_detail;
using platform::Error;
using platform::OptionalError;

namespace {

constexpr qint64 SessionCreationApi = 500;
constexpr qint64 HostApplicationRefusalCode = 1007;
// Operating-system versions as major * 10000 + minor * 100 + patch.
constexpr qint64 Release10_12 = 101200;
constexpr qint64 Release10_15 = 101500;
constexpr qint64 Release12 = 120000;

const QString LaunchTokenDefault = QStringLiteral("launchToken");
const QString ReuseLaunchTokenDefault = QStringLiteral("reuseLaunchToken");
const QString HostApplicationDefault = QStringLiteral("HOST_APPLICATION");
const QString EnableVisionOSFeaturesDefault = QStringLiteral("TSEnableVisionOSFeatures");
const QString EnableHumanMappingDefault = QStringLiteral("EnableHumanMapping");
const QString EnableDiagnosticsAccessDefault = QStringLiteral("EnableDiagnosticsAccess");
const QString YesText = QStringLiteral("YES");
const QString NoText = QStringLiteral("NO");

Error communicationError() {
    return Error(TSUserSession::UnknownErrorDomain, CommunicationErrorCode, localizedText(ServerCommunicationMessageKey));
}

// A present value as it stands, else the fallback.
QVariant valueOr(const QVariantMap& map, const QString& key, const QVariant& fallback) {
    const QVariant value = map.value(key);
    return value.isValid() && !platform::isNull(value) ? value : fallback;
}

// A text that is neither absent nor empty, else the fallback.
QVariant textOr(const QVariantMap& map, const QString& key, const QString& fallback) {
    const QVariant value = map.value(key);
    if (!value.isValid() || platform::isNull(value) || (platform::isString(value) && value.toString().isEmpty()))
        return fallback;
    return value;
}

// A right as the server sends it (a number or a boolean), else the default.
QVariant right(const QVariantMap& profile, const QString& key, const QVariant& fallback) {
    const QVariant value = profile.value(key);
    return platform::isNumber(value) || platform::isBool(value) ? value : fallback;
}

QVariant errorValue(const Error& error) {
    return QVariant::fromValue(error);
}

// The profile's refusal: its code (601 when absent) and message (empty when absent).
Error profileError(const QVariantMap& profile) {
    const QVariant code = profile.value(ResponseCodeKey);
    const QVariant message = profile.value(ResponseMessageKey);
    return Error(TSUserSession::ServerResponseErrorDomain,
                 code.isValid() ? platform::integerValue(code) : CommunicationErrorCode,
                 platform::isString(message) ? message.toString() : QStringLiteral(""));
}

bool granted(const QVariantMap& profile) {
    const QVariant code = profile.value(ResponseCodeKey);
    return code.isValid() && !platform::isNull(code) && platform::integerValue(code) == 0;
}

QVariantMap sessionCreationRequest() {
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    const auto liveMonitoring = SignInNeighbours::current().liveMonitoring;
    platform::DictionaryBuilder parameters;
    if (liveMonitoring->isLiveMonitoringInProgress()) {
        const QString token = liveMonitoring->lmToken();
        parameters.set(QStringLiteral("launchToken"), token.isNull() ? QVariant() : QVariant(token))
            .set(QStringLiteral("reuseLaunchToken"), NoText);
    } else if (SignInNeighbours::current().mode->isStandalone()) {
        parameters.set(QStringLiteral("launchToken"), QStringLiteral(""))
            .set(QStringLiteral("reuseLaunchToken"), NoText);
    } else {
        const QString token = defaults->stringForKey(LaunchTokenDefault);
        const bool reuse = defaults->stringForKey(ReuseLaunchTokenDefault) == YesText;
        parameters.set(QStringLiteral("launchToken"), token.isNull() ? QVariant() : QVariant(token))
            .set(QStringLiteral("reuseLaunchToken"), reuse ? YesText : NoText);
    }
    const platform::Bundle bundle = platform::Bundle::main();
    const auto infoText = [&bundle](const char* key) {
        return platform::stringValue(bundle.objectForInfoDictionaryKey(QString::fromLatin1(key)));
    };
    parameters.set(FromIdKey, TSUserSession::currentSession()->info().value(FromIdKey))
        .set(QStringLiteral("apiVersion"), infoText("ApiVersion"))
        .set(QStringLiteral("osVersion"), TSUtility::getOSVersionAsStringOtherFormat())
        .set(QStringLiteral("tesseraVersion"), infoText("CFBundleShortVersionString"))
        .set(QStringLiteral("buildNumber"), infoText("CFBundleVersion"))
        .set(QStringLiteral("appId"), QString::number(PasswellWrapper::deploymentApplicationId()));
    return {{ApiKey, platform::number(SessionCreationApi)}, {InputParamsKey, parameters.map()}};
}

// The refusal's error: the server's code and message (with the version
// details of the reply, in pairs), or 601 without a message.
Error refusalError(const QVariantMap& reply) {
    const QVariant message = reply.value(ResponseMessageKey);
    if (!message.isValid() || platform::isNull(message))
        return communicationError();
    QVariantMap userInfo{{Error::LocalizedDescriptionKey, platform::stringValue(message)}};
    const QVariantMap returnParams = reply.value(ReturnParamsKey).toMap();
    for (const auto& [first, second] : {std::pair{QStringLiteral("currentTesseraVer"), QStringLiteral("newTesseraVer")},
                                        std::pair{QStringLiteral("currentOSXVer"), QStringLiteral("minOSXVer")}}) {
        if (returnParams.contains(first) && returnParams.contains(second)) {
            userInfo.insert(first, returnParams.value(first));
            userInfo.insert(second, returnParams.value(second));
        }
    }
    return Error(TSUserSession::ServerResponseErrorDomain, platform::exactInteger(reply.value(ResponseCodeKey)).value_or(0),
                 userInfo);
}

} // namespace

void TSUserSession::createUserSession(SessionHandler handler) {
    TS_LOG_FUNCTION("-[TSUserSession createUserSession:]");
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!channel) {
        if (handler)
            handler(nullptr, communicationError());
        return;
    }
    const std::weak_ptr<TSUserSession> weak = weak_from_this();
    // The request and its reply carry the launch token and the auth token:
    // neither is logged.
    channel->sendData(sessionCreationRequest(), [weak, handler](const QVariant& reply, const OptionalError& error) {
        if (const auto self = weak.lock())
            self->handleSessionCreationReply(reply, error, handler);
        else if (handler)
            handler(nullptr, communicationError());
    });
}

void TSUserSession::handleSessionCreationReply(const QVariant& reply, const OptionalError& error,
                                               const SessionHandler& handler) {
    TS_LOG_FUNCTION("-[TSUserSession createUserSession:]_block_invoke");
    const auto fail = [&handler](const Error& failure) {
        if (handler)
            handler(nullptr, failure);
    };
    if (error || !platform::isDictionary(reply)) {
        if (error)
            TS_LOG_ERROR("Create user session failed with error=%@", *error);
        fail(communicationError());
        return;
    }
    const QVariantMap answer = reply.toMap();
    // The channel has read the envelope: the code is a whole number, and a
    // success carries the advisor's id.
    const std::optional<qint64> code = platform::exactInteger(answer.value(ResponseCodeKey));
    setAuthenticationResponseinfo(answer);
    if (code == HostApplicationRefusalCode) {
        const QVariant unit = answer.value(ReturnParamsKey).toMap().value(QStringLiteral("businessUnit"));
        const QString unitText = platform::isString(unit) ? unit.toString() : QString();
        const QString host = unitText.isEmpty() || unitText == QStringLiteral("PW") ? QStringLiteral("Bastion")
                                                                                      : QStringLiteral("Lumenor");
        SignInNeighbours::current().shell->setHostApp(host);
        (void)platform::UserDefaults::standardUserDefaults()->setObject(host, HostApplicationDefault);
    } else if (code == 0) {
        sessionCreationSucceeded(answer, handler);
        return;
    }
    // A refusal.
    setAuthenticationFlagToAgent(false);
    setIsValid(false);
    fail(refusalError(answer));
}

void TSUserSession::sessionCreationSucceeded(const QVariantMap& reply, const SessionHandler& handler) {
    TS_LOG_FUNCTION("-[TSUserSession createUserSession:]_block_invoke");
    // An advisor without automatic login keeps no identity-service token.
    QVariantMap trimmed = reply;
    QVariantMap returnParams = trimmed.value(ReturnParamsKey).toMap();
    QVariantMap tesseraProfile = returnParams.value(TesseraProfileKey).toMap();
    if (tesseraProfile.contains(AutoLoginKey) && !platform::boolValue(tesseraProfile.value(AutoLoginKey))) {
        tesseraProfile.remove(TesseraEmailIdKey);
        tesseraProfile.remove(IxsTokenKey);
        returnParams.insert(TesseraProfileKey, tesseraProfile);
        trimmed.insert(ReturnParamsKey, returnParams);
    }
    setIsValid(true);

    const QVariant topToken = reply.value(AuthTokenKey);
    const QVariant token = topToken.isValid() ? topToken : returnParams.value(AuthTokenKey);
    const QVariantMap screenSharingProfile = returnParams.value(ScreenSharingProfileKey).toMap();
    SignInNeighbours::current().shell->keepAdvisorIdentity(
        {platform::stringValue(returnParams.value(AdvisorZuidKey)), platform::stringValue(tesseraProfile.value(IxsTokenKey)),
         platform::stringValue(tesseraProfile.value(TesseraEmailIdKey)), platform::stringValue(token)},
        returnParams.contains(QStringLiteral("tesseraSettings"))
            ? std::optional<QVariant>(returnParams.value(QStringLiteral("tesseraSettings")))
            : std::nullopt);

    const QVariantMap previous = info();
    const bool brisane = SignInNeighbours::current().environment->enableBrisaneEnv();
    QVariant visionOS = valueOr(returnParams, QStringLiteral("visionOSEnabled"), brisane);
    const QVariant visionOSDefault = platform::UserDefaults::standardUserDefaults()->objectForKey(EnableVisionOSFeaturesDefault);
    if (visionOSDefault.isValid())
        visionOS = platform::boolValue(visionOSDefault);
    platform::DictionaryBuilder stored;
    for (const char* key : {"advisorEmailId", "advisorFirstName", "advisorLastName", "advisorZuid", "tesseraId"})
        stored.set(QString::fromLatin1(key), valueOr(returnParams, QString::fromLatin1(key), QStringLiteral("")));
    stored.set(UserIdKey, previous.value(UserIdKey))
        .set(ServiceTicketKey, previous.value(ServiceTicketKey))
        .set(FromIdKey, previous.value(FromIdKey))
        .set(AuthTokenKey, token);
    for (const char* key : {"advisorProviderDesc", "advisorSiteName", "advisorRoleDesc"})
        stored.set(QString::fromLatin1(key), textOr(returnParams, QString::fromLatin1(key), QStringLiteral("UNKNOWN")));
    const QVariant unit = textOr(returnParams, QStringLiteral("businessUnit"), QStringLiteral("PW"));
    stored.set(QStringLiteral("businessUnit"), unit)
        .set(QStringLiteral("advisorBusinessUnit"), unit)
        .set(QStringLiteral("windlassEnabled"), valueOr(returnParams, QStringLiteral("windlassEnabled"), QStringLiteral("0")))
        .set(QStringLiteral("liveMonitoringAccessFlag"), screenSharingProfile.value(QStringLiteral("liveMonitoringAccess")))
        .set(QStringLiteral("visionOSKelvaneEnabled"), valueOr(returnParams, QStringLiteral("visionOSKelvaneEnabled"), true))
        .set(QStringLiteral("visionOSRecordingEnabled"),
             valueOr(returnParams, QStringLiteral("visionOSRecordingEnabled"), brisane))
        .set(QStringLiteral("visionOSEnabled"), visionOS);
    setInfo(stored);

    createProfilesWithAuthenticationResponseDict(trimmed);

    const QVariantMap current = info();
    const qint64 autoLogin = storedAutoLogin(current);
    if (autoLogin == 1) {
        const QVariant profileToken = current.value(TesseraProfileKey).toMap().value(IxsTokenKey);
        const std::optional<QString> ixsToken =
            getIXSToken(platform::isString(profileToken) ? std::optional<QString>(profileToken.toString()) : std::nullopt);
        if (!ixsToken) {
            if (handler)
                handler(nullptr, Error(UnknownErrorDomain, CommunicationErrorCode,
                                       QStringLiteral("Auto Registration is not successful")));
            return;
        }
        sendAutoRegistrationRequest(*ixsToken);
    } else if (autoLogin == -1) {
        setAutoRegistrationState(3);
    }

    if (handler)
        handler(shared_from_this(), std::nullopt);
    TracewellReporterHelper::enableTracewellReporter();
    setAuthenticationFlagToAgent(true);
    setIsSessionValid(true);
    {
        platform::MutexLock lock(d_->mutex);
        d_->userLoggedIn = true;
    }
}

void TSUserSession::sendAutoRegistrationRequest(const std::optional<QString>& token) {
    const QVariantMap current = info();
    platform::DictionaryBuilder parameters;
    parameters.set(QStringLiteral("token"), token ? QVariant(*token) : QVariant())
        .set(QStringLiteral("emailId"), current.value(TesseraProfileKey).toMap().value(TesseraEmailIdKey))
        .set(QStringLiteral("zuid"), current.value(AdvisorZuidKey));
    const QVariantMap request{
        {QStringLiteral("autoRegistration"),
         QVariantMap{{QStringLiteral("key"), QStringLiteral("startAutoRegistration")},
                     {QStringLiteral("requestParam"), parameters.map()}}}};
    if (const auto link = TSCommunicationChannel::channelWithIdentifier(1))
        link->sendData(request, nullptr);
}

void TSUserSession::createProfilesWithAuthenticationResponseDict(const QVariantMap& reply) {
    TS_LOG_FUNCTION("-[TSUserSession createProfilesWithAuthenticationResponseDict:]");
    const QVariantMap returnParams = reply.value(ReturnParamsKey).toMap();
    const auto mode = SignInNeighbours::current().mode;

    // Remote diagnostics.
    const auto fetchNativeBridgeConfig = SignInNeighbours::current().shell->nativeBridgeConfigFetcher();
    if (fetchNativeBridgeConfig && returnParams.contains(TesseraIdKey)) {
        const QString tesseraId = platform::stringValue(returnParams.value(TesseraIdKey));
        const QVariantMap bridgeProfile = returnParams.value(QStringLiteral("nativeBridgeProfile")).toMap();
        bool access = false;
        if (bridgeProfile.contains(QStringLiteral("diagnosticsAccess"))) {
            access = platform::boolValue(bridgeProfile.value(QStringLiteral("diagnosticsAccess")));
            NativeBridgeData::shared()->setDiagnosticsAccess(access);
        }
        if (access) {
            fetchNativeBridgeConfig(tesseraId);
        } else if (platform::UserDefaults::standardUserDefaults()->boolForKey(EnableDiagnosticsAccessDefault)) {
            NativeBridgeData::shared()->setDiagnosticsAccess(true);
            fetchNativeBridgeConfig(tesseraId);
        }
    }

    const qint64 osVersion = TSUtility::getOSVersion();
    const QVariantMap tesseraProfile = returnParams.value(TesseraProfileKey).toMap();
    const QVariant ixsToken = valueOr(tesseraProfile, IxsTokenKey, QStringLiteral(""));
    const QVariant emailId = valueOr(tesseraProfile, TesseraEmailIdKey, QStringLiteral(""));
    const qint64 profileAutoLogin = platform::integerValue(tesseraProfile.value(AutoLoginKey));
    qint64 autoLogin = profileAutoLogin;
    if (osVersion < Release10_12 || platform::stringValue(ixsToken).isEmpty() || platform::stringValue(emailId).isEmpty())
        autoLogin = profileAutoLogin == 1 ? -1 : 0;

    QVariantMap screenSharingProfile = returnParams.value(ScreenSharingProfileKey).toMap();
    const QVariant iOSSupport = right(screenSharingProfile, QStringLiteral("iOSSupport"), platform::number(qint64(0)));
    const QVariant zero = platform::number(qint64(0));
    QVariant ocrAccess = right(screenSharingProfile, QStringLiteral("ocrAccess"), false);
    if (osVersion < Release10_15)
        ocrAccess = false;
    QVariant humanMapping = right(screenSharingProfile, QStringLiteral("humanMappingEnabled"), false);
    bool rewriteHumanMapping = false;
    if (osVersion < Release12) {
        humanMapping = false;
        rewriteHumanMapping = true;
    } else if (platform::UserDefaults::standardUserDefaults()->boolForKey(EnableHumanMappingDefault)) {
        humanMapping = true;
        rewriteHumanMapping = true;
    }
    if (rewriteHumanMapping)
        screenSharingProfile.insert(QStringLiteral("humanMappingEnabled"), humanMapping);
    const QVariant nimbraIds = screenSharingProfile.value(QStringLiteral("NimbraIds"));
    const QVariantMap rights{
        {QStringLiteral("restrictedAccess"), right(screenSharingProfile, QStringLiteral("restrictedAccess"), false)},
        {QStringLiteral("plexaAccess"), right(screenSharingProfile, QStringLiteral("plexaAccess"), false)},
        {QStringLiteral("liveMonitoringAccess"), right(screenSharingProfile, QStringLiteral("liveMonitoringAccess"), zero)},
        {QStringLiteral("tamarackAccess"), right(screenSharingProfile, QStringLiteral("tamarackAccess"), zero)},
        {QStringLiteral("iOSSupport"), iOSSupport},
        {QStringLiteral("standaloneAccess"),
         right(screenSharingProfile, QStringLiteral("standaloneAccess"), mode->isStandalone())},
        {QStringLiteral("trainingModeAccess"), right(screenSharingProfile, QStringLiteral("trainingModeAccess"), false)},
        {QStringLiteral("phoneNumberAccess"), right(screenSharingProfile, QStringLiteral("phoneNumberAccess"), false)},
        {QStringLiteral("ocrAccess"), ocrAccess},
        {QStringLiteral("kelvaneManualMaskingEnabled"),
         right(screenSharingProfile, QStringLiteral("kelvaneManualMaskingEnabled"), false)},
        {QStringLiteral("messageAccess"), right(screenSharingProfile, QStringLiteral("messageAccess"), true)},
        {QStringLiteral("NimbraIds"), platform::isArray(nimbraIds) ? nimbraIds : QVariantList()},
    };

    OptionalError iOSError;
    if (platform::integerValue(iOSSupport) == 0)
        iOSError = Error(IOSResponseErrorDomain, 2001, localizedText(QStringLiteral("LOC_iOSSupportErrorMessage")));
    else if (osVersion < Release10_12)
        iOSError = Error(IOSResponseErrorDomain, 2002, localizedText(QStringLiteral("LOC_iOS_OSSupportErrorMessage")));

    QVariantMap storedProfile = rights;
    if (granted(tesseraProfile)) {
        storedProfile.insert(QStringLiteral("tesseraAccess"), QStringLiteral("YES"));
        storedProfile.insert(QStringLiteral("humanMappingEnabled"), humanMapping);
        storedProfile.insert(AutoLoginKey, platform::number(autoLogin));
        storedProfile.insert(IxsTokenKey, ixsToken);
        storedProfile.insert(TesseraEmailIdKey, emailId);
    } else {
        storedProfile.insert(QStringLiteral("tesseraAccess"), QStringLiteral("NO"));
        storedProfile.insert(QStringLiteral("profileErrorKey"), errorValue(profileError(tesseraProfile)));
    }
    if (iOSError)
        storedProfile.insert(QStringLiteral("iOSProfileErrorKey"), errorValue(*iOSError));

    const QVariantMap consoleProfile = returnParams.value(OutpostProfileKey).toMap();
    QVariantMap storedConsole;
    if (!granted(consoleProfile)) {
        storedConsole = {{QStringLiteral("outpostAccess"), QStringLiteral("NO")},
                         {QStringLiteral("profileErrorKey"), errorValue(profileError(consoleProfile))}};
    } else {
        const auto monitor = LTProcessMonitor::init();
        monitor->setMonitorDelegate(std::weak_ptr<ProcessMonitorDelegate>(shared_from_this()));
        {
            platform::MutexLock lock(d_->mutex);
            d_->processApi = monitor;
        }
        const QVariant saml = valueOr(consoleProfile, QStringLiteral("isSAMLEnabled"), platform::number(qint64(0)));
        storedConsole = {{QStringLiteral("outpostAccess"), QStringLiteral("YES")},
                         {QStringLiteral("isSAMLEnabled"), saml},
                         {QStringLiteral("outpostAWSEnabled"), valueOr(consoleProfile, QStringLiteral("outpostAWSEnabled"), false)}};
        SignInNeighbours::current().shell->setIsSAMLUser(platform::boolValue(saml));
        const std::weak_ptr<LTProcessMonitor> weakMonitor = monitor;
        TSConfigurationManager::configurationForName(QStringLiteral("OUTPOST_BUNDLE_IDENTIFIER"),
                                                     [weakMonitor](const QVariant& value, const OptionalError&) {
                                                         const auto watcher = weakMonitor.lock();
                                                         if (watcher && platform::isString(value) && !value.toString().isEmpty())
                                                             watcher->startProcessMonitoring(value.toString());
                                                     });
    }

    const bool hasScreenSharingProfile = rewriteHumanMapping || returnParams.contains(ScreenSharingProfileKey);
    updateInfo([&](QVariantMap& stored) {
        stored.insert(OutpostProfileKey, storedConsole);
        stored.insert(TesseraProfileKey, storedProfile);
        if (hasScreenSharingProfile)
            stored.insert(ScreenSharingProfileKey, screenSharingProfile);
    });
    SharedSettingsUserSession::shared()->setProfile(returnParams.value(QStringLiteral("sharedSettingsProfile")).toMap());
}

} // namespace tessera
