#pragma once

// An application launcher for tests: installed applications and running ones
// as the test set them, in the order given; activations and launches are
// recorded. A launch succeeds with a made-up process identifier unless the test
// set an error, and does not make the application count as running.

#include "platform/ApplicationLauncher.h"
#include "platform/Mutex.h"

#include <QHash>

#include <mutex>
#include <optional>

namespace platform {

class FakeApplicationLauncher : public ApplicationLauncher {
public:
    struct Launch {
        QString bundleIdentifier;  // empty for a launch by path
        QStringList arguments;
        QString bundlePath;        // of a launch by path
    };

    void setApplicationPaths(const QString& bundleIdentifier, const QStringList& paths) {
        platform::MutexLock lock(mutex_);
        paths_.insert(bundleIdentifier, paths);
    }
    void setRunningApplications(const QString& bundleIdentifier, const QList<RunningApplication>& running) {
        platform::MutexLock lock(mutex_);
        running_.insert(bundleIdentifier, running);
    }
    void setLaunchError(std::optional<Error> error) {
        platform::MutexLock lock(mutex_);
        launchError_ = std::move(error);
    }

    QList<Launch> launches() const {
        platform::MutexLock lock(mutex_);
        return launches_;
    }
    QList<RunningApplication> activations() const {
        platform::MutexLock lock(mutex_);
        return activations_;
    }
    QList<RunningApplication> terminations() const {
        platform::MutexLock lock(mutex_);
        return terminations_;
    }

    QStringList applicationPathsForBundleIdentifier(const QString& bundleIdentifier) override {
        platform::MutexLock lock(mutex_);
        return paths_.value(bundleIdentifier);
    }
    QList<RunningApplication> runningApplicationsWithBundleIdentifier(const QString& bundleIdentifier) override {
        platform::MutexLock lock(mutex_);
        return running_.value(bundleIdentifier);
    }
    bool activate(const RunningApplication& application) override {
        platform::MutexLock lock(mutex_);
        activations_.append(application);
        return true;
    }
    Expected<qint64> launchApplication(const QString& bundleIdentifier, const QStringList& arguments) override {
        platform::MutexLock lock(mutex_);
        launches_.append({bundleIdentifier, arguments, QString()});
        if (launchError_)
            return *launchError_;
        return qint64(40000 + launches_.size());
    }
    Expected<qint64> launchApplicationAtPath(const QString& bundlePath, const QStringList& arguments) override {
        platform::MutexLock lock(mutex_);
        launches_.append({QString(), arguments, bundlePath});
        if (launchError_)
            return *launchError_;
        return qint64(40000 + launches_.size());
    }

    bool forceTerminate(const RunningApplication& application) override {
        platform::MutexLock lock(mutex_);
        terminations_.append(application);
        return true;
    }
    bool terminate(const RunningApplication& application) override {
        platform::MutexLock lock(mutex_);
        quitRequests_.append(application);
        return true;
    }
    // The applications asked to quit (terminate), apart from those ended at once.
    QList<RunningApplication> quitRequests() const {
        platform::MutexLock lock(mutex_);
        return quitRequests_;
    }

private:
    mutable platform::Mutex mutex_;
    QHash<QString, QStringList> paths_ TESSERA_GUARDED_BY(mutex_);
    QHash<QString, QList<RunningApplication>> running_ TESSERA_GUARDED_BY(mutex_);
    std::optional<Error> launchError_ TESSERA_GUARDED_BY(mutex_);
    QList<Launch> launches_ TESSERA_GUARDED_BY(mutex_);
    QList<RunningApplication> terminations_ TESSERA_GUARDED_BY(mutex_);
    QList<RunningApplication> quitRequests_ TESSERA_GUARDED_BY(mutex_);
    QList<RunningApplication> activations_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace platform
