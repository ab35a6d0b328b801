#include "app/channels/TSTWSChannel.h"

#include "app/channels/TSJsonParser.h"
#include "app/foundation/ApplicationEnvironment.h"
#include "app/foundation/ApplicationMode.h"
#include "app/foundation/FoundationSupport.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/SignedInAdvisor.h"
#include "app/foundation/SingleSignOn.h"
#include "app/logging/TSLogger.h"
#include "platform/Base64.h"
#include "platform/Bundle.h"
#include "platform/Json.h"
#include "platform/LogRedaction.h"
#include "platform/NotificationCenter.h"
#include "platform/Queue.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "platform/http/UrlError.h"

#include "VQPerson.h"
#include "VQService.h"
#include "VQServiceChannel.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

namespace tessera {

namespace {

using platform::Error;
using platform::OptionalError;
using platform::http::UrlError;
using detail::HalyardErrorDomain;
using detail::utf8Text;

const QString ApiKey = QStringLiteral("api");
const QString ResponseCodeKey = QStringLiteral("responseCode");
const QString ReturnParamsKey = QStringLiteral("returnParams");
const QString EnableBrisaneEnvDefault = QStringLiteral("TSEnableBrisaneEnv");
const QString BaseURLTable = QStringLiteral("TSFacedeBaseURL");
const QString AppEnvironmentDefault = QStringLiteral("TSAppEnvironment");
const QString BaseURLKey = QStringLiteral("BaseURL");
const QString ServicePathTable = QStringLiteral("TolmekServicePath");
const QString UserIdKey = SignedInAdvisor::UserIdKey;
const QString ServiceTicketKey = SignedInAdvisor::ServiceTicketKey;
const QString PasswellLoginKey = QStringLiteral("PasswellLogin");
const QString InternalServerError = QStringLiteral("Internal server error");
const QString SourceFile = QStringLiteral("app/channels/TSTWSChannel.cpp");

constexpr int StatusOK = 200;
constexpr int UserSessionCreationCode = 500;
constexpr int AuthenticationFailureLimit = 3;
constexpr qint64 NoSingleSignOnCode = 920;
// The shared-settings operations, whose bodies carry no "api".
constexpr qint64 FirstSharedSettingsCode = 5001;
constexpr qint64 LastSharedSettingsCode = 5014;

TS_LOCALIZED_TEXT(serverCommunicationMessage, "LOC_TSSServerCommunicationErrorMsg")

// The longest a web-service call waits for its reply, the service request
// client's retries included: the bundle's "WebServiceReplyTimeout" in seconds,
// 20 when it has none or none that is a positive number (a sign-in is then
// answered before the host's 30 s run out).
std::chrono::milliseconds replyDeadline() {
    constexpr double DefaultSeconds = 20;
    constexpr double LongestSeconds = 24 * 3600;
    const QVariant configured = platform::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("WebServiceReplyTimeout"));
    double seconds = platform::isNumber(configured) ? platform::doubleValue(configured) : DefaultSeconds;
    if (!std::isfinite(seconds) || seconds <= 0)
        seconds = DefaultSeconds;
    return std::chrono::milliseconds(qint64(std::min(seconds, LongestSeconds) * 1000));
}

Error channelError(qint64 code, const QString& message) {
    return Error(UrlError::Domain, code, message);
}

// A bundle table as a dictionary with string keys; none when it is missing or
// is no dictionary.
std::optional<QVariantMap> loadPlist(const QString& name) {
    TSLogger::logInfo(QStringLiteral("loadPlist(name:)"));
    const auto table = platform::Bundle::main().dictionaryForResource(name);
    if (!table)
        return std::nullopt;
    return table.value();
}

// A table whose values must all be texts; none when one is not.
std::optional<QMap<QString, QString>> textTable(const QVariantMap& table) {
    QMap<QString, QString> texts;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (!platform::isString(it.value()))
            return std::nullopt;
        texts.insert(it.key(), it.value().toString());
    }
    return texts;
}

// The envelope's operation code as the service path table keys it: a
// number's decimal digits, a text as it stands.
QString codeText(const QVariant& api) {
    if (platform::isString(api))
        return api.toString();
    if (platform::isNumber(api))
        return platform::stringValue(api);
    return platform::description(api);
}

qint64 operationCode(const QString& text) {
    bool ok = false;
    const qint64 code = text.toLongLong(&ok, 10);
    return ok ? code : -1;
}

// The one reading of a reply's envelope: what a status-200 reply must carry
// before any caller reads it. Every reply has a "responseCode" that is a
// whole number, and its "returnParams", when it has them, are a dictionary;
// a success (code 0) of the operations below carries what its reader needs.
// Empty when the reply is one; otherwise what it lacks, for the log.
QString envelopeFault(qint64 operation, const QVariantMap& reply) {
    enum class Kind { List, WholeNumber, Text };
    struct Field {
        const char* name;  // in "returnParams"
        Kind kind;
    };
    static const QHash<qint64, QList<Field>> successFields{
        {500, {{"tesseraId", Kind::WholeNumber}}},   // the advisor's session
        {1052, {{"clientConfigs", Kind::List}}},     // the client configuration
        {5001, {{"sstId", Kind::Text}}},             // the shared-settings sign-in
    };
    if (!reply.contains(ResponseCodeKey))
        return QStringLiteral("the reply has no responseCode");
    const std::optional<qint64> code = platform::exactInteger(reply.value(ResponseCodeKey));
    if (!code)
        return QStringLiteral("the reply's responseCode is not a number: ")
               + platform::boundedForLog(platform::description(reply.value(ResponseCodeKey)));
    const QVariant params = reply.value(ReturnParamsKey);
    if (params.isValid() && !platform::isDictionary(params))
        return QStringLiteral("the reply's returnParams are not a dictionary");
    if (*code != 0)
        return QString();
    const QVariantMap fields = params.toMap();
    for (const Field& field : successFields.value(operation)) {
        const QVariant value = fields.value(QLatin1String(field.name));
        const bool fits = field.kind == Kind::List          ? platform::isArray(value)
                          : field.kind == Kind::WholeNumber ? platform::exactInteger(value).has_value()
                                                            : platform::isString(value) && !value.toString().isEmpty();
        if (!fits)
            return QStringLiteral("the reply of operation %1 has no usable returnParams.%2").arg(operation).arg(QLatin1String(field.name));
    }
    return QString();
}

QString responseDescription(const platform::http::Response& response) {
    return platform::format("<HTTPURLResponse> { URL: %@ } { Status Code: %d, Headers %@ }", response.url(),
                            response.statusCode(), platform::description(response.allHeaderFields()));
}

void goOffline(ApplicationMode& mode) {
    mode.setApplicationState(ApplicationMode::Offline);
}

} // namespace

TSTWSChannel::TSTWSChannel(ChannelNeighbours neighbours)
    : neighbours_(std::move(neighbours)), vqServiceWrapper_(VQServiceChannel::init()) {}

TSTWSChannel::~TSTWSChannel() = default;

std::shared_ptr<VQServiceChannel> TSTWSChannel::vqServiceWrapper() const {
    platform::MutexLock lock(mutex_);
    return vqServiceWrapper_;
}

void TSTWSChannel::setVqServiceWrapper(std::shared_ptr<VQServiceChannel> wrapper) {
    platform::MutexLock lock(mutex_);
    vqServiceWrapper_ = std::move(wrapper);
}

QString TSTWSChannel::baseURL() const {
    platform::MutexLock lock(mutex_);
    return baseURL_;
}

int TSTWSChannel::authRetryCount() const {
    platform::MutexLock lock(mutex_);
    return authRetryCount_;
}

std::optional<QString> TSTWSChannel::baseURLForEnvironment() {
    const auto& environment = neighbours_.environment;
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    (void)defaults->synchronize();
    const QVariant brisane = defaults->objectForKey(EnableBrisaneEnvDefault);
    if (platform::isBool(brisane))
        environment->setEnableBrisaneEnv(brisane.toBool());
    // The production environment, unless the pilot is enabled or the
    // machine names another environment (0 to 5) under "TSAppEnvironment".
    const QVariant chosen = defaults->objectForKey(AppEnvironmentDefault);
    bool numeric = platform::isNumber(chosen);
    const qint64 index = platform::isString(chosen) ? chosen.toString().toLongLong(&numeric) : platform::integerValue(chosen);
    const bool named = numeric && index >= ApplicationEnvironment::IT && index <= ApplicationEnvironment::BRISANE;
    environment->setAppEnvironment(environment->enableBrisaneEnv() ? ApplicationEnvironment::BRISANE
                                   : named                         ? int(index)
                                                                   : ApplicationEnvironment::PROD);
    const QString name = environment->getEnvironmentName();
    TSLogger::logInfo(QStringLiteral("Environment=") + name);

    const auto table = loadPlist(BaseURLTable);
    if (!table || !platform::isDictionary(table->value(name)))
        return std::nullopt;
    const auto entry = textTable(table->value(name).toMap());
    if (!entry || !entry->contains(BaseURLKey))
        return std::nullopt;
    return entry->value(BaseURLKey);
}

void TSTWSChannel::configureVQServiceChannel() {
    TSLogger::logInfo(QStringLiteral("configureVQServiceChannel()"));
    const auto base = baseURLForEnvironment();
    if (!base) {
        TSLogger::logCriticalError(QStringLiteral("TSFacade plist is missing !"));
        return;
    }
    TSLogger::logInfo(QStringLiteral("loadServicePathList()"));
    const auto paths = loadPlist(ServicePathTable);
    std::shared_ptr<VQServiceChannel> wrapper;
    {
        platform::MutexLock lock(mutex_);
        baseURL_ = *base;
        servicePathList_ = paths ? textTable(*paths) : std::nullopt;
        wrapper = vqServiceWrapper_;
    }
    const auto configured = wrapper->configureVQServiceInterfaceFor(*base, selfAs<TSTWSChannel>());
    if (!configured)
        TSLogger::logCriticalError(QStringLiteral("Tolmek configuration error=")
                                   + configured.error().localizedDescription());
    else
        TSLogger::logInfo(QStringLiteral("Tolmek configured successfully"));
}

void TSTWSChannel::getData(const QVariant& request, ReplyHandler handler) {
    TSLogger::logInfo(QStringLiteral("getData(_:withHandler:)"));
    processRequest(request, Method::Get, handler);
}

void TSTWSChannel::sendData(const QVariant& payload, ReplyHandler handler) {
    TSLogger::logInfo(QStringLiteral("sendData(_:withHandler:)"));
    processRequest(payload, Method::Post, handler);
}

bool TSTWSChannel::isProductWebService() const {
    return true;
}

void TSTWSChannel::processRequest(const QVariant& data, Method method, const ReplyHandler& handler) {
    const bool get = method == Method::Get;
    const QString errorLine = get ? QStringLiteral("Error in TWSChannel Get Data=")
                                  : QStringLiteral("Error in TWSChannel Send Data=");
    const auto fail = [&](const Error& error) {
        if (handler)
            handler(QVariant(), error);
    };

    if (neighbours_.mode->applicationState() == ApplicationMode::Offline) {
        const Error error = channelError(OfflineErrorCode, QStringLiteral("Application is in Offline Mode."));
        TSLogger::logInfo((get ? QStringLiteral("Error while getting data:") : QStringLiteral("Error while sending data:"))
                          + error.localizedDescription());
        TSLogger::logError(errorLine + platform::description(error));
        fail(error);
        return;
    }
    const Error missingDetails =
        channelError(MissingDetailsErrorCode, QStringLiteral("Missing/Invalid necessary details."));
    if (data.typeId() != QMetaType::QVariantMap || !data.toMap().contains(ApiKey)) {
        TSLogger::logError(errorLine + platform::description(missingDetails));
        fail(missingDetails);
        return;
    }
    QVariantMap envelope = data.toMap();
    const QString code = codeText(envelope.value(ApiKey));
    const qint64 operation = operationCode(code);
    if (operation >= FirstSharedSettingsCode && operation <= LastSharedSettingsCode)
        envelope.remove(ApiKey);

    QByteArray body;
    if (!get) {
        const auto json = platform::writeJson(envelope);
        if (!json) {
            TSLogger::logError(errorLine + platform::description(missingDetails));
            fail(missingDetails);
            return;
        }
        body = json.value();
    }

    std::optional<QString> servicePath;
    std::shared_ptr<VQServiceChannel> wrapper;
    {
        platform::MutexLock lock(mutex_);
        if (servicePathList_ && servicePathList_->contains(code))
            servicePath = servicePathList_->value(code);
        wrapper = vqServiceWrapper_;
    }
    if (!servicePath) {
        const Error invalidCode = channelError(InvalidApiCodeErrorCode, QStringLiteral("Invalid API code."));
        TSLogger::logError(QStringLiteral("Invalid API Code=") + platform::description(invalidCode));
        fail(invalidCode);
        return;
    }

    QMap<QString, QString> headers{{QStringLiteral("Accept"), QStringLiteral("application/json")},
                                   {QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    if (!get)
        headers.insert(QStringLiteral("Content-Length"), QString::number(body.size()));

    // The caller hears exactly once, whatever the client does: its reply, or
    // the time-out of the call when the reply has not come by its deadline;
    // then the call's transfer ends, and no retry of it goes out after the
    // caller has gone on.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    const platform::Cancellable deadline;
    const platform::Cancellable call;
    const std::chrono::milliseconds allowed = replyDeadline();
    platform::Queue::global()->after(allowed, [answered, handler, call, operation, servicePath = *servicePath, allowed] {
        if (answered->exchange(true))
            return;
        call.cancel();
        const Error timedOut = UrlError::make(UrlError::TimedOut, servicePath);
        TSLogger::logError(QStringLiteral("Error in TWSChannel Response=operation %1 had no reply within %2 s")
                               .arg(operation)
                               .arg(double(allowed.count()) / 1000));
        if (handler)
            handler(QVariant(), timedOut);
    }, deadline);
    const std::weak_ptr<TSTWSChannel> weakSelf = selfAs<TSTWSChannel>();
    const qsizetype bodySize = body.size();
    wrapper->serviceRequestWithServicePath(
        *servicePath, headers, body, get ? 0 : 1,
        [weakSelf, handler, answered, deadline, operation, method, bodySize, headers](
            const std::optional<platform::http::Response>& response, const QByteArray& replyBody,
            const OptionalError& error) {
            deadline.cancel();
            if (answered->exchange(true))
                return;
            if (const auto self = weakSelf.lock())
                self->processReply(handler, response, replyBody, error, operation, method, bodySize, headers);
            else if (handler)
                handler(QVariant(), error ? error : OptionalError(channelError(-1, QStringLiteral("Unknown error!"))));
        },
        call);
}

void TSTWSChannel::processReply(const ReplyHandler& handler, const std::optional<platform::http::Response>& response,
                                const QByteArray& body, const OptionalError& error, qint64 operation, Method method,
                                qsizetype requestBodySize, const QMap<QString, QString>& headers) {
    const auto answer = [&](const QVariant& reply, const OptionalError& replyError) {
        if (handler)
            handler(reply, replyError);
    };

    if (error) {
        if (error->domain() != UrlError::Domain) {
            TSLogger::logError(QStringLiteral("Error in TWSChannel Response=") + error->localizedDescription());
        } else {
            const Error communication(UrlError::Domain, response ? response->statusCode() : 0,
                                      serverCommunicationMessage());
            TSLogger::logError(QStringLiteral("Error in TWSChannel Send Data=") + platform::description(communication));
            // What failed, with the transport's reason beneath (a refused
            // certificate, a refused redirect, a time-out).
            TSLogger::logError(QStringLiteral("Error in TWSChannel Response=") + platform::description(*error));
        }
        answer(QVariant(), error);
        return;
    }

    if (response && response->statusCode() == StatusOK) {
        {
            platform::MutexLock lock(mutex_);
            authRetryCount_ = 0;
        }
        const auto parsed = platform::parseJson(body);
        if (!parsed) {
            TSLogger::logError(QStringLiteral("Error in parsing response=") + platform::description(parsed.error()));
            answer(QVariant(), parsed.error());
            return;
        }
        if (!platform::isDictionary(parsed.value())) {
            // Callers read replies as dictionaries: refused, with no error.
            TSLogger::logError(QStringLiteral("Error in parsing response=the reply is not a JSON object"));
            answer(QVariant(), std::nullopt);
            return;
        }
        QVariantMap reply = parsed->toMap();
        // A reply without its code, or with a code that is no number ("zero"),
        // would read as 0, success, to every caller; a success without what
        // its reader needs would be taken as an empty one.
        if (const QString fault = envelopeFault(operation, reply); !fault.isEmpty()) {
            TSLogger::logError(QStringLiteral("Error in parsing response=") + fault);
            answer(QVariant(), UrlError::make(UrlError::BadServerResponse, response->url()));
            return;
        }
        const QString token = response->valueForHTTPHeaderField(AuthTokenHeader);
        if (!token.isNull()) {
            if (operation == UserSessionCreationCode)
                reply.insert(AuthTokenHeader, token);
            else
                platform::NotificationCenter::defaultCenter().post(NewAuthTokenNotification, nullptr,
                                                                   {{AuthTokenHeader, token}});
        }
        answer(reply, std::nullopt);
        return;
    }

    const Error statusError = response ? Error(UrlError::Domain, response->statusCode(), responseDescription(*response))
                                       : Error(UrlError::Domain, -1, QStringLiteral("Unknown error!"));
    TSLogger::logError(QStringLiteral("Response Error=") + platform::description(statusError));
    // The request's size only: its content may carry tokens.
    const QString requestText = method == Method::Get ? QStringLiteral("(null)")
                                                      : QStringLiteral("{length = %1}").arg(requestBodySize);
    QVariantMap headerMap;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        headerMap.insert(it.key(), it.value());
    TSLogger::logInfo(QStringLiteral("Error in API with Request=") + requestText + QStringLiteral(", headers=")
                      + platform::description(headerMap));
    answer(QVariant(), statusError);
}

// --- VQServiceChannelDelegate ----------------------------------------------------------------

void TSTWSChannel::provideAuthenticationTokenWithCompletionHandler(TokenHandler handler) {
    TSLogger::logInfo(QStringLiteral("provideAuthenticationToken(withCompletionHandler:)"));
    // The client waits for the completion without a time limit: it must be
    // called exactly once on every path.
    auto once = std::make_shared<std::atomic<bool>>(false);
    auto complete = [handler, once](const QString& userName, const QString& token, const OptionalError& error) {
        if (!once->exchange(true) && handler)
            handler(userName, token, error);
    };
    // The neighbours go along by value: the channel is not touched on the main queue.
    platform::Queue::main()->async([complete, neighbours = neighbours_] {
        const auto passwell = neighbours.environment->singleSignOn();
        if (!passwell) {
            TSLogger::logInfo(QStringLiteral("Single sign-on is not available. So, application is moving to offline mode"));
            goOffline(*neighbours.mode);
            complete(QString(), QString(),
                     Error(HalyardErrorDomain, NoSingleSignOnCode,
                           QVariantMap{{PasswellLoginKey, QStringLiteral("Single sign-on is not available")}}));
            return;
        }
        passwell->authenticateUser(std::nullopt, [complete, neighbours](const std::optional<QString>& accountName,
                                                                        const std::optional<QByteArray>& ticket,
                                                                        const OptionalError& error) {
            if (error) {
                TSLogger::logInfo(QStringLiteral("Error occured in user authentication=") + platform::description(*error));
                TSLogger::logInfo(QStringLiteral("Passwell Error occured. So, application is moving to offline mode"));
                goOffline(*neighbours.mode);
                complete(QString(), QString(), error);
                return;
            }
            if (accountName && ticket) {
                const auto& session = neighbours.advisor;
                session->setInfoValue(UserIdKey, *accountName);
                session->setInfoValue(ServiceTicketKey, platform::base64Encode(*ticket));
                const QVariant stored = session->info().value(ServiceTicketKey);
                complete(*accountName, platform::isString(stored) ? stored.toString() : QString(), std::nullopt);
                return;
            }
            TSLogger::logInfo(QStringLiteral("No Request header Username and No Request Header Service Ticket. So, "
                                             "Application is moving to offline mode"));
            goOffline(*neighbours.mode);
            complete(QString(), QString(),
                     Error(HalyardErrorDomain, NoSingleSignOnCode,
                           QVariantMap{{PasswellLoginKey, QStringLiteral("Unable to get Corvana Id and Service Ticket")}}));
        });
    });
}

void TSTWSChannel::vqServiceDidCreateNewSessionWithVqService(VQService& service) {
    const auto person = service.loggedInPerson();
    const QString fullName = person ? person->fullName() : QString();
    TSLogger::logInfo(QStringLiteral("New Session Created=") + (fullName.isNull() ? QStringLiteral("nil") : fullName));
}

bool TSTWSChannel::countAuthenticationFailure() {
    platform::MutexLock lock(mutex_);
    if (authRetryCount_ >= AuthenticationFailureLimit) {
        authRetryCount_ = 0;
        return true;
    }
    ++authRetryCount_;
    return false;
}

OptionalError TSTWSChannel::vqServiceParseErrorFromHTTPResponse(VQService&, const Response& response,
                                                                const QByteArray& responseBody) {
    TSLogger::logInfo(QStringLiteral("File=") + SourceFile
                      + QStringLiteral(", method=vqService(_:parseErrorFromHTTPResponse:responseBody:)"));
    TSLogger::logInfo(QStringLiteral("HTTPResponse=") + (response ? responseDescription(*response) : QStringLiteral("nil")));
    const int status = response ? response->statusCode() : 0;
    QString message = InternalServerError;
    if (status >= 400 && status <= 598) {
        if (status == 503) {
            message = QStringLiteral("Service Unavailable");
        } else if (status == 401 || status == 403) {
            if (countAuthenticationFailure()) {
                TSLogger::logInfo(QStringLiteral("Auth retry count is over. So, application is moving to offline mode"));
                goOffline(*neighbours_.mode);
                if (const auto transport = TSCommunicationChannel::channelWithIdentifier(2))
                    transport->stopWithBlock([](const OptionalError& error) {
                        if (error)
                            TSLogger::logError(QStringLiteral("Error while stopping Long polling=")
                                               + error->localizedDescription());
                    });
            }
            message = QStringLiteral("Authenication failed");
        }
        if (!responseBody.isEmpty()) {
            if (utf8Text(responseBody))
                TSLogger::logInfo(platform::boundedForLog(platform::redactedJsonText(responseBody)));
            const auto parsed = platform::parseJson(responseBody);
            if (!parsed) {
                message = QStringLiteral("JSON parsing error for error message from server=")
                          + parsed.error().localizedDescription();
            } else if (platform::isDictionary(parsed.value())) {
                const QVariant serverMessage = parsed->toMap().value(QStringLiteral("error"));
                message = platform::isString(serverMessage) ? serverMessage.toString() : InternalServerError;
            }
        }
    }
    return Error(UrlError::Domain, status, message);
}

bool TSTWSChannel::vqServiceShouldRetryFailedRequest(VQService&, const VQServiceRequestPtr&, const Response& response,
                                                     const QByteArray& responseBody, const OptionalError& error) {
    TSLogger::logInfo(QStringLiteral("TWSChannel shouldRetryFailedRequest called"));
    if (response)
        TSLogger::logInfo(QStringLiteral("TWSChannel shouldRetryFailedRequest response ") + responseDescription(*response));
    if (error)
        TSLogger::logInfo(QStringLiteral("TWSChannel shouldRetryFailedRequest error ") + platform::description(*error));
    if (!responseBody.isNull()) {
        OptionalError conversionError;
        const QVariant dictionary = TSJsonParser::jsonToDictionry(utf8Text(responseBody), &conversionError);
        if (dictionary.isValid())
            TSLogger::logInfo(QStringLiteral("TWSChannel shouldRetryFailedRequest ") + platform::description(dictionary));
        else
            TSLogger::logInfo(QStringLiteral("TWSChannel shouldRetryFailedRequest  ")
                              + (conversionError ? platform::description(*conversionError) : QStringLiteral("(null)")));
    }
    return true;
}

void TSTWSChannel::vqServiceLogMessage(VQService&, const QString&, qint64) {}

void TSTWSChannel::vqServiceHostBecameReachable(VQService&, const QString&, bool) {}

void TSTWSChannel::vqServiceWillCreateNewSessionUsing(VQService&, const VQServiceRequestPtr&) {}

void TSTWSChannel::vqServiceCreatedNewSessionFrom(VQService&, const Response&, const QByteArray&,
                                                  const VQServiceRequestPtr&, const OptionalError&) {}

} // namespace tessera
