// A service executable for the IPC tests, started on demand by its clients.
// It accepts every connection and exports FakeProcessor (FakeInterfaces.h):
//   pid:                    replies with its process id
//   echo:withReply:         replies with the argument
//   hang:                   never replies (keeps the reply until the process ends)
//   dropReply:              lets the reply go without calling it
//   callBack:withReply:     calls the client's ping:withReply: and replies with its answer
//   note:                   one-way; nothing
#include "FakeInterfaces.h"

#include "platform/Value.h"
#include "platform/ipc/ExportedObject.h"
#include "platform/ipc/ServiceConnection.h"
#include "platform/ipc/ServiceListener.h"

#include <QCoreApplication>

#include <cstdio>
#include <mutex>
#include <unistd.h>
#include <vector>

using namespace platform;
using namespace platform::ipc;

namespace {

class FakeProcessor final : public ExportedObject {
public:
    explicit FakeProcessor(std::weak_ptr<ServiceConnection> connection) : connection_(std::move(connection)) {}

    void invoke(const Invocation& invocation) override {
        const QString& selector = invocation.selector();
        if (selector == QLatin1String("pid:")) {
            invocation.reply({number(static_cast<qint64>(::getpid()))});
        } else if (selector == QLatin1String("echo:withReply:")) {
            invocation.reply({invocation.arguments().value(0)});
        } else if (selector == QLatin1String("hang:")) {
            std::lock_guard lock(mutex_);
            hanging_.push_back(invocation);
        } else if (selector == QLatin1String("callBack:withReply:")) {
            if (auto connection = connection_.lock())
                connection->remoteObjectProxy().send(QStringLiteral("ping:withReply:"), {invocation.arguments().value(0)},
                                                     [invocation](const QVariantList& values) { invocation.reply(values); });
        }
    }

private:
    std::weak_ptr<ServiceConnection> connection_;
    std::mutex mutex_;
    std::vector<Invocation> hanging_;
};

class AcceptEveryone final : public ServiceListenerDelegate {
public:
    bool shouldAcceptNewConnection(ServiceListener&, const std::shared_ptr<ServiceConnection>& connection) override {
        connection->setExportedInterface(ipc_test::fakeProcessorInterface());
        connection->setRemoteObjectInterface(ipc_test::fakeClientInterface());
        connection->setExportedObject(std::make_shared<FakeProcessor>(connection));
        connection->resume();
        return true;
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    auto listener = ServiceListener::serviceListener();
    if (!listener) {
        std::fprintf(stderr, "fake service: %s\n", qPrintable(listener.error().localizedDescription()));
        return 2;
    }
    auto delegate = std::make_shared<AcceptEveryone>();
    (*listener)->setDelegate(delegate);
    if (auto resumed = (*listener)->resume(); !resumed) {
        std::fprintf(stderr, "fake service: %s\n", qPrintable(resumed.error().localizedDescription()));
        return 3;
    }
    return application.exec();
}
