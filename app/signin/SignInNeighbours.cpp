#include "app/signin/SignInNeighbours.h"

#include "platform/SharedInstance.h"

namespace tessera {

// --- SignInShell -------------------------------------------------------------

std::shared_ptr<SignInShell> SignInShell::shared() {
    return platform::defaultSharedInstance<SignInShell>().get();
}

std::shared_ptr<SignInShell> SignInShell::setShared(std::shared_ptr<SignInShell> shell) {
    return platform::defaultSharedInstance<SignInShell>().set(std::move(shell));
}

SignInShell::SignInShell() = default;

SignInShell::~SignInShell() = default;

void SignInShell::setHostApp(const QString&) {}

void SignInShell::setIsSAMLUser(bool) {}

void SignInShell::keepAdvisorIdentity(const AdvisorIdentity&, const std::optional<QVariant>&) {}

std::function<void(const QString& tesseraId)> SignInShell::nativeBridgeConfigFetcher() {
    return {};
}

bool SignInShell::isRequestSessionObjectExistsForAdvisorWindowController() {
    return false;
}

// --- LiveMonitoringSignIn ----------------------------------------------------

std::shared_ptr<LiveMonitoringSignIn> LiveMonitoringSignIn::shared() {
    return platform::defaultSharedInstance<LiveMonitoringSignIn>().get();
}

std::shared_ptr<LiveMonitoringSignIn> LiveMonitoringSignIn::setShared(std::shared_ptr<LiveMonitoringSignIn> liveMonitoring) {
    return platform::defaultSharedInstance<LiveMonitoringSignIn>().set(std::move(liveMonitoring));
}

LiveMonitoringSignIn::LiveMonitoringSignIn() = default;

LiveMonitoringSignIn::~LiveMonitoringSignIn() = default;

bool LiveMonitoringSignIn::isLiveMonitoringInProgress() const {
    return false;
}

QString LiveMonitoringSignIn::lmToken() const {
    return {};
}

} // namespace tessera
