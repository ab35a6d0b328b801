#include "tsdiagnose.h"

#include "ShellHelpers.h"
#include "tsdCollectLogs.h"
#include "tsdTesseraProfile.h"

namespace {

const QString kEnv = QStringLiteral("env");
const QString kOutpostDebug = QStringLiteral("outpostDebug");
const QString kTesseraDebug = QStringLiteral("tsDebug");
const QString kInstall = QStringLiteral("install");
const QString kUninstall = QStringLiteral("uninstall");
const QString kCheck = QStringLiteral("check");
const QString kDebug = QStringLiteral("debug");
const QString kVersion = QStringLiteral("version");
const QString kSysdiagnoseOnly = QStringLiteral("sysdianoseOnly");
const QString kHelp = QStringLiteral("help");

CommandLineOption switchOption(const char* shortName, const QString& longName, const char* help) {
    CommandLineOption option;
    option.shortName = QString::fromLatin1(shortName);
    option.longName = longName;
    option.help = QString::fromLatin1(help);
    return option;
}

CommandLineParser optionTable() {
    CommandLineOption envOption = switchOption("e", kEnv, "Environment for log Collection - PROD, IT, UAT, KLX, BRISANE");
    envOption.takesValue = true;
    envOption.acceptsValue = [](const QString& value) { return envFromText(value).has_value(); };

    CommandLineParser parser;
    parser.addOption(envOption);
    parser.addOption(switchOption("b", kOutpostDebug, "Gather Outpost Debug logs in addition to regular logs"));
    parser.addOption(switchOption("s", kTesseraDebug, "Gather Tessera Debug logs(sysdiagnose) in addition to regular logs"));
    parser.addOption(switchOption("i", kInstall, "install debug options. Use in conjuction with b or s"));
    parser.addOption(switchOption("u", kUninstall, "uninstall debug options. Use in conjuction with b or s"));
    parser.addOption(switchOption("c", kCheck, "check debug options. Use in conjuction with b or s"));
    parser.addOption(switchOption("d", kDebug, "Enable Debug logs in console"));
    parser.addOption(switchOption("v", kVersion, "Print version and exit"));
    parser.addOption(switchOption("y", kSysdiagnoseOnly, "Sysdiagnose Only"));
    parser.addOption(switchOption("h", kHelp, "Prints a help message."));
    return parser;
}

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

class StandardJobs : public tsdJobs {
public:
    void installProfiles(EnvOptions env) override {
        tsdTesseraProfile profile(env, false);
        for (const auto& entry : profile.profileConfig())
            profile.downloadAndInstall(entry);
    }
    void uninstallProfiles(EnvOptions env) override { tsdTesseraProfile(env, false).uninstallProfiles(); }
    bool verifyProfiles(EnvOptions env) override { return tsdTesseraProfile(env, false).verifyProfiles(); }
    void collectSysDiagnose(EnvOptions env, bool outpostDebug, bool tesseraDebug) override {
        tsdCollectLogs(env, outpostDebug, tesseraDebug).collectSysDiagnose();
    }
    void collectTesseraLogs(EnvOptions env, bool outpostDebug, bool tesseraDebug) override {
        tsdCollectLogs collector(env, outpostDebug, tesseraDebug);
        collector.collectTesseraLogs();
        if (tesseraDebug)
            collector.collectSysDiagnose();
    }
};

} // namespace

std::unique_ptr<tsdJobs> tsdJobs::standard() {
    return std::make_unique<StandardJobs>();
}

tsdiagnose::tsdiagnose(QStringList arguments, std::unique_ptr<tsdJobs> jobs)
    : arguments(std::move(arguments)), jobs(std::move(jobs)), log(kDiagnoseLogSubsystem, QStringLiteral("Main")) {}

std::optional<int> tsdiagnose::run() {
    if (auto status = parseOptions())
        return status;
    runSelectedJob();
    return std::nullopt;
}

std::optional<int> tsdiagnose::parseOptions() {
    const CommandLineParser parser = optionTable();
    const QString programPath = arguments.value(0);
    const auto result = parser.parse(arguments.mid(1));
    if (const auto* error = std::get_if<CommandLineUsageError>(&result)) {
        printError(error->message() + QStringLiteral("\n\n") + parser.usage(programPath));
        return kUsageErrorStatus;
    }
    const auto& options = std::get<ParsedCommandLine>(result);

    debug = options.has(kDebug);
    versioncheck = options.has(kVersion);
    if (versioncheck)
        printLine(QStringLiteral("tsdiagnose: version:") + version);
    if (debug)
        printError(parser.usage(programPath));
    if (options.has(kHelp)) {
        printError(parser.usage(programPath));
        return 0;
    }

    env = options.has(kEnv) ? envFromText(options.firstValue(kEnv)).value_or(EnvOptions::PROD) : EnvOptions::PROD;
    outpostDebug = options.has(kOutpostDebug);
    tesseraDebug = options.has(kTesseraDebug);
    install = options.has(kInstall);
    uninstall = options.has(kUninstall);
    check = options.has(kCheck);
    sysdignoseOnly = options.has(kSysdiagnoseOnly);

    if (debug) {
        printLine(QStringLiteral("Environment=") + envText(env));
        printLine(QStringLiteral("OutpostDebug=") + boolText(outpostDebug));
        printLine(QStringLiteral("TesseraDebug=") + boolText(tesseraDebug));
        printLine(QStringLiteral("Install=") + boolText(install));
        printLine(QStringLiteral("Uninstall=") + boolText(uninstall));
        printLine(QStringLiteral("Check=") + boolText(check));
    }
    if (int(install) + int(uninstall) + int(check) > 1) {
        log.error("Usage Error: Use only one of install, uninstall or check option");
        printError(parser.usage(programPath));
        return kUsageErrorStatus;
    }
    return std::nullopt;
}

void tsdiagnose::runSelectedJob() {
    if (install) {
        if (outpostDebug)
            log.log("Install OutpostDebug: NOT implemented");
        if (tesseraDebug) {
            log.log("Installing Tessera Debug");
            jobs->installProfiles(env);
        }
    } else if (uninstall) {
        if (outpostDebug)
            log.log("Uninstalling Outpost Debug : Not Implemented");
        if (tesseraDebug) {
            log.log("Uninstalling Tessera Debug");
            jobs->uninstallProfiles(env);
        }
    } else if (check) {
        if (outpostDebug)
            log.log("Check Outpost Debug : Not Implemented");
        if (tesseraDebug) {
            log.log("Check Tessera Debug");
            if (jobs->verifyProfiles(env)) {
                log.log("Profiles installed successfully");
                printLine(QStringLiteral("Profiles installed successfully"));
            } else {
                log.log("No profiles installed");
                printLine(QStringLiteral("No profiles installed"));
            }
        }
    } else if (sysdignoseOnly) {
        log.log("Starting sysdignoseOnly Log Collection");
        jobs->collectSysDiagnose(env, outpostDebug, tesseraDebug);
    } else {
        log.log("Starting Log Collection");
        jobs->collectTesseraLogs(env, outpostDebug, tesseraDebug);
    }
}
