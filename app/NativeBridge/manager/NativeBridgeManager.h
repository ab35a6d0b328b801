#pragma once

// Runs one remote diagnostics session for one diagnostics window: asks the
// back end to start a session (which invites the customer's device), then
// polls the session's notifications, turns each reply into a progress state
// for the window, times out a stage that lasts longer than the configured
// session timeout, and reports decoding and client errors.
//
// Work runs on the network queue (a concurrent pool in the application; a
// ManualQueue in tests, whose clock is then the manager's clock). A poll that
// calls for another sends it at once, with no pause: the back end holds each
// poll open.
//
// stop() ends the session for good, as the window does when it closes: the
// requests in flight are cancelled, nothing more is sent, and once stop()
// returns no state reaches the delegate. Releasing the manager stops it too.
// States are delivered under a lock that stop() also takes, so a delegate must
// not wait for the thread that calls stop(); it may call stop() itself.

#include "app/NativeBridge/base/Models.h"
#include "app/NativeBridge/base/NativeBridgeState.h"

#include "platform/Error.h"
#include "platform/Queue.h"

#include <QString>

#include <memory>
#include <optional>

namespace platform {
class Clock;
}

namespace tessera {

class FeldsparNativeClient;
struct HTTPReply;

class NativeBridgeManager : public std::enable_shared_from_this<NativeBridgeManager> {
public:
    // The two clients of the shared network manager, as they are now, and the
    // global queue.
    static std::shared_ptr<NativeBridgeManager> create(std::weak_ptr<NativeBridgeDelegate> delegate);
    // `nativeClient` starts sessions, `nativeClientForLongPolling` polls; either
    // may be null (its calls then do nothing). Time is read from the queue's clock.
    static std::shared_ptr<NativeBridgeManager> create(std::weak_ptr<NativeBridgeDelegate> delegate,
                                                       std::shared_ptr<FeldsparNativeClient> nativeClient,
                                                       std::shared_ptr<FeldsparNativeClient> nativeClientForLongPolling,
                                                       platform::QueuePtr networkQueue);
    ~NativeBridgeManager();
    NativeBridgeManager(const NativeBridgeManager&) = delete;
    NativeBridgeManager& operator=(const NativeBridgeManager&) = delete;

    // Starts (or, called again, restarts) a session with the window's details;
    // returns at once.
    void initiateDiagnostics(const NBSessionPayload& details);
    // Schedules one poll cycle; returns at once.
    void fetchDiagnosticsStatus();
    // Whether the current stage has lasted longer than the configured session
    // timeout: (now - stage start + 1 ms) in whole seconds, strictly above it.
    bool checkIfTimedout();
    void handleDecodingError(NativeBridgeState state, const platform::Error& error, bool sendTrigger);
    void handleFeldsparClientError(NativeBridgeState state, const platform::Error& error, bool sendTrigger);
    void stop();

    std::shared_ptr<FeldsparNativeClient> nativeClient() const;
    std::shared_ptr<FeldsparNativeClient> nativeClientForLongPolling() const;
    std::shared_ptr<NativeBridgeDelegate> delegate() const;
    void setDelegate(std::weak_ptr<NativeBridgeDelegate> delegate);
    std::optional<QString> diagSessionId() const;
    void setDiagSessionId(std::optional<QString> id);
    std::optional<BubbleState> bubbleState() const;
    void setBubbleState(std::optional<BubbleState> state);
    // Milliseconds since 1970; the window sets it whenever it shows a new stage.
    qint64 currentBubbleStateStartTime() const;
    void setCurrentBubbleStateStartTime(qint64 milliseconds);

private:
    NativeBridgeManager(std::weak_ptr<NativeBridgeDelegate> delegate, std::shared_ptr<FeldsparNativeClient> nativeClient,
                        std::shared_ptr<FeldsparNativeClient> nativeClientForLongPolling, platform::QueuePtr networkQueue);

    qint64 now() const;
    void startSession(const NBSessionPayload& details);
    void pollOnce();
    void handleSessionReply(const platform::Expected<HTTPReply>& reply);
    void handlePollReply(const platform::Expected<HTTPReply>& reply);
    void deliver(NativeBridgeState state, const QString& statusMessage);

    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace tessera
