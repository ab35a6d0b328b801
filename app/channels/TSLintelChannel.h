#pragma once

// Channel 2: the receiver of what the server pushes. Started after sign-in,
// it keeps a long poll standing at the environment's URL (bundle table
// TSLongPolingURL) through the networking framework's transport, with the
// advisor's active sessions in every poll. Each pushed item is handled by its
// "command": "SPEEDTEST" runs the network speed test and reports the result
// to the web service (api 1012), "GET_PENDING_UPLOADS" has the upload
// coordinator report its pending uploads, and every other item is posted as
// "NewLintelDataNotification" for the main view controller. Items are handled
// on the transport's callback thread.

#include "app/channels/ChannelNeighbours.h"
#include "app/channels/TSCommunicationChannel.h"
#include "platform/Mutex.h"

#include "LTNetworkSpeedMonitor.h"
#include "LintelReceiverDelegate.h"
#include "NetworkSpeedMonitorDelegate.h"
#include "SessionListDelegate.h"
#include "TransportProtocolController.h"

#include <QString>

#include <memory>

namespace platform {
class Queue;
}

namespace tessera {

class TSLintelChannel : public TSCommunicationChannel,
                        public LintelReceiverDelegate,
                        public SessionListDelegate,
                        public NetworkSpeedMonitorDelegate {
public:
    static inline const QString NewLintelDataNotification = QStringLiteral("NewLintelDataNotification");

    // What the transport and the speed test run on, and where the channel
    // starts (the main queue when none); tests replace parts of it.
    struct Environment {
        TransportProtocolController::Environment transport;
        LTNetworkSpeedMonitor::Environment speedTest;
        std::shared_ptr<platform::Queue> startQueue;
    };

    // Polls the environment's long-polling URL for the signed-in advisor and
    // runs the speed test against the environment's addresses.
    explicit TSLintelChannel(ChannelNeighbours neighbours);
    TSLintelChannel(ChannelNeighbours neighbours, Environment environment);
    ~TSLintelChannel() override;

    // Connects the long poll, on the start queue; the block is not called.
    void startWithBlock(CompletionBlock block) override;
    // Ends the polling; the block is not called.
    void stopWithBlock(CompletionBlock block) override;
    // Keeps the block; the channel never calls it.
    void listenWithBlock(ListenBlock block) override;

    // The item's "command", or none when the item is no dictionary or its
    // command is absent or null.
    static QVariant getCommand(const QVariant& item);

    std::shared_ptr<TransportProtocolController> transportProtocolController() const;
    std::shared_ptr<LTNetworkSpeedMonitor> speedTestApi() const;
    QString serverUrl() const;

    // LintelReceiverDelegate
    void eventHandler(const QVariant& event) override;
    // SessionListDelegate: the identifiers of the advisor's active sessions.
    std::optional<QVariantList> sessionList() override;
    // NetworkSpeedMonitorDelegate
    void networkSpeedMonitoringStatusHandler(const QVariantMap& result) override;

protected:
    // Polls the URL with the session id as the poll's client id, on a new
    // transport; the transport of an earlier poll is stopped first.
    void poll(const QVariant& sessionId, const QString& serverURL);

private:
    void start();
    void startSpeedTest(const QVariantMap& item);

    const ChannelNeighbours neighbours_;
    const Environment environment_;
    mutable platform::Mutex mutex_;
    QString serverUrl_ TESSERA_GUARDED_BY(mutex_);
    std::shared_ptr<TransportProtocolController> transportProtocolController_ TESSERA_GUARDED_BY(mutex_);
    std::shared_ptr<LTNetworkSpeedMonitor> speedTestApi_ TESSERA_GUARDED_BY(mutex_);
    ListenBlock listenBlock_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace tessera
