// A small child program for the Task and Bundle tests.
//   args <a>...        prints each argument followed by a line break
//   flood <bytes>      writes that many bytes to standard output, ending "END\n"
//   both               writes "out" to standard output and "err" to standard error
//   main-bundle        prints the main bundle's path and identifier, one a line
//   sandboxed <profile> <outside file>
//                      applies the sandbox profile, then tells where temporary
//                      files go and what it and a child of its own may write
//   temporary          writes a temporary file, and tells where and whether it could
#include "platform/Bundle.h"
#include "platform/Sandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int flood(long bytes) {
    const std::string tail = "END\n";
    std::string line(1023, 'x');
    line += '\n';
    for (long left = bytes - static_cast<long>(tail.size()); left > 0;) {
        const long now = std::min<long>(left, static_cast<long>(line.size()));
        std::fwrite(line.data(), 1, now, stdout);
        left -= now;
    }
    std::fwrite(tail.data(), 1, tail.size(), stdout);
    return 0;
}

// "temporary=<folder> written|refused"
void reportTemporary(const char* who) {
    QTemporaryFile file;
    const bool written = file.open() && file.write("x", 1) == 1;
    std::printf("%s tmpdir=%s temporary=%s\n", who, qgetenv("TMPDIR").constData(), written ? "written" : "refused");
}

int sandboxed(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const auto outcome = platform::applySandboxProfile(QString::fromLocal8Bit(argv[2]));
    if (!outcome) {
        std::printf("sandbox failed: %s\n", qPrintable(outcome.error().localizedDescription()));
        return 3;
    }
    std::printf("landlock=%d\n", outcome->landlockVersion);
    reportTemporary("self");
    QFile outside(QString::fromLocal8Bit(argv[3]));
    std::printf("outside=%s\n", outside.open(QIODevice::WriteOnly) ? "written" : "refused");
    std::fflush(stdout);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("temporary")});
    return child.waitForFinished(10000) ? child.exitCode() : 4;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 64;
    const std::string mode = argv[1];
    if (mode == "args") {
        for (int i = 2; i < argc; ++i)
            std::printf("%s\n", argv[i]);
        return 0;
    }
    if (mode == "flood" && argc == 3)
        return flood(std::atol(argv[2]));
    if (mode == "both") {
        std::fputs("out", stdout);
        std::fflush(stdout);
        std::fputs("err", stderr);
        return 0;
    }
    if (mode == "sandboxed" && argc == 4)
        return sandboxed(argc, argv);
    if (mode == "temporary") {
        reportTemporary("child");
        return 0;
    }
    if (mode == "main-bundle") {
        const platform::Bundle bundle = platform::Bundle::main();
        std::printf("%s\n%s\n", qPrintable(bundle.bundlePath()), qPrintable(bundle.bundleIdentifier()));
        return 0;
    }
    return 64;
}
