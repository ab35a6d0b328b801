// A second process for the service discovery tests.
//   publish <type> <name> <port>   publishes the service, prints "published <name>"
//                                  or "failed <code>", and keeps it published until
//                                  its standard input closes.
#include "platform/ServiceDiscovery.h"

#include <QCoreApplication>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

class Reporter : public platform::DiscoverableServiceDelegate {
public:
    void serviceDidPublish(platform::DiscoverableService& service) override {
        std::printf("published %s\n", qPrintable(service.name()));
        std::fflush(stdout);
    }
    void serviceDidNotPublish(platform::DiscoverableService&, const QVariantMap& errorDictionary) override {
        std::printf("failed %lld\n", errorDictionary.value(platform::ServiceDiscovery::ErrorCodeKey).toLongLong());
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5 || std::strcmp(argv[1], "publish") != 0)
        return 64;
    auto service = platform::DiscoverableService::create(platform::ServiceDiscovery::DefaultDomain,
                                                         QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]),
                                                         std::atoi(argv[4]));
    auto reporter = std::make_shared<Reporter>();
    service->setDelegate(reporter);
    service->publish();

    std::thread([&app] {
        char byte;
        while (::read(STDIN_FILENO, &byte, 1) > 0) {
        }
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    }).detach();
    return app.exec();
}
