// The process list, the child-process runner, the diagnostics-tool runner and
// the shell commands, with real child processes.

#include "FoundationTestSupport.h"

#include "app/foundation/NSStringTSString.h"
#include "app/foundation/TSUtility.h"
#include "platform/Bundle.h"
#include "platform/Task.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace tessera;
using namespace std::chrono_literals;
using foundation_testing::Collector;

namespace {

// The texts handed out so far, joined.
QString joinedText(const std::vector<QVariant>& outputs) {
    QString text;
    for (const QVariant& output : outputs)
        if (platform::isString(output))
            text += output.toString();
    return text;
}

bool textContains(const std::vector<QVariant>& outputs, const QString& part) {
    return joinedText(outputs).contains(part);
}

class ProcessRunnerTest : public ::testing::Test {
protected:
    void TearDown() override { platform::Bundle::setMainForTesting(QString()); }

    QString writeScript(const QString& relativePath, const QByteArray& body) {
        const QString path = folder.filePath(relativePath);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body);
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    QTemporaryDir folder;
};

} // namespace

// Output reaches the handler while the child runs, standard error included;
// the child goes on only once the first chunk has been seen.
TEST_F(ProcessRunnerTest, OutputStreamedAsItComes) {
    const QString flag = folder.filePath(QStringLiteral("go"));
    const QString script = writeScript(QStringLiteral("talker"),
                                       "printf 'first\\n'\n"
                                       "while [ ! -e \"$1\" ]; do sleep 0.01; done\n"
                                       "printf 'second\\n' >&2\n");
    const auto outputs = std::make_shared<Collector<QVariant>>();
    TSUtility::executeCommandLineArguementWithCommandLineDictionary(
        {{QStringLiteral("path"), script}, {QStringLiteral("arguments"), QStringList{flag}}}, Collector<QVariant>::into(outputs));

    ASSERT_TRUE(outputs->waitUntil([](const auto& o) { return textContains(o, QStringLiteral("first\n")); }));
    EXPECT_FALSE(textContains(outputs->values(), QStringLiteral("second")));
    QFile(flag).open(QIODevice::WriteOnly);
    ASSERT_TRUE(outputs->waitUntil([](const auto& o) { return textContains(o, QStringLiteral("second\n")); }));
    EXPECT_EQ(joinedText(outputs->values()), QStringLiteral("first\nsecond\n"));
}

// The arguments in their order, then the process name.
TEST_F(ProcessRunnerTest, ArgumentOrder) {
    const QString script = writeScript(QStringLiteral("echoer"), "printf '[%s]\\n' \"$@\"\n");
    const auto outputs = std::make_shared<Collector<QVariant>>();
    TSUtility::executeCommandLineArguementWithCommandLineDictionary(
        {{QStringLiteral("path"), script},
         {QStringLiteral("arguments"), QStringList{QStringLiteral("-b"), QStringLiteral("two words"), QString(), QStringLiteral("-a")}},
         {QStringLiteral("processName"), QStringLiteral("echoer")}},
        Collector<QVariant>::into(outputs));
    const QString expected = QStringLiteral("[-b]\n[two words]\n[]\n[-a]\n[echoer]\n");
    ASSERT_TRUE(outputs->waitUntil([&](const auto& o) { return joinedText(o).size() >= expected.size(); }));
    EXPECT_EQ(joinedText(outputs->values()), expected);
}

TEST_F(ProcessRunnerTest, LaunchFailureAndBytesThatAreNotText) {
    const auto missing = std::make_shared<Collector<QVariant>>();
    TSUtility::executeCommandLineArguementWithCommandLineDictionary(
        {{QStringLiteral("path"), folder.filePath(QStringLiteral("no-such-tool"))}}, Collector<QVariant>::into(missing));
    ASSERT_TRUE(missing->waitForCount(1));
    ASSERT_TRUE(platform::isString(missing->values().front()));
    EXPECT_FALSE(missing->values().front().toString().isEmpty());  // the launch error's description

    const QString script = writeScript(QStringLiteral("binary"), "printf '\\377\\376'\n");
    const auto binary = std::make_shared<Collector<QVariant>>();
    TSUtility::executeCommandLineArguementWithCommandLineDictionary({{QStringLiteral("path"), script}}, Collector<QVariant>::into(binary));
    ASSERT_TRUE(binary->waitForCount(1));
    EXPECT_FALSE(binary->values().front().isValid());  // nothing: not UTF-8
}

// The tool inside the application's bundle gets the caller's arguments and
// "tsdiagnose" after them.
TEST_F(ProcessRunnerTest, DiagnosticsToolInsideTheBundle) {
    writeScript(QStringLiteral("Tessera.app/Contents/Library/TSDiagnose/tsdiagnose"), "printf '%s\\n' \"$0\" \"$@\"\n");
    platform::Bundle::setMainForTesting(folder.filePath(QStringLiteral("Tessera.app")));

    const auto outputs = std::make_shared<Collector<QVariant>>();
    TSUtility::executeTSDiagnoseCommandWithArguements({QStringLiteral("-env"), QStringLiteral("PROD"), QStringLiteral("-y")},
                                                      Collector<QVariant>::into(outputs));
    ASSERT_TRUE(outputs->waitUntil([](const auto& o) { return joinedText(o).count(u'\n') >= 5; }));
    const QStringList lines = joinedText(outputs->values()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral("/Tessera.app/Contents/Library/TSDiagnose/tsdiagnose")))
        << lines.at(0).toStdString();
    EXPECT_EQ(lines.mid(1), (QStringList{"-env", "PROD", "-y", "tsdiagnose"}));
    for (const QVariant& output : outputs->values())
        EXPECT_TRUE(platform::isString(output));
}

TEST_F(ProcessRunnerTest, ShellCommands) {
    EXPECT_EQ(TSUtility::runCommand(QStringLiteral("echo hello; echo world")), QStringLiteral("hello\nworld\n"));
    EXPECT_EQ(TSUtility::runCommand(QStringLiteral("echo oops >&2")), QStringLiteral(""));  // standard error is not read
    EXPECT_TRUE(TSUtility::runCommand(QStringLiteral("printf '\\377'")).isNull());
    // The output of everything the shell started, to its end.
    EXPECT_EQ(TSUtility::runCommand(QStringLiteral("(sleep 0.2; echo late) & echo early; wait")),
              QStringLiteral("early\nlate\n"));
    EXPECT_EQ(NSStringTSString::runAsCommand(QStringLiteral("printf 'a b'")), QStringLiteral("a b"));
}

// Names are the kernel's short ones: a long executable name is listed cut,
// and only the exact listed name finds the process.
TEST_F(ProcessRunnerTest, ProcessListAndIdentifier) {
    const QString fullName = QStringLiteral("foundationsleeper%1").arg(::getpid());
    const QString path = folder.filePath(fullName);
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), path));
    platform::Task sleeper;
    sleeper.setExecutablePath(path);
    sleeper.setArguments({QStringLiteral("30")});
    ASSERT_TRUE(sleeper.launch().ok());

    const std::optional<QList<QVariantMap>> processes = TSUtility::getBSDProcessList();
    ASSERT_TRUE(processes);
    const auto own = std::find_if(processes->begin(), processes->end(), [](const QVariantMap& entry) {
        return platform::integerValue(entry.value(QStringLiteral("processID"))) == ::getpid();
    });
    ASSERT_NE(own, processes->end());
    EXPECT_TRUE(platform::isInteger(own->value(QStringLiteral("processID"))));
    EXPECT_EQ(own->value(QStringLiteral("userID")).toUInt(), ::geteuid());
    EXPECT_FALSE(own->value(QStringLiteral("userName")).toString().isEmpty());

    const QString cut = fullName.left(15);
    EXPECT_EQ(TSUtility::getProcessID(cut), sleeper.processIdentifier());
    EXPECT_EQ(TSUtility::getProcessID(fullName), -1);
    EXPECT_EQ(TSUtility::getProcessID(QStringLiteral("no such process")), -1);

    sleeper.terminate();
    EXPECT_TRUE(sleeper.waitUntilExit(5s));
}
