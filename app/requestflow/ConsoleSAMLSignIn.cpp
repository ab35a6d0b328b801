#include "app/requestflow/ConsoleSAMLSignIn.h"

#include "app/signin/TSUserSession.h"
#include "platform/Queue.h"

#include <mutex>

namespace tessera {

namespace {

std::mutex factoryMutex;
ConsoleSAMLSignIn::Factory& installedFactory() {
    static ConsoleSAMLSignIn::Factory factory;
    return factory;
}

} // namespace

std::shared_ptr<ConsoleSAMLSignIn> ConsoleSAMLSignIn::make() {
    ConsoleSAMLSignIn::Factory factory;
    {
        std::lock_guard lock(factoryMutex);
        factory = installedFactory();
    }
    auto signIn = factory ? factory() : nullptr;
    return signIn ? signIn : std::make_shared<ConsoleSAMLSignIn>();
}

void ConsoleSAMLSignIn::setFactory(Factory factory) {
    std::lock_guard lock(factoryMutex);
    installedFactory() = std::move(factory);
}

ConsoleSAMLSignIn::~ConsoleSAMLSignIn() = default;

void ConsoleSAMLSignIn::authenticateAndLaunch(TokenHandler handler) {
    platform::Queue::global()->async([handler = std::move(handler)] {
        if (handler)
            handler(QString(), signInFailedError());
    });
}

void ConsoleSAMLSignIn::launchWithToken(const QString&, std::function<void()> completion) {
    if (completion)
        completion();
}

platform::Error ConsoleSAMLSignIn::signInFailedError() {
    return platform::Error(TSUserSession::ServerResponseErrorDomain, 802);
}

} // namespace tessera
