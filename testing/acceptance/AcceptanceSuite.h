#pragma once

// The whole suite as scripts/run lays it out and starts it, in a home of its
// own: the stand-ins on a free port, the home laid out by suite_home.py, the
// simulated customer device, the real agent (its sandbox on), which starts
// the real Tessera (its sandbox on) for the host, and the Python host of
// testing/. Each suite has its own home and ports, so that several run side
// by side, as do several test processes of one user; each test process has an
// X server of its own (tessera_xvfb_test_main).
//
// Nothing here calls into the programs' code: a test drives them as a host
// (HostProcess, over the agent's socket) and as an advisor (AdvisorScreen.h,
// through the X server) do, and reads what they print, log and show.

#include "testing/PrivateBus.h"
#include "testing/device/DeviceProcess.h"

#include <QMap>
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

// A program of the suite run as a child, its output read line by line.
class Program {
public:
    explicit Program(QString name);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment);
    void write(const QString& line);
    void closeInput();
    // The first line from `from` on that holds the text, waited for.
    std::optional<qsizetype> waitFor(const std::function<bool(const QString&)>& matches, qsizetype from,
                                     std::chrono::milliseconds timeout = Long);
    std::optional<qsizetype> waitFor(const QString& text, qsizetype from = 0, std::chrono::milliseconds timeout = Long);
    const QString& name() const { return name_; }
    const QStringList& lines() const { return lines_; }
    qsizetype lineCount() const { return lines_.size(); }
    bool running() const;
    qint64 processId() const;
    // Ends it: a termination request, then a kill when it does not end.
    void stop(std::chrono::milliseconds patience = 10s);
    QString transcript(qsizetype lastLines = 60) const;

private:
    QString name_;
    QProcess process_;
    QByteArray buffer_;
    QStringList lines_;
};

// The Python host application (testing/host_peer.py) connected to the agent.
// Each message that the agent passes on is printed by it as JSON and read here.
class HostProcess {
public:
    explicit HostProcess(QString name = QStringLiteral("host"));
    bool start(const QString& testingFolder, const QString& home, const QProcessEnvironment& environment);

    // A START (message 1000) for the customer's account, with more fields.
    void start(const QString& customer, const QVariantMap& fields = {});
    // The STOP of the last session started, or of that one.
    void stop(const QString& lsid = QString());
    // Any message, as it is.
    void send(const QVariantMap& message);
    void quit();

    // The messages received so far, in order.
    QList<QVariantMap> messages() const;
    // The first message from index `from` on for which the test holds.
    std::optional<QVariantMap> waitForMessage(const std::function<bool(const QVariantMap&)>& matches, qsizetype from = 0,
                                              std::chrono::milliseconds timeout = Long);
    // The first message of that event type ("SESSION_STATUS", "SS_ENDED"...).
    std::optional<QVariantMap> waitForEvent(const QString& eventType, qsizetype from = 0,
                                            std::chrono::milliseconds timeout = Long);
    // The authentication reply (message 2001).
    std::optional<QVariantMap> waitForAuthentication(std::chrono::milliseconds timeout = Long);
    qsizetype messageCount() const { return messages().size(); }
    bool connected() const;
    Program& program() { return program_; }
    const Program& program() const { return program_; }

private:
    Program program_;
};

class Suite {
public:
    struct Options {
        QStringList device{QStringLiteral("--account"), Customer};  // the simulated device's arguments; empty: none
        bool host = true;        // a host connects, so the agent starts Tessera
        QString fixtures;        // another answers folder for the stand-ins
        // Top-level entries over those of the stand-ins' answer files, by file:
        // "configuration.json" (the client configuration), "advisor.json" (the
        // sign-in's advisor), "operations.json" (return parameters by operation code).
        QMap<QString, QVariantMap> fixtureChanges;
        quint16 standInsPort = 0;   // 0: the stand-ins of another suite are used when given, else a free port
        QString sharedStandIns;  // the web service's base URL of another suite's stand-ins
        QString sharedStorage;   // and the endpoint of its storage service
        QString sharedRecording; // and the address of its recording service
        // The customer's screen is an RFB server at this address (with the
        // owner-only password file) instead of the simulated device.
        QString customerScreenServer;
        QString customerPasswordFile;
        // The customer's device is that suite's (started with "--viewers 2"):
        // this suite's advisor reaches it too, as a second advisor of a
        // consult or a transfer does. No device of its own is started.
        Suite* customerDeviceOf = nullptr;
        // A session bus of the suite's own with a desktop notification
        // service (notifications()) that the advisor's clicks go through.
        bool desktopNotifications = false;
        // Entries over the application's user defaults (its preferences file).
        QVariantMap applicationDefaults;
    };

    Suite();
    ~Suite();

    // Starts everything; false with problem() when something did not come up.
    bool start(const Options& options);
    bool start() { return start(Options{}); }
    const QString& problem() const { return problem_; }

    // Starts Tessera as an advisor starts it (or a launcher does, with a launch link).
    bool startApplication(const QStringList& arguments = {});

    QString home() const { return home_.path(); }
    QProcessEnvironment environment() const { return environment_; }
    QString applicationExecutable() const;
    // The process of the running Tessera of this home, when there is one.
    std::optional<qint64> applicationProcess() const;
    // Waits until Tessera of this home runs (or no longer does).
    std::optional<qint64> waitForApplication(std::chrono::milliseconds timeout = Long) const;
    bool waitForApplicationToEnd(std::chrono::milliseconds timeout = Long) const;
    QString webServiceURL() const { return webService_; }
    QString storageEndpoint() const { return storage_; }
    QString recordingService() const { return recording_; }
    quint16 webServicePort() const { return port_; }

    Program& standIns() { return standIns_; }
    testing_support::DeviceProcess& device() { return *device_; }
    Program& agent() { return agent_; }
    HostProcess& host() { return host_; }
    Program* application() { return application_.get(); }
    // The desktop's notification service, when the options asked for one.
    Program& notifications() { return notifications_; }

    // The text that the installed Tessera shows for a key of its string table
    // (the key itself when the table has none).
    QString text(const QString& key) const;

    // What Tessera asked the desktop to open (files and addresses), in order.
    QStringList openedByDesktop() const;

    // The stand-ins' request lines ("web service: POST <path> (<api>)") from `from` on.
    QStringList webServiceRequests(qsizetype from = 0) const;
    // Waits until the stand-ins received a request of that operation code.
    bool waitForRequest(const QString& api, qsizetype from = 0, std::chrono::milliseconds timeout = Long);

    // Every log file of the run, and their lines.
    QStringList logFiles() const;
    // The lines of the run's logs that hold the text.
    QStringList logLinesWith(const QString& text) const;
    // What is wrong in the logs: an error line repeated at every sample, or
    // the customer's identifier in clear. Empty when nothing is.
    QString logProblems() const;
    // Everything a failing test should show.
    QString transcript() const;

    static QString testingFolder();
    static QString buildFolder();

private:
    bool fail(const QString& why);
    QString desktopOpenRecord() const;
    QString logFileProblems() const;
    bool writeFixtures(const Options& options, QString* folder);
    bool startDesktopNotifications();
    bool reachDeviceOf(const Suite& other);

    QTemporaryDir home_;
    QProcessEnvironment environment_;
    Program standIns_{QStringLiteral("stand-ins")};
    std::unique_ptr<testing_support::PrivateBus> bus_;
    Program notifications_{QStringLiteral("notifications")};
    std::unique_ptr<testing_support::DeviceProcess> device_;
    Program agent_{QStringLiteral("agent")};
    HostProcess host_;
    std::unique_ptr<Program> application_;
    QString webService_;
    QString storage_;
    QString recording_;
    quint16 port_ = 0;
    QString problem_;
    mutable QVariantMap texts_;  // the installed string table, once read
};

// Where the pictures of a test go: <build>/screens/acceptance/<test>/.
QString screensFolder();

} // namespace acceptance
