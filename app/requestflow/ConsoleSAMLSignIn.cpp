#include "app/requestflow/ConsoleSAMLSignIn.h"

#include "app/signin/TSUserSession.h"
#include "platform/Queue.h"
#include "platform/SharedInstance.h"

namespace tessera {

namespace {

platform::SharedInstance<ConsoleSAMLSignIn>& instance() {
    static platform::SharedInstance<ConsoleSAMLSignIn> shared([] { return std::make_shared<ConsoleSAMLSignIn>(); });
    return shared;
}

} // namespace

std::shared_ptr<ConsoleSAMLSignIn> ConsoleSAMLSignIn::shared() {
    return instance().get();
}

std::shared_ptr<ConsoleSAMLSignIn> ConsoleSAMLSignIn::setShared(std::shared_ptr<ConsoleSAMLSignIn> signIn) {
    return instance().set(std::move(signIn));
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
