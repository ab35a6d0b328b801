/*
 * Answers a reporter's HTTP requests from state that a test sets beforehand and reads back later.
 * Each request comes in through the HTTP server's fallback handler to State::handle(), which
 * routes and counts it, lets a scripted answer go first, checks its credentials and only then uses
 * the body. One mutex guards the whole state, because handlers run on the server's connection
 * threads while tests call the setters and getters from their own. The fallback shares ownership
 * of the state, so it does not depend on the service object's address.
 */
#include "testing/eventservice/EventCollectionService.h"

#include "platform/Json.h"
#include "platform/Value.h"

#include <QRegularExpression>
#include <QSet>

#include <map>
#include <mutex>

namespace testing_support {

namespace {

using Endpoint = EventCollectionService::Endpoint;
using Received = EventCollectionService::Received;
using Listener = EventCollectionService::Listener;
using Reply = HttpServer::Reply;

// What method and path alone tell. reporterIDKind decides which credentials refusal() wants and
// whether withToken() issues a token; sessionId is set for Session and Crash, while an event batch
// names its session in the body.
struct Route {
    Endpoint endpoint;
    bool reporterIDKind;
    QString sessionId;
};

std::optional<Route> routeOf(const QByteArray& method, const QByteArray& rawPath) {
    // Group 1 is set for the v2 kind, 3 is the tail, 4 the session and 5 the crash suffix.
    // ".../Session/ab-1/crash" gives "ab-1" and "/crash", hence a Crash route; without the suffix
    // it is a Session route.
    static const QRegularExpression pattern(QStringLiteral(
        "^/api/(?:(v2/cid/service)|(v1-1/service))/(throttleCheck|events|Session/([0-9A-Za-z-]+)(/crash)?)$"));
    const QString path = QString::fromUtf8(rawPath);
    // The configuration paths have no "service" segment, so the pattern cannot match them and they
    // are compared whole.
    if (method == "GET" && path == QLatin1String("/api/v2/cid/config/TracewellReporterConfig"))
        return Route{Endpoint::Config, true, {}};
    if (method == "GET" && path == QLatin1String("/api/config/TracewellReporterConfig"))
        return Route{Endpoint::Config, false, {}};
    const auto match = pattern.match(path);
    if (!match.hasMatch())
        return std::nullopt;
    const bool reporterIDKind = !match.captured(1).isEmpty();
    const QString what = match.captured(3);
    if (what == QLatin1String("throttleCheck") && method == "GET")
        return Route{Endpoint::Throttle, reporterIDKind, {}};
    if (what == QLatin1String("events") && method == "POST")
        return Route{Endpoint::Events, reporterIDKind, {}};
    if (what.startsWith(QLatin1String("Session/")) && method == "POST")
        return Route{match.captured(5).isEmpty() ? Endpoint::Session : Endpoint::Crash, reporterIDKind,
                     match.captured(4)};
    // A known path with the wrong method ends here too: GET on events gets 404 and counts for no
    // endpoint.
    return std::nullopt;
}

Reply jsonReply(int status, const QVariantMap& object) {
    Reply reply = Reply::text(status, platform::writeJson(object).value());
    reply.headers.append(HttpServer::Field("Content-Type", "application/json"));
    return reply;
}

// The status is repeated in the body as "errorCode", so both places have to agree.
Reply errorReply(int status, const QString& text) {
    return jsonReply(status, {{QStringLiteral("error"), text}, {QStringLiteral("errorCode"), platform::number(qint64(status))}});
}

} // namespace

// handle() is the one method here that takes the mutex; the others run inside that lock. The mutex
// is not recursive, so none of them may call a public method of the service.
struct EventCollectionService::State {
    mutable std::mutex mutex;
    QString tracewellID = DefaultTracewellID;
    QSet<QString> z4Tokens;
    QSet<QString> bearerTokens;
    int tokensIssued = 0;
    bool allowEvents = true;
    QVariantMap remoteConfig{{QStringLiteral("maskUnknownDeviceConfigs"), false}};
    // One entry covers `times` requests in a row; the entries of an endpoint are used up in the
    // order they were added.
    struct Script {
        int status = 0;  // 0: stall
        int times = 0;
    };
    std::map<Endpoint, std::vector<Script>> scripts;
    std::map<Endpoint, int> counts;
    std::vector<Batch> batches;
    std::vector<SessionMetadata> sessions;
    QStringList crashed;
    Listener listener;

    // Under the lock: the scripted answer of the next request, if any.
    std::optional<Reply> scripted(Endpoint endpoint) {
        // Indexing makes an empty queue for an endpoint that was never scripted, which then leaves
        // by the test below.
        auto& queue = scripts[endpoint];
        if (queue.empty())
            return std::nullopt;
        Script& next = queue.front();
        Reply reply = next.status == 0 ? Reply() : errorReply(next.status, QStringLiteral("Scripted failure"));
        reply.neverAnswer = next.status == 0;
        // With times 2 the first request leaves 1 and the second leaves 0, which erases the entry.
        // The test follows the decrement, so an entry with 0 still answers once. `next` refers
        // into the queue and is dead after the erase.
        if (--next.times <= 0)
            queue.erase(queue.begin());
        return reply;
    }

    // Under the lock: why the request may not pass, if it may not.
    std::optional<Reply> refusal(const Route& route, const HttpServer::CapturedRequest& request) const {
        // App-id requests meet the same test at every endpoint, so they leave before the
        // reporter-id rules.
        if (!route.reporterIDKind) {
            if (!z4Tokens.contains(QString::fromUtf8(request.header("X-Corvana-KOSSA-Z4-Token"))) ||
                request.header("X-Corvana-Client-App-ID").isEmpty())
                return errorReply(401, QStringLiteral("Invalid token"));
            return std::nullopt;
        }
        // These two endpoints hand out the bearer tokens, so they ask for the reporter id instead;
        // otherwise no client could get its first token.
        if (route.endpoint == Endpoint::Throttle || route.endpoint == Endpoint::Config) {
            if (QString::fromUtf8(request.header("X-Corvana-Tracewell-ID")) != tracewellID)
                return errorReply(401, QStringLiteral("Unknown reporter"));
            return std::nullopt;
        }
        // The header is compared whole with tokens stored without a scheme: "jwt-1" passes,
        // "Bearer jwt-1" gets 401.
        if (!bearerTokens.contains(QString::fromUtf8(request.header("Authorization"))))
            return errorReply(401, QStringLiteral("Invalid token"));
        return std::nullopt;
    }

    // Needs the lock, as it changes the counter and the token set. Earlier tokens stay valid
    // beside the new one. An app-id reply passes through unchanged.
    Reply withToken(Reply reply, const Route& route) {
        if (route.reporterIDKind) {
            const QString token = QStringLiteral("jwt-%1").arg(++tokensIssued);
            bearerTokens.insert(token);
            reply.headers.append(HttpServer::Field("Authorization", "Bearer " + token.toUtf8()));
        }
        return reply;
    }

    // Under the lock: the answer, with what the request brought.
    Reply answer(const HttpServer::CapturedRequest& request, Received& received) {
        const auto route = routeOf(request.method, request.path);
        if (!route)
            return errorReply(404, QStringLiteral("Not found"));
        received.endpoint = route->endpoint;
        received.sessionId = route->sessionId;
        // Counted before scripts and credentials are looked at, so scripted, stalled and refused
        // requests count as well.
        ++counts[route->endpoint];
        // A script wins over the credential check: a request with a bad token still uses up one
        // scripted answer, and nothing it brought is stored.
        if (auto reply = scripted(route->endpoint))
            return *reply;
        if (auto refused = refusal(*route, request))
            return *refused;
        const auto body = platform::parseJson(request.body);
        switch (route->endpoint) {
        case Endpoint::Throttle:
            return withToken(jsonReply(200, {{QStringLiteral("allowEvents"), allowEvents}}), *route);
        case Endpoint::Config:
            return withToken(jsonReply(200, remoteConfig), *route);
        case Endpoint::Session:
            if (!body || !platform::isDictionary(*body))
                return errorReply(400, QStringLiteral("Bad session metadata"));
            sessions.push_back({route->sessionId, body->toMap()});
            return Reply::text(200);
        case Endpoint::Events: {
            // A body that did not parse becomes an empty map, so the one test below covers it
            // together with missing keys.
            const QVariantMap object = body ? body->toMap() : QVariantMap();
            if (!platform::isString(object.value(QStringLiteral("sessionId"))) ||
                !platform::isArray(object.value(QStringLiteral("osxEvents"))))
                return errorReply(400, QStringLiteral("Bad events"));
            batches.push_back({object.value(QStringLiteral("sessionId")).toString(),
                               object.value(QStringLiteral("osxEvents")).toList(), request.body});
            // The events path carries no session, so the listener's record takes it from the body.
            received.sessionId = batches.back().sessionId;
            received.events = batches.back().events;
            return Reply::text(200);
        }
        case Endpoint::Crash:
            if (!body || !platform::boolValue(body->toMap().value(QStringLiteral("crashed"))))
                return errorReply(400, QStringLiteral("Bad crash notice"));
            crashed.append(route->sessionId);
            return Reply::text(200);
        }
        return errorReply(404, QStringLiteral("Not found"));
    }

    Reply handle(const HttpServer::CapturedRequest& request) {
        Received received{std::nullopt, request.method, request.path, 0, {}, {}, request.bodySha256};
        Reply reply;
        Listener heard;
        {
            std::lock_guard lock(mutex);
            reply = answer(request, received);
            heard = listener;
        }
        received.status = reply.neverAnswer ? 0 : reply.status;
        // Called after the lock is released, so a listener may call failNext() or batches()
        // without deadlock. The reply goes out only once the listener returns, so a slow listener
        // delays the client.
        if (heard)
            heard(received);
        return reply;
    }
};

// The fallback is set before listening starts, so the first connection already finds it.
EventCollectionService::EventCollectionService(quint16 port) : state_(std::make_shared<State>()) {
    server_.setFallback([state = state_](const HttpServer::CapturedRequest& request) { return state->handle(request); });
    listening_ = server_.listen(port);
}

bool EventCollectionService::isListening() const {
    return listening_;
}

// Stopping joins the connection threads, so no listener call is left running. Destroying the
// service from inside its listener would make a thread join itself.
EventCollectionService::~EventCollectionService() {
    server_.stop();
}

QString EventCollectionService::host() const {
    return server_.url();
}

HttpServer& EventCollectionService::server() {
    return server_;
}

void EventCollectionService::setTracewellID(const QString& id) {
    std::lock_guard lock(state_->mutex);
    state_->tracewellID = id;
}

void EventCollectionService::acceptZ4Token(const QString& token) {
    std::lock_guard lock(state_->mutex);
    state_->z4Tokens.insert(token);
}

void EventCollectionService::setAllowEvents(bool allow) {
    std::lock_guard lock(state_->mutex);
    state_->allowEvents = allow;
}

// Replaces the whole object; default keys that are not given again are gone.
void EventCollectionService::setRemoteConfig(const QVariantMap& config) {
    std::lock_guard lock(state_->mutex);
    state_->remoteConfig = config;
}

// Queued behind earlier scripts: failNext(Events, 500, 2) and then stallNext(Events) give 500, 500
// and silence. A status of 0 would stall.
void EventCollectionService::failNext(Endpoint endpoint, int status, int times) {
    std::lock_guard lock(state_->mutex);
    state_->scripts[endpoint].push_back({status, times});
}

void EventCollectionService::stallNext(Endpoint endpoint, int times) {
    std::lock_guard lock(state_->mutex);
    state_->scripts[endpoint].push_back({0, times});
}

// The issue counter keeps running, so a later token never repeats a revoked name. Z4 tokens must
// be accepted anew.
void EventCollectionService::revokeTokens() {
    std::lock_guard lock(state_->mutex);
    state_->bearerTokens.clear();
    state_->z4Tokens.clear();
}

// An empty listener turns the calls off. A request that has already copied the old one may still
// call it after this returns.
void EventCollectionService::setListener(Listener listener) {
    std::lock_guard lock(state_->mutex);
    state_->listener = std::move(listener);
}

std::vector<EventCollectionService::Batch> EventCollectionService::batches() const {
    std::lock_guard lock(state_->mutex);
    return state_->batches;
}

std::vector<EventCollectionService::SessionMetadata> EventCollectionService::sessions() const {
    std::lock_guard lock(state_->mutex);
    return state_->sessions;
}

QStringList EventCollectionService::crashedSessions() const {
    std::lock_guard lock(state_->mutex);
    return state_->crashed;
}

int EventCollectionService::requestCount(Endpoint endpoint) const {
    std::lock_guard lock(state_->mutex);
    // find() leaves the map unchanged; an endpoint without requests has no entry and reads as 0.
    const auto found = state_->counts.find(endpoint);
    return found == state_->counts.end() ? 0 : found->second;
}

int EventCollectionService::tokensIssued() const {
    std::lock_guard lock(state_->mutex);
    return state_->tokensIssued;
}

} // namespace testing_support
