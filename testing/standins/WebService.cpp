#include "testing/standins/WebService.h"

#include "platform/Json.h"
#include "platform/Value.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace standins {

namespace {

using testing_support::HttpServer;

const QByteArray FacadePath = "/api/v1/tessera/facade/";
const QByteArray SamlPath = "/saml/";
const QByteArray PollPath = "/api/v1/tessera/lintel/poll";
const QByteArray DiagnosticsConfigPath = "/api/v1/nativebridge/config";
const QByteArray DiagnosticsSessionsPath = "/api/v1/nativebridge/diagnostics/sessions";
const QByteArray DiagnosticsNotificationsPath = "/nativebridge/diagnostics/notifications";
constexpr std::chrono::seconds PollHold{20};
const QString WholeReplyKey = QStringLiteral("$reply");
const QString AddressPlaceholder = QStringLiteral("@STANDINS@");
const QString RecordingToken = QStringLiteral("standin-qsr-token");
// The messages of a session kept for the advisor a session passes to.
constexpr qsizetype KeptMessages = 100;

QVariant number(qint64 value) {
    return platform::number(value);
}

// What the service sends of a fixture's value: keys starting with "$" are
// notes for its reader.
QVariant withoutNotes(const QVariant& value) {
    if (platform::isDictionary(value)) {
        QVariantMap map;
        const QVariantMap entry = value.toMap();
        for (auto it = entry.cbegin(); it != entry.cend(); ++it)
            if (!it.key().startsWith(u'$'))
                map.insert(it.key(), withoutNotes(it.value()));
        return map;
    }
    if (platform::isArray(value)) {
        QVariantList list;
        for (const QVariant& element : value.toList())
            list.append(withoutNotes(element));
        return list;
    }
    return value;
}

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

HttpServer::Reply json(const QVariantMap& body) {
    const auto written = platform::writeJson(body);
    if (!written) {
        // A fault of the stand-ins, shown rather than answered with nothing.
        say(QStringLiteral("web service: an answer cannot be written: %1").arg(written.error().localizedDescription()));
        return HttpServer::Reply::text(500);
    }
    HttpServer::Reply reply = HttpServer::Reply::text(200, *written);
    reply.headers.append(HttpServer::Field("Content-Type", "application/json"));
    return reply;
}

// The service's answers name their operation, as its configuration replies do.
QVariantMap success(const QString& api, const QVariantMap& returnParams) {
    return {{"api", number(api.toLongLong())},
            {"responseCode", number(0)},
            {"responseMessage", "OK"},
            {"returnParams", returnParams}};
}

QVariantMap refusal(const QString& api, qint64 code, const QString& message) {
    return {{"api", number(api.toLongLong())},
            {"responseCode", number(code)},
            {"responseMessage", message},
            {"returnParams", QVariantMap()}};
}

QString text(const QVariantMap& map, const char* key) {
    return platform::stringValue(map.value(QLatin1String(key)));
}

// The first word of a line and the rest after it.
std::pair<QString, QString> firstWord(const QString& line) {
    const QString trimmed = line.trimmed();
    const qsizetype space = trimmed.indexOf(QRegularExpression(QStringLiteral("\\s")));
    if (space < 0)
        return {trimmed, QString()};
    return {trimmed.left(space), trimmed.mid(space + 1).trimmed()};
}

std::optional<QVariantMap> jsonObject(const QString& text) {
    const auto value = platform::parseJson(text.toUtf8());
    if (!value || !platform::isDictionary(*value))
        return std::nullopt;
    return value->toMap();
}

// Any JSON value, a bare text or number too.
std::optional<QVariant> jsonValue(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    const auto wrapped = platform::parseJson(QByteArray("[") + text.toUtf8() + QByteArray("]"));
    if (!wrapped || !platform::isArray(*wrapped) || wrapped->toList().size() != 1)
        return std::nullopt;
    return wrapped->toList().first();
}

bool isOperationCode(const QString& code) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    return digits.match(code).hasMatch();
}

} // namespace

WebService::WebService(Fixtures fixtures)
    : kelvane_(std::move(fixtures.kelvane)), updates_(std::move(fixtures.updates)), paths_(std::move(fixtures.paths)),
      settingsConfiguration_(std::move(fixtures.settingsConfiguration)), advisor_(std::move(fixtures.advisor)),
      configuration_(std::move(fixtures.configuration)) {
    // An entry is the return parameters of a success, or under "$reply" a whole reply.
    for (auto it = fixtures.operations.cbegin(); it != fixtures.operations.cend(); ++it) {
        const QVariantMap entry = it.value().toMap();
        replies_.insert(it.key(), entry.contains(WholeReplyKey) ? withoutNotes(entry.value(WholeReplyKey)).toMap()
                                                                : success(it.key(), withoutNotes(entry).toMap()));
    }
}

QStringList WebService::computedOperations() {
    return {"500",  "502",  "999",  "1001", "1004", "1008", "1010", "1013", "1017", "1028", "1032",
            "1052", "1053", "1055", "1059", "1065", "2001", "5001", "5004", "5005", "5009", "6051"};
}

QStringList WebService::operations() const {
    QStringList codes;
    {
        std::lock_guard lock(mutex_);
        codes = replies_.keys() + computedOperations();
    }
    codes.removeDuplicates();
    std::sort(codes.begin(), codes.end(), [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
    QStringList listed;
    for (const QString& code : codes)
        listed.append(code + (computedOperations().contains(code) ? QStringLiteral(" computed") : QStringLiteral(" table")));
    return listed;
}

bool WebService::command(const QString& line) {
    const auto [verb, rest] = firstWord(line);
    if (verb == u"event") {
        const auto event = jsonObject(rest);
        if (!event)
            return false;
        std::lock_guard lock(mutex_);
        push(*event);
        return true;
    }
    const auto [name, value] = firstWord(rest);
    if (verb == u"answer" || verb == u"reply") {
        const auto parameters = jsonObject(value);
        if (!isOperationCode(name) || !parameters)
            return false;
        std::lock_guard lock(mutex_);
        replies_.insert(name, verb == u"answer" ? success(name, *parameters) : *parameters);
        overridden_.insert(name);
        return true;
    }
    if (verb == u"config") {
        static const QRegularExpression configName(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
        if (!configName.match(name).hasMatch() || value.isEmpty())
            return false;
        // A dictionary or a list is given as JSON, any other value as its text.
        QVariant entry = value;
        if (value.startsWith(u'{') || value.startsWith(u'[')) {
            const auto parsed = platform::parseJson(value.toUtf8());
            if (!parsed)
                return false;
            entry = *parsed;
        }
        std::lock_guard lock(mutex_);
        configuration_.insert(name, entry);
        return true;
    }
    if (verb == u"profile") {
        static const QRegularExpression key(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
        const auto entry = jsonValue(value);
        if (!key.match(name).hasMatch() || !entry)
            return false;
        std::lock_guard lock(mutex_);
        // A profile given as a dictionary goes over the profile's own keys:
        // one right changes, the others stay.
        const QVariant current = advisor_.value(name);
        if (platform::isDictionary(*entry) && platform::isDictionary(current)) {
            QVariantMap merged = current.toMap();
            const QVariantMap changes = entry->toMap();
            for (auto change = changes.cbegin(); change != changes.cend(); ++change)
                merged.insert(change.key(), change.value());
            advisor_.insert(name, merged);
        } else {
            advisor_.insert(name, *entry);
        }
        return true;
    }
    if (verb == u"recording" && (name == u"on" || name == u"off") && value.isEmpty()) {
        std::lock_guard lock(mutex_);
        recording_ = name == u"on";
        configuration_.insert(QStringLiteral("SCREEN_RECORD"), recording_ ? QStringLiteral("true") : QStringLiteral("false"));
        return true;
    }
    return false;
}

HttpServer::Reply WebService::answer(const Request& request) {
    if (request.path == "/auth") {
        std::lock_guard lock(mutex_);
        return json({{"userDetails", QVariantMap{{"id", number(77)}, {"firstName", advisor_.value("advisorFirstName")}}}});
    }
    if (request.path == "/logout")
        return json({});
    if (request.path == "/updates/feed.json")
        return json(updates_);
    if (request.path == PollPath)
        return poll(platform::parseJson(request.body).valueOr(QVariant()).toMap());
    if (request.path == DiagnosticsConfigPath || request.path == DiagnosticsSessionsPath
        || request.path == DiagnosticsNotificationsPath)
        return diagnostics(request);
    if (request.path.startsWith(SamlPath))
        return saml(request);
    if (!request.path.startsWith(FacadePath)) {
        say(QStringLiteral("web service: %1 %2 (not served)").arg(QString::fromUtf8(request.method), QString::fromUtf8(request.path)));
        return HttpServer::Reply::text(404);
    }
    return facade(request);
}

QString WebService::operationOf(const Request& request) const {
    if (request.path == PollPath)
        return QStringLiteral("poll");
    if (!request.path.startsWith(FacadePath))
        return QString();
    const QVariantMap body = platform::parseJson(request.body).valueOr(QVariant()).toMap();
    const QString api = platform::stringValue(body.value("api"));
    return api.isEmpty() ? paths_.value(QString::fromUtf8(request.path.mid(FacadePath.size()))) : api;
}

HttpServer::Reply WebService::facade(const Request& request) {
    const QVariantMap body = platform::parseJson(request.body).valueOr(QVariant()).toMap();
    const QString api = operationOf(request);
    const QVariantMap input = body.value("inputParams").toMap();
    const std::optional<QVariantMap> reply = isOperationCode(api) ? replyFor(api, input) : std::nullopt;
    QString shown = api.isEmpty() ? QStringLiteral("unknown operation") : reply ? api : api + QStringLiteral(", not answered");
    // An event publication names its event (never its text), when it is a number.
    if (const auto event = platform::exactInteger(input.value(QStringLiteral("eventId"))); event && reply)
        shown += QStringLiteral(", event %1").arg(*event);
    say(QStringLiteral("web service: %1 %2 (%3)").arg(QString::fromUtf8(request.method), QString::fromUtf8(request.path), shown));
    if (!reply)
        return json({{"responseCode", number(404)}, {"responseMessage", "Unknown operation"}});
    HttpServer::Reply answered = json(*reply);
    if (api == QLatin1String("500"))
        answered.headers.append(HttpServer::Field("X-Corvana-MXR-Token", "standin-mxr-token"));
    return answered;
}

HttpServer::Reply WebService::diagnostics(const Request& request) {
    const QVariantMap body = platform::parseJson(request.body).valueOr(QVariant()).toMap();
    if (request.path == DiagnosticsConfigPath) {
        say(QStringLiteral("diagnostics: configuration"));
        return json({{"responseCode", number(0)},
                     {"responseMessage", "ok"},
                     {"data", QVariantMap{{"diagnosticsConfigurations",
                                           QVariantMap{{"supportedTestSuiteIds", QStringList{"12"}},
                                                       {"supportedCommunicationTypes", QStringList{"CHAT", "VOICE", "EMAIL"}},
                                                       {"supportedOSTypes", QStringList{"iOS", "macOS"}},
                                                       {"sessionStatusTimeout", number(120)},
                                                       {"maxSessionCount", number(2)},
                                                       {"articleLink", "https://help.example/diagnostics"},
                                                       {"maxRetryCountPerSession", number(3)}}}}}});
    }
    std::lock_guard lock(mutex_);
    if (request.path == DiagnosticsSessionsPath) {
        const QString id = QStringLiteral("D-%1").arg(++diagnosticsSessions_);
        diagnosticsEvents_.insert(id, 0);
        say(QStringLiteral("diagnostics: session %1 for suite %2").arg(id, platform::stringValue(body.value("testSuitId"))));
        return json({{"responseCode", number(0)},
                     {"responseMessage", "invited"},
                     {"data", QVariantMap{{"diagInfo", QVariantMap{{"diagSessionId", id}, {"notificationSent", true}}},
                                          {"deviceInfo", QVariantMap{{"pushEligible", true}}}}}});
    }
    static const qint64 Progress[] = {8001, 8003, 8004};
    const QString id = platform::stringValue(body.value("diagInfo").toMap().value("diagSessionId"));
    const auto found = diagnosticsEvents_.find(id);
    if (found == diagnosticsEvents_.end()) {
        say(QStringLiteral("diagnostics: notifications of an unknown session"));
        return json({{"responseCode", number(404)}, {"responseMessage", "Unknown session"}});
    }
    const qint64 event = *found < int(std::size(Progress)) ? Progress[(*found)++] : 0;
    say(QStringLiteral("diagnostics: notification %1 of %2").arg(event).arg(id));
    return json({{"responseCode", number(0)},
                 {"responseMessage", "news"},
                 {"response", QVariantList{QVariantMap{{"eventId", number(event)}, {"sessionId", id}, {"ssType", "NBR"}}}}});
}

void WebService::setAddress(const QString& root) {
    std::lock_guard lock(mutex_);
    root_ = root;
}

// The console's SAML sign-in: the console's page with its SAML request and
// the identity provider's address, the identity provider, which answers the
// advisor's ticket with an assertion, and the console's assertion consumer,
// which answers it with the page of a launch token.
HttpServer::Reply WebService::saml(const Request& request) {
    const QByteArray step = request.path.mid(SamlPath.size());
    if (step == "request") {
        say(QStringLiteral("saml: request page"));
        QString root;
        {
            std::lock_guard lock(mutex_);
            root = root_;
        }
        HttpServer::Reply page = HttpServer::Reply::text(
            200, QStringLiteral("<html><body><form name=\"saml\" method=\"post\" action=\"%1%2identity\">"
                                "<input type=\"hidden\" name=\"SAMLRequest\" value=\"standin-saml-request\"/>"
                                "</form></body></html>").arg(root, QString::fromUtf8(SamlPath)).toUtf8());
        page.headers.append(HttpServer::Field("Content-Type", "text/html"));
        return page;
    }
    if (step == "identity") {
        const QVariantMap body = platform::parseJson(request.body).valueOr(QVariant()).toMap();
        const bool complete = body.value("samlrequest").toString() == QLatin1String("standin-saml-request")
                              && !platform::stringValue(body.value("serviceTicket")).isEmpty()
                              && !platform::stringValue(body.value("accountName")).isEmpty() && platform::isNumber(body.value("appID"));
        // What it was given, never the ticket itself.
        say(QStringLiteral("saml: identity provider asked for app %1, %2").arg(platform::stringValue(body.value("appID")),
                                                                              complete ? "with a ticket" : "incomplete"));
        if (!complete)
            return HttpServer::Reply::text(400);
        return json({{"samltoken", "standin-saml-assertion"}});
    }
    if (step == "consumer") {
        const bool answered = request.body.startsWith("SAMLResponse=");
        say(QStringLiteral("saml: assertion consumer %1").arg(answered ? "given a response" : "given nothing"));
        if (!answered)
            return HttpServer::Reply::text(400);
        return HttpServer::Reply::text(
            200, "<html><body><script>run(\"action=login&mechanism=elevate_token&token=standin-launch-token&\")</script></body></html>");
    }
    return HttpServer::Reply::text(404);
}

void WebService::stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    pushed_.notify_all();
}

void WebService::push(const QVariantMap& event) {
    events_.append({QDateTime::currentMSecsSinceEpoch(), event});
    pushed_.notify_all();
}

HttpServer::Reply WebService::poll(const QVariantMap& body) {
    const QString client = platform::stringValue(body.value("inputParams").toMap().value("clientId"));
    QVariantList fresh;
    {
        std::unique_lock lock(mutex_);
        // From the poll's own time stamp, or from the client's last answer
        // when that came before: an event pushed between an answer and the
        // next poll comes with the next poll.
        qint64 since = platform::integerValue(body.value("timestamp"));
        if (const auto answered = lastAnswer_.constFind(client); answered != lastAnswer_.cend())
            since = std::min(since, *answered);
        pushed_.wait_for(lock, PollHold, [&] {
            fresh.clear();
            // From that millisecond on: an event of that very millisecond
            // comes again at worst, and its device update is the same the
            // second time.
            for (const auto& [time, event] : events_)
                if (time >= since)
                    fresh.append(event);
            return !fresh.isEmpty() || stopping_;
        });
        lastAnswer_.insert(client, QDateTime::currentMSecsSinceEpoch());
    }
    say(QStringLiteral("web service: POST %1 (events: %2)").arg(QString::fromUtf8(PollPath)).arg(fresh.size()));
    return json({{"response", fresh}});
}

void WebService::sideEffects(const QString& api, const QVariantMap& input) {
    // A session's first event says that the advisor's window has it: its
    // device progress follows, the one device the suite's customer has signed in.
    if (api == QLatin1String("1003") && awaitingProgress_.remove(platform::stringValue(input.value("sessionId"))))
        push({{"eventId", number(2000)}, {"ssType", "TS"}, {"sessionId", input.value("sessionId")}, {"deviceCount", number(1)}});
    // The customer answers a consent request at once: the next look at its
    // status finds the answer.
    if (api == QLatin1String("1026"))
        consentRequestedAt_ = QDateTime::currentMSecsSinceEpoch();
}

std::optional<QVariantMap> WebService::tableReply(const QString& api) const {
    const auto found = replies_.constFind(api);
    if (found == replies_.cend())
        return std::nullopt;
    return *found;
}

std::optional<QVariantMap> WebService::replyFor(const QString& api, const QVariantMap& input) {
    std::lock_guard lock(mutex_);
    sideEffects(api, input);
    if (overridden_.contains(api) || !computedOperations().contains(api))
        return tableReply(api);
    return computed(api, input);
}

std::optional<QVariantMap> WebService::computed(const QString& api, const QVariantMap& input) {
    if (api == QLatin1String("500")) {
        QVariantMap advisor = advisor_;
        if (const auto saved = preferences_.constFind(text(advisor, "advisorZuid")); saved != preferences_.cend())
            advisor.insert("tesseraSettings", *saved);
        return success(api, advisor);
    }
    if (api == QLatin1String("502")) {
        // The revalidation reads its verdict from "code", the profiles as the sign-in gives them.
        QVariantMap params{{"responseCode", number(0)}, {"responseMessage", "OK"}};
        for (const char* profile : {"tesseraProfile", "screenSharingProfile", "sharedSettingsProfile"})
            params.insert(QLatin1String(profile), advisor_.value(QLatin1String(profile)).toMap());
        QVariantMap reply = success(api, params);
        reply.insert("code", number(0));
        return reply;
    }
    if (api == QLatin1String("999")) {
        if (recording_)
            return success(api, {{"qsrToken", RecordingToken}});
        return tableReply(api);
    }
    if (api == QLatin1String("1052")) {
        QVariantList entries;
        for (auto it = configuration_.cbegin(); it != configuration_.cend(); ++it) {
            QVariant value = it.value();
            if (platform::isString(value))
                value = value.toString().replace(AddressPlaceholder, root_);
            entries.append(QVariantMap{{"name", it.key()}, {"value", value}});
        }
        return success(api, {{"clientConfigs", entries}});
    }
    if (api == QLatin1String("1032"))
        return success(api, {{"kelvaneConfiguration", kelvane_}});
    if (api == QLatin1String("1001")) {
        const int n = ++sessions_;
        const QString lsid = text(input, "lsid");
        const QString mode = text(input, "mode");
        // The table's entry adds to the session's parameters.
        QVariantMap session = tableReply(api).value_or(QVariantMap()).value("returnParams").toMap();
        session.insert({{"sessionId", QString::number(7000 + n)},
                        {"lsid", lsid.isEmpty() ? QStringLiteral("LS-%1").arg(n) : lsid},
                        {"ssToken", QStringLiteral("token-%1").arg(n)},
                        {"ssType", "TS"},
                        {"mode", mode.isEmpty() ? QStringLiteral("NORMAL") : mode},
                        {"customerCorvanaId", text(input, "customerCorvanaId")}});
        // A recorded session's movie goes to the storage service with this token.
        if (recording_)
            session.insert("metaDataToken", QStringLiteral("recording-token-%1").arg(n));
        // The first session of an lsid is the one that others join.
        if (!sessionsByLsid_.contains(text(session, "lsid")))
            sessionsByLsid_.insert(text(session, "lsid"), {{"sessionId", session.value("sessionId")},
                                                          {"lsid", session.value("lsid")},
                                                          {"ssType", "TS"},
                                                          {"customerCorvanaId", session.value("customerCorvanaId")},
                                                          {"interactionId", text(input, "interactionId")}});
        awaitingProgress_.insert(text(session, "sessionId"));
        return success(api, session);
    }
    if (api == QLatin1String("1004") || api == QLatin1String("1013")) {
        // Sessions of other kinds (shared settings, the console) are not kept here.
        const QString lsid = text(input, "lsid");
        for (const char* key : {"consultInteractionId", "consultTransferKey"})
            if (const QString link = text(input, key); !link.isEmpty() && sessionsByLsid_.contains(lsid))
                consultsAndTransfers_.insert(link, lsid);
        return success(api, {});
    }
    if (api == QLatin1String("1010")) {
        QString lsid = text(input, "lsid");
        for (const char* key : {"interactionId", "consultTransferKey"})
            if (!sessionsByLsid_.contains(lsid))
                lsid = consultsAndTransfers_.value(text(input, key));
        QVariantList sessions;
        QVariantMap returnParams{{"shareType", "SSR"}};
        if (const auto found = sessionsByLsid_.constFind(lsid); found != sessionsByLsid_.cend()) {
            QVariantMap session = *found;
            returnParams.insert("primaryInteractionId", session.take("interactionId"));
            sessions.append(session);
        }
        returnParams.insert("ssrSessions", sessions);
        return success(api, returnParams);
    }
    if (api == QLatin1String("1008"))
        return success(api, {{"ssToken", QStringLiteral("token-r%1").arg(++tokens_)}});
    if (api == QLatin1String("1055"))
        return success(api, {{"isSSTokenValidated", true}});
    if (api == QLatin1String("1017") || api == QLatin1String("1059"))
        return messages(api, input);
    if (api == QLatin1String("1028")) {
        QVariantList details;
        if (consentRequestedAt_ > 0)
            details.append(QVariantMap{{"consentStatus", "YES"},
                                       {"actionTime", number(std::max(QDateTime::currentMSecsSinceEpoch(), consentRequestedAt_ + 1))},
                                       {"lintelDataToken", "standin-lintel-token"}});
        return success(api, {{"consentDetails", details}});
    }
    if (api == QLatin1String("1053")) {
        // Kept for the advisor's next sign-in, as the service keeps them.
        const QVariant settings = input.value("tesseraSettings");
        if (platform::isDictionary(settings))
            preferences_.insert(text(input, "advisorZuid"), settings.toMap());
        return success(api, {});
    }
    if (api == QLatin1String("1065"))
        return trainingQueue(api, input);
    if (api == QLatin1String("2001"))
        return consoleKey(api, input);
    if (api == QLatin1String("5001")) {
        // The shared-settings sign-in of the advisor who signed in.
        QVariantMap params{{"sstId", QStringLiteral("SST-%1").arg(text(advisor_, "tesseraId"))},
                           {"sharedSettingsProfile", advisor_.value("sharedSettingsProfile").toMap()},
                           {"businessUnit", advisor_.value("businessUnit", QStringLiteral("PW"))}};
        for (const char* key : {"tesseraId", "advisorZuid", "advisorSiteName"})
            if (platform::isString(advisor_.value(QLatin1String(key))))
                params.insert(QLatin1String(key), advisor_.value(QLatin1String(key)));
        return success(api, params);
    }
    if (api == QLatin1String("5004") || api == QLatin1String("5005") || api == QLatin1String("5009"))
        return sharedSettingsSession(api, input);
    if (api == QLatin1String("6051")) {
        if (settingsConfiguration_.isEmpty())
            return std::nullopt;
        return settingsConfiguration_;
    }
    return std::nullopt;
}

// The training queue: the advisor waits, second of three and then first of
// two, and the look after that gives the table's answer, the training account.
// The next request waits again.
std::optional<QVariantMap> WebService::trainingQueue(const QString& api, const QVariantMap& input) {
    static const struct {
        qint64 position;
        qint64 size;
    } Places[] = {{2, 3}, {1, 2}};
    int& looks = trainingLooks_[text(input, "tesseraId")];
    if (looks < int(std::size(Places))) {
        const auto place = Places[looks++];
        return success(api, {{"training", QVariantMap{{"code", number(0)},
                                                       {"queuePosition", number(place.position)},
                                                       {"queueSize", number(place.size)}}}});
    }
    looks = 0;
    return tableReply(api);
}

// A console session's key: nine digits, new at each request; the request of
// a session under way names its external key, which stays.
QVariantMap WebService::consoleKey(const QString& api, const QVariantMap& input) {
    QString external = text(input, "externalKey");
    if (external.isEmpty()) {
        external = QStringLiteral("RA-%1").arg(7000 + ++consoleSessions_);
        externalKeys_.insert(external);
    } else if (!externalKeys_.contains(external)) {
        return refusal(api, 801, QStringLiteral("Unknown console session"));
    }
    // Each key differs from the ones before; the first is 482913775.
    const qint64 key = 100000000 + (382913775 + sessionKeys_++ * 271828183) % 900000000;
    // Named for whoever reads the run, as a console names it to its advisor.
    say(QStringLiteral("console key: %1 for %2").arg(key).arg(external));
    return success(api, {{"outpostSessionKey", QString::number(key)}, {"externalKey", external}, {"ssType", "RA"}});
}

// The messages of a session (1017: one sent, or its customer's answer), and
// the ones of a session that the advisor takes over (1059).
QVariantMap WebService::messages(const QString& api, const QVariantMap& input) {
    const QString session = text(input, "sessionId");
    if (api == QLatin1String("1059"))
        return success(api, {{"messages", messagesBySession_.value(session)}});
    QVariantList& kept = messagesBySession_[session];
    if (input.contains("message")) {
        const QString id = QStringLiteral("MSG-%1").arg(++messagesSent_);
        kept.append(QVariantMap{{"messageId", id},
                                {"message", input.value("message")},
                                {"type", text(input, "type")},
                                {"status", "SENT"},
                                {"sentTime", platform::number(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0)}});
        while (kept.size() > KeptMessages)
            kept.removeFirst();
        return success(api, {{"messageId", id}});
    }
    for (QVariant& entry : kept) {
        QVariantMap message = entry.toMap();
        if (text(message, "messageId") == text(input, "messageId") && platform::isString(input.value("status"))) {
            message.insert("status", input.value("status"));
            entry = message;
        }
    }
    return success(api, {});
}

// A shared-settings session: a new one (5004), or a fresh token for one under
// way that a consult or transfer joins (5005) or that starts again (5009).
QVariantMap WebService::sharedSettingsSession(const QString& api, const QVariantMap& input) {
    QString id = text(input, api == QLatin1String("5005") ? "activeSSTSessionId" : "sstSessionId");
    if (api == QLatin1String("5004") || !sharedSettingsLsids_.contains(id)) {
        const int n = ++sharedSettingsSessions_;
        id = QStringLiteral("SST-%1").arg(n);
        sharedSettingsLsids_.insert(id, QStringLiteral("LS-SST-%1").arg(n));
    }
    return success(api, {{"sstId", text(input, "sstId")},
                         {"ssToken", QStringLiteral("sst-token-%1").arg(++sharedSettingsTokens_)},
                         {"sstSessionId", id},
                         {"ssType", "SST"},
                         {"lsid", sharedSettingsLsids_.value(id)}});
}

} // namespace standins
