// The stand-in services of a local run, in one program: the product's web
// service (the facade and its sign-on routes) with the answers of the
// fixtures beside it, on loopback.
//
//   tessera_standins [--port <n>] [--storage-port <n>] [--fixtures <folder>] [--paths <TolmekServicePath.plist>]
//   tessera_standins --list-operations     (the operation codes it answers, and ends)
//
// It prints "web service <base URL>" once it listens and a line for each
// request (its operation code and path, never its body), and serves until it
// is interrupted or asked to terminate.
//
// What it answers:
//   500   the advisor of advisor.json, with an MXR token header, and the
//         preferences last saved with 1053
//   1052  the client configuration of configuration.json
//   1032  the image-analysis configuration of kelvane.json
//   1001  a new session for the request's customer (session id, lsid, token),
//         with the return parameters of operations.json's "1001" besides
//   1004, 1013  a consult or transfer of a session of 1001, kept: its consult
//         interaction and its transfer key lead to the session
//   1010  the active sessions of an interaction: the session of the lsid
//         asked for, or the one a consult or transfer led to from that
//         interaction or with that key; none when there is none
//   1008  a fresh session token;  1055  the token validated
//   5004  a new shared-settings session (its id, token and lsid)
//   6051  the shared-settings configuration: the application's own, read
//         beside its table of service paths (SettingsConfiguration.plist)
// and the server events' long poll (lintel/poll): each poll is answered
// with the events pushed from its time stamp on (or from the client's last
// answer, when that came first), or held until there is one (at most 20 s,
// then an empty list). A session of 1001 pushes its device
// progress at its first event (1003): the one device the suite's customer
// has signed in.
//   1053  the advisor's preferences, kept for the next sign-in
//   every other operation of operations.json: success with its return parameters
//   any other operation: the error "Unknown operation", so that a gap shows
// (a configuration value's "@STANDINS@" is the address it listens at); and,
// beside them, the application's update feed (updates.json) at
// /updates/feed.json; the console's SAML sign-in under /saml/: its request
// page, whose form names the identity provider here, the identity provider,
// and the assertion consumer, whose page holds the console's launch token;
// and the remote diagnostics back end: its configuration (suite 12 over
// chat, voice or e-mail), a new diagnostics session for each start, and each
// session's notifications, one event a poll: the invitation accepted (8001),
// the run started (8003), the run passed (8004). On a port of its own the
// file storage service of the uploads: "storage <endpoint>" once it
// listens, "storage: <method> <path>" for each request; the recording service of the recording framework:
// "recording <resource URL>", "recording: segment of <recording> ..." for each
// segment.
//
// Commands on standard input change the answers while it runs:
//   answer <code> <JSON object>     success with these return parameters from now on
//   reply <code> <JSON object>      this whole reply from now on (an error, say)
//   event <JSON object>             a server event for the long poll
//   save-recordings <folder>        each recording's segments as one movie there
#include "platform/Json.h"
#include "platform/PropertyList.h"
#include "platform/Value.h"
#include "testing/http/HttpServer.h"
#include "testing/recording/RecordingServiceStandIn.h"
#include "testing/storage/OstromStandIn.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <csignal>
#include <cstdio>

#include <unistd.h>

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

QVariant fixture(const QString& folder, const QString& name) {
    QFile file(folder + u'/' + name);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tessera_standins: cannot read %s\n", qPrintable(file.fileName()));
        std::exit(2);
    }
    const auto value = platform::parseJson(file.readAll());
    if (!value || !platform::isDictionary(*value)) {
        std::fprintf(stderr, "tessera_standins: %s is not a JSON object\n", qPrintable(file.fileName()));
        std::exit(2);
    }
    return *value;
}

HttpServer::Reply json(const QVariantMap& body) {
    HttpServer::Reply reply = HttpServer::Reply::text(200, platform::writeJson(body).valueOr(QByteArray("{}")));
    reply.headers.append(HttpServer::Field("Content-Type", "application/json"));
    return reply;
}

QVariantMap success(const QVariantMap& returnParams) {
    return {{"responseCode", platform::number(qint64(0))}, {"responseMessage", "OK"}, {"returnParams", returnParams}};
}

class WebService {
public:
    WebService(QVariantMap advisor, QVariantMap configuration, QVariantMap kelvane, QVariantMap updates, QVariantMap operations,
               QMap<QString, QString> paths, QVariantMap settingsConfiguration)
        : advisor_(std::move(advisor)), kelvane_(std::move(kelvane)), updates_(std::move(updates)), paths_(std::move(paths)),
          settingsConfiguration_(std::move(settingsConfiguration)) {
        for (auto it = configuration.cbegin(); it != configuration.cend(); ++it)
            entries_.append(QVariantMap{{"name", it.key()}, {"value", it.value()}});
        // An entry is the return parameters of a success, or under "$reply" a whole reply.
        for (auto it = operations.cbegin(); it != operations.cend(); ++it) {
            const QVariantMap entry = it.value().toMap();
            replies_.insert(it.key(), entry.contains(WholeReplyKey) ? entry.value(WholeReplyKey).toMap() : success(entry));
        }
    }

    // The operations answered by code rather than by the table.
    static QStringList computedOperations() {
        return {"500", "1001", "1004", "1008", "1010", "1013", "1032", "1052", "1053", "1055", "5004", "6051"};
    }

    QStringList operations() const {
        std::lock_guard lock(mutex_);
        QStringList all = replies_.keys() + computedOperations();
        all.removeDuplicates();
        std::sort(all.begin(), all.end(), [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
        return all;
    }

    // A command of standard input; false when it is not one.
    bool command(const QString& line) {
        const QString verb = line.section(u' ', 0, 0);
        if (verb == u"event") {
            const auto event = platform::parseJson(line.section(u' ', 1).toUtf8());
            if (!event || !platform::isDictionary(*event))
                return false;
            std::lock_guard lock(mutex_);
            push(event->toMap());
            return true;
        }
        const QString code = line.section(u' ', 1, 1);
        const auto value = platform::parseJson(line.section(u' ', 2).toUtf8());
        if ((verb != u"answer" && verb != u"reply") || code.isEmpty() || !value || !platform::isDictionary(*value))
            return false;
        std::lock_guard lock(mutex_);
        replies_.insert(code, verb == u"answer" ? success(value->toMap()) : value->toMap());
        computedOverridden_.insert(code);
        return true;
    }

    HttpServer::Reply answer(const HttpServer::CapturedRequest& request) {
        if (request.path == "/auth")
            return json({{"userDetails", QVariantMap{{"id", platform::number(qint64(77))},
                                                     {"firstName", advisor_.value("advisorFirstName")}}}});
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
        const QVariantMap body = platform::parseJson(request.body).valueOr(QVariant()).toMap();
        QString api = platform::stringValue(body.value("api"));
        if (api.isEmpty())
            api = paths_.value(QString::fromUtf8(request.path.mid(FacadePath.size())));
        const QVariantMap input = body.value("inputParams").toMap();
        const std::optional<QVariantMap> reply = replyFor(api, input);
        say(QStringLiteral("web service: %1 %2 (%3)")
                .arg(QString::fromUtf8(request.method), QString::fromUtf8(request.path),
                     api.isEmpty() ? QStringLiteral("unknown operation") : reply ? api : api + QStringLiteral(", not answered")));
        if (!reply)
            return json({{"responseCode", platform::number(qint64(404))}, {"responseMessage", "Unknown operation"}});
        HttpServer::Reply answered = json(*reply);
        if (api == QLatin1String("500"))
            answered.headers.append(HttpServer::Field("X-Corvana-MXR-Token", "standin-mxr-token"));
        return answered;
    }

    // The remote diagnostics back end.
    HttpServer::Reply diagnostics(const HttpServer::CapturedRequest& request) {
        const auto number = [](qint64 value) { return platform::number(value); };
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

    // Where it listens ("http://127.0.0.1:<port>"): configuration values
    // name it as "@STANDINS@".
    void setAddress(const QString& root) {
        std::lock_guard lock(mutex_);
        root_ = root;
        for (QVariant& entry : entries_) {
            QVariantMap map = entry.toMap();
            if (platform::isString(map.value("value")))
                map.insert("value", map.value("value").toString().replace(QStringLiteral("@STANDINS@"), root));
            entry = map;
        }
    }

    // The console's SAML sign-in: the console's page with its SAML request
    // and the identity provider's address, the identity provider, which
    // answers the advisor's ticket with an assertion, and the console's
    // assertion consumer, which answers it with the page of a launch token.
    HttpServer::Reply saml(const HttpServer::CapturedRequest& request) {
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

    // Ends the polls held open, so that the server can stop.
    void stop() {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        pushed_.notify_all();
    }

private:
    // Called with the lock held.
    void push(const QVariantMap& event) {
        events_.append({QDateTime::currentMSecsSinceEpoch(), event});
        pushed_.notify_all();
    }

    HttpServer::Reply poll(const QVariantMap& body) {
        const QString client = platform::stringValue(body.value("inputParams").toMap().value("clientId"));
        QVariantList fresh;
        {
            std::unique_lock lock(mutex_);
            // From the poll's own time stamp, or from the client's last
            // answer when that came before: an event pushed between an answer
            // and the next poll comes with the next poll.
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

    static void say(const QString& line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    }

    std::optional<QVariantMap> replyFor(const QString& api, const QVariantMap& input) {
        std::lock_guard lock(mutex_);
        // A session's first event says that the advisor's window has it:
        // its device progress follows.
        if (api == QLatin1String("1003") && awaitingProgress_.remove(platform::stringValue(input.value("sessionId"))))
            push({{"eventId", platform::number(qint64(2000))},
                  {"ssType", "TS"},
                  {"sessionId", input.value("sessionId")},
                  {"deviceCount", platform::number(qint64(1))}});
        if (computedOverridden_.contains(api) || !computedOperations().contains(api)) {
            const auto found = replies_.constFind(api);
            if (found == replies_.cend())
                return std::nullopt;
            return *found;
        }
        if (api == QLatin1String("500")) {
            QVariantMap advisor = advisor_;
            if (const auto saved = preferences_.constFind(platform::stringValue(advisor.value("advisorZuid"))); saved != preferences_.cend())
                advisor.insert("tesseraSettings", *saved);
            return success(advisor);
        }
        if (api == QLatin1String("1052"))
            return success({{"clientConfigs", entries_}});
        if (api == QLatin1String("1032"))
            return QVariantMap{{"api", platform::number(qint64(1032))},
                               {"responseCode", platform::number(qint64(0))},
                               {"returnParams", QVariantMap{{"kelvaneConfiguration", kelvane_}}}};
        if (api == QLatin1String("1001")) {
            const int n = ++sessions_;
            const QString lsid = platform::stringValue(input.value("lsid"));
            const QString mode = platform::stringValue(input.value("mode"));
            // The table's entry adds to the session's parameters (a recording's token, say).
            QVariantMap session = replies_.value(api).value("returnParams").toMap();
            session.insert({{"sessionId", QString::number(7000 + n)},
                            {"lsid", lsid.isEmpty() ? QStringLiteral("LS-%1").arg(n) : lsid},
                            {"ssToken", QStringLiteral("token-%1").arg(n)},
                            {"ssType", "TS"},
                            {"mode", mode.isEmpty() ? QStringLiteral("NORMAL") : mode},
                            {"customerCorvanaId", input.value("customerCorvanaId")}});
            // The first session of an lsid is the one that others join.
            if (!sessionsByLsid_.contains(platform::stringValue(session.value("lsid"))))
                sessionsByLsid_.insert(platform::stringValue(session.value("lsid")),
                                       {{"sessionId", session.value("sessionId")},
                                        {"lsid", session.value("lsid")},
                                        {"ssType", "TS"},
                                        {"customerCorvanaId", session.value("customerCorvanaId")},
                                        {"interactionId", input.value("interactionId")}});
            awaitingProgress_.insert(platform::stringValue(session.value("sessionId")));
            return success(session);
        }
        if (api == QLatin1String("1004") || api == QLatin1String("1013")) {
            // Sessions of other kinds (shared settings, the console) are not kept here.
            const QString lsid = platform::stringValue(input.value("lsid"));
            for (const char* key : {"consultInteractionId", "consultTransferKey"})
                if (const QString link = platform::stringValue(input.value(key)); !link.isEmpty() && sessionsByLsid_.contains(lsid))
                    consultsAndTransfers_.insert(link, lsid);
            return success({});
        }
        if (api == QLatin1String("1010")) {
            QString lsid = platform::stringValue(input.value("lsid"));
            for (const char* key : {"interactionId", "consultTransferKey"})
                if (!sessionsByLsid_.contains(lsid))
                    lsid = consultsAndTransfers_.value(platform::stringValue(input.value(key)));
            QVariantList sessions;
            QVariantMap returnParams{{"shareType", "SSR"}};
            if (const auto found = sessionsByLsid_.constFind(lsid); found != sessionsByLsid_.cend()) {
                QVariantMap session = *found;
                returnParams.insert("primaryInteractionId", session.take("interactionId"));
                sessions.append(session);
            }
            returnParams.insert("ssrSessions", sessions);
            return success(returnParams);
        }
        if (api == QLatin1String("1008"))
            return success({{"ssToken", QStringLiteral("token-r%1").arg(++tokens_)}});
        if (api == QLatin1String("1055"))
            return success({{"isSSTokenValidated", true}});
        if (api == QLatin1String("5004")) {
            const int n = ++sharedSettingsSessions_;
            return success({{"sstId", input.value("sstId")},
                            {"ssToken", QStringLiteral("sst-token-%1").arg(n)},
                            {"sstSessionId", QStringLiteral("SST-%1").arg(n)},
                            {"ssType", "SST"},
                            {"lsid", QStringLiteral("LS-SST-%1").arg(n)}});
        }
        if (api == QLatin1String("6051")) {
            if (settingsConfiguration_.isEmpty())
                return std::nullopt;
            return settingsConfiguration_;
        }
        if (api == QLatin1String("1053")) {
            // Kept for the advisor's next sign-in, as the service keeps them.
            const QVariant settings = input.value("tesseraSettings");
            if (platform::isDictionary(settings))
                preferences_.insert(platform::stringValue(input.value("advisorZuid")), settings.toMap());
            return success({});
        }
        return std::nullopt;
    }

    const QVariantMap advisor_;
    const QVariantMap kelvane_;
    const QVariantMap updates_;
    const QMap<QString, QString> paths_;  // service path -> operation code
    const QVariantMap settingsConfiguration_;  // the whole reply of 6051
    QVariantList entries_;
    QString root_;  // where it listens
    mutable std::mutex mutex_;
    QMap<QString, QVariantMap> replies_;       // by operation code
    QSet<QString> computedOverridden_;         // computed operations a command answers instead
    QMap<QString, QVariantMap> preferences_;   // by advisor id
    QMap<QString, QVariantMap> sessionsByLsid_;  // the sessions started, by lsid
    QMap<QString, QString> consultsAndTransfers_;  // consult interaction or transfer key -> lsid
    QSet<QString> awaitingProgress_;  // sessions of 1001 whose device progress is not pushed yet
    QList<std::pair<qint64, QVariantMap>> events_;  // pushed, with the time they were, in milliseconds
    QHash<QString, qint64> lastAnswer_;  // by client: when its last poll was answered
    std::condition_variable pushed_;
    bool stopping_ = false;
    int sessions_ = 0;
    int sharedSettingsSessions_ = 0;
    int diagnosticsSessions_ = 0;
    QMap<QString, int> diagnosticsEvents_;  // by diagnostics session: the events answered so far
    int tokens_ = 0;
};

// The application's shared-settings configuration reply; empty without one.
QVariantMap settingsConfiguration(const QString& path) {
    const auto read = platform::readPropertyListFile(path);
    return read && platform::isDictionary(*read) ? read->toMap() : QVariantMap();
}

int stopPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(stopPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The stand-in services of a local run."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("The web service's port (0: any free one)."),
                                  QStringLiteral("n"), QStringLiteral("8480"));
    const QCommandLineOption fixtures(QStringLiteral("fixtures"), QStringLiteral("The folder of the answers."),
                                      QStringLiteral("folder"), QStringLiteral(TESSERA_STANDIN_FIXTURES));
    const QCommandLineOption paths(QStringLiteral("paths"), QStringLiteral("The application's table of service paths."),
                                   QStringLiteral("plist"), QStringLiteral(TESSERA_SERVICE_PATHS));
    const QCommandLineOption storagePort(QStringLiteral("storage-port"), QStringLiteral("The storage service's port (0: any free one)."),
                                         QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption list(QStringLiteral("list-operations"), QStringLiteral("Prints the operation codes answered, and ends."));
    parser.addOptions({port, storagePort, fixtures, paths, list});
    parser.process(application);

    bool portRead = false;
    const uint portNumber = parser.value(port).toUInt(&portRead);
    bool storagePortRead = false;
    const uint storagePortNumber = parser.value(storagePort).toUInt(&storagePortRead);
    if (!portRead || portNumber > 65535 || !storagePortRead || storagePortNumber > 65535) {
        std::fprintf(stderr, "tessera_standins: not a port: %s\n",
                     qPrintable(portRead && portNumber <= 65535 ? parser.value(storagePort) : parser.value(port)));
        return 2;
    }
    QMap<QString, QString> operations;
    const auto table = platform::readPropertyListFile(parser.value(paths));
    if (!table || !platform::isDictionary(*table)) {
        std::fprintf(stderr, "tessera_standins: cannot read the service paths %s\n", qPrintable(parser.value(paths)));
        return 2;
    }
    const QVariantMap entries = table->toMap();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        operations.insert(it.value().toString(), it.key());

    const QString folder = parser.value(fixtures);
    WebService service(fixture(folder, QStringLiteral("advisor.json")).toMap(),
                       fixture(folder, QStringLiteral("configuration.json")).toMap(),
                       fixture(folder, QStringLiteral("kelvane.json")).toMap(),
                       fixture(folder, QStringLiteral("updates.json")).toMap(),
                       fixture(folder, QStringLiteral("operations.json")).toMap(), operations,
                       settingsConfiguration(QFileInfo(parser.value(paths)).dir().filePath(QStringLiteral("SettingsConfiguration.plist"))));
    if (parser.isSet(list)) {
        std::printf("%s\n", qPrintable(service.operations().join(u'\n')));
        return 0;
    }
    HttpServer server;
    server.setFallback([&service](const HttpServer::CapturedRequest& request) { return service.answer(request); });
    if (!server.listen(quint16(portNumber))) {
        std::fprintf(stderr, "tessera_standins: cannot listen on port %u\n", portNumber);
        return 3;
    }
    service.setAddress(QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    std::printf("web service http://127.0.0.1:%u%s\n", unsigned(server.port()), FacadePath.constData());

    // The file storage service of the uploads, on a port of its own, keeping
    // what it receives in a folder that goes with the program.
    QTemporaryDir storageFolder;
    testing_support::OstromStandIn storage(storageFolder.path());
    if (!storageFolder.isValid() || !storage.listen(quint16(storagePortNumber))) {
        std::fprintf(stderr, "tessera_standins: the storage service cannot listen\n");
        return 3;
    }
    std::printf("storage %s\n", qPrintable(storage.endpoint()));
    // The recording service of the recording framework's segments.
    testing_support::RecordingServiceStandIn recording;
    if (!recording.isListening()) {
        std::fprintf(stderr, "tessera_standins: the recording service cannot listen\n");
        return 3;
    }
    std::printf("recording %s\n", qPrintable(recording.resourceURL()));
    std::fflush(stdout);
    // Each storage request as a line, once it is answered.
    std::size_t reported = 0;
    // And each segment that the recording service accepts.
    qsizetype segments = 0;
    auto* storageLog = new QTimer(&application);
    QObject::connect(storageLog, &QTimer::timeout, &application, [&storage, &reported, &recording, &segments] {
        const auto requests = storage.server().requests();
        for (; reported < requests.size(); ++reported) {
            const auto& request = requests[reported];
            std::printf("storage: %s %s\n", request.method.constData(), request.path.constData());
        }
        const auto uploads = recording.uploads();
        for (; segments < uploads.size(); ++segments) {
            const auto& upload = uploads[segments];
            std::printf("recording: segment of %s answered %d%s\n", qPrintable(upload.recordingUUID), upload.answeredStatus,
                        upload.fields.value(QStringLiteral("lastFile")) == u"true" ? " (the last)" : "");
        }
        std::fflush(stdout);
    });
    storageLog->start(200);

    // An interrupt or a termination request ends it.
    if (::pipe(stopPipe) == 0) {
        auto* stop = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, &application);
        QObject::connect(stop, &QSocketNotifier::activated, &application, [] { QCoreApplication::quit(); });
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    // Commands on standard input; its end changes nothing.
    QByteArray pending;
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &application);
    QObject::connect(input, &QSocketNotifier::activated, &application, [&pending, &service, &recording, input] {
        char block[4096];
        const ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
        if (n <= 0) {
            input->setEnabled(false);
            return;
        }
        pending.append(block, qsizetype(n));
        if (pending.size() > (1 << 20))
            pending.clear();  // no command is this long
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (line.isEmpty())
                continue;
            if (line.startsWith(QStringLiteral("save-recordings "))) {
                // Each recording's segments put back together, as one movie in the folder.
                const QString folder = line.section(u' ', 1);
                int saved = 0;
                for (const QString& uuid : recording.recordingUUIDs())
                    saved += recording.writeRecording(uuid, QDir(folder).filePath(uuid + QStringLiteral(".mp4")));
                std::printf("recordings saved %d\n", saved);
                std::fflush(stdout);
                continue;
            }
            std::printf(service.command(line) ? "command taken: %s\n" : "not a command: %s\n", qPrintable(line.section(u' ', 0, 1)));
            std::fflush(stdout);
        }
    });
    const int status = QCoreApplication::exec();
    service.stop();
    server.stop();
    return status;
}
