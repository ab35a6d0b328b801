#include "LTCmdExecutor.h"

#include "LintelLog.h"

#include "platform/Task.h"

namespace {

platform::Expected<platform::Task::Result> runShell(const QString& command) {
    platform::Task::RunOptions options;
    options.standardError = platform::Task::Output::Inherit;
    return platform::Task::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command},
                               std::chrono::duration_cast<std::chrono::milliseconds>(LTCmdExecutor::CommandTimeout),
                               options);
}

} // namespace

void LTCmdExecutor::execute(const QString& command, const Handler& handler) {
    const auto result = runShell(command);
    if (!handler)
        return;
    if (!result) {
        handler(-1, QString(), result.error());
        return;
    }
    handler(result->termination.status, QString::fromUtf8(result->standardOutput), std::nullopt);
}

std::optional<QString> runCommand(const QString& command) {
    const auto result = runShell(command);
    if (!result) {
        lintel::infoLog("runCommand", __LINE__, result.error().localizedDescription());
        return std::nullopt;
    }
    if (result->standardOutput.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(result->standardOutput);
}
