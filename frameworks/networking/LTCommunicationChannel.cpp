#include "LTCommunicationChannel.h"

#include "LTHTTPChannel.h"
#include "LTSocketChannel.h"

void LTCommunicationChannel::sendData(const QVariant&, ResponseHandler) {}

void LTCommunicationChannel::listenWithBlock(ListenBlock) {}

void LTCommunicationChannel::startWithConfiguration(const QVariant&, CompletionHandler) {}

void LTCommunicationChannel::stopWithBlock(CompletionHandler) {}

void LTCommunicationChannel::updateConfiguration(const QVariant&, CompletionHandler) {}

std::shared_ptr<LTCommunicationChannel> LTCommunicationChannel::channelWithIdentifier(int identifier) {
    // Each lives for the rest of the process once asked for (never destroyed, so
    // that nothing of it runs after the event loop is gone).
    switch (identifier) {
    case SocketChannelIdentifier: {
        static const auto* socketChannel = new std::shared_ptr<LTSocketChannel>(std::make_shared<LTSocketChannel>());
        return *socketChannel;
    }
    case HTTPChannelIdentifier: {
        static const auto* httpChannel = new std::shared_ptr<LTHTTPChannel>(LTHTTPChannel::create());
        return *httpChannel;
    }
    default:
        return nullptr;
    }
}
