#include "Ping.h"

#include "Task.h"

namespace platform {

namespace {

class SystemPing : public Ping {
public:
    explicit SystemPing(std::chrono::milliseconds timeout) : timeout_(timeout) {}

    Expected<Result> run(const QStringList& arguments) override {
        Task::RunOptions options;
        options.standardError = Task::Output::Discard;
        const auto done = Task::run(Task::systemProgramPath(QStringLiteral("ping")), arguments, timeout_, options);
        if (!done)
            return done.error();
        const auto& end = done->termination;
        // A child ended by a signal reads as the shell shows it.
        const int status = end.reason == Task::TerminationReason::Exit ? end.status : 128 + end.status;
        return Result{done->standardOutput, status};
    }

private:
    const std::chrono::milliseconds timeout_;
};

} // namespace

std::shared_ptr<Ping> Ping::system(std::chrono::milliseconds timeout) {
    return std::make_shared<SystemPing>(timeout);
}

} // namespace platform
