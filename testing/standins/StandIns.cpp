// The stand-in services of a local run, in one program: the product's web
// service (the facade and its sign-on routes) with the answers of the
// fixtures beside it, on loopback.
//
//   tessera_standins [--port <n>] [--fixtures <folder>] [--paths <TolmekServicePath.plist>]
//
// It prints "web service <base URL>" once it listens and a line for each
// request (its operation code and path, never its body), and serves until it
// is interrupted or asked to terminate.
//
// What it answers:
//   500   the advisor of advisor.json, with an MXR token header
//   1052  the client configuration of configuration.json
//   1032  the image-analysis configuration of kelvane.json
//   1001  a new session for the request's customer (session id, lsid, token)
//   1008  a fresh session token;  1055  the token validated
//   any other operation: success with empty return parameters
// and, beside them, the application's update feed (updates.json) at
// /updates/feed.json.
#include "platform/Json.h"
#include "platform/PropertyList.h"
#include "platform/Value.h"
#include "testing/http/HttpServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

using testing_support::HttpServer;

const QByteArray FacadePath = "/api/v1/tessera/facade/";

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
    WebService(QVariantMap advisor, QVariantMap configuration, QVariantMap kelvane, QVariantMap updates,
               QMap<QString, QString> operations)
        : advisor_(std::move(advisor)), kelvane_(std::move(kelvane)), updates_(std::move(updates)),
          operations_(std::move(operations)) {
        for (auto it = configuration.cbegin(); it != configuration.cend(); ++it)
            entries_.append(QVariantMap{{"name", it.key()}, {"value", it.value()}});
    }

    HttpServer::Reply answer(const HttpServer::CapturedRequest& request) {
        if (request.path == "/auth")
            return json({{"userDetails", QVariantMap{{"id", platform::number(qint64(77))},
                                                     {"firstName", advisor_.value("advisorFirstName")}}}});
        if (request.path == "/logout")
            return json({});
        if (request.path == "/updates/feed.json")
            return json(updates_);
        if (!request.path.startsWith(FacadePath))
            return HttpServer::Reply::text(404);
        const QVariantMap body = platform::parseJson(request.body).valueOr(QVariant()).toMap();
        QString api = platform::stringValue(body.value("api"));
        if (api.isEmpty())
            api = operations_.value(QString::fromUtf8(request.path.mid(FacadePath.size())));
        std::printf("web service: %s %s (%s)\n", request.method.constData(), request.path.constData(),
                    api.isEmpty() ? "unknown operation" : qPrintable(api));
        std::fflush(stdout);
        const QVariantMap input = body.value("inputParams").toMap();
        if (api == QLatin1String("500")) {
            HttpServer::Reply reply = json(success(advisor_));
            reply.headers.append(HttpServer::Field("X-Corvana-MXR-Token", "standin-mxr-token"));
            return reply;
        }
        if (api == QLatin1String("1052"))
            return json(success({{"clientConfigs", entries_}}));
        if (api == QLatin1String("1032"))
            return json({{"api", platform::number(qint64(1032))},
                         {"responseCode", platform::number(qint64(0))},
                         {"returnParams", QVariantMap{{"kelvaneConfiguration", kelvane_}}}});
        if (api == QLatin1String("1001")) {
            const int n = ++sessions_;
            const QString lsid = platform::stringValue(input.value("lsid"));
            const QString mode = platform::stringValue(input.value("mode"));
            return json(success({{"sessionId", QString::number(7000 + n)},
                                 {"lsid", lsid.isEmpty() ? QStringLiteral("LS-%1").arg(n) : lsid},
                                 {"ssToken", QStringLiteral("token-%1").arg(n)},
                                 {"ssType", "TS"},
                                 {"mode", mode.isEmpty() ? QStringLiteral("NORMAL") : mode},
                                 {"customerCorvanaId", input.value("customerCorvanaId")}}));
        }
        if (api == QLatin1String("1008"))
            return json(success({{"ssToken", QStringLiteral("token-r%1").arg(++tokens_)}}));
        if (api == QLatin1String("1055"))
            return json(success({{"isSSTokenValidated", true}}));
        return json(success({}));
    }

private:
    const QVariantMap advisor_;
    const QVariantMap kelvane_;
    const QVariantMap updates_;
    const QMap<QString, QString> operations_;  // service path -> operation code
    QVariantList entries_;
    std::atomic<int> sessions_{0};
    std::atomic<int> tokens_{0};
};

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
    parser.addOptions({port, fixtures, paths});
    parser.process(application);

    bool portRead = false;
    const uint portNumber = parser.value(port).toUInt(&portRead);
    if (!portRead || portNumber > 65535) {
        std::fprintf(stderr, "tessera_standins: not a port: %s\n", qPrintable(parser.value(port)));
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
                       fixture(folder, QStringLiteral("updates.json")).toMap(), operations);
    HttpServer server;
    server.setFallback([&service](const HttpServer::CapturedRequest& request) { return service.answer(request); });
    if (!server.listen(quint16(portNumber))) {
        std::fprintf(stderr, "tessera_standins: cannot listen on port %u\n", portNumber);
        return 3;
    }
    std::printf("web service http://127.0.0.1:%u%s\n", unsigned(server.port()), FacadePath.constData());
    std::fflush(stdout);

    // An interrupt or a termination request ends it.
    if (::pipe(stopPipe) == 0) {
        auto* stop = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, &application);
        QObject::connect(stop, &QSocketNotifier::activated, &application, [] { QCoreApplication::quit(); });
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    const int status = QCoreApplication::exec();
    server.stop();
    return status;
}
