#pragma once

// A service of this machine's service discovery (see ServiceDiscovery.h): one
// that this program publishes, or one that a ServiceBrowser found and that can
// be resolved to its host and port.
//
// Work runs on the service's queue (the main queue unless named), where the
// delegate hears the outcome; the calls themselves may come from any thread and
// return at once. The delegate is held weakly.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <memory>

namespace platform {

class DiscoverableService;
class Queue;

class DiscoverableServiceDelegate {
public:
    virtual ~DiscoverableServiceDelegate() = default;
    virtual void serviceDidPublish(DiscoverableService& /*service*/) {}
    virtual void serviceDidNotPublish(DiscoverableService& /*service*/, const QVariantMap& /*errorDictionary*/) {}
    virtual void serviceDidResolveAddress(DiscoverableService& /*service*/) {}
    virtual void serviceDidNotResolve(DiscoverableService& /*service*/, const QVariantMap& /*errorDictionary*/) {}
};

class DiscoverableService : public std::enable_shared_from_this<DiscoverableService> {
public:
    using Duration = std::chrono::milliseconds;

    // An empty domain means "local."; an empty name, this computer's name (set
    // when the publication succeeds). Port: the one to publish, or -1 when the
    // service is only to be resolved.
    static std::shared_ptr<DiscoverableService> create(const QString& domain, const QString& type,
                                                       const QString& name, int port,
                                                       std::shared_ptr<Queue> queue = nullptr);
    // Withdraws the publication.
    ~DiscoverableService();
    DiscoverableService(const DiscoverableService&) = delete;
    DiscoverableService& operator=(const DiscoverableService&) = delete;

    void setDelegate(std::weak_ptr<DiscoverableServiceDelegate> delegate);

    // Published with the record; set before publish().
    void setTXTRecordData(const QByteArray& data);
    QByteArray txtRecordData() const;

    // Reports serviceDidPublish or serviceDidNotPublish (a name in use by a live
    // publisher: CollisionError; a port outside 1-65535 or no type:
    // BadArgumentError; the record cannot be written: UnknownError).
    void publish();
    // Looks for the service's record until it is found or the time is up
    // (serviceDidNotResolve with TimeoutError). The time is measured on the queue.
    void resolveWithTimeout(Duration timeout);
    // Withdraws the publication and ends a resolution, without a report.
    void stop();

    QString domain() const;
    QString type() const;
    QString name() const;
    int port() const;          // -1 until published or resolved
    QString hostName() const;  // empty until resolved
    // The resolved socket addresses, each in the platform's layout: a length byte,
    // a family byte (2: IPv4, 16 bytes in all; 30: IPv6, 28 bytes), the port in
    // network order at offsets 2 and 3, then the address.
    QList<QByteArray> addresses() const;

private:
    struct Impl;
    explicit DiscoverableService(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

using DiscoverableServicePtr = std::shared_ptr<DiscoverableService>;

} // namespace platform
