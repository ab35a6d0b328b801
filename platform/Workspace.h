#pragma once

// The running applications of the user and their launch and termination, in
// place of the shared workspace (its running applications and its
// did-launch and did-terminate notifications).
//
// An application is a process of this user whose executable lies in an
// application bundle ("<Name>.app/Contents/MacOS/<executable>") of this
// home's applications folders, as ApplicationLauncher sees them; its bundle
// identifier is the bundle's.
// Launches and terminations are found by reading the application list again
// every poll interval, on the poll queue, while anybody observes; the list
// read when the first observer comes is the starting point, so applications
// running by then are not reported as launched.
//
// shared() reads the process table (/proc) every two seconds on a queue of its
// own; tests make a Workspace over a ManualQueue and a scripted list.

#include "platform/ApplicationLauncher.h"  // RunningApplication
#include "platform/Observable.h"           // ObserverToken
#include "platform/Queue.h"

#include <QList>

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

class Workspace : public std::enable_shared_from_this<Workspace> {
public:
    using ApplicationList = std::function<QList<RunningApplication>()>;
    using Handler = std::function<void(const RunningApplication& application)>;
    enum class Change { Launch, Termination };

    static constexpr std::chrono::seconds DefaultPollInterval{2};

    static std::shared_ptr<Workspace> shared();
    // Installs a workspace (tests); nullptr restores the process table's.
    static std::shared_ptr<Workspace> setShared(std::shared_ptr<Workspace> workspace);

    static std::shared_ptr<Workspace> create(QueuePtr pollQueue, Queue::Duration pollInterval,
                                             ApplicationList applications = processTableApplications());
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // The applications running now, in process identifier order.
    QList<RunningApplication> runningApplications() const;

    // The handler runs on `queue`, or on the poll queue itself when none is
    // given. After removeObserver() returns, no new call starts.
    ObserverToken addObserver(Change change, Handler handler, QueuePtr queue = nullptr);
    void removeObserver(ObserverToken token);

    // The applications of this user's processes, from the process table.
    static ApplicationList processTableApplications();

private:
    Workspace(QueuePtr pollQueue, Queue::Duration pollInterval, ApplicationList applications);
    void poll();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
