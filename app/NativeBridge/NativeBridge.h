#pragma once

// The entry of the remote diagnostics bridge. The application delegate makes
// one at launch and forwards to it: the configuration fetch after sign-in,
// each diagnostics request of the host and each close message of the host.
// A request waits while no configuration has loaded; then, on the main queue,
// it gets, in this order of checks, the not-provisioned window (no access),
// the not-eligible window (suite or communication type not configured), the
// session-limit alert, the existing window brought to the front, or a new
// diagnostics window. Windows are kept by tab and suite, apart: tab "1" with
// suite "23" and tab "12" with suite "3" are two windows.
//
// The pending requests, the configuration state and the registries are only
// read and changed on the main queue.

#include "app/NativeBridge/base/NBRequest.h"
#include "app/NativeBridge/base/NativeBridgeQueue.h"
#include "platform/Mutex.h"
#include "platform/WeakPtr.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace tessera {

class DiagnosticsViewController;
class NBWindow;
class NativeBridgeStoryboard;
class NotEligibleViewController;
class NotProvisionedViewController;

// Receives every reply the bridge sends to the host.
class NativeBridgeTriggerDelegate {
public:
    virtual ~NativeBridgeTriggerDelegate() = default;
    virtual void didReceivedResponseWithDictionary(const QVariantMap& reply) = 0;
};

class NativeBridge : public std::enable_shared_from_this<NativeBridge> {
public:
    // Fetches the configuration for the advisor's product id; the completion
    // gets whether a configuration reply arrived (any thread, exactly once).
    using ConfigFetcher = std::function<void(const QString& tesseraId, std::function<void(bool received)> completion)>;

    struct Dependencies {
        ConfigFetcher fetchConfig;                         // empty: the shared network manager
        std::shared_ptr<NativeBridgeStoryboard> storyboard;  // empty: the storyboard of the application
    };

    static std::shared_ptr<NativeBridge> create(Dependencies dependencies = {});
    ~NativeBridge();
    NativeBridge(const NativeBridge&) = delete;
    NativeBridge& operator=(const NativeBridge&) = delete;

    void setTriggerDelegate(std::shared_ptr<NativeBridgeTriggerDelegate> delegate);
    std::shared_ptr<NativeBridgeTriggerDelegate> triggerDelegate() const;

    // Any thread. The completion gets true once a configuration reply has
    // arrived and the waiting requests have been taken in.
    void fetchConfig(const QString& tesseraId, std::function<void(bool)> completion = nullptr);
    // Takes in the waiting requests in arrival order (main queue).
    void checkAndLoadPendingRequests();
    // Any thread; the work runs on the main queue.
    void launchDiagnosticsUI(const NBRequestPtr& request);
    // Any thread: closes the windows of the tab and suite (every window of
    // the tab when the suite id is empty) on the main queue.
    void closeDiagnosticsUI(const QString& tabId, const QString& suiteId);
    // The caller's thread: hands the reply to the trigger delegate, unchanged.
    void sendResponse(const QVariantMap& reply);

    // Main thread, for the application and tests.
    std::optional<bool> nativeBridgeConfigLoaded() const {
        mainSequence_.check("the native bridge's state");
        return configLoaded_;
    }
    qsizetype pendingRequestCount() const;
    DiagnosticsViewController* diagnosticsViewController(const QString& tabId, const QString& suiteId) const;
    NotEligibleViewController* notEligibleViewController(const QString& tabId, const QString& suiteId) const;
    qsizetype diagnosticsWindowCount() const { return static_cast<qsizetype>(diagnostics_.size()); }
    qsizetype notEligibleWindowCount() const { return static_cast<qsizetype>(notEligible_.size()); }
    NBWindow* notProvisionedWindow() const;

private:
    using Key = std::pair<QString, QString>;
    template <typename Controller>
    struct Registered {
        QPointer<Controller> controller;
        std::unique_ptr<Controller> withoutWindow;  // held here until a window takes it
    };

    explicit NativeBridge(Dependencies dependencies);
    void initialise();
    void runChecks(const NBRequestPtr& request);
    void showNotProvisioned();
    void handleMaxSessionsReached();
    void showDiagnosticsVC(const NBRequestPtr& request);
    void showNotEligibleVC(const NBRequestPtr& request);
    // Makes the controller of the registry's kind, registers it under the
    // request's key and presents it in a new window when there is one.
    template <typename Controller, typename Configure>
    void showScene(std::map<Key, Registered<Controller>>& registry, const NBRequestPtr& request, const QString& identifier,
                   const QString& missingLine, const char* function, Configure configure);
    void presentWindow(NBWindow* window, QWidget* controller, const NBRequestPtr& request);
    void windowWillClose(NBWindow* window);
    void closeOnMain(const QString& tabId, const QString& suiteId);
    template <typename Controller>
    void closeMatching(std::map<Key, Registered<Controller>>& registry, const QString& tabId, const QString& suiteId,
                       const QString& line);
    std::unique_ptr<NBWindow> makeWindow(const QString& identifier) const;

    Dependencies dependencies_;
    // The loaded state and the requests waiting for it belong to the main queue.
    const platform::SequenceChecker mainSequence_{platform::Queue::main()};
    std::optional<bool> configLoaded_ TESSERA_GUARDED_BY(mainSequence_);
    NativeBridgeQueue pending_ TESSERA_GUARDED_BY(mainSequence_);
    std::map<Key, Registered<DiagnosticsViewController>> diagnostics_;
    std::map<Key, Registered<NotEligibleViewController>> notEligible_;
    std::unique_ptr<NotProvisionedViewController> notProvisionedViewController_;
    std::unique_ptr<NBWindow> notProvisionedWindow_;
    mutable platform::Mutex delegateMutex_;
    std::shared_ptr<NativeBridgeTriggerDelegate> triggerDelegate_ TESSERA_GUARDED_BY(delegateMutex_);
};

} // namespace tessera
