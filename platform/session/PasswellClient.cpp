#include "platform/session/PasswellClient.h"

#include "platform/SharedInstance.h"
#include "platform/session/DistributedNotificationCenter.h"
#include "platform/session/LocalPasswellFramework.h"
#include "platform/Mutex.h"

#include <mutex>
#include <vector>

namespace platform {

std::optional<QByteArray> PasswellAuthenticationResponse::serviceTicketData() const {
    if (!serviceTicket)
        return std::nullopt;
    return serviceTicket->toUtf8();
}

// --- the framework ---------------------------------------------------------------------

namespace {

SharedInstance<PasswellFramework>& sharedPasswellInstance() {
    static SharedInstance<PasswellFramework> instance(
        []() -> std::shared_ptr<PasswellFramework> { return std::make_shared<LocalPasswellFramework>(); });
    return instance;
}

} // namespace

PasswellFramework::PasswellFramework(QueuePtr callbackQueue)
    : callbackQueue_(callbackQueue ? std::move(callbackQueue) : SerialQueue::create(QStringLiteral("platform.passwell"))) {}

PasswellFramework::~PasswellFramework() = default;

std::shared_ptr<PasswellFramework> PasswellFramework::shared() {
    return sharedPasswellInstance().get();
}

void PasswellFramework::setShared(std::shared_ptr<PasswellFramework> framework) {
    sharedPasswellInstance().set(std::move(framework));
}

const QueuePtr& PasswellFramework::callbackQueue() const {
    return callbackQueue_;
}

// --- the client ------------------------------------------------------------------------

struct PasswellClient::Impl {
    std::shared_ptr<PasswellFramework> framework;
    std::shared_ptr<DistributedNotificationCenter> center;
    bool stealthMode = false;
    std::vector<ObserverToken> observers;
    mutable platform::Mutex mutex;
    std::weak_ptr<PasswellClientDelegate> delegate TESSERA_GUARDED_BY(mutex);
};

PasswellClient::PasswellClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::shared_ptr<PasswellClient> PasswellClient::create(bool stealthMode, std::shared_ptr<PasswellFramework> framework,
                                                       std::shared_ptr<DistributedNotificationCenter> center) {
    auto impl = std::make_unique<Impl>();
    impl->framework = framework ? std::move(framework) : PasswellFramework::shared();
    impl->center = center ? std::move(center) : DistributedNotificationCenter::shared();
    impl->stealthMode = stealthMode;
    std::shared_ptr<PasswellClient> client(new PasswellClient(std::move(impl)));
    using Forward = void (PasswellClientDelegate::*)(const Notification&);
    const std::pair<QString, Forward> broadcasts[] = {
        {PasswellUserDidSignInNotification, &PasswellClientDelegate::userDidSignIn},
        {PasswellUserDidSignOutNotification, &PasswellClientDelegate::userDidSignOut},
        {PasswellNetworkStateDidChangeNotification, &PasswellClientDelegate::networkStateDidChange},
    };
    std::weak_ptr<PasswellClient> weak = client;
    for (const auto& [name, forward] : broadcasts) {
        client->impl_->observers.push_back(client->impl_->center->addObserver(
            name, QString(),
            [weak, forward = forward](const Notification& notification) {
                if (auto self = weak.lock())
                    if (auto delegate = self->delegate())
                        ((*delegate).*forward)(notification);
            },
            client->impl_->framework->callbackQueue()));
    }
    return client;
}

PasswellClient::~PasswellClient() {
    for (const ObserverToken token : impl_->observers)
        impl_->center->removeObserver(token);
}

void PasswellClient::setDelegate(std::weak_ptr<PasswellClientDelegate> delegate) {
    platform::MutexLock lock(impl_->mutex);
    impl_->delegate = std::move(delegate);
}

std::shared_ptr<PasswellClientDelegate> PasswellClient::delegate() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->delegate.lock();
}

bool PasswellClient::stealthMode() const {
    return impl_->stealthMode;
}

quint64 PasswellClient::authenticate(const PasswellAuthenticationRequest& request) {
    PasswellContext context;
    context.stealthMode = impl_->stealthMode;
    static std::atomic<quint64> lastIdentifier{0};
    const quint64 identifier = ++lastIdentifier;
    std::weak_ptr<PasswellClient> weak = weak_from_this();
    impl_->framework->authenticate(request, context, [weak, identifier](const PasswellAuthenticationResponse& answer) {
        PasswellAuthenticationResponse response = answer;
        response.requestIdentifier = identifier;
        if (auto self = weak.lock())
            if (auto delegate = self->delegate())
                delegate->authenticationDidEnd(*self, response);
    });
    return identifier;
}

void PasswellClient::postLogin(const PasswellPostLoginRequest& request) {
    std::weak_ptr<PasswellClient> weak = weak_from_this();
    impl_->framework->postLogin(request, [weak](const PasswellPostLoginResponse& response) {
        if (auto self = weak.lock())
            if (auto delegate = self->delegate())
                delegate->postLoginDidEnd(*self, response);
    });
}

bool PasswellClient::isNetworkConnected() {
    return impl_->framework->isNetworkConnected();
}

void PasswellClient::connectToNetwork() {
    impl_->framework->connectToNetwork();
}

void PasswellClient::disconnectFromNetwork() {
    impl_->framework->disconnectFromNetwork();
}

bool PasswellClient::isSSOEnabled(const QString& serviceName, const QString& realm) {
    return impl_->framework->isSSOEnabled(serviceName, realm);
}

// --- the desktop contexts --------------------------------------------------------------

PasswellAuthenticationContext::PasswellAuthenticationContext(std::shared_ptr<PasswellFramework> framework)
    : framework_(framework ? std::move(framework) : PasswellFramework::shared()) {}

void PasswellAuthenticationContext::authenticate(const PasswellAuthenticationRequest& request,
                                                 PasswellFramework::AuthenticationCompletion completion) const {
    framework_->authenticate(request, context_, std::move(completion));
}

PasswellNetworkingContext::PasswellNetworkingContext(std::shared_ptr<PasswellFramework> framework)
    : framework_(framework ? std::move(framework) : PasswellFramework::shared()) {}

void PasswellNetworkingContext::fetchStatus(PasswellFramework::StatusCompletion completion) const {
    framework_->fetchNetworkStatus(std::move(completion));
}

} // namespace platform
