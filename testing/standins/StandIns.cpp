// The stand-in services of a local run, in one program: the product's web
// service (the facade and its sign-on routes) with the answers of the
// fixtures beside it, on loopback.
//
//   tessera_standins [--port <n>] [--storage-port <n>] [--events-port <n>] [--fixtures <folder>]
//                    [--paths <TolmekServicePath.plist>]
//   tessera_standins --list-operations     (the operation codes it answers, each "computed" or "table", and ends)
//
// It prints "web service <base URL>" once it listens and a line for each
// request (its operation code and path, and the event of an event's
// publication, never its body), and serves until it is interrupted or asked
// to terminate.
//
// What the web service answers, each as the real service would, so that
// every road of the programs finishes:
//   500   the advisor of advisor.json, with an MXR token header, and the
//         preferences last saved with 1053
//   502   the revalidation: "code" 0 and the advisor's profiles
//   1052  the client configuration of configuration.json
//   1032  the image-analysis configuration of kelvane.json: what a service in the
//         United States enables (card, social security and routing numbers, the
//         last two with their keywords, and the payment form)
//   1001  a new session for the request's customer (session id, lsid, token),
//         with a metaDataToken when its sessions are recorded, and the return
//         parameters of operations.json's "1001" besides
//   1004, 1013  a consult or transfer of a session of 1001, kept: its consult
//         interaction and its transfer key lead to the session
//   1010  the active sessions of an interaction: the session of the lsid
//         asked for, or the one a consult or transfer led to from that
//         interaction or with that key; none when there is none
//   1008  a fresh session token;  1055  the token validated
//   1017  a message id for each message sent, kept with the session;
//         1059  the messages of the session that the advisor takes over
//   1028  the customer's consent, given once 1026 asked for it
//   1065  the training queue: the advisor is second of three, then first of
//         two, then given operations.json's training account (the customer
//         the simulated device answers for); the next request waits again
//   2001  a nine-digit console session key, new at each request, with the
//         session's external key ("RA-7001", ...), kept when the request
//         names it; "console key: <key> for <external key>" says which
//   5001  the shared-settings sign-in of the advisor (its sstId, identity and
//         shared-settings profile)
//   5004  a new shared-settings session (its id, token and lsid); 5005, 5009
//         a fresh token for a session under way
//   6051  the shared-settings configuration: the application's own, read
//         beside its table of service paths (SettingsConfiguration.plist)
//   999   the recording token while sessions are recorded, else
//         operations.json's refusal
//   every other operation of operations.json: success with its return
//         parameters; an entry of "$acknowledgement" alone is one whose
//         answer the programs read nothing of (the text says what the
//         service acknowledges), and keys starting with "$" are never sent
//   any other operation: the error "Unknown operation", so that a gap shows
// (a configuration value's "@STANDINS@" is the address it listens at); and,
// beside them, the server events' long poll (lintel/poll): each poll is
// answered with the events pushed from its time stamp on (or from the
// client's last answer, when that came first), or held until there is one (at
// most 20 s, then an empty list); a session of 1001 pushes its device
// progress at its first event (1003): the one device the suite's customer has
// signed in. Also the application's update feed (updates.json) at
// /updates/feed.json; the console's SAML sign-in under /saml/: its request
// page, whose form names the identity provider here, the identity provider,
// and the assertion consumer, whose page holds the console's launch token;
// and the remote diagnostics back end: its configuration (suite 12 over
// chat, voice or e-mail), a new diagnostics session for each start, and each
// session's notifications, one event a poll: the invitation accepted (8001),
// the run started (8003), the run passed (8004).
//
// On ports of their own: the file storage service of the uploads, "storage
// <endpoint>" once it listens, "storage: <method> <path>" for each request;
// the recording service of the recording framework, "recording <resource
// URL>", "recording: segment of <recording> ..." for each segment; and the
// event collection service of the user-interface telemetry (reporter id
// EventCollectionService::DefaultTracewellID), "events <address>" once it
// listens, then a line for each request:
//   events: batch of session <id>, <n> events, digest <16 hex digits of the body's SHA-256>: <JSON list of each event's telemetricsId and dateTimeText>
//   events: session metadata of <id>
//   events: throttle check | configuration | crash notice of <id>
// each followed by " refused <status>" when it was not accepted ("events:
// batch refused <status>" for a batch).
//
// Commands on standard input change the answers while it runs, each
// answered "command taken: <command and its first word>" or "not a command: ...",
// and then nothing changed:
//   answer <code> <JSON object>     success with these return parameters from now on
//   reply <code> <JSON object>      this whole reply from now on (an error, say)
//   event <JSON object>             a server event for the long poll
//   config <NAME> <value>           that client-configuration entry from now on (a
//                                   value starting with "{" or "[" is JSON, any other its text)
//   profile <key> <JSON value>      that entry of the sign-in's advisor from now on (a dictionary
//                                   goes over the profile's own keys: one right changes, the others stay)
//   recording on|off                the advisor's sessions recorded or not: SCREEN_RECORD of
//                                   the configuration, the token of 999, a metaDataToken in 1001
//   save-recordings <folder>        each recording's segments as one movie there
//   hostile <code>|poll|storage overflow|stall|malformed|empty|off
//                                   that operation's answers (the long poll's, every
//                                   storage answer) sent as 40 MB that never end, or
//                                   one byte a second, or cut off halfway, or with no
//                                   body, or as they are again (Hostility.h)
//   save-storage <folder>           each file the storage service holds, as
//                                   <folder>/<bucket>/<file id>/<its name>; then
//                                   "storage saved <n>"
//   storage hold <verb>             the storage service takes the next request of
//                                   that verb ("PutFile"...) whole, then neither
//                                   carries it out nor answers it ("storage:
//                                   holding <n>" while it holds n)
//   storage stall <verb> <bytes>    it stops reading the next request of that verb
//                                   after that many body bytes ("storage: stalled
//                                   <n>" once n requests have stalled so far)
//   storage release                 it goes on with what it holds and what stalled
#include "platform/Json.h"
#include "platform/PropertyList.h"
#include "platform/Value.h"
#include "testing/eventservice/EventCollectionService.h"
#include "testing/http/HttpServer.h"
#include "testing/recording/RecordingServiceStandIn.h"
#include "testing/standins/Hostility.h"
#include "testing/standins/WebService.h"
#include "testing/storage/OstromStandIn.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

using testing_support::EventCollectionService;
using testing_support::HttpServer;

// Each file the storage holds, copied into the folder under its bucket and
// file ID (both percent-encoded: they come from the uploads' requests).
int saveStorage(const testing_support::OstromStandIn& storage, const QString& folder) {
    const auto plain = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    int saved = 0;
    for (const QString& bucket : storage.bucketIDs()) {
        for (const auto& file : storage.files(bucket)) {
            const QString target = QDir(folder).filePath(plain(bucket) + u'/' + plain(file.fileID));
            const QString name = QFileInfo(file.path).fileName();
            if (QDir().mkpath(target) && QFile::copy(file.dataPath, QDir(target).filePath(name.isEmpty() ? QStringLiteral("file") : plain(name))))
                ++saved;
        }
    }
    return saved;
}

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

// The application's shared-settings configuration reply; empty without one.
QVariantMap settingsConfiguration(const QString& path) {
    const auto read = platform::readPropertyListFile(path);
    return read && platform::isDictionary(*read) ? read->toMap() : QVariantMap();
}

std::optional<quint16> portOption(const QString& value) {
    bool read = false;
    const uint port = value.toUInt(&read);
    if (!read || port > 65535)
        return std::nullopt;
    return quint16(port);
}

// A peer's text in a line, cut short.
QString shortened(const QString& text) {
    constexpr qsizetype Longest = 200;
    return text.size() > Longest ? text.left(Longest) + QStringLiteral("...") : text;
}

// The line of a request to the event collection service.
QString eventsLine(const EventCollectionService::Received& received) {
    using Endpoint = EventCollectionService::Endpoint;
    QString line;
    if (!received.endpoint) {
        line = QStringLiteral("events: %1 %2 (not served)")
                   .arg(QString::fromUtf8(received.method), shortened(QString::fromUtf8(received.path)));
        return line;
    }
    const QString session = shortened(received.sessionId);
    switch (*received.endpoint) {
    case Endpoint::Throttle:
        line = QStringLiteral("events: throttle check");
        break;
    case Endpoint::Config:
        line = QStringLiteral("events: configuration");
        break;
    case Endpoint::Session:
        line = QStringLiteral("events: session metadata of %1").arg(session);
        break;
    case Endpoint::Crash:
        line = QStringLiteral("events: crash notice of %1").arg(session);
        break;
    case Endpoint::Events: {
        if (received.status != 200)
            return QStringLiteral("events: batch refused %1").arg(received.status);
        // At most this many events of a batch are listed.
        constexpr qsizetype Listed = 20;
        QVariantList listed;
        for (const QVariant& event : received.events.mid(0, Listed)) {
            const QVariantMap map = event.toMap();
            listed.append(QVariantMap{{"telemetricsId", shortened(platform::stringValue(map.value("telemetricsId")))},
                                      {"dateTimeText", shortened(platform::stringValue(map.value("dateTimeText")))}});
        }
        line = QStringLiteral("events: batch of session %1, %2 events, digest %3: %4")
                   .arg(session)
                   .arg(received.events.size())
                   .arg(QString::fromLatin1(received.bodySha256.left(16)),
                        QString::fromUtf8(platform::writeJson(listed).valueOr(QByteArray("[]"))));
        if (received.events.size() > Listed)
            line += QStringLiteral(" and %1 more").arg(received.events.size() - Listed);
        break;
    }
    }
    if (received.status != 200)
        line += QStringLiteral(" refused %1").arg(received.status);
    return line;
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
    const QCommandLineOption eventsPort(QStringLiteral("events-port"),
                                        QStringLiteral("The event collection service's port (0: any free one)."),
                                        QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption list(QStringLiteral("list-operations"), QStringLiteral("Prints the operation codes answered, and ends."));
    parser.addOptions({port, storagePort, eventsPort, fixtures, paths, list});
    parser.process(application);

    for (const QCommandLineOption* option : {&port, &storagePort, &eventsPort})
        if (!portOption(parser.value(*option))) {
            std::fprintf(stderr, "tessera_standins: not a port: %s\n", qPrintable(parser.value(*option)));
            return 2;
        }
    const quint16 portNumber = *portOption(parser.value(port));
    const quint16 storagePortNumber = *portOption(parser.value(storagePort));
    const quint16 eventsPortNumber = *portOption(parser.value(eventsPort));
    const auto table = platform::readPropertyListFile(parser.value(paths));
    if (!table || !platform::isDictionary(*table)) {
        std::fprintf(stderr, "tessera_standins: cannot read the service paths %s\n", qPrintable(parser.value(paths)));
        return 2;
    }
    standins::WebService::Fixtures read;
    const QVariantMap entries = table->toMap();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        read.paths.insert(it.value().toString(), it.key());
    const QString folder = parser.value(fixtures);
    read.advisor = fixture(folder, QStringLiteral("advisor.json")).toMap();
    read.configuration = fixture(folder, QStringLiteral("configuration.json")).toMap();
    read.kelvane = fixture(folder, QStringLiteral("kelvane.json")).toMap();
    read.updates = fixture(folder, QStringLiteral("updates.json")).toMap();
    read.operations = fixture(folder, QStringLiteral("operations.json")).toMap();
    read.settingsConfiguration =
        settingsConfiguration(QFileInfo(parser.value(paths)).dir().filePath(QStringLiteral("SettingsConfiguration.plist")));
    standins::WebService service(std::move(read));
    if (parser.isSet(list)) {
        std::printf("%s\n", qPrintable(service.operations().join(u'\n')));
        return 0;
    }
    standins::Hostility hostility;
    HttpServer server;
    server.setFallback([&service](const HttpServer::CapturedRequest& request) { return service.answer(request); });
    server.setReplyFilter([&service, &hostility](const HttpServer::CapturedRequest& request, HttpServer::Reply reply) {
        return hostility.apply(service.operationOf(request), std::move(reply));
    });
    if (!server.listen(portNumber)) {
        std::fprintf(stderr, "tessera_standins: cannot listen on port %u\n", unsigned(portNumber));
        return 3;
    }
    service.setAddress(QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    std::printf("web service http://127.0.0.1:%u/api/v1/tessera/facade/\n", unsigned(server.port()));

    // The file storage service of the uploads, on a port of its own, keeping
    // what it receives in a folder that goes with the program.
    QTemporaryDir storageFolder;
    testing_support::OstromStandIn storage(storageFolder.path());
    if (!storageFolder.isValid() || !storage.listen(storagePortNumber)) {
        std::fprintf(stderr, "tessera_standins: the storage service cannot listen\n");
        return 3;
    }
    storage.server().setReplyFilter([&hostility](const HttpServer::CapturedRequest&, HttpServer::Reply reply) {
        return hostility.apply(QStringLiteral("storage"), std::move(reply));
    });
    std::printf("storage %s\n", qPrintable(storage.endpoint()));
    // The recording service of the recording framework's segments.
    testing_support::RecordingServiceStandIn recording;
    if (!recording.isListening()) {
        std::fprintf(stderr, "tessera_standins: the recording service cannot listen\n");
        return 3;
    }
    std::printf("recording %s\n", qPrintable(recording.resourceURL()));
    // The event collection service of the telemetry, a line for each request.
    EventCollectionService events(eventsPortNumber);
    if (!events.isListening()) {
        std::fprintf(stderr, "tessera_standins: the event collection service cannot listen\n");
        return 3;
    }
    events.setListener([](const EventCollectionService::Received& received) {
        std::printf("%s\n", qPrintable(eventsLine(received)));
        std::fflush(stdout);
    });
    std::printf("events %s\n", qPrintable(events.host()));
    std::fflush(stdout);
    // Each storage request as a line, once it has arrived.
    std::size_t reported = 0;
    std::size_t holding = 0;
    std::size_t stalled = 0;
    // And each segment that the recording service accepts.
    qsizetype segments = 0;
    auto* storageLog = new QTimer(&application);
    QObject::connect(storageLog, &QTimer::timeout, &application, [&storage, &reported, &holding, &stalled, &recording, &segments] {
        const auto requests = storage.server().requests();
        for (; reported < requests.size(); ++reported) {
            const auto& request = requests[reported];
            std::printf("storage: %s %s\n", request.method.constData(), request.path.constData());
        }
        if (const std::size_t held = storage.heldRequests(); held != holding) {
            holding = held;
            std::printf("storage: holding %zu\n", held);
        }
        if (storage.server().waitForStalls(stalled + 1, std::chrono::milliseconds(0)))
            std::printf("storage: stalled %zu\n", ++stalled);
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
    QObject::connect(input, &QSocketNotifier::activated, &application, [&pending, &service, &recording, &hostility, &storage, input] {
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
            if (line.startsWith(QStringLiteral("storage "))) {
                const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
                bool taken = true;
                bool counted = false;
                const qint64 bytes = words.value(3).toLongLong(&counted);
                if (words.size() == 3 && words[1] == u"hold") {
                    testing_support::OstromStandIn::Fault hold;
                    hold.verb = words[2].toUtf8();
                    hold.holdAfterBody = true;
                    storage.addFault(hold);
                } else if (words.size() == 4 && words[1] == u"stall" && counted && bytes >= 0) {
                    testing_support::OstromStandIn::Fault stall;
                    stall.verb = words[2].toUtf8();
                    stall.stallAfterBodyBytes = bytes;
                    storage.addFault(stall);
                } else if (words.size() == 2 && words[1] == u"release") {
                    storage.releaseHeld();
                    storage.server().releaseStalls();
                } else {
                    taken = false;
                }
                std::printf(taken ? "command taken: %s\n" : "not a command: %s\n", qPrintable(line.section(u' ', 0, 1)));
                std::fflush(stdout);
                continue;
            }
            if (line.startsWith(QStringLiteral("save-storage "))) {
                std::printf("storage saved %d\n", saveStorage(storage, line.section(u' ', 1)));
                std::fflush(stdout);
                continue;
            }
            // The command and its first word, never its values (a token, say).
            const bool taken = hostility.command(line) || service.command(line);
            std::printf(taken ? "command taken: %s\n" : "not a command: %s\n", qPrintable(line.section(u' ', 0, 1)));
            std::fflush(stdout);
        }
    });
    const int status = QCoreApplication::exec();
    service.stop();
    server.stop();
    return status;
}
