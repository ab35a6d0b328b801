#pragma once

// Test support of the IPC tests: waits with deadlines, and helper processes
// that report on their standard output, one line at a time.

#include "platform/Task.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace ipc_test {

using namespace std::chrono_literals;

// How long a test waits for something that should happen at once; only a
// failing test ever waits this long.
constexpr std::chrono::milliseconds Patience = 10s;

// A value handed over from another thread, waited for with a deadline. The
// first value put stays.
template <typename T>
class Slot {
public:
    void put(T value) {
        std::lock_guard lock(mutex_);
        if (!value_)
            value_ = std::move(value);
        cv_.notify_all();
    }

    std::optional<T> wait(std::chrono::milliseconds timeout = Patience) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, timeout, [this] { return value_.has_value(); });
        return value_;
    }

    bool isSet() {
        std::lock_guard lock(mutex_);
        return value_.has_value();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<T> value_;
};

class Event {
public:
    void set() { slot_.put(true); }
    bool wait(std::chrono::milliseconds timeout = Patience) { return slot_.wait(timeout).has_value(); }
    bool isSet() { return slot_.isSet(); }

private:
    Slot<bool> slot_;
};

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
