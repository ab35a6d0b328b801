#include "app/channels/TSCommunicationChannel.h"
#include "platform/Mutex.h"

#include <mutex>

namespace tessera {

namespace {

struct Registry {
    platform::Mutex mutex;
    bool filled TESSERA_GUARDED_BY(mutex) = false;
    std::function<TSCommunicationChannel::Channels()> maker TESSERA_GUARDED_BY(mutex);
    TSCommunicationChannel::Channels channels TESSERA_GUARDED_BY(mutex);

    void fillOnce() TESSERA_REQUIRES(mutex) {
        if (filled || !maker)
            return;
        filled = true;
        channels = maker();
    }
};

Registry& registry() {
    static Registry instance;
    return instance;
}

bool isChannelIdentifier(int identifier) {
    // Compared as unsigned: every negative value is out of range too.
    return static_cast<unsigned>(identifier) < static_cast<unsigned>(TSCommunicationChannel::ChannelCount);
}

} // namespace

std::shared_ptr<TSCommunicationChannel> TSCommunicationChannel::channelWithIdentifier(int identifier) {
    Registry& r = registry();
    platform::MutexLock lock(r.mutex);
    r.fillOnce();
    return isChannelIdentifier(identifier) ? r.channels[identifier] : nullptr;
}

void TSCommunicationChannel::setChannelMaker(std::function<Channels()> maker) {
    Registry& r = registry();
    platform::MutexLock lock(r.mutex);
    r.maker = std::move(maker);
}

void TSCommunicationChannel::setChannelForTesting(int identifier, std::shared_ptr<TSCommunicationChannel> channel) {
    if (!isChannelIdentifier(identifier))
        return;
    Registry& r = registry();
    platform::MutexLock lock(r.mutex);
    // A test's registry holds only the channels it puts in: the real ones
    // would configure themselves against the process's bundle and state.
    r.filled = true;
    r.channels[identifier] = std::move(channel);
}

void TSCommunicationChannel::resetForTesting() {
    Registry& r = registry();
    platform::MutexLock lock(r.mutex);
    r.filled = false;
    r.channels = {};
}

TSCommunicationChannel::TSCommunicationChannel() = default;

TSCommunicationChannel::~TSCommunicationChannel() = default;

void TSCommunicationChannel::getData(const QVariant&, ReplyHandler) {}

void TSCommunicationChannel::sendData(const QVariant&, ReplyHandler handler) {
    // A channel without a way out sends nothing, and says so.
    if (handler)
        handler(QVariant(), platform::Error(QStringLiteral("com.corvana.Tessera.channel"), -1,
                                            QStringLiteral("This channel does not send data.")));
}

void TSCommunicationChannel::listenWithBlock(ListenBlock) {}

void TSCommunicationChannel::startWithBlock(CompletionBlock) {}

void TSCommunicationChannel::stopWithBlock(CompletionBlock) {}

bool TSCommunicationChannel::isProductWebService() const {
    return false;
}

qint32 TSCommunicationChannel::communicationState() const {
    return communicationState_;
}

void TSCommunicationChannel::setCommunicationState(qint32 state) {
    communicationState_ = state;
}

} // namespace tessera
