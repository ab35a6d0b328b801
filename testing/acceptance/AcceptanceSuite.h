#pragma once

// The whole suite as a person runs it: `testing/suite.py`, the program that
// `scripts/run` runs, started with scripts/run's own options in a home of its
// own (the stand-ins on free ports, the home laid out as scripts/run lays it
// out, the customer device, the diagnostics agent's stand-in, the real agent
// with its sandbox, which starts the real Tessera with its own, and the Python
// host of testing/). Each suite has its own home and ports, so that several
// run side by side, as do several test processes of one user; each test
// process has an X server of its own (tessera_xvfb_test_main), which is the
// run's desktop: it has no session bus and opens nothing, so the run brings
// its notification service and writes down what Tessera asks it to open.
//
// A test changes that world only as a person can: with the options of
// scripts/run given to start(), the host's commands, the commands of the
// programs of the run (written to the files the run reads them from), and what
// a person does beside the run (a further host, Tessera started by hand, the
// collector from the command line, a program killed). Nothing here calls into
// the programs' code: a test drives them as a host and an advisor
// (AdvisorScreen.h, through the X server) do, and reads what they print, log
// and show.

#include "testing/acceptance/SecretScan.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace acceptance {

using namespace std::chrono_literals;

// Starting a program, signing in and connecting take a while on a loaded
// machine; only a failing test waits this long.
inline constexpr std::chrono::milliseconds Long = 60s;

inline const QString Customer = QStringLiteral("customer@corvana.example");
// The customer's identifier as the windows show it.
inline const QString MaskedCustomer = QStringLiteral("cxxxxxxx@corvana.example");

// What one program has printed, line by line, and the way its commands go to it.
class Output {
public:
    explicit Output(QString name) : name_(std::move(name)) {}
    virtual ~Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // A command, one line; on its way when this returns.
    virtual void write(const QString& line) = 0;
    // The first line from `from` on that holds the text, waited for.
    std::optional<qsizetype> waitFor(const std::function<bool(const QString&)>& matches, qsizetype from,
                                     std::chrono::milliseconds timeout = Long);
    std::optional<qsizetype> waitFor(const QString& text, qsizetype from = 0, std::chrono::milliseconds timeout = Long);
    const QString& name() const { return name_; }
    const QStringList& lines() const { return lines_; }
    qsizetype lineCount() const { return lines_.size(); }
    QString transcript(qsizetype lastLines = 60) const;
    // A line it printed (kept to a length a person can read).
    void append(const QString& line);
    // When the line of that index reached the test.
    std::chrono::steady_clock::time_point arrivedAt(qsizetype index) const { return arrivals_.value(index); }
    // The commands written to it so far.
    const QStringList& written() const { return written_; }

protected:
    void keepWritten(const QString& line) { written_.append(line); }

private:
    QString name_;
    QStringList lines_;
    QList<std::chrono::steady_clock::time_point> arrivals_;
    QStringList written_;
};

// A program that a test starts beside the run, as a person does from another
// terminal: a further host, Tessera started by hand, the suite itself.
class Program : public Output {
public:
    explicit Program(QString name);
    ~Program() override;

    bool start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment);
    void write(const QString& line) override;
    void closeInput();
    bool running() const;
    qint64 processId() const;
    // Ends it: a termination request, then a kill when it does not end.
    void stop(std::chrono::milliseconds patience = 10s);
    // Waits for its end; false when it does not end in time.
    bool waitForEnd(std::chrono::milliseconds timeout);
    // Its exit status once it has ended by itself; none while it runs or after a crash.
    std::optional<int> exitCode() const;

    // Each line it prints, as it comes (the suite hands them to its programs).
    std::function<void(const QString&)> onLine;

private:
    QProcess process_;
    QByteArray buffer_;
};

// A program of the run: its lines are those the run prints under its name,
// and its commands go to the file of the home that the run reads them from.
class RunProgram : public Output {
public:
    explicit RunProgram(QString name) : Output(std::move(name)) {}
    void write(const QString& line) override;
    void setCommands(std::function<void(const QString&)> send) { send_ = std::move(send); }

private:
    std::function<void(const QString&)> send_;
};

// A message the host received, and when it reached the test.
struct Heard {
    QVariantMap message;
    std::chrono::steady_clock::time_point at;
};

// The Python host application (testing/host_peer.py) connected to the agent:
// the run's own, or one that a test starts beside it. Each message that the
// agent passes on is printed by it as JSON and read here.
class HostProcess {
public:
    // A host of its own, started with start().
    explicit HostProcess(QString name = QStringLiteral("host"));
    // The run's host, whose lines and commands go through the run.
    explicit HostProcess(Output& run);
    // With host_peer.py's options besides (--silent).
    bool start(const QString& testingFolder, const QString& home, const QProcessEnvironment& environment,
               const QStringList& options = {});

    // A START (message 1000) for the customer's account, with more fields.
    void start(const QString& customer, const QVariantMap& fields = {});
    // The STOP of the last session started, or of that one.
    void stop(const QString& lsid = QString());
    // Any message, as it is.
    void send(const QVariantMap& message);
    // A command as a person types it at the host (host_peer.py lists them).
    void command(const QString& line) { output_->write(line); }
    void quit();

    // The messages received so far, in order.
    QList<QVariantMap> messages() const;
    // The same, each with when it came.
    QList<Heard> heard() const;
    // The first message from index `from` on for which the test holds.
    std::optional<QVariantMap> waitForMessage(const std::function<bool(const QVariantMap&)>& matches, qsizetype from = 0,
                                              std::chrono::milliseconds timeout = Long);
    std::optional<Heard> waitToHear(const std::function<bool(const QVariantMap&)>& matches, qsizetype from = 0,
                                    std::chrono::milliseconds timeout = Long);
    // The first message of that event type ("SESSION_STATUS", "SS_ENDED"...).
    std::optional<QVariantMap> waitForEvent(const QString& eventType, qsizetype from = 0,
                                            std::chrono::milliseconds timeout = Long);
    // The authentication reply (message 2001).
    // The application's authentication reply (2001) from the message of that index on.
    std::optional<QVariantMap> waitForAuthentication(std::chrono::milliseconds timeout = Long, qsizetype from = 0);
    qsizetype messageCount() const { return messages().size(); }
    bool connected() const;
    Output& program() { return *output_; }
    const Output& program() const { return *output_; }

private:
    std::unique_ptr<Program> own_;
    Output* output_;
};

// The run's simulated customer device: its event lines and its commands
// (testing/device/SimulatedDevice.h lists both).
class Device {
public:
    explicit Device(Output& output) : output_(output) {}
    void command(const QString& line) { output_.write(line); }
    // Scripts an answer ("set <what> <answer>") and waits until the device took it.
    bool set(const QString& what, const QString& answer);
    // The first line not yet waited for that starts with `prefix`; the lines
    // before it are passed over.
    std::optional<QString> waitFor(const QString& prefix, std::chrono::milliseconds timeout = Long);
    QStringList lines() const { return output_.lines(); }

private:
    Output& output_;
    qsizetype next_ = 0;
};

class Suite {
public:
    Suite();
    ~Suite();

    // Runs the suite with these options of scripts/run (scripts/run --help
    // lists them); false with problem() when something did not come up. With
    // a host (no --standalone or --launch-link), once the host is answered.
    bool start(const QStringList& options = {});
    // Kills the run as a person's kill -9 does: the run ends nothing of what
    // it started. A later start() is the next run of the same home.
    bool killRun();
    const QString& problem() const { return problem_; }

    // Starts Tessera by hand, as an advisor (or a launcher, with a launch link) does.
    bool startApplication(const QStringList& arguments = {});
    // Installs the remote-support console in the run's home, as its README says.
    bool installConsole();

    QString home() const { return home_.path(); }
    // The environment of another terminal of the run (its home, desktop, bus).
    QProcessEnvironment environment() const { return environment_; }
    QString applicationExecutable() const;
    // The process of the running Tessera of this home, when there is one.
    std::optional<qint64> applicationProcess() const;
    // Every running Tessera of this home (one, or none, as a rule).
    QList<qint64> applicationProcesses() const;
    // Waits until Tessera of this home runs (or no longer does).
    std::optional<qint64> waitForApplication(std::chrono::milliseconds timeout = Long) const;
    bool waitForApplicationToEnd(std::chrono::milliseconds timeout = Long) const;
    // The process of a service of the running Tessera of this home
    // ("LTOstromUploader", "LTScreenRecorder"), when it runs.
    std::optional<qint64> serviceProcess(const QString& service) const;
    // The running agents of this home: the run's own, or one that Tessera started.
    QList<qint64> agentProcesses() const;
    QString webServiceURL() const { return addresses_.value(QStringLiteral("web service")); }
    quint16 webServicePort() const { return port_; }

    Output& standIns() { return standIns_; }
    const Output& standIns() const { return standIns_; }
    Device& device() { return device_; }
    HostProcess& host() { return host_; }
    // Tessera started by hand last (startApplication).
    Program* application() { return application_.get(); }
    // The desktop's notification service of the run.
    Output& notifications() { return notifications_; }
    Output& diagnosticsAgent() { return diagnosticsAgent_; }
    const Output& diagnosticsAgent() const { return diagnosticsAgent_; }
    // What the run itself says.
    Output& run() { return suite_; }
    // What the agent printed (and Tessera, which it started), read from its console.
    QStringList agentConsole() const;
    // The process of a program of the run ("stand-ins", "device", "agent"...), as
    // the run's record names it, for a test that ends one as a person would.
    std::optional<qint64> processOf(const QString& program) const;

    // The text that the installed Tessera shows for a key of its string table
    // (the key itself when the table has none).
    QString text(const QString& key) const;

    // What Tessera asked the desktop to open (files and addresses), in order.
    QStringList openedByDesktop() const;

    // The stand-ins' request lines ("web service: POST <path> (<api>)", with
    // ", event <id>" after the code of an event's publication) from `from` on.
    QStringList webServiceRequests(qsizetype from = 0) const;
    // Waits until the stand-ins received a request of that operation code.
    bool waitForRequest(const QString& api, qsizetype from = 0, std::chrono::milliseconds timeout = Long);

    // Every log file of the run, and their lines.
    QStringList logFiles() const;
    // The lines of the run's logs that hold the text.
    QStringList logLinesWith(const QString& text) const;
    // What is wrong in the logs: an error line repeated at every sample, or
    // the customer's identifier in clear; and a secret of the run in any file
    // of the home (secretsInFiles). Empty when nothing is.
    QString logProblems() const;
    // The secrets that the run handed out, which no file its programs write
    // may hold (logs, diagnostics archives, preferences...): the customer's
    // identifier and name, the single sign-on's ticket, the stand-ins' tokens
    // and assertions, every console session key the stand-ins gave, the
    // device's one-time passwords, a launch link's token, what the advisor
    // typed, and the card numbers of the screens the device shows. Every
    // file of the home and of the run's temporary folder is read as its
    // reader sees it (archives opened to any depth), but for the world's own
    // (its records, the commands a test wrote, the bundles as the run
    // installed them), and a process list for the run's own processes only.
    // Each secret found, with the file that holds it.
    QString secretsInFiles() const;
    // The temporary folder of the run's programs (their TMPDIR), beside the home.
    QString temporaryFolder() const { return temporary_.path(); }
    // Everything a failing test should show.
    QString transcript() const;

    static QString testingFolder();
    static QString buildFolder();

private:
    bool fail(const QString& why);
    void dispatch(const QString& line);
    bool readRecord();
    static std::optional<qint64> processWithExecutable(const QString& executable);
    static QList<qint64> processesWithExecutable(const QString& executable);
    QString logFileProblems() const;
    QList<Secret> secretsOfTheRun() const;
    // The customers' names the run was given (by the host, by the stand-ins' events).
    QStringList customerNamesGiven() const;
    // The run's processes now, and what the world gave those of its own programs.
    QSet<qint64> runsProcesses() const;
    QHash<qint64, QString> givenByTheWorld() const;

    QTemporaryDir home_;
    QTemporaryDir temporary_;
    // The files of the bundles the run installed, as they came (size and time).
    QHash<QString, QPair<qint64, qint64>> installed_;
    QProcessEnvironment environment_;
    Program launcher_{QStringLiteral("scripts/run")};
    RunProgram suite_{QStringLiteral("suite")};
    RunProgram standIns_{QStringLiteral("stand-ins")};
    RunProgram deviceOutput_{QStringLiteral("device")};
    RunProgram notifications_{QStringLiteral("notifications")};
    RunProgram diagnosticsAgent_{QStringLiteral("diagnostics agent")};
    RunProgram hostOutput_{QStringLiteral("host")};
    RunProgram started_{QStringLiteral("Tessera")};  // Tessera as the run started it, standalone
    RunProgram desktop_{QStringLiteral("desktop")};
    RunProgram console_{QStringLiteral("console")};
    Device device_{deviceOutput_};
    HostProcess host_{hostOutput_};
    std::unique_ptr<Program> application_;
    QMap<QString, QString> addresses_;  // the run's record: its services' addresses, its commands files
    QMap<QString, qint64> processes_;   // and its programs' processes
    quint16 port_ = 0;
    QString problem_;
    QStringList options_;  // of the run, as start() was given them
    mutable QVariantMap texts_;  // the installed string table, once read
};

// Where the pictures of a test go: <build>/screens/acceptance/<test>/.
QString screensFolder();

} // namespace acceptance
