#include "app/console/SAMLCommunication.h"

#include "app/console/SAMLPageRules.h"
#include "app/foundation/ApplicationMode.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSEnvironmentTable.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TAVHTTPService.h"
#include "app/logging/TSApplicationLine.h"
#include "app/signin/TSUserSession.h"
#include "platform/Base64.h"
#include "platform/http/Response.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/Queue.h"
#include "platform/Task.h"
#include "platform/Value.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>

namespace tessera {

namespace {

const char* const SignIn = "SAMLCommunication";
const QString HalyardDomain = QStringLiteral("com.corvana.Halyard");

QString configuredText(const char* name) {
    const auto value = TSConfigurationManager::loadedValueForName(QLatin1String(name));
    return value && platform::isString(*value) ? value->toString() : QString();
}

qint32 configuredInteger(const char* name) {
    const auto value = TSConfigurationManager::loadedValueForName(QLatin1String(name));
    return value ? qint32(platform::integerValue(*value)) : 0;
}

void reportEvent(qint64 identifier, const char* message) {
    TSEventManager::logEventWithEventId(identifier, QLatin1String(message));
}

qint64 nowMilliseconds() {
    return QDateTime::currentMSecsSinceEpoch();
}

int statusOf(const std::shared_ptr<tav::TAVHTTPServiceRequest>& request) {
    const auto response = request ? request->httpResponse() : std::nullopt;
    return response ? response->statusCode() : 0;
}

bool succeeded(const std::shared_ptr<tav::TAVHTTPServiceRequest>& request, const platform::OptionalError& error) {
    return !error && request && statusOf(request) == 200;
}

QString describe(const platform::OptionalError& error) {
    return error ? error->localizedDescription() : QString();
}

} // namespace

std::shared_ptr<SAMLCommunication> SAMLCommunication::create(std::shared_ptr<const ApplicationMode> mode) {
    return std::shared_ptr<SAMLCommunication>(new SAMLCommunication(std::move(mode)));
}

bool SAMLCommunication::isOffline() const {
    return mode_->applicationState() == ApplicationMode::Offline;
}

namespace {

// The console's sign-in for its callers: one SAMLCommunication per attempt,
// kept until its listener has heard.
class SAMLSignInService : public ConsoleSAMLSignIn {
public:
    explicit SAMLSignInService(std::shared_ptr<const ApplicationMode> mode) : mode_(std::move(mode)) {}
    void authenticateAndLaunch(TokenHandler handler) override {
        const auto signIn = SAMLCommunication::create(mode_);
        signIn->authenticateAndLaunch([signIn, handler](const QString& token, const platform::OptionalError& error) mutable {
            const auto kept = std::move(signIn);
            if (handler)
                handler(token, error);
        });
    }
    void launchWithToken(const QString& token, std::function<void()> completion) override {
        SAMLCommunication::launchWithToken(token, [completion](const platform::OptionalError&) {
            if (completion)
                completion();
        });
    }

private:
    const std::shared_ptr<const ApplicationMode> mode_;
};

} // namespace

void SAMLCommunication::install(std::shared_ptr<const ApplicationMode> mode) {
    ConsoleSAMLSignIn::setShared(std::make_shared<SAMLSignInService>(std::move(mode)));
}

void SAMLCommunication::listenWithBlock(Listener listener) {
    listener_ = std::move(listener);
}

void SAMLCommunication::authenticateAndLaunch(Listener listener) {
    listener_ = std::move(listener);
    platform::Queue::global()->async([self = shared_from_this()] {
        reportEvent(3089, "SAML: Start login");
        self->getSAMLRequest();
    });
}

void SAMLCommunication::finish(const QString& token, const platform::OptionalError& error) {
    if (const Listener listener = std::exchange(listener_, nullptr))
        listener(token, error);
}

void SAMLCommunication::send(const QString& url, qint32 method, const QByteArray& body, const QVariantMap& headers, Reply reply,
                             platform::http::Request::RedirectCheck redirectCheck) {
    stepStart_ = nowMilliseconds();
    auto request = std::make_shared<tav::TAVHTTPServiceRequest>(url, method, body);
    if (!headers.isEmpty())
        request->addHTTPHeaderFields(headers);
    request->setRedirectCheck(std::move(redirectCheck));
    // No address: the step fails at once, as a request that could not go.
    if (request->url().isEmpty()) {
        const platform::Error error(QStringLiteral("NSURLErrorDomain"), -1002, QStringLiteral("unsupported URL"));
        TS_LOG_INFO_IN(SignIn, "error: %@", describe(error));
        reply(request, error);
        return;
    }
    if (!service_)
        service_ = tav::TAVHTTPService::create();
    service_->addRequest(request, [reply](const std::shared_ptr<tav::TAVHTTPServiceRequest>& done, const platform::OptionalError& error) {
        if (error)
            TS_LOG_INFO_IN(SignIn, "error: %@", describe(error));
        reply(done, error);
    });
}

void SAMLCommunication::getSAMLRequest() {
    const QString url = configuredText("SAML_REQUEST_URL");
    TS_LOG_INFO_IN(SignIn, "Get SAMLRequest from Outpost...");
    const auto self = shared_from_this();
    send(url, tav::TAVHTTPServiceRequest::HTTPMethodGET, QByteArray(), {}, [self](const auto& request, const platform::OptionalError& error) {
        if (!succeeded(request, error)) {
            self->finish(QString(), ConsoleSAMLSignIn::signInFailedError());
            TS_LOG_WARNING_IN(SignIn, "getSAMLRequest=Fail; HttpStatusCode=%ld Error=%@", qint64(statusOf(request)), describe(error));
            reportEvent(3090, "SAML: Unable to fetch SAMLReq from Outpost.Type=HttpError.");
            return;
        }
        const QByteArray body = request->responseHTTPBody();
        const QString page = saml::utf8Text(body);
        const QString token = saml::extractToken(page);
        if (!token.isEmpty()) {
            self->finish(token, std::nullopt);
            return;
        }
        if (page.isEmpty())
            TS_LOG_WARNING_IN(SignIn, "SAMLRequest=parse error. Error in html parsing");
        const std::optional<QVariantMap> attributes = saml::getSAMLRequestAttributes(body);
        if (!attributes) {
            // The page itself stays out of the log: only its length.
            TS_LOG_INFO_IN(SignIn, "getSAMLRequest=Fail; Error=SamlReq missing from Outpost; Response_Outpost=[%lld bytes]",
                           qint64(body.size()));
            self->finish(QString(), ConsoleSAMLSignIn::signInFailedError());
            reportEvent(3090, "SAML: Unable to fetch SAMLReq from Outpost.Type=InvalidKey.");
            return;
        }
        self->samlRequest_ = attributes->value(QStringLiteral("SAMLRequest")).toString();
        TS_LOG_INFO_IN(SignIn, "getSAMLRequest=Success; TIME_TAKEN=%f", double(nowMilliseconds() - self->stepStart_));
        self->getSamlResponseFromIDP(attributes->contains(QStringLiteral("actionURL"))
                                         ? std::optional(attributes->value(QStringLiteral("actionURL")).toString())
                                         : std::nullopt);
    });
}

bool SAMLCommunication::isAllowedIdentityProvider(const QUrl& address) {
    if (!address.isValid() || address.host().isEmpty())
        return false;
    const QString environment = TSEnvironmentTable::current().environmentName;
    const QString scheme = address.scheme().toLower();
    const QHostAddress host(address.host());
    const bool loopback = address.host() == QLatin1String("localhost") || (!host.isNull() && host.isLoopback());
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && loopback && environment == QLatin1String("DEV")))
        return false;
    const QString path = platform::Bundle::main().pathForResource(QStringLiteral("SAMLIdentityProviders"), QStringLiteral("plist"));
    const auto table = path.isEmpty() ? platform::Expected<QVariant>(platform::Error(HalyardDomain, 0))
                                      : platform::readPropertyListFile(path);
    if (!table || !platform::isDictionary(*table))
        return false;
    // "host" allows the scheme's own port, "host:port" that port alone.
    const int port = address.port(scheme == QLatin1String("https") ? 443 : 80);
    for (const QVariant& allowed : table->toMap().value(environment).toList()) {
        if (!platform::isString(allowed))
            continue;
        QUrl entry;
        entry.setAuthority(allowed.toString(), QUrl::StrictMode);
        if (entry.isValid() && entry.userInfo().isEmpty() && entry.host().compare(address.host(), Qt::CaseInsensitive) == 0
            && entry.port(scheme == QLatin1String("https") ? 443 : 80) == port)
            return true;
    }
    return false;
}

void SAMLCommunication::getSamlResponseFromIDP(const std::optional<QString>& actionURL) {
    const qint32 appID = configuredInteger("OUTPOST_APP_ID");
    const QVariantMap info = TSUserSession::currentSession()->info();
    const QVariant ticket = info.value(SignedInAdvisor::ServiceTicketKey);
    const QVariant account = info.value(SignedInAdvisor::UserIdKey);
    if (!ticket.isValid() || !actionURL || !account.isValid() || appID == 0) {
        finish(QString(), ConsoleSAMLSignIn::signInFailedError());
        TS_LOG_WARNING_IN(SignIn, "getSamlResponse=Fail; Error=SamlResponse mandatory parameter missing");
        if (isOffline())
            reportEvent(3094, "SAML: Unable to login; mandatory parameter missing");
        return;
    }
    // The advisor's ticket goes to a known identity provider only.
    if (!isAllowedIdentityProvider(QUrl(*actionURL))) {
        finish(QString(), ConsoleSAMLSignIn::signInFailedError());
        TS_LOG_WARNING_IN(SignIn, "getSamlResponse=Fail; Error=identity provider not allowed: %@", QUrl(*actionURL).host());
        return;
    }
    const QJsonObject body{{QStringLiteral("serviceTicket"), decodeStringTo64(platform::stringValue(ticket)).value_or(QString())},
                           {QStringLiteral("samlrequest"), samlRequest_},
                           {QStringLiteral("appID"), appID},
                           {QStringLiteral("accountName"), platform::stringValue(account)}};
    TS_LOG_INFO_IN(SignIn, "Get SAMLResponse from ZU...");
    const auto self = shared_from_this();
    send(*actionURL, tav::TAVHTTPServiceRequest::HTTPMethodPOST, QJsonDocument(body).toJson(QJsonDocument::Indented),
         {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}, {QStringLiteral("Accept"), QStringLiteral("application/json")}},
         [self](const auto& request, const platform::OptionalError& error) {
             if (!succeeded(request, error)) {
                 self->finish(QString(), ConsoleSAMLSignIn::signInFailedError());
                 TS_LOG_WARNING_IN(SignIn, "getSamlResponse=Fail; HttpStatusCode=%ld Error=%@", qint64(statusOf(request)), describe(error));
                 reportEvent(3091, "SAML: Unable to fetch SAMLResp from ZU");
                 return;
             }
             const QByteArray reply = request->responseHTTPBody();
             const QJsonDocument document = QJsonDocument::fromJson(reply);
             if (document.isObject() && document.object().contains(QStringLiteral("samltoken"))) {
                 const QJsonValue token = document.object().value(QStringLiteral("samltoken"));
                 if (token.isString()) {
                     self->samlResponse_ = encodeStringTo64(token.toString());
                     TS_LOG_INFO_IN(SignIn, "getSamlResponse=Success; TIME_TAKEN=%f", double(nowMilliseconds() - self->stepStart_));
                     self->postSamlResponseToSP();
                     return;
                 }
                 self->finish(QString(), ConsoleSAMLSignIn::signInFailedError());
                 TS_LOG_WARNING_IN(SignIn, "getSamlResponse=Fail; Error=SamlResponse could not be encoded");
                 if (self->isOffline())
                     reportEvent(3094, "SAML: Unable to login; Tessera offline");
                 return;
             }
             self->finish(QString(), ConsoleSAMLSignIn::signInFailedError());
             TS_LOG_WARNING_IN(SignIn, "getSamlResponse=Fail; Error=SamlResponse missing from ZU/KOSSA; Response_ZU=[%lld bytes]",
                               qint64(reply.size()));
             if (self->isOffline()) {
                 reportEvent(3094, "SAML: Unable to login; Tessera offline");
                 return;
             }
             reportEvent(3091, "SAML: Unable to fetch SAMLResp from ZU");
             TS_LOG_WARNING_IN(SignIn, "SAMLResponse failed; resetting ctauthToken as null to get MXRCookie and ctauthToken refreshed");
             TSUserSession::currentSession()->refreshLoginToken();
         },
         // A hop off the provider's origin goes to a known identity provider too, or the ticket stays here.
         [](const QString&, const QString& to) { return isAllowedIdentityProvider(QUrl(to)); });
}

void SAMLCommunication::postSamlResponseToSP() {
    const QString url = configuredText("SAML_PROVIDER_URL");
    TS_LOG_INFO_IN(SignIn, "Get LaunchToken from Outpost...");
    const auto self = shared_from_this();
    send(url, tav::TAVHTTPServiceRequest::HTTPMethodPOST, saml::assertionConsumerBody(samlResponse_),
         {{QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded")}},
         [self](const auto& request, const platform::OptionalError& error) {
             if (!succeeded(request, error)) {
                 self->finish(QString(), ConsoleSAMLSignIn::signInFailedError());
                 TS_LOG_WARNING_IN(SignIn, "getSAMLLaunchToken=Fail; HttpStatusCode=%ld Error=%@", qint64(statusOf(request)), describe(error));
                 reportEvent(3092, "SAML: Post response to Outpost failed");
                 return;
             }
             const QByteArray reply = request->responseHTTPBody();
             TS_LOG_INFO_IN(SignIn, "SAML LAUNCHTOKEN RECEIVED, TIME_TAKEN=%f", double(nowMilliseconds() - self->stepStart_));
             const QString token = saml::extractToken(saml::utf8Text(reply));
             if (!token.isEmpty()) {
                 self->finish(token, std::nullopt);
                 return;
             }
             self->finish(QString(), ConsoleSAMLSignIn::signInFailedError());
             TS_LOG_WARNING_IN(SignIn, "getSAMLLaunchToken=Fail; InvalidToken; Reponse_Outpost=[%lld bytes]", qint64(reply.size()));
             reportEvent(3092, "SAML: Invalid token from Outpost");
         },
         // The assertion goes to the consumer, and off its origin only to a host of the allow-list.
         [](const QString&, const QString& to) { return isAllowedIdentityProvider(QUrl(to)); });
}

void SAMLCommunication::launchWithToken(const QString& token, LaunchCompletion completion) {
    TS_LOG_INFO_IN(SignIn, "getSAMLLaunchToken=Success; LAUNCH BRC with received token");
    TSUtility::outpostRepresentativeConsoleDetails([token, completion](const std::optional<QVariantMap>& details) {
        const QString path = details ? platform::stringValue(details->value(QStringLiteral("outpostAppPath"))) : QString();
        const QString executable = path.isEmpty() ? QString() : platform::Bundle(path).executablePath();
        if (executable.isEmpty()) {
            if (completion)
                completion(platform::Error(HalyardDomain, 301));
            return;
        }
        platform::Task task;
        task.setExecutablePath(executable);
        // The console needs the token on its command line; it reaches no log line.
        task.setArguments({QStringLiteral("--run-script"), saml::LoginScriptPrefix + token});
        task.setStandardOutput(platform::Task::Output::Inherit);
        task.setStandardError(platform::Task::Output::Inherit);
        const auto launched = task.launch();
        if (!launched) {
            TS_LOG_ERROR_IN(SignIn, "%s:TaskLaunchError=%@", "+[SAMLCommunication launchWithToken::]", launched.error().localizedDescription());
            if (completion)
                completion(launched.error());
            return;
        }
        platform::Queue::main()->async([] { reportEvent(3093, "SAML: OutpostRepConsole launched"); });
        if (completion)
            completion(std::nullopt);
    });
}

std::optional<QString> SAMLCommunication::decodeStringTo64(const QString& text) {
    const auto bytes = platform::base64Decode(text);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

QString SAMLCommunication::encodeStringTo64(const QString& text) {
    return platform::base64Encode(text.toUtf8());
}

} // namespace tessera
