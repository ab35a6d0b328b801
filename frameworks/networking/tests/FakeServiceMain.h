#pragma once

// The start of the fake upload and capture services: listen under the name
// they were started for and accept every connection, exporting a fresh
// `Processor` made from the journal path (the first argument) and the
// connection.

#include "platform/ipc/ServiceConnection.h"
#include "platform/ipc/ServiceListener.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace lintel_test {

template <typename Processor>
class AcceptEveryone final : public platform::ipc::ServiceListenerDelegate {
public:
    AcceptEveryone(QString journal, platform::ipc::ServiceInterface exported, platform::ipc::ServiceInterface remote)
        : journal_(std::move(journal)), exported_(std::move(exported)), remote_(std::move(remote)) {}

    bool shouldAcceptNewConnection(platform::ipc::ServiceListener&,
                                   const std::shared_ptr<platform::ipc::ServiceConnection>& connection) override {
        connection->setExportedInterface(exported_);
        connection->setRemoteObjectInterface(remote_);
        connection->setExportedObject(std::make_shared<Processor>(journal_, connection));
        connection->resume();
        return true;
    }

private:
    const QString journal_;
    const platform::ipc::ServiceInterface exported_;
    const platform::ipc::ServiceInterface remote_;
};

template <typename Processor>
int runFakeService(int argc, char** argv, const char* what, platform::ipc::ServiceInterface exported,
                   platform::ipc::ServiceInterface remote) {
    QCoreApplication application(argc, argv);
    auto listener = platform::ipc::ServiceListener::serviceListener();
    if (!listener || argc < 2) {
        std::fprintf(stderr, "%s: started without a service name or journal\n", what);
        return 2;
    }
    auto delegate = std::make_shared<AcceptEveryone<Processor>>(QString::fromLocal8Bit(argv[1]), std::move(exported),
                                                                std::move(remote));
    (*listener)->setDelegate(delegate);
    if (auto resumed = (*listener)->resume(); !resumed) {
        std::fprintf(stderr, "%s: %s\n", what, qPrintable(resumed.error().localizedDescription()));
        return 3;
    }
    return application.exec();
}

} // namespace lintel_test
