#include "testing/diagnosticsagent/AnsweringAgent.h"

#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/LogRedaction.h"
#include "platform/Value.h"

#include <QRegularExpression>
#include <QTcpSocket>

#include <cmath>

namespace testing_support {

namespace {

// The request types, as the agent knows them (its own list, not the application's).
enum RequestType : qint64 {
    StartLogCollection = 1,
    StartTesting = 2,
    Resources = 8,
    Feedback = 16,
    LoggingMetadata = 32,
    TestingMetadata = 64,
    StopLogCollection = 128,
    StopTesting = 256,
    SignIn = 512,
    SysDiagnoseOutcome = 1024,
    PrivacyAgreement = 2048,
};

const QString RequestTypeKey = QStringLiteral("requestType");
const QString DataKey = QStringLiteral("data");
const QString StatusKey = QStringLiteral("status");

QVariantMap article(const char* title, const char* link) {
    return {{QStringLiteral("configTitle"), QString::fromUtf8(title)}, {QStringLiteral("configLink"), QString::fromUtf8(link)}};
}

QVariantMap withStatus(qint64 status, QVariantMap more = {}) {
    more.insert(StatusKey, platform::number(status));
    return more;
}

QVariantMap failure(const char* message) {
    return {{StatusKey, QStringLiteral("fail")}, {QStringLiteral("message"), QString::fromUtf8(message)}};
}

// What the agent answers by itself. The links are the deployment's; the
// px_ placeholders are the advisor's details, which the window fills in.
QVariantMap signedIn() {
    return {{StatusKey, QStringLiteral("success")}, {QStringLiteral("statusCode"), platform::number(qint64(200))}};
}

QVariantMap signInRefused() {
    return {{StatusKey, QStringLiteral("fail")},
            {QStringLiteral("statusCode"), platform::number(qint64(401))},
            {QStringLiteral("message"), QStringLiteral("The sign-in carries no ticket.")}};
}

QVariantMap testingMetadata() {
    return {{StatusKey, QStringLiteral("success")},
            {QStringLiteral("helpLink"), QStringLiteral("https://support.corvana.example/diagnostics/self-tests")},
            {QStringLiteral("submitLink"), QStringLiteral("https://support.corvana.example/issues/new?site=px_site_name&version=px_ts_ver")}};
}

QVariantMap loggingMetadata() {
    return {{StatusKey, QStringLiteral("success")},
            {QStringLiteral("helpLink"), QStringLiteral("https://support.corvana.example/diagnostics/logs")},
            {QStringLiteral("submitLink"), QStringLiteral("https://support.corvana.example/logs/submit")}};
}

QVariantMap feedbackLinks() {
    return {{StatusKey, QStringLiteral("success")},
            {QStringLiteral("helpLink"), QStringLiteral("https://support.corvana.example/diagnostics/feedback")},
            {QStringLiteral("articleConfig"),
             QVariantList{article("Report Issue - Submit a Deskwise Ticket",
                                  "https://tickets.corvana.example/new?provider=px_prov_name&site=px_site_name&role=px_prov_role"
                                  "&os=px_macos_ver&app=px_ts_ver"),
                          article("Provide feedback on Murmur", "https://ideas.corvana.example/new?app=px_ts_ver")}}};
}

QVariantMap resources() {
    return {{StatusKey, QStringLiteral("success")},
            {QStringLiteral("helpLink"), QStringLiteral("https://support.corvana.example/diagnostics/resources")},
            {QStringLiteral("articleConfig"),
             QVariantList{article("Tessera/Outpost Cantor", "https://kb.corvana.example/cantor"),
                          article("KB0011 - Sharing screens with Tessera", "https://kb.corvana.example/KB0011"),
                          article("KB0012 - Getting help with Outpost", "https://kb.corvana.example/KB0012"),
                          article("KB0013 - Getting help with Tessera", "https://kb.corvana.example/KB0013"),
                          article("KB0014 - Gathering Outpost and Tessera crash reports and logs",
                                  "https://kb.corvana.example/KB0014")}}};
}

// Whether a connection to the service's port is made in time.
bool reachable(const AnsweringAgent::Service& service) {
    QTcpSocket socket;
    socket.connectToHost(service.host, service.port);
    return socket.waitForConnected(int(AnsweringAgent::ReachTimeout.count()));
}

// A log collection: the logging profile installed (the window then runs its
// own system diagnostic), then the application's logs collected.
QList<QVariantMap> logCollectionStatuses() {
    return {withStatus(21), withStatus(23), withStatus(24, {{QStringLiteral("fileSize"), platform::number(qint64(2500000))}})};
}

bool carriesTicket(const QVariantMap& signIn) {
    const QVariant ticket = signIn.value(QStringLiteral("Token"));
    return (platform::isData(ticket) && !ticket.toByteArray().isEmpty()) || (platform::isString(ticket) && !ticket.toString().isEmpty());
}

std::optional<qint64> typeOf(const QVariant& message) {
    const QVariant type = message.toMap().value(RequestTypeKey);
    if (!platform::isDictionary(message) || !platform::isInteger(type))
        return std::nullopt;
    return platform::integerValue(type);
}

QString typeText(const QVariant& message) {
    const auto type = typeOf(message);
    return type ? QString::number(*type) : QStringLiteral("-");
}

// A value as JSON can hold it: data as its length, dates as text, what has
// no JSON form as its description.
QVariant jsonReady(const QVariant& value) {
    switch (platform::kindOf(value)) {
    case platform::ValueKind::Dictionary: {
        QVariantMap map;
        const QVariantMap given = value.toMap();
        for (auto it = given.begin(); it != given.end(); ++it)
            map.insert(it.key(), jsonReady(it.value()));
        return map;
    }
    case platform::ValueKind::Array: {
        QVariantList list;
        for (const QVariant& item : value.toList())
            list.append(jsonReady(item));
        return list;
    }
    case platform::ValueKind::Data:
        return QStringLiteral("<%1 bytes>").arg(value.toByteArray().size());
    case platform::ValueKind::Date:
        return value.toDateTime().toString(Qt::ISODateWithMs);
    case platform::ValueKind::Absent:
        return platform::null();
    case platform::ValueKind::Real:
        return std::isfinite(value.toDouble()) ? value : QVariant(platform::description(value));
    case platform::ValueKind::Other:
        return platform::description(value);
    default:
        return value;
    }
}

// The JSON of a request for its line: no secret in clear (the sign-in's ticket), bounded.
QString requestText(const QVariantMap& request) {
    const QVariant redacted = platform::loggableValue(request);
    const auto json = platform::writeJson(jsonReady(redacted));
    return platform::boundedForLog(json ? QString::fromUtf8(*json) : platform::description(redacted));
}

// "<type> <status>" of a message written.
QString writtenText(const QVariant& message) {
    const QVariant data = message.toMap().value(DataKey);
    QString status = QStringLiteral("-");
    if (platform::isDictionary(data)) {
        const QVariantMap map = data.toMap();
        const QVariant given = map.value(StatusKey);
        if (platform::isString(given) || platform::isNumber(given) || platform::isBool(given))
            status = platform::stringValue(given);
        else if (!map.isEmpty())
            status = map.keys().join(u',');
    }
    return platform::boundedForLog(typeText(message) + u' ' + status);
}

// The first word of a line and what follows it.
std::pair<QString, QString> firstWord(const QString& line) {
    const qsizetype blank = line.indexOf(u' ');
    if (blank < 0)
        return {line, QString()};
    return {line.left(blank), line.mid(blank + 1).trimmed()};
}

} // namespace

std::optional<AnsweringAgent::Service> AnsweringAgent::serviceFromText(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^([^=]+)=([^:\\s]+):([0-9]{1,5})$"));
    const QRegularExpressionMatch match = form.match(text);
    const uint port = match.hasMatch() ? match.captured(3).toUInt() : 0;
    if (port == 0 || port > 65535 || match.captured(1).trimmed().isEmpty())
        return std::nullopt;
    return Service{match.captured(1).trimmed(), match.captured(2), quint16(port)};
}

std::shared_ptr<AnsweringAgent> AnsweringAgent::create(std::shared_ptr<DiagnosticsAgentStandIn> standIn, Say say,
                                                       std::shared_ptr<platform::Queue> queue, QList<Service> services) {
    return std::shared_ptr<AnsweringAgent>(
        new AnsweringAgent(std::move(standIn), std::move(say), std::move(queue), std::move(services)));
}

AnsweringAgent::AnsweringAgent(std::shared_ptr<DiagnosticsAgentStandIn> standIn, Say say, std::shared_ptr<platform::Queue> queue,
                               QList<Service> services)
    : standIn_(std::move(standIn)), say_(std::move(say)), queue_(std::move(queue)), services_(std::move(services)) {}

// A self-test: each check in progress, then its result. The services are
// those the agent was given, each tried now; the speeds are made up.
QList<QVariantMap> AnsweringAgent::selfTestStatuses() const {
    QVariantList endpoints;
    bool allReached = true;
    for (const Service& service : services_) {
        const bool reached = reachable(service);
        allReached = allReached && reached;
        endpoints.append(QVariantMap{{QStringLiteral("title"), service.title},
                                     {QStringLiteral("statusMessage"), reached ? QStringLiteral("Success") : QStringLiteral("Failure")},
                                     {QStringLiteral("values"), QStringLiteral("%1:%2").arg(service.host).arg(service.port)}});
    }
    return {withStatus(40),
            withStatus(41),
            withStatus(43),
            allReached ? withStatus(44) : withStatus(45, {{QStringLiteral("testResult"), endpoints}}),
            withStatus(46),
            withStatus(47, {{QStringLiteral("download"), platform::number(qint64(10240))},
                            {QStringLiteral("upload"), platform::number(qint64(5120))}}),
            withStatus(49)};
}

DiagnosticsAgentStandIn::Observer AnsweringAgent::observer() {
    const std::weak_ptr<AnsweringAgent> weak = weak_from_this();
    const std::shared_ptr<platform::Queue> queue = queue_;
    // Each report runs on the queue, in the order the stand-in made them.
    const auto onQueue = [weak, queue](std::function<void(AnsweringAgent&)> work) {
        queue->async([weak, work = std::move(work)] {
            if (const auto self = weak.lock())
                work(*self);
        });
    };
    DiagnosticsAgentStandIn::Observer observer;
    observer.connected = [onQueue] { onQueue([](AnsweringAgent& self) { self.connected(); }); };
    observer.refused = [onQueue](const QString& problem) {
        onQueue([problem](AnsweringAgent& self) { self.say_(QStringLiteral("error refused a connection: ") + problem); });
    };
    observer.disconnected = [onQueue] { onQueue([](AnsweringAgent& self) { self.disconnected(); }); };
    observer.request = [onQueue](const QVariantMap& request) { onQueue([request](AnsweringAgent& self) { self.heard(request); }); };
    observer.written = [onQueue](long tag) { onQueue([tag](AnsweringAgent& self) { self.written(tag); }); };
    return observer;
}

void AnsweringAgent::connected() {
    signedIn_ = false;
    agreed_ = false;
    say_(QStringLiteral("connected"));
}

void AnsweringAgent::disconnected() {
    say_(QStringLiteral("disconnected"));
    for (const auto& [tag, text] : std::exchange(unconfirmed_, {}))
        say_(QStringLiteral("error not sent %1: the application disconnected").arg(text));
    for (const Outgoing& outgoing : std::exchange(byHand_, {}))
        say_(QStringLiteral("error not sent %1: the application disconnected").arg(writtenText(outgoing.message)));
    automatic_.clear();
    signedIn_ = false;
    agreed_ = false;
}

void AnsweringAgent::heard(const QVariantMap& request) {
    say_(QStringLiteral("request %1 %2").arg(typeText(request), requestText(request)));
    const auto type = typeOf(request);
    // Kept also while held: it holds for the collection that follows, whoever answers it.
    if (type == PrivacyAgreement) {
        const QVariant status = request.value(QStringLiteral("Status"));
        agreed_ = platform::isBool(status) && status.toBool();
    }
    if (type && !holding_)
        answer(*type, request);
}

// What it answers by itself:
//   512   success for a sign-in with a ticket; 401 without one (a failed
//         single sign-on still signs in, and the agent ends the attempt)
//   2048  the advisor's answer to the privacy agreement (kept as it comes);
//         1024 the system diagnostic's outcome: events, never answered
//   any other request before a successful sign-in: "fail", "Sign in first."
//   64, 32  the self-test and log pages' help and submit links
//   16, 8   the feedback destinations and the help articles
//   2     a self-test run, status after status (one a StepPause)
//   1     a log collection run the same way, once the agreement was taken
//   256, 128  the run of 2 or 1 stopped, then status 1 (stopped)
//   any other type: nothing
void AnsweringAgent::answer(qint64 type, const QVariantMap& request) {
    switch (type) {
    case SignIn:
        answerWith(type, carriesTicket(request) ? signedIn() : signInRefused());
        return;
    case PrivacyAgreement:
    case SysDiagnoseOutcome:
        return;
    case StartLogCollection:
    case StartTesting:
    case Resources:
    case Feedback:
    case LoggingMetadata:
    case TestingMetadata:
    case StopLogCollection:
    case StopTesting:
        break;
    default:
        return;
    }
    if (!signedIn_) {
        answerWith(type, failure("Sign in first."));
        return;
    }
    switch (type) {
    case TestingMetadata:
        answerWith(type, testingMetadata());
        break;
    case LoggingMetadata:
        answerWith(type, loggingMetadata());
        break;
    case Feedback:
        answerWith(type, feedbackLinks());
        break;
    case Resources:
        answerWith(type, resources());
        break;
    case StartTesting:
        startRun(type, selfTestStatuses());
        break;
    case StartLogCollection:
        if (agreed_)
            startRun(type, logCollectionStatuses());
        else
            answerWith(type, failure("The privacy agreement was not accepted."));
        break;
    case StopTesting:
        stopRun(StartTesting);
        answerWith(type, withStatus(1));
        break;
    case StopLogCollection:
        stopRun(StartLogCollection);
        answerWith(type, withStatus(1));
        break;
    default:
        break;
    }
}

void AnsweringAgent::answerWith(qint64 type, const QVariantMap& data, Duration pause, qint64 run) {
    automatic_.push_back({QVariantMap{{RequestTypeKey, platform::number(type)}, {DataKey, data}}, pause, run, false});
    pump();
}

void AnsweringAgent::startRun(qint64 type, const QList<QVariantMap>& statuses) {
    stopRun(type);  // a new run replaces the one under way
    for (const QVariantMap& status : statuses)
        answerWith(type, status, StepPause, type);
}

void AnsweringAgent::stopRun(qint64 type) {
    std::erase_if(automatic_, [type](const Outgoing& outgoing) { return outgoing.run == type; });
}

void AnsweringAgent::command(const QString& line) {
    if (line.isEmpty())
        return;
    const auto [word, rest] = firstWord(line);
    const auto refuse = [this, &line](const QString& usage) {
        say_(QStringLiteral("error malformed command (%1): %2").arg(usage, platform::boundedForLog(line)));
    };
    if (word == u"hold" || word == u"auto") {
        if (!rest.isEmpty())
            return refuse(word);
        holding_ = word == u"hold";
        if (holding_)
            automatic_.clear();
        say_(QStringLiteral("mode ") + word);
    } else if (word == u"reply") {
        const auto [typeWord, json] = firstWord(rest);
        bool isNumber = false;
        const qint64 type = typeWord.toLongLong(&isNumber);
        const auto data = platform::parseJson(json.toUtf8());
        if (!isNumber || !data || !platform::isDictionary(*data))
            return refuse(QStringLiteral("reply <type> <JSON object>"));
        writeByHand(QVariantMap{{RequestTypeKey, platform::number(type)}, {DataKey, *data}});
    } else if (word == u"send") {
        const auto message = platform::parseJson(rest.toUtf8());
        if (!message)
            return refuse(QStringLiteral("send <JSON object or array>"));
        writeByHand(*message);
    } else {
        say_(QStringLiteral("error unknown command: ") + platform::boundedForLog(line));
    }
}

void AnsweringAgent::writeByHand(const QVariant& message) {
    if (!standIn_->isConnected()) {
        say_(QStringLiteral("error not sent %1: nobody is connected").arg(writtenText(message)));
        return;
    }
    byHand_.push_back({message, Duration(0), 0, true});
    // It goes ahead of any status that waits for its pause.
    if (wake_)
        std::exchange(wake_, std::nullopt)->cancel();
    pump();
}

void AnsweringAgent::pump() {
    if (wake_)
        return;
    for (;;) {
        std::deque<Outgoing>& from = byHand_.empty() ? automatic_ : byHand_;
        if (from.empty())
            return;
        const std::chrono::nanoseconds now = queue_->clock().monotonic();
        const std::chrono::nanoseconds due = lastWrite_ ? *lastWrite_ + std::max(from.front().pause, WriteGap) : now;
        if (now < due) {
            wake_ = queue_->after(due - now, [weak = weak_from_this()] {
                if (const auto self = weak.lock()) {
                    self->wake_.reset();
                    self->pump();
                }
            });
            return;
        }
        const Outgoing outgoing = from.front();
        from.pop_front();
        lastWrite_ = now;
        write(outgoing);
    }
}

void AnsweringAgent::write(const Outgoing& outgoing) {
    const long tag = nextTag_++;
    const QString text = writtenText(outgoing.message);
    if (!standIn_->send(outgoing.message, tag)) {
        if (outgoing.byHand)
            say_(QStringLiteral("error not sent %1: nobody is connected").arg(text));
        return;
    }
    unconfirmed_.emplace(tag, text);
    // Whoever answers the sign-in, the agent serves the advisor from then on, or not.
    if (typeOf(outgoing.message) == SignIn)
        signedIn_ = outgoing.message.toMap().value(DataKey).toMap().value(StatusKey) == QVariant(QStringLiteral("success"));
}

void AnsweringAgent::written(long tag) {
    const auto found = unconfirmed_.find(tag);
    if (found == unconfirmed_.end())
        return;
    say_(QStringLiteral("replied ") + found->second);
    unconfirmed_.erase(found);
}

} // namespace testing_support
