#include "testing/acceptance/AcceptanceSuite.h"

#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/ProcessTable.h"
#include "platform/PropertyList.h"
#include "testing/BuildPaths.h"
#include "testing/Waiting.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

namespace acceptance {

// --- Program ------------------------------------------------------------------------------------

Program::Program(QString name) : name_(std::move(name)) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
        buffer_ += process_.readAllStandardOutput();
        qsizetype end;
        while ((end = buffer_.indexOf('\n')) >= 0) {
            // A line is kept to a length a person can read.
            lines_.append(QString::fromUtf8(buffer_.left(std::min<qsizetype>(end, 64 * 1024))).trimmed());
            buffer_.remove(0, end + 1);
        }
        if (buffer_.size() > 64 * 1024)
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
    // Written through: a caller busy with its own work after this (grabbing
    // and reading the screen) may not run the event loop that would write it.
    process_.write((line + QLatin1Char('\n')).toUtf8());
    process_.waitForBytesWritten(int(testing_support::Patience.count()));
}

void Program::closeInput() {
    process_.closeWriteChannel();
}

std::optional<qsizetype> Program::waitFor(const std::function<bool(const QString&)>& matches, qsizetype from,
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

std::optional<qsizetype> Program::waitFor(const QString& text, qsizetype from, std::chrono::milliseconds timeout) {
    return waitFor([&text](const QString& line) { return line.contains(text); }, from, timeout);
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

QString Program::transcript(qsizetype lastLines) const {
    const qsizetype from = std::max<qsizetype>(0, lines_.size() - lastLines);
    return QStringLiteral("--- %1 (%2 lines, the last %3):\n  ").arg(name_).arg(lines_.size()).arg(lines_.size() - from)
           + lines_.mid(from).join(QStringLiteral("\n  ")) + u'\n';
}

// --- HostProcess --------------------------------------------------------------------------------

namespace {

const QString Received = QStringLiteral("host: received ");

QString oneLine(const QVariantMap& value) {
    return QString::fromUtf8(platform::writeJson(value).valueOr(QByteArray("{}")));
}

} // namespace

HostProcess::HostProcess(QString name) : program_(std::move(name)) {}

bool HostProcess::start(const QString& testingFolder, const QString& home, const QProcessEnvironment& environment) {
    return program_.start(QStringLiteral("python3"),
                          {QStringLiteral("-u"), testingFolder + QStringLiteral("/host_peer.py"), QStringLiteral("--home"), home,
                           QStringLiteral("--env"), QStringLiteral("DEV")},
                          environment);
}

void HostProcess::start(const QString& customer, const QVariantMap& fields) {
    program_.write(fields.isEmpty() ? QStringLiteral("start ") + customer : QStringLiteral("start %1 %2").arg(customer, oneLine(fields)));
}

void HostProcess::stop(const QString& lsid) {
    program_.write(lsid.isEmpty() ? QStringLiteral("stop") : QStringLiteral("stop ") + lsid);
}

void HostProcess::send(const QVariantMap& message) {
    program_.write(QStringLiteral("send ") + oneLine(message));
}

void HostProcess::quit() {
    program_.write(QStringLiteral("quit"));
}

QList<QVariantMap> HostProcess::messages() const {
    QList<QVariantMap> messages;
    for (const QString& line : program_.lines())
        if (line.startsWith(Received))
            messages.append(platform::parseJson(line.mid(Received.size()).toUtf8()).valueOr(QVariant()).toMap());
    return messages;
}

std::optional<QVariantMap> HostProcess::waitForMessage(const std::function<bool(const QVariantMap&)>& matches, qsizetype from,
                                                       std::chrono::milliseconds timeout) {
    std::optional<QVariantMap> found;
    testing_support::waitUntil(
        [&] {
            const QList<QVariantMap> all = messages();
            for (qsizetype i = from; i < all.size(); ++i)
                if (matches(all[i])) {
                    found = all[i];
                    return true;
                }
            return false;
        },
        timeout);
    return found;
}

std::optional<QVariantMap> HostProcess::waitForEvent(const QString& eventType, qsizetype from, std::chrono::milliseconds timeout) {
    return waitForMessage([&](const QVariantMap& message) { return message.value(QStringLiteral("EVENT_TYPE")).toString() == eventType; },
                          from, timeout);
}

std::optional<QVariantMap> HostProcess::waitForAuthentication(std::chrono::milliseconds timeout) {
    return waitForMessage([](const QVariantMap& message) { return message.value(QStringLiteral("MESSAGE_ID")).toString() == u"2001"; },
                          0, timeout);
}

bool HostProcess::connected() const {
    return program_.running() && !program_.lines().contains(QStringLiteral("host: the agent closed the connection"));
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

Suite::Suite() : environment_(QProcessEnvironment::systemEnvironment()) {
    environment_.insert(QStringLiteral("TESSERA_HOME"), home_.path());
    // The desktop's opener of files and addresses is a stand-in that records
    // them (in the temporary folder, where the sandboxes let it write).
    QDir(home_.path()).mkpath(QStringLiteral("bin"));
    // Owner-only, as a run's layout makes it: the programs take no temporary folder open to others.
    (void)platform::Paths::createFolder(home_.filePath(QStringLiteral("tmp")), true);
    QFile opener(home_.filePath(QStringLiteral("bin/xdg-open")));
    if (opener.open(QIODevice::WriteOnly)) {
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(desktopOpenRecord()) + "'\n");
        opener.close();
        opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    environment_.insert(QStringLiteral("PATH"), home_.filePath(QStringLiteral("bin")) + u':' + environment_.value(QStringLiteral("PATH")));
    // The device draws off screen, as scripts/run has it.
    device_ = std::make_unique<testing_support::DeviceProcess>();
    QProcessEnvironment device = environment_;
    device.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    device_->setEnvironment(device);
}

Suite::~Suite() {
    // Tessera first, while the stand-ins still answer its sign-out; then the
    // host, the agent and the rest.
    if (host_.program().running()) {
        host_.quit();
        host_.program().closeInput();
    }
    if (const auto process = applicationProcess()) {
        // A signal ends the application as its Quit does, question or not.
        ::kill(pid_t(*process), SIGTERM);
        if (!waitForApplicationToEnd(10s)) {
            ADD_FAILURE() << "Tessera did not end within 10 s of SIGTERM";
            ::kill(pid_t(*process), SIGKILL);
        }
        waitForApplicationToEnd(5s);
    }
    host_.program().stop(3s);
    if (application_)
        application_->stop(3s);
    agent_.stop();
    notifications_.stop(3s);
    device_.reset();
    standIns_.stop();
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

bool Suite::writeFixtures(const Options& options, QString* folder) {
    const QString from = options.fixtures.isEmpty() ? testing_support::besideProgram(QStringLiteral(TESSERA_STANDIN_FIXTURES))
                                                    : options.fixtures;
    if (options.fixtureChanges.isEmpty()) {
        *folder = from;
        return true;
    }
    *folder = home_.filePath(QStringLiteral("stand-in-fixtures"));
    QDir().mkpath(*folder);
    for (const QString& name : QDir(from).entryList(QDir::Files))
        if (!QFile::copy(from + u'/' + name, *folder + u'/' + name))
            return false;
    for (auto change = options.fixtureChanges.cbegin(); change != options.fixtureChanges.cend(); ++change) {
        QFile file(*folder + u'/' + change.key());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QVariantMap values = platform::parseJson(file.readAll()).valueOr(QVariant()).toMap();
        file.close();
        for (auto it = change->cbegin(); it != change->cend(); ++it)
            values.insert(it.key(), it.value());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(platform::writeJson(values).valueOr(QByteArray())) <= 0)
            return false;
    }
    return true;
}

bool Suite::start(const Options& given) {
    Options options = given;
    // For a person who reads a failed run: the programs' debug lines too.
    if (qEnvironmentVariableIsSet("ACCEPTANCE_DEBUG_LOGS"))
        options.fixtureChanges[QStringLiteral("configuration.json")].insert(QStringLiteral("LOGGING_LEVEL"), QStringLiteral("2"));
    if (!home_.isValid())
        return fail(QStringLiteral("no temporary home"));
    if (options.sharedStandIns.isEmpty()) {
        QString fixtures;
        if (!writeFixtures(options, &fixtures))
            return fail(QStringLiteral("the stand-ins' answers could not be written"));
        if (!standIns_.start(testing_support::besideProgram(QStringLiteral(TESSERA_STANDINS)),
                             {QStringLiteral("--port"), QString::number(options.standInsPort), QStringLiteral("--fixtures"), fixtures},
                             environment_))
            return fail(QStringLiteral("the stand-ins did not start"));
        const auto listening = standIns_.waitFor(QStringLiteral("web service http://"), 0, Long);
        if (!listening)
            return fail(QStringLiteral("the stand-ins do not listen"));
        webService_ = standIns_.lines()[*listening].section(u' ', 2, 2);
        const auto storage = standIns_.waitFor(QStringLiteral("storage http://"), 0, Long);
        if (!storage)
            return fail(QStringLiteral("the storage stand-in does not listen"));
        storage_ = standIns_.lines()[*storage].section(u' ', 1, 1);
        const auto recording = standIns_.waitFor(QStringLiteral("recording http://"), 0, Long);
        if (!recording)
            return fail(QStringLiteral("the recording stand-in does not listen"));
        recording_ = standIns_.lines()[*recording].section(u' ', 1, 1);
    } else {
        webService_ = options.sharedStandIns;
        storage_ = options.sharedStorage;
        recording_ = options.sharedRecording;
    }
    port_ = quint16(QRegularExpression(QStringLiteral(":(\\d+)/")).match(webService_).captured(1).toUInt());

    QProcess layout;
    layout.setProcessEnvironment(environment_);
    layout.setProcessChannelMode(QProcess::MergedChannels);
    layout.start(QStringLiteral("python3"), {testingFolder() + QStringLiteral("/suite_home.py"), QStringLiteral("--home"), home(),
                                             QStringLiteral("--build"), buildFolder(), QStringLiteral("--port"), QString::number(port_),
                                             QStringLiteral("--storage"), storage_, QStringLiteral("--recording"), recording_});
    if (!layout.waitForFinished(60000) || layout.exitCode() != 0)
        return fail(QStringLiteral("suite_home.py: ") + QString::fromUtf8(layout.readAll()));

    if (!options.applicationDefaults.isEmpty()) {
        const QString path = home() + QStringLiteral("/home/Library/Preferences/com.corvana.Halyard.app.plist");
        QVariantMap values = platform::readPropertyListFile(path).valueOr(QVariant()).toMap();
        for (auto entry = options.applicationDefaults.cbegin(); entry != options.applicationDefaults.cend(); ++entry)
            values.insert(entry.key(), entry.value());
        if (!platform::writePropertyListFile(path, values, platform::PlistFormat::Xml))
            return fail(QStringLiteral("the application's user defaults could not be written"));
    }
    if (!options.customerScreenServer.isEmpty()) {
        // The identity messaging of the advisor's side invites that server for the customer.
        const QString path = home() + QStringLiteral("/home/Library/Preferences/com.corvana.IdentityMessaging.plist");
        auto preferences = platform::readPropertyListFile(path);
        if (!preferences)
            return fail(QStringLiteral("no identity messaging preferences"));
        QVariantMap values = preferences->toMap();
        QVariantMap destinations = values.value(QStringLiteral("Destinations")).toMap();
        QVariantMap service = destinations.value(QStringLiteral("com.corvana.private.alloy.screensharing")).toMap();
        service.insert(QStringLiteral("mailto:") + Customer,
                       QVariantMap{{QStringLiteral("ScreenSharingAddress"), options.customerScreenServer},
                                   {QStringLiteral("PasswordFile"), options.customerPasswordFile}});
        destinations.insert(QStringLiteral("com.corvana.private.alloy.screensharing"), service);
        values.insert(QStringLiteral("Destinations"), destinations);
        if (!platform::writePropertyListFile(path, values, platform::PlistFormat::Binary))
            return fail(QStringLiteral("the identity messaging preferences could not be written"));
    }
    if (options.customerDeviceOf) {
        if (!reachDeviceOf(*options.customerDeviceOf))
            return fail(QStringLiteral("the other suite's device cannot be reached"));
    } else if (!options.device.isEmpty() && !device_->start(options.device)) {
        return fail(QStringLiteral("the device did not start: ") + device_->lines().join(u'\n'));
    }
    if (options.desktopNotifications && !startDesktopNotifications())
        return fail(QStringLiteral("the desktop's notification service did not start"));
    const QString agent = home() + QStringLiteral("/Library/Application Support/TesseraAgent/TesseraAgent.app/Contents/MacOS/TesseraAgent");
    if (!agent_.start(agent, {}, environment_))
        return fail(QStringLiteral("the agent did not start"));
    if (options.host) {
        if (!host_.start(testingFolder(), home(), environment_))
            return fail(QStringLiteral("the host did not start"));
        const auto authenticated = host_.waitForAuthentication();
        if (!authenticated)
            return fail(QStringLiteral("the host was not answered"));
        if (authenticated->value(QStringLiteral("RESPONSE_CODE")).toString() != u"0")
            return fail(QStringLiteral("the host's authentication failed"));
    }
    return true;
}

bool Suite::startDesktopNotifications() {
    const QString folder = home_.filePath(QStringLiteral("bus"));
    QDir().mkpath(folder);
    bus_ = std::make_unique<testing_support::PrivateBus>(folder);
    if (bus_->address().isEmpty())
        return false;
    environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_->address());
    if (!notifications_.start(testing_support::besideProgram(QStringLiteral(TESSERA_NOTIFICATIONS)),
                              {QStringLiteral("--address"), bus_->address()}, environment_))
        return false;
    return notifications_.waitFor(QStringLiteral("ready")).has_value();
}

// The device listens for invitations in the other suite's runtime folder:
// the same sockets, linked into this suite's, reach it.
bool Suite::reachDeviceOf(const Suite& other) {
    const QDir theirs(other.home() + QStringLiteral("/run/identity"));
    const QString ours = home() + QStringLiteral("/run/identity");
    // The runtime folders are the user's own, as the programs require.
    for (const QString& folder : {home() + QStringLiteral("/run"), ours}) {
        if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            return false;
    }
    const QStringList sockets = theirs.entryList({QStringLiteral("*.socket")}, QDir::System);
    for (const QString& name : sockets)
        if (!QFile::link(theirs.filePath(name), ours + u'/' + name))
            return false;
    return !sockets.isEmpty();
}

bool Suite::startApplication(const QStringList& arguments) {
    application_ = std::make_unique<Program>(QStringLiteral("Tessera"));
    return application_->start(applicationExecutable(), arguments, environment_);
}

QString Suite::applicationExecutable() const {
    return home() + QStringLiteral("/Applications/Tessera-Dev.app/Contents/MacOS/Tessera");
}

std::optional<qint64> Suite::applicationProcess() const {
    const QString executable = applicationExecutable();
    for (const platform::ProcessTableEntry& entry : platform::readProcessTable())
        if (platform::executablePathOfProcess(entry.processIdentifier) == executable
            && !platform::readProcessStatus(entry.processIdentifier).value_or(platform::ProcessStatus{}).hasEnded())
            return entry.processIdentifier;
    return std::nullopt;
}

std::optional<qint64> Suite::waitForApplication(std::chrono::milliseconds timeout) const {
    std::optional<qint64> process;
    testing_support::waitUntil([&] { return bool(process = applicationProcess()); }, timeout);
    return process;
}

bool Suite::waitForApplicationToEnd(std::chrono::milliseconds timeout) const {
    return testing_support::waitUntil([&] { return !applicationProcess(); }, timeout);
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

QString Suite::desktopOpenRecord() const {
    return home_.filePath(QStringLiteral("tmp/desktop-opened.txt"));
}

QStringList Suite::openedByDesktop() const {
    QFile record(desktopOpenRecord());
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
    return standIns_.waitFor([&](const QString& line) { return line.startsWith(QStringLiteral("web service: ")) && line.endsWith(code); },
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
    // A sanitizer's report in what a program of the suite printed (Tessera
    // and the services print where the agent does).
    for (const Program* program : std::initializer_list<const Program*>{&agent_, &standIns_, application_.get()}) {
        if (!program)
            continue;
        for (const QString& line : program->lines())
            if (line.contains(QLatin1String("ERROR: AddressSanitizer")) || line.contains(QLatin1String("ERROR: LeakSanitizer"))
                || line.contains(QLatin1String("runtime error:")) || line.contains(QLatin1String("WARNING: ThreadSanitizer")))
                problems += QStringLiteral("a sanitizer's report: %1\n").arg(line.left(300));
    }
    // What the agent and Tessera print is their log too; the stand-ins are
    // the web service, which is given the customer's identifier.
    for (const Program* program : std::initializer_list<const Program*>{&agent_, application_.get()}) {
        if (!program)
            continue;
        for (const QString& line : program->lines())
            if (line.contains(Customer, Qt::CaseInsensitive))
                problems += QStringLiteral("the customer's identifier in clear in what %1 printed: %2\n")
                                .arg(program->name(), line.left(300));
    }
    return problems + logFileProblems();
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

QString Suite::transcript() const {
    QString all = QStringLiteral("home: %1\n").arg(home());
    all += standIns_.transcript(40) + device_->lines().mid(std::max<qsizetype>(0, device_->lines().size() - 40)).join(u'\n').prepend(QStringLiteral("--- device:\n")) + u'\n';
    all += agent_.transcript(20);
    if (notifications_.lineCount() > 0)
        all += notifications_.transcript(20);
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
