#pragma once

#include "CommandLineParser.h"
#include "EnvOptions.h"
#include "UnifiedLog.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The jobs a run can start; the tool's own jobs unless a test puts others in.
class tsdJobs {
public:
    virtual ~tsdJobs() = default;
    virtual void installProfiles(EnvOptions env) = 0;
    virtual void uninstallProfiles(EnvOptions env) = 0;
    virtual bool verifyProfiles(EnvOptions env) = 0;
    virtual void collectSysDiagnose(EnvOptions env, bool outpostDebug, bool tesseraDebug) = 0;
    // The full collection, followed by the system diagnostic when `tesseraDebug`.
    virtual void collectTesseraLogs(EnvOptions env, bool outpostDebug, bool tesseraDebug) = 0;

    static std::unique_ptr<tsdJobs> standard();
};

// The tool's main object: reads the command line and does the one job it selects.
class tsdiagnose {
public:
    // `arguments` begins with the program path.
    explicit tsdiagnose(QStringList arguments, std::unique_ptr<tsdJobs> jobs = tsdJobs::standard());

    // Parses the options and runs the selected job. Gives the exit status when the
    // run must end early (help, usage error); nothing when it ran to its end.
    std::optional<int> run();

    // Reads the options into the fields; gives the exit status of an early end.
    std::optional<int> parseOptions();

    EnvOptions env = EnvOptions::PROD;
    bool debug = false;
    bool outpostDebug = false;
    bool tesseraDebug = false;
    bool install = false;
    bool uninstall = false;
    bool check = false;
    bool versioncheck = false;
    bool sysdignoseOnly = false;

    static inline const QString version = QStringLiteral("2.0");
    static constexpr int kUsageErrorStatus = 64;

private:
    void runSelectedJob();

    QStringList arguments;
    std::unique_ptr<tsdJobs> jobs;
    UnifiedLog log;
};
