#pragma once

// The platform's "/sbin/ping": here Linux's ping (iputils), run with the
// caller's arguments. Its summary line reads "rtt min/avg/max/mdev = ..." where
// the platform's reads "round-trip min/avg/max/stddev = ...".
//
// Tests replace the system's ping with scripted outputs (FakePing).

#include "Error.h"
#include "platform/Mutex.h"

#include <QByteArray>
#include <QStringList>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

namespace platform {

class Ping {
public:
    struct Result {
        QByteArray standardOutput;  // read to its end
        int exitStatus = 0;         // 0 when replies came back
    };

    virtual ~Ping() = default;

    // Runs ping with these arguments on the calling thread and waits for it.
    // Errors: the program could not be started, or it ran past its time-out
    // ("NSPOSIXErrorDomain" ETIMEDOUT, the child killed).
    virtual Expected<Result> run(const QStringList& arguments) = 0;

    // The system's ping, ended after `timeout`.
    static std::shared_ptr<Ping> system(std::chrono::milliseconds timeout = std::chrono::seconds(30));
};

// Scripted results, handed out in order (the last one repeats); records the
// arguments of every run.
class FakePing : public Ping {
public:
    void addResult(Expected<Result> result) {
        platform::MutexLock lock(mutex_);
        results_.push_back(std::move(result));
    }
    QList<QStringList> runs() const {
        platform::MutexLock lock(mutex_);
        return runs_;
    }

    Expected<Result> run(const QStringList& arguments) override {
        platform::MutexLock lock(mutex_);
        runs_.append(arguments);
        if (results_.empty())
            return Result{};
        Expected<Result> next = results_.front();
        if (results_.size() > 1)
            results_.pop_front();
        return next;
    }

private:
    mutable platform::Mutex mutex_;
    std::deque<Expected<Result>> results_ TESSERA_GUARDED_BY(mutex_);
    QList<QStringList> runs_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace platform
