#pragma once

// Test support of the IPC tests: waits with deadlines, and helper processes
// that report on their standard output, one line at a time.

#include "platform/Task.h"
#include "testing/Waiting.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace ipc_test {

using namespace std::chrono_literals;

using testing_support::Event;
using testing_support::Patience;
using testing_support::Slot;

// A helper program that writes "ready" on a line of its own once set up.
class PeerProcess {
public:
    // Starts it and waits for "ready"; nullptr (with the reason printed) otherwise.
    static std::unique_ptr<PeerProcess> start(const QString& program, const QStringList& arguments);
    ~PeerProcess();  // kills it when still running

    qint64 pid() const;
    // The next line of its output not read yet, waited for.
    std::optional<QString> nextLine(std::chrono::milliseconds timeout = Patience);
    void kill();
    // Waits for its end; its exit status, or nothing on time-out.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = Patience);

private:
    // Shared with the output handler, which may run after we are gone.
    struct Output {
        std::mutex mutex;
        std::condition_variable cv;
        QByteArray buffered;
        QStringList lines;
        void take(const QByteArray& chunk);
    };

    PeerProcess() = default;

    platform::Task task_;
    std::shared_ptr<Output> output_ = std::make_shared<Output>();
};

// Kills a process by id with SIGKILL.
void killProcess(qint64 pid);

} // namespace ipc_test

#include "platform/ipc/IpcError.h"
#include "platform/ipc/LinkObject.h"

#include <functional>
#include <map>

namespace ipc_test {

// A root object made of one function per selector.
class FunctionRoot final : public platform::ipc::LinkObject {
public:
    using Method = std::function<platform::Expected<QVariant>(const QVariantList&)>;

    FunctionRoot& on(const QString& selector, Method method) {
        methods_[selector] = std::move(method);
        return *this;
    }

    platform::Expected<QVariant> invoke(const QString& selector, const QVariantList& arguments) override {
        auto found = methods_.find(selector);
        if (found == methods_.end())
            return platform::ipc::unrecognizedSelectorError(selector);
        return found->second(arguments);
    }

private:
    std::map<QString, Method> methods_;
};

} // namespace ipc_test
