#pragma once

// The shared-settings push channel: a long poll of the networking framework's
// transport at the environment's address (bundle table TSLongPolingURL, key
// "longPollingURL"), with the advisor's shared-settings id as the poll's
// session id. Every dictionary of a poll reply's "response" list is posted as
// "sharedSettingsNotificationFromTWS" (no sender, the event as user info) on
// the transport's callback thread. The window's view model hands it the
// request model, starts it after the shared-settings sign-in and stops it.
// Neither start nor stop calls its completion block.

#include "app/channels/TSLintelChannel.h"
#include "platform/Mutex.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tessera {

class TSBaseShareModel;

class SSTLintelChannel : public TSLintelChannel {
public:
    static inline const QString sharedSettingsNotificationFromTWS = QStringLiteral("sharedSettingsNotificationFromTWS");

    // The application's environment number chooses the poll's address; none
    // (no application delegate yet) gives up the start.
    using AppEnvironment = std::function<std::optional<int>()>;

    // The neighbours are those of every channel: the poll reports the
    // signed-in advisor's active sessions as the application's does.
    SSTLintelChannel(ChannelNeighbours neighbours, AppEnvironment appEnvironment);
    // Tests: what the transport runs on.
    SSTLintelChannel(ChannelNeighbours neighbours, AppEnvironment appEnvironment, Environment environment);
    ~SSTLintelChannel() override;

    std::shared_ptr<TSBaseShareModel> sessionRequest() const;
    void setSessionRequest(std::shared_ptr<TSBaseShareModel> request);
    void configureSessionRequest(std::shared_ptr<TSBaseShareModel> request) { setSessionRequest(std::move(request)); }

    // Polls for the request's advisor, on the caller's thread. Gives up
    // silently without a request, advisor record, "sstID", application
    // delegate or bundle table; a missing address is polled as the empty one.
    // A controller of an earlier start is stopped first.
    void startWithBlock(CompletionBlock block) override;
    // Marks the transport stopped: its next poll is not sent.
    void stopWithBlock(CompletionBlock block) override;
    void eventHandler(const QVariant& event) override;

private:
    const AppEnvironment appEnvironment_;
    mutable platform::Mutex requestMutex_;
    std::shared_ptr<TSBaseShareModel> sessionRequest_ TESSERA_GUARDED_BY(requestMutex_);
};

} // namespace tessera
