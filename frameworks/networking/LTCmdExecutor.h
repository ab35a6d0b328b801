#pragma once

#include "platform/Error.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// Shell commands with their output. The command is run by "/bin/sh -c" as it
// stands: callers pass commands of their own, never outside text.
class LTCmdExecutor {
public:
    // A command still running after this long is ended with its process group.
    static constexpr std::chrono::minutes CommandTimeout{10};

    // The termination status (the exit status, or the signal number), the
    // standard output as UTF-8 text, and an error when the shell could not be
    // started or the command ran out of time (then the status is -1).
    using Handler = std::function<void(int status, const QString& output, const platform::OptionalError& error)>;

    // Runs the command to its end on the calling thread, reading its output as it
    // comes, and calls the handler once.
    static void execute(const QString& command, const Handler& handler);
};

// The whole standard output of the command as UTF-8 text; none when it could not
// be started, ran out of time or wrote nothing.
std::optional<QString> runCommand(const QString& command);
