#pragma once

#include "platform/Observable.h"  // ObserverToken
#include "platform/Queue.h"

#include <QString>
#include <QStringList>

#include <memory>

class ProcessMonitorDelegate;
namespace platform {
class Workspace;
struct RunningApplication;
}

// Watches applications by bundle identifier (compared without regard to case)
// and tells its delegate when one of them runs, is launched or terminates.
// The workspace's notifications reach it on the notification queue (the main
// queue unless given), and the delegate is called there. Emptying the list
// ends the workspace's notifications; filling it again brings them back.
//
// Held by std::shared_ptr.
class LTProcessMonitor : public std::enable_shared_from_this<LTProcessMonitor> {
public:
    static std::shared_ptr<LTProcessMonitor> init();
    static std::shared_ptr<LTProcessMonitor> init(std::shared_ptr<platform::Workspace> workspace,
                                                  platform::QueuePtr notificationQueue);
    ~LTProcessMonitor();
    LTProcessMonitor(const LTProcessMonitor&) = delete;
    LTProcessMonitor& operator=(const LTProcessMonitor&) = delete;

    std::weak_ptr<ProcessMonitorDelegate> monitorDelegate() const;
    void setMonitorDelegate(std::weak_ptr<ProcessMonitorDelegate> delegate);
    // The watched identifiers, lower-cased, each once, in the order added.
    QStringList processList() const;
    void setProcessList(const QStringList& list);

    // Watches the identifier and reports "Running" at once when the
    // application runs; an empty text does nothing.
    void startProcessMonitoring(const QString& bundleIdentifier);
    void stopProcessMonitoring(const QString& bundleIdentifier);
    // Observes the workspace's launches and terminations unless it does already.
    void registerObserver();

    // The workspace's notifications.
    void appDidActivate(const platform::RunningApplication& application);
    void appDidDeactivate(const platform::RunningApplication& application);

private:
    LTProcessMonitor(std::shared_ptr<platform::Workspace> workspace, platform::QueuePtr notificationQueue);
    void removeObservers();
    bool isWatched(const QString& bundleIdentifier) const;
    void report(const QString& status, qint64 code, const QString& bundleIdentifier) const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};
