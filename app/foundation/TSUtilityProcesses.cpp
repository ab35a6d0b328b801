// The process list, the child-process runner, the diagnostics-tool runner and
// the shell command of the utility class.

#include "app/foundation/TSUtility.h"

#include "app/foundation/FoundationSupport.h"
#include "app/logging/TSApplicationLine.h"
#include "platform/Bundle.h"
#include "platform/ProcessTable.h"
#include "platform/Queue.h"
#include "platform/Task.h"
#include "platform/Value.h"

#include <QDir>

#include <exception>

namespace tessera {

namespace {

const QString PathKey = QStringLiteral("path");
const QString ProcessNameKey = QStringLiteral("processName");
const QString ArgumentsKey = QStringLiteral("arguments");
const QString DiagnoseToolRelativePath = QStringLiteral("Contents/Library/TSDiagnose/tsdiagnose");
const QString DiagnoseProcessName = QStringLiteral("tsdiagnose");
const QString Shell = QStringLiteral("/bin/sh");

// A failure inside the runner, as the object its handler receives.
QVariant exceptionObject(const std::exception& exception) {
    return QVariant::fromValue(platform::Error(QStringLiteral("NSGenericException"), 0,
                                               QString::fromUtf8(exception.what())));
}

QVariantMap processEntry(const platform::ProcessTableEntry& process) {
    QVariantMap entry;
    entry.insert(QStringLiteral("processID"), QVariant::fromValue(qint32(process.processIdentifier)));
    entry.insert(QStringLiteral("processName"), process.commandName);
    if (const std::optional<QString> userName = platform::userNameForId(process.effectiveUserId)) {
        entry.insert(QStringLiteral("userID"), QVariant::fromValue(quint32(process.effectiveUserId)));
        entry.insert(QStringLiteral("userName"), *userName);
    }
    return entry;
}

QStringList childArguments(const QVariantMap& commandLine) {
    QStringList arguments;
    for (const QVariant& argument : commandLine.value(ArgumentsKey).toList())
        arguments.append(platform::stringValue(argument));
    if (const QVariant processName = commandLine.value(ProcessNameKey); processName.isValid())
        arguments.append(platform::stringValue(processName));
    return arguments;
}

// Hands a chunk to the handler; a failure in the handler reaches it as the
// exception object.
void deliverChunk(const TSUtility::OutputHandler& handler, const QByteArray& chunk) {
    const std::optional<QString> text = detail::utf8Text(chunk);
    try {
        handler(text ? QVariant(*text) : QVariant());
    } catch (const std::exception& exception) {
        handler(exceptionObject(exception));
    }
}

void runChild(const QVariantMap& commandLine, const TSUtility::OutputHandler& handler) {
    TS_LOG_FUNCTION("+[TSUtility executeCommandLineArguementWithCommandLineDictionary:withCompletionHandler:]");
    try {
        // The task's own thread reads the pipe to its end and reaps the child,
        // so the task object need not outlive this call.
        platform::Task task;
        task.setExecutablePath(platform::stringValue(commandLine.value(PathKey)));
        task.setArguments(childArguments(commandLine));
        task.setStandardOutput(platform::Task::Output::Capture);
        task.setStandardError(platform::Task::Output::MergeWithStandardOutput);
        task.setOutputHandler([handler](platform::Task::Channel, const QByteArray& chunk) { deliverChunk(handler, chunk); });
        if (auto launched = task.launch(); !launched) {
            TS_LOG_ERROR("%s:TaskLaunchError=%@", tavLogFunctionName, launched.error());
            handler(launched.error().localizedDescription());
        }
    } catch (const std::exception& exception) {
        TS_LOG_INFO("exception:%@", QString::fromUtf8(exception.what()));
        handler(exceptionObject(exception));
    }
}

} // namespace

std::optional<QList<QVariantMap>> TSUtility::getBSDProcessList() {
    TS_LOG_FUNCTION("+[TSUtility getBSDProcessList]");
    try {
        QList<QVariantMap> processes;
        for (const platform::ProcessTableEntry& process : platform::readProcessTable())
            processes.append(processEntry(process));
        return processes;
    } catch (const std::exception& exception) {
        const QString text = QString::fromUtf8(exception.what());
        TS_LOG_DEBUG("exception in getting BSD Process List %@", text);
        detail::consoleLog(QStringLiteral("exception in getting BSD Process List %1").arg(text));
        return std::nullopt;
    }
}

qint64 TSUtility::getProcessID(const QString& name) {
    for (const QVariantMap& process : getBSDProcessList().value_or(QList<QVariantMap>()))
        if (process.value(QStringLiteral("processName")).toString() == name)
            return platform::integerValue(process.value(QStringLiteral("processID")));
    return -1;
}

void TSUtility::executeCommandLineArguementWithCommandLineDictionary(const QVariantMap& commandLine,
                                                                     OutputHandler handler) {
    if (!handler)
        return;
    platform::Queue::global()->async([commandLine, handler = std::move(handler)] { runChild(commandLine, handler); });
}

void TSUtility::executeTSDiagnoseCommandWithArguements(const QStringList& arguments, OutputHandler handler) {
    if (!handler)
        return;
    const QVariantMap commandLine{
        {PathKey, QDir(platform::Bundle::main().bundlePath()).filePath(DiagnoseToolRelativePath)},
        {ProcessNameKey, DiagnoseProcessName},
        {ArgumentsKey, QVariant(arguments)},
    };
    executeCommandLineArguementWithCommandLineDictionary(commandLine, [caller = std::move(handler)](const QVariant& output) {
        if (output.isValid())
            caller(output);
    });
}

QString TSUtility::runCommand(const QString& commandLine) {
    TS_LOG_FUNCTION("+[TSUtility runCommand:]");
    TS_LOG_INFO("run command:%@", commandLine);
    platform::Task::RunOptions options;
    options.standardError = platform::Task::Output::Inherit;
    const auto result = platform::Task::run(Shell, {QStringLiteral("-c"), commandLine}, CommandTimeLimit, options);
    if (!result) {
        TS_LOG_ERROR("%s:TaskLaunchError=%@", tavLogFunctionName, result.error());
        return QStringLiteral("");
    }
    const std::optional<QString> output = detail::utf8Text(result->standardOutput);
    TS_LOG_INFO("output command- %@", output ? QVariant(*output) : QVariant());
    return output.value_or(QString());
}

} // namespace tessera
