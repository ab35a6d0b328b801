#pragma once

// Browses this machine's service discovery (see ServiceDiscovery.h) for the
// services of one type. The folder of records is read at once and then every
// poll interval; each service that appears is reported as found, each that goes
// away (withdrawn, or its process ended) as removed, with the same object. Reports
// of one look at the folder come together: all but the last say moreComing.
//
// Work and reports run on the browser's queue (the main queue unless named); the
// calls may come from any thread. The delegate is held weakly. A browser that
// goes away stops.

#include <QString>
#include <QVariantMap>

#include <chrono>
#include <memory>

namespace platform {

class DiscoverableService;
class Queue;
class ServiceBrowser;

class ServiceBrowserDelegate {
public:
    virtual ~ServiceBrowserDelegate() = default;
    virtual void browserDidFindService(ServiceBrowser& /*browser*/, std::shared_ptr<DiscoverableService> /*service*/,
                                       bool /*moreComing*/) {}
    virtual void browserDidRemoveService(ServiceBrowser& /*browser*/,
                                         std::shared_ptr<DiscoverableService> /*service*/, bool /*moreComing*/) {}
    virtual void browserDidNotSearch(ServiceBrowser& /*browser*/, const QVariantMap& /*errorDictionary*/) {}
};

class ServiceBrowser : public std::enable_shared_from_this<ServiceBrowser> {
public:
    using Duration = std::chrono::milliseconds;
    static constexpr Duration DefaultPollInterval{500};

    static std::shared_ptr<ServiceBrowser> create(std::shared_ptr<Queue> queue = nullptr,
                                                  Duration pollInterval = DefaultPollInterval);
    ~ServiceBrowser();
    ServiceBrowser(const ServiceBrowser&) = delete;
    ServiceBrowser& operator=(const ServiceBrowser&) = delete;

    void setDelegate(std::weak_ptr<ServiceBrowserDelegate> delegate);

    // An empty domain means "local.". A search while one runs is refused with
    // browserDidNotSearch (ActivityInProgress); so is an empty type
    // (BadArgumentError). Found services resolve on the browser's queue.
    void searchForServicesOfType(const QString& type, const QString& domain);
    void stop();

private:
    struct Impl;
    explicit ServiceBrowser(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

using ServiceBrowserPtr = std::shared_ptr<ServiceBrowser>;

} // namespace platform
