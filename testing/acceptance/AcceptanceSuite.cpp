#include "testing/acceptance/AcceptanceSuite.h"

#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/ProcessTable.h"
#include "platform/PropertyList.h"
#include "platform/Value.h"
#include "testing/BuildPaths.h"
#include "testing/Waiting.h"
#include "testing/acceptance/AdvisorScreen.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/prctl.h>

namespace acceptance {

namespace {

// A line is kept to a length a person can read.
constexpr qsizetype LongestLine = 64 * 1024;

// Writes each command as a line of the file the run reads it from.
std::function<void(const QString&)> appendingTo(const QString& path) {
    return [path](const QString& line) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write((line + u'\n').toUtf8()) < 0)
            ADD_FAILURE() << "the command could not be written to " << path.toStdString();
    };
}

} // namespace

// --- Output -------------------------------------------------------------------------------------

void Output::append(const QString& line) {
    lines_.append(line.left(LongestLine));
    arrivals_.append(std::chrono::steady_clock::now());
}

std::optional<qsizetype> Output::waitFor(const std::function<bool(const QString&)>& matches, qsizetype from,
                                         std::chrono::milliseconds timeout) {
    std::optional<qsizetype> found;
    qsizetype next = from;
    testing_support::waitUntil(
        [&] {
            for (; next < lines_.size(); ++next)
                if (matches(lines_[next])) {
                    found = next;
                    return true;
                }
            return false;
        },
        timeout);
    return found;
}

std::optional<qsizetype> Output::waitFor(const QString& text, qsizetype from, std::chrono::milliseconds timeout) {
    return waitFor([&text](const QString& line) { return line.contains(text); }, from, timeout);
}

QString Output::transcript(qsizetype lastLines) const {
    const qsizetype from = std::max<qsizetype>(0, lines_.size() - lastLines);
    return QStringLiteral("--- %1 (%2 lines, the last %3):\n  ").arg(name_).arg(lines_.size()).arg(lines_.size() - from)
           + lines_.mid(from).join(QStringLiteral("\n  ")) + u'\n';
}

// --- Program ------------------------------------------------------------------------------------

Program::Program(QString name) : Output(std::move(name)) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // It ends with the test that started it, however the test ends.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
        buffer_ += process_.readAllStandardOutput();
        qsizetype end;
        while ((end = buffer_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(buffer_.left(std::min(end, LongestLine))).trimmed();
            buffer_.remove(0, end + 1);
            append(line);
            if (onLine)
                onLine(line);
        }
        if (buffer_.size() > LongestLine)
            buffer_.clear();
    });
}

Program::~Program() {
    stop(5s);
}

bool Program::start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
    process_.setProcessEnvironment(environment);
    process_.start(program, arguments);
    return process_.waitForStarted(30000);
}

void Program::write(const QString& line) {
    keepWritten(line);
    // Written through: a caller busy with its own work after this (grabbing
    // and reading the screen) may not run the event loop that would write it.
    process_.write((line + QLatin1Char('\n')).toUtf8());
    process_.waitForBytesWritten(int(testing_support::Patience.count()));
}

void Program::closeInput() {
    process_.closeWriteChannel();
}

bool Program::running() const {
    return process_.state() != QProcess::NotRunning;
}

qint64 Program::processId() const {
    return process_.processId();
}

void Program::stop(std::chrono::milliseconds patience) {
    if (!running())
        return;
    process_.terminate();
    if (!process_.waitForFinished(int(patience.count())))
        process_.kill();
    process_.waitForFinished(5000);
}

std::optional<int> Program::exitCode() const {
    if (running() || process_.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return process_.exitCode();
}

bool Program::waitForEnd(std::chrono::milliseconds timeout) {
    return testing_support::waitUntil([this] { return !running(); }, timeout);
}

// --- RunProgram ---------------------------------------------------------------------------------

void RunProgram::write(const QString& line) {
    keepWritten(line);
    if (!send_) {
        ADD_FAILURE() << "the run has no commands file for " << name().toStdString();
        return;
    }
    send_(line);
}

// --- HostProcess --------------------------------------------------------------------------------

namespace {

const QString Received = QStringLiteral("host: received ");

QString oneLine(const QVariantMap& value) {
    return QString::fromUtf8(platform::writeJson(value).valueOr(QByteArray("{}")));
}

} // namespace

HostProcess::HostProcess(QString name) : own_(std::make_unique<Program>(std::move(name))), output_(own_.get()) {}

HostProcess::HostProcess(Output& run) : output_(&run) {}

bool HostProcess::start(const QString& testingFolder, const QString& home, const QProcessEnvironment& environment,
                        const QStringList& options) {
    if (!own_)
        return false;
    return own_->start(QStringLiteral("python3"),
                       QStringList{QStringLiteral("-u"), testingFolder + QStringLiteral("/host_peer.py"), QStringLiteral("--home"),
                                   home, QStringLiteral("--env"), QStringLiteral("DEV")}
                           + options,
                       environment);
}

void HostProcess::start(const QString& customer, const QVariantMap& fields) {
    output_->write(fields.isEmpty() ? QStringLiteral("start ") + customer : QStringLiteral("start %1 %2").arg(customer, oneLine(fields)));
}

void HostProcess::stop(const QString& lsid) {
    output_->write(lsid.isEmpty() ? QStringLiteral("stop") : QStringLiteral("stop ") + lsid);
}

void HostProcess::send(const QVariantMap& message) {
    output_->write(QStringLiteral("send ") + oneLine(message));
}

void HostProcess::quit() {
    output_->write(QStringLiteral("quit"));
}

QList<Heard> HostProcess::heard() const {
    QList<Heard> heard;
    const QStringList& lines = output_->lines();
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(Received))
            heard.append({platform::parseJson(lines[i].mid(Received.size()).toUtf8()).valueOr(QVariant()).toMap(),
                          output_->arrivedAt(i)});
    return heard;
}

QList<QVariantMap> HostProcess::messages() const {
    QList<QVariantMap> messages;
    for (const Heard& each : heard())
        messages.append(each.message);
    return messages;
}

std::optional<Heard> HostProcess::waitToHear(const std::function<bool(const QVariantMap&)>& matches, qsizetype from,
                                             std::chrono::milliseconds timeout) {
    std::optional<Heard> found;
    testing_support::waitUntil(
        [&] {
            const QList<Heard> all = heard();
            for (qsizetype i = from; i < all.size(); ++i)
                if (matches(all[i].message)) {
                    found = all[i];
                    return true;
                }
            return false;
        },
        timeout);
    return found;
}

std::optional<QVariantMap> HostProcess::waitForMessage(const std::function<bool(const QVariantMap&)>& matches, qsizetype from,
                                                       std::chrono::milliseconds timeout) {
    const auto found = waitToHear(matches, from, timeout);
    return found ? std::optional(found->message) : std::nullopt;
}

std::optional<QVariantMap> HostProcess::waitForEvent(const QString& eventType, qsizetype from, std::chrono::milliseconds timeout) {
    return waitForMessage([&](const QVariantMap& message) { return message.value(QStringLiteral("EVENT_TYPE")).toString() == eventType; },
                          from, timeout);
}

std::optional<QVariantMap> HostProcess::waitForAuthentication(std::chrono::milliseconds timeout, qsizetype from) {
    return waitForMessage([](const QVariantMap& message) { return message.value(QStringLiteral("MESSAGE_ID")).toString() == u"2001"; },
                          from, timeout);
}

bool HostProcess::connected() const {
    const bool ended = own_ ? !own_->running() : false;
    return !ended && !output_->lines().contains(QStringLiteral("host: the agent closed the connection"));
}

// --- Device -------------------------------------------------------------------------------------

bool Device::set(const QString& what, const QString& answer) {
    const QString line = QStringLiteral("set %1 %2").arg(what, answer);
    command(line);
    return waitFor(line).has_value();
}

std::optional<QString> Device::waitFor(const QString& prefix, std::chrono::milliseconds timeout) {
    std::optional<QString> found;
    testing_support::waitUntil(
        [&] {
            const QStringList& lines = output_.lines();
            while (next_ < lines.size()) {
                const QString& line = lines[next_++];
                if (line.startsWith(prefix)) {
                    found = line;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

// --- Suite --------------------------------------------------------------------------------------

QString Suite::testingFolder() {
    return testing_support::besideProgram(QStringLiteral(TESSERA_TESTING_DIR));
}

QString Suite::buildFolder() {
    return testing_support::besideProgram(QStringLiteral(TESSERA_BUILD_ROOT));
}

QString screensFolder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = test ? QStringLiteral("%1.%2").arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))
                              : QStringLiteral("acceptance");
    const QString folder = Suite::buildFolder() + QStringLiteral("/screens/acceptance/") + name;
    // The pictures of an earlier run of the test go: the folder shows this one.
    static QStringList cleared;
    if (!cleared.contains(folder)) {
        QDir(folder).removeRecursively();
        cleared.append(folder);
    }
    QDir().mkpath(folder);
    return folder;
}

Suite::Suite() {
    // The test's machine is a bare X server: no session bus, no desktop that
    // opens files; the run brings what it needs of them, as on such a machine.
    environment_ = QProcessEnvironment::systemEnvironment();
    for (const char* key : {"DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "TESSERA_HOME"})
        environment_.remove(QString::fromLatin1(key));
    // The machine's temporary folder, the run's own, so that what its
    // programs leave there is read with the rest.
    environment_.insert(QStringLiteral("TMPDIR"), temporary_.path());
    launcher_.onLine = [this](const QString& line) { dispatch(line); };
    hostOutput_.setCommands([this](const QString& line) { launcher_.write(line); });
}

Suite::~Suite() {
    if (launcher_.running()) {
        // Tessera first, while the stand-ins still answer its sign-out; then
        // the run stops the host, the agent and the rest.
        host_.quit();
        if (const auto process = applicationProcess()) {
            // A signal ends the application as its Quit does, question or not.
            ::kill(pid_t(*process), SIGTERM);
            if (!waitForApplicationToEnd(10s)) {
                ADD_FAILURE() << "Tessera did not end within 10 s of SIGTERM";
                ::kill(pid_t(*process), SIGKILL);
            }
            waitForApplicationToEnd(5s);
        }
        launcher_.stop(30s);
    }
    if (application_)
        application_->stop(3s);
    // A failing test's home stays, with its logs, for a person to read.
    if (::testing::Test::HasFailure()) {
        home_.setAutoRemove(false);
        std::fprintf(stderr, "The home of the failed run is kept: %s\n", qPrintable(home()));
    }
}

bool Suite::fail(const QString& why) {
    problem_ = why + u'\n' + transcript();
    return false;
}

void Suite::dispatch(const QString& line) {
    // "[<program>] <what it printed>"
    static const QRegularExpression named(QStringLiteral("^\\[([^\\]]+)\\] ?(.*)$"));
    const auto match = named.match(line);
    const QString name = match.hasMatch() ? match.captured(1) : QString();
    for (RunProgram* program : {&suite_, &standIns_, &deviceOutput_, &notifications_, &diagnosticsAgent_, &hostOutput_, &started_,
                                &desktop_, &console_})
        if (program->name() == name) {
            program->append(match.captured(2));
            return;
        }
    suite_.append(line);
}

bool Suite::readRecord() {
    QFile file(home() + QStringLiteral("/suite.json"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QVariantMap record = platform::parseJson(file.readAll()).valueOr(QVariant()).toMap();
    for (auto entry = record.cbegin(); entry != record.cend(); ++entry)
        if (platform::isString(entry.value()))
            addresses_.insert(entry.key(), entry.value().toString());
    const QVariantMap processes = record.value(QStringLiteral("processes")).toMap();
    for (auto entry = processes.cbegin(); entry != processes.cend(); ++entry)
        processes_.insert(entry.key(), platform::integerValue(entry.value()));
    const QVariantMap environment = record.value(QStringLiteral("environment")).toMap();
    for (auto entry = environment.cbegin(); entry != environment.cend(); ++entry)
        environment_.insert(entry.key(), entry.value().toString());
    port_ = quint16(QRegularExpression(QStringLiteral(":(\\d+)/")).match(webServiceURL()).captured(1).toUInt());
    const std::pair<RunProgram*, const char*> commands[] = {{&standIns_, "stand-in commands"},
                                                            {&deviceOutput_, "device commands"},
                                                            {&notifications_, "notification commands"},
                                                            {&diagnosticsAgent_, "diagnostics agent commands"}};
    for (const auto& [program, key] : commands)
        if (addresses_.contains(QString::fromLatin1(key)))
            program->setCommands(appendingTo(addresses_.value(QString::fromLatin1(key))));
    return port_ != 0;
}

bool Suite::start(const QStringList& options) {
    if (!home_.isValid())
        return fail(QStringLiteral("no temporary home"));
    options_ = options;
    // A second start is the next run of the home: what counts comes after the first's lines.
    const qsizetype runFrom = suite_.lineCount();
    const qsizetype heardFrom = host_.messageCount();
    QStringList arguments{QStringLiteral("-u"), testingFolder() + QStringLiteral("/suite.py"), QStringLiteral("--build"), buildFolder(),
                          QStringLiteral("--home"), home()};
    arguments += options;
    // For a person who reads a failed run: the programs' debug lines too.
    if (qEnvironmentVariableIsSet("ACCEPTANCE_DEBUG_LOGS") && !options.contains(QStringLiteral("--second-advisor")))
        arguments << QStringLiteral("--debug-logs");
    if (!launcher_.start(QStringLiteral("python3"), arguments, environment_))
        return fail(QStringLiteral("the run did not start"));
    // Each program comes up within the run's own patience, or the run says why not.
    const auto said = [&](const std::function<bool(const QString&)>& matches) {
        const QStringList lines = suite_.lines().mid(runFrom);
        return std::any_of(lines.cbegin(), lines.cend(), matches);
    };
    const auto ready = [](const QString& line) { return line == QStringLiteral("ready"); };
    const bool ended = testing_support::waitUntil(
        [&] {
            return !launcher_.running() || said(ready)
                   || said([](const QString& line) { return line.startsWith(QStringLiteral("cannot run")); });
        },
        6 * Long);
    if (!ended || !said(ready))
        return fail(QStringLiteral("the run did not come up"));
    if (!readRecord())
        return fail(QStringLiteral("the run's record (suite.json) cannot be read"));
    // The bundles as the run installed them: the world's, as long as nothing changes them.
    for (QDirIterator files(home(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories); files.hasNext();) {
        const QString path = files.next();
        if (path.contains(QStringLiteral(".app/")))
            installed_.insert(path, {files.fileInfo().size(), files.fileInfo().lastModified().toMSecsSinceEpoch()});
    }
    if (options.contains(QStringLiteral("--standalone")) || options.contains(QStringLiteral("--launch-link")))
        return true;
    const auto authenticated = host_.waitForAuthentication(Long, heardFrom);
    if (!authenticated)
        return fail(QStringLiteral("the host was not answered"));
    if (authenticated->value(QStringLiteral("RESPONSE_CODE")).toString() != u"0")
        return fail(QStringLiteral("the host's authentication failed"));
    return true;
}

bool Suite::killRun() {
    if (!launcher_.running())
        return false;
    ::kill(pid_t(launcher_.processId()), SIGKILL);
    return launcher_.waitForEnd(Long);
}

bool Suite::startApplication(const QStringList& arguments) {
    application_ = std::make_unique<Program>(QStringLiteral("Tessera by hand"));
    return application_->start(applicationExecutable(), arguments, environment_);
}

bool Suite::installConsole() {
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.setProcessEnvironment(environment_);
    install.start(QStringLiteral("python3"), {testingFolder() + QStringLiteral("/suite_home.py"), QStringLiteral("install-console"),
                                              QStringLiteral("--home"), home(), QStringLiteral("--build"), buildFolder()});
    const bool installed = install.waitForFinished(60000) && install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0;
    if (!installed)
        ADD_FAILURE() << "the console could not be installed: " << install.readAll().toStdString();
    return installed;
}

QString Suite::applicationExecutable() const {
    return home() + QStringLiteral("/Applications/Tessera-Dev.app/Contents/MacOS/Tessera");
}

std::optional<qint64> Suite::applicationProcess() const {
    return processWithExecutable(applicationExecutable());
}

QList<qint64> Suite::applicationProcesses() const {
    return processesWithExecutable(applicationExecutable());
}

std::optional<qint64> Suite::processWithExecutable(const QString& executable) {
    const QList<qint64> running = processesWithExecutable(executable);
    return running.isEmpty() ? std::nullopt : std::optional(running.first());
}

// The live processes that run the executable.
QList<qint64> Suite::processesWithExecutable(const QString& executable) {
    QList<qint64> found;
    for (const platform::ProcessTableEntry& entry : platform::readProcessTable())
        if (platform::executablePathOfProcess(entry.processIdentifier) == executable
            && !platform::readProcessStatus(entry.processIdentifier).value_or(platform::ProcessStatus{}).hasEnded())
            found.append(entry.processIdentifier);
    return found;
}

QList<qint64> Suite::agentProcesses() const {
    return processesWithExecutable(home() + QStringLiteral("/Library/Application Support/TesseraAgent/TesseraAgent.app/Contents/MacOS/TesseraAgent"));
}

std::optional<qint64> Suite::serviceProcess(const QString& service) const {
    return processWithExecutable(
        home() + QStringLiteral("/Applications/Tessera-Dev.app/Contents/XPCServices/%1.xpc/Contents/MacOS/%1").arg(service));
}

std::optional<qint64> Suite::waitForApplication(std::chrono::milliseconds timeout) const {
    std::optional<qint64> process;
    testing_support::waitUntil([&] { return bool(process = applicationProcess()); }, timeout);
    return process;
}

bool Suite::waitForApplicationToEnd(std::chrono::milliseconds timeout) const {
    return testing_support::waitUntil([&] { return !applicationProcess(); }, timeout);
}

std::optional<qint64> Suite::processOf(const QString& program) const {
    const auto found = processes_.constFind(program);
    if (found == processes_.cend() || *found <= 0)
        return std::nullopt;
    return *found;
}

QStringList Suite::agentConsole() const {
    QFile file(home() + QStringLiteral("/agent-console.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QString Suite::text(const QString& key) const {
    // Read once: tests look texts up in every picture they wait on.
    if (texts_.isEmpty())
        if (const auto table = platform::readPropertyListFile(
                home() + QStringLiteral("/Applications/Tessera-Dev.app/Contents/Resources/en.lproj/Localizable.strings")))
            texts_ = table->toMap();
    const QVariant value = texts_.value(key);
    return value.isValid() ? value.toString() : key;
}

QStringList Suite::openedByDesktop() const {
    QFile record(addresses_.value(QStringLiteral("desktop opened")));
    if (!record.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(record.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QStringList Suite::webServiceRequests(qsizetype from) const {
    QStringList requests;
    const QStringList& lines = standIns_.lines();
    for (qsizetype i = from; i < lines.size(); ++i)
        if (lines[i].startsWith(QStringLiteral("web service: ")))
            requests.append(lines[i]);
    return requests;
}

bool Suite::waitForRequest(const QString& api, qsizetype from, std::chrono::milliseconds timeout) {
    const QString code = QStringLiteral("(%1)").arg(api);
    const QString event = QStringLiteral("(%1, event ").arg(api);
    return standIns_.waitFor([&](const QString& line) {
        return line.startsWith(QStringLiteral("web service: ")) && (line.endsWith(code) || line.contains(event));
    },
                             from, timeout)
        .has_value();
}

QStringList Suite::logFiles() const {
    QStringList files;
    QDirIterator logs(home() + QStringLiteral("/home/Library/Logs"), {QStringLiteral("*.log")}, QDir::Files,
                      QDirIterator::Subdirectories);
    while (logs.hasNext())
        files.append(logs.next());
    files.sort();
    return files;
}

QStringList Suite::logLinesWith(const QString& text) const {
    const QByteArray wanted = text.toUtf8();
    QStringList found;
    for (const QString& path : logFiles()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.contains(wanted))
                found.append(QString::fromUtf8(line));
    }
    return found;
}

QString Suite::logProblems() const {
    QString problems;
    // What the agent and Tessera print (the agent's console: Tessera and the
    // services print where the agent does), and what the stand-ins print.
    QList<std::pair<QString, QStringList>> printed{{QStringLiteral("the agent"), agentConsole()},
                                                   {QStringLiteral("Tessera"), started_.lines()}};
    if (application_)
        printed.append({QStringLiteral("Tessera started by hand"), application_->lines()});
    for (const auto& [who, lines] : printed)
        for (const QString& line : lines) {
            if (line.contains(QLatin1String("ERROR: AddressSanitizer")) || line.contains(QLatin1String("ERROR: LeakSanitizer"))
                || line.contains(QLatin1String("runtime error:")) || line.contains(QLatin1String("WARNING: ThreadSanitizer")))
                problems += QStringLiteral("a sanitizer's report in what %1 printed: %2\n").arg(who, line.left(300));
            // The stand-ins are the web service, which is given the customer's identifier.
            if (line.contains(Customer, Qt::CaseInsensitive))
                problems += QStringLiteral("the customer's identifier in clear in what %1 printed: %2\n").arg(who, line.left(300));
        }
    for (const QString& line : standIns_.lines())
        if (line.contains(QLatin1String("ERROR: AddressSanitizer")) || line.contains(QLatin1String("runtime error:")))
            problems += QStringLiteral("a sanitizer's report in what the stand-ins printed: %1\n").arg(line.left(300));
    return problems + logFileProblems() + secretsInFiles();
}

QString Suite::logFileProblems() const {
    // A log line: "<pid>:<parent>  <time>  <fields and text>". The same
    // error text again and again is a step that fails at every sample.
    constexpr int Repeated = 10;
    QString problems;
    for (const QString& path : logFiles()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QHash<QString, int> errors;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.contains(Customer, Qt::CaseInsensitive))
                problems += QStringLiteral("%1: the customer's identifier in clear: %2\n").arg(QFileInfo(path).fileName(), line.left(300));
            // An operation without a service path never reaches the web service.
            if (line.contains(QLatin1String("Invalid API code")))
                problems += QStringLiteral("%1: %2\n").arg(QFileInfo(path).fileName(), line.left(300));
            if (!line.contains(QLatin1String("Type=Error")))
                continue;
            const QString text = line.section(QRegularExpression(QStringLiteral("\\s+")), 2);
            if (++errors[text] == Repeated)
                problems += QStringLiteral("%1: an error repeated %2 times and more: %3\n")
                                .arg(QFileInfo(path).fileName()).arg(Repeated).arg(text.left(300));
        }
    }
    return problems;
}

QList<Secret> Suite::secretsOfTheRun() const {
    QList<Secret> secrets;
    const auto literal = [&secrets](const QString& what, const QString& text) {
        if (!text.isEmpty())
            secrets.append(Secret::literal(what, text));
    };
    literal(QStringLiteral("the customer's identifier"), Customer);
    for (const QString& name : customerNamesGiven())
        literal(QStringLiteral("the customer's name"), name);
    // The single sign-on's ticket of the home, and the Base64 form in which the
    // application keeps and sends it.
    const QVariantMap signOn = platform::readPropertyListFile(home() + QStringLiteral("/home/Library/Preferences/com.corvana.Passwell.plist"))
                                   .valueOr(QVariant()).toMap();
    const QString ticket = signOn.value(QStringLiteral("ServiceTicket")).toString();
    literal(QStringLiteral("the single sign-on ticket"), ticket);
    literal(QStringLiteral("the single sign-on ticket in Base64"), QString::fromLatin1(ticket.toUtf8().toBase64()));
    // What the stand-ins hand out (testing/standins): their fixed tokens and
    // assertion, and the numbered session, shared-settings and recording tokens.
    secrets.append({QStringLiteral("a token of the stand-ins"), QRegularExpression(QStringLiteral("standin-[a-z]+-(token|assertion)"))});
    secrets.append({QStringLiteral("a session token of the stand-ins"),
                    QRegularExpression(QStringLiteral("\\b(sst-|recording-)?token-r?\\d+\\b"))});
    // A launch link's token (tesseralm://<token>).
    for (const QString& option : options_)
        if (option.startsWith(QStringLiteral("tesseralm://")))
            literal(QStringLiteral("the launch link's token"), option.mid(12));
    // Every console session key the stand-ins gave ("console key: <key> ..."),
    // however it was shared, and those the host was given.
    for (const QString& line : standIns_.lines())
        if (line.startsWith(QStringLiteral("console key: ")))
            literal(QStringLiteral("a console session key"), line.section(u' ', 2, 2));
    for (const QVariantMap& message : host_.messages()) {
        if (message.value(QStringLiteral("EVENT_TYPE")).toString() != u"SHARE_SESSION_KEY")
            continue;
        const QVariant parameter = message.value(QStringLiteral("EVENT_PARAM"));
        for (const QVariant& each : platform::isArray(parameter) ? parameter.toList() : QVariantList{parameter})
            literal(QStringLiteral("a console session key"), each.toMap().value(QStringLiteral("SESSION_KEY")).toString());
    }
    // The one-time password of each invitation the device accepted ("accepted <password>").
    for (const QString& line : deviceOutput_.lines())
        if (line.startsWith(QStringLiteral("accepted ")))
            literal(QStringLiteral("a one-time password of the device"), line.section(u' ', 1, 1));
    // The password of a customer's screen server given to the run.
    if (const qsizetype at = options_.indexOf(QStringLiteral("--customer-password-file")); at >= 0 && at + 1 < options_.size()) {
        QFile file(options_.at(at + 1));
        if (file.open(QIODevice::ReadOnly))
            literal(QStringLiteral("the customer screen's password"), QString::fromUtf8(file.readAll()).trimmed());
    }
    // What the advisor typed: identifiers, addresses, messages for the customer.
    for (const QString& text : typedByTheAdvisor())
        literal(QStringLiteral("what the advisor typed"), text);
    // The card numbers planted in the screens the device shows, with their
    // blanks and without.
    QFile planted(testingFolder() + QStringLiteral("/../frameworks/imageanalysis/tests/fixtures/fixtures.json"));
    if (planted.open(QIODevice::ReadOnly))
        for (const QVariant& screen : platform::parseJson(planted.readAll()).valueOr(QVariant()).toList())
            for (const QVariant& item : screen.toMap().value(QStringLiteral("planted")).toList()) {
                const QVariantMap found = item.toMap();
                if (found.value(QStringLiteral("kind")).toString() != u"CreditCard")
                    continue;
                const QString number = found.value(QStringLiteral("text")).toString();
                literal(QStringLiteral("a card number of the screens"), number);
                literal(QStringLiteral("a card number of the screens"), QString(number).remove(u' ').remove(u'-'));
            }
    return secrets;
}

QStringList Suite::customerNamesGiven() const {
    // In the JSON objects of what the test sent: the host's messages, the
    // stand-ins' commands (a server event's "name"), the run's options.
    QStringList sent = options_;
    for (const Output* program : std::initializer_list<const Output*>{&standIns_, &host_.program()})
        sent += program->written();
    QStringList names;
    for (const QString& line : sent) {
        const qsizetype brace = line.indexOf(u'{');
        if (brace < 0)
            continue;
        const QVariantMap object = platform::parseJson(line.mid(brace).toUtf8()).valueOr(QVariant()).toMap();
        for (const char* key : {"name", "CUSTOMER_NAME", "customerName"}) {
            const QVariant name = object.value(QLatin1String(key));
            if (platform::isString(name) && name.toString().size() > 2 && !names.contains(name.toString()))
                names.append(name.toString());
        }
    }
    return names;
}

QSet<qint64> Suite::runsProcesses() const {
    // The run's programs, and whatever they start, carry its home.
    const QByteArray marker = "TESSERA_HOME=" + QFile::encodeName(home());
    QSet<qint64> processes;
    for (const platform::ProcessTableEntry& entry : platform::readProcessTable()) {
        QFile environ(QStringLiteral("/proc/%1/environ").arg(entry.processIdentifier));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(marker))
            processes.insert(entry.processIdentifier);
    }
    return processes;
}

QHash<qint64, QString> Suite::givenByTheWorld() const {
    // The run itself and its stand-ins, device, buses and host: the world's
    // programs, whose command lines the world wrote. The agent and Tessera
    // are the system's.
    QList<qint64> world{launcher_.processId()};
    for (auto entry = processes_.cbegin(); entry != processes_.cend(); ++entry)
        if (entry.key() != QLatin1String("agent") && entry.key() != QLatin1String("Tessera"))
            world.append(entry.value());
    QHash<qint64, QString> given;
    for (const qint64 process : world) {
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(process));
        if (command.open(QIODevice::ReadOnly))
            given.insert(process, QString::fromUtf8(command.readAll()).replace(QChar(0), u' ').trimmed());
    }
    return given;
}

QString Suite::secretsInFiles() const {
    const QList<Secret> secrets = secretsOfTheRun();
    const QSet<qint64> processes = runsProcesses();
    const QHash<qint64, QString> given = givenByTheWorld();
    // The world's own holders of these secrets: the single sign-on client's
    // and the identity service's stores, the run's record, the commands a
    // test wrote, and what the desktop and the console stand-ins were given
    // to open (all of the run's record but the console of the agent and
    // Tessera).
    QStringList worldFiles{home() + QStringLiteral("/suite.json"), home() + QStringLiteral("/tmp/console-started.txt"),
                           home() + QStringLiteral("/home/Library/Preferences/com.corvana.Passwell.plist"),
                           home() + QStringLiteral("/home/Library/Preferences/com.corvana.IdentityMessaging.plist")};
    for (auto entry = addresses_.cbegin(); entry != addresses_.cend(); ++entry)
        if (entry.key() != QLatin1String("agent console"))
            worldFiles.append(QFileInfo(entry.value()).absoluteFilePath());
    QString problems;
    for (const QString& root : {home(), temporaryFolder()}) {
        QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QString shown = root == home() ? QDir(home()).relativeFilePath(path) : path;
            if (worldFiles.contains(QFileInfo(path).absoluteFilePath()))
                continue;
            // A file's name is written too (a report named after its customer).
            problems += secretsIn(shown + QStringLiteral(" (the name)"), QDir(root).relativeFilePath(path), secrets);
            // A bundle's file as the run installed it is the world's; one the
            // programs wrote or changed is theirs.
            if (const auto as = installed_.constFind(path);
                as != installed_.cend()
                && *as == QPair<qint64, qint64>{files.fileInfo().size(), files.fileInfo().lastModified().toMSecsSinceEpoch()})
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // An archive's entries, as its reader sees them; a process list
            // (a diagnostics archive's) for the run's processes only.
            for (const Readable& readable : readableContents(shown, file.readAll()))
                problems += secretsIn(readable.name, processListAsJudged(QString::fromLatin1(readable.bytes), processes, given), secrets);
        }
    }
    return problems;
}

QString Suite::transcript() const {
    QString all = QStringLiteral("home: %1\n").arg(home());
    all += suite_.transcript(30) + standIns_.transcript(40) + deviceOutput_.transcript(40);
    const QStringList agent = agentConsole();
    all += QStringLiteral("--- the agent's console (%1 lines, the last 20):\n  ").arg(agent.size())
           + agent.mid(std::max<qsizetype>(0, agent.size() - 20)).join(QStringLiteral("\n  ")) + u'\n';
    for (const Output* program : std::initializer_list<const Output*>{&notifications_, &diagnosticsAgent_, &started_, &console_, &desktop_})
        if (program->lineCount() > 0)
            all += program->transcript(20);
    all += host_.program().transcript(20);
    if (application_)
        all += application_->transcript(20);
    // The last lines of every log of the run that are not said at every
    // frame: the services say there what the programs' output does not.
    QStringList logs;
    for (QDirIterator it(home(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        logs.append(it.next());
    logs.sort();
    for (const QString& path : logs) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const qint64 window = 128 * 1024;
        file.seek(std::max<qint64>(0, file.size() - window));
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        if (file.size() > window && !lines.isEmpty())
            lines.removeFirst();  // cut by the seek
        // A line's words without its time stamp and numbers, to tell the
        // repeated ones.
        static const QRegularExpression digits(QStringLiteral("[0-9]+"));
        QHash<QString, int> seen;
        for (const QString& line : lines)
            ++seen[QString(line).remove(digits)];
        QStringList kept;
        for (qsizetype i = lines.size() - 1; i >= 0 && kept.size() < 15; --i) {
            if (seen.value(QString(lines.at(i)).remove(digits)) < 5)
                kept.prepend(lines.at(i));
        }
        all += QStringLiteral("--- %1 (the last %2 lines said less than five times):\n  ")
                   .arg(QDir(home()).relativeFilePath(path))
                   .arg(kept.size())
               + kept.join(QStringLiteral("\n  ")) + u'\n';
    }
    return all;
}

} // namespace acceptance
