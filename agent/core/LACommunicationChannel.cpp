#include "agent/core/LACommunicationChannel.h"

#include "agent/core/LADistributedServerChannel.h"
#include "agent/core/LASocketChannel.h"
#include "agent/core/LAStatisticsChannel.h"
#include "platform/Mutex.h"

#include <array>
#include <mutex>

namespace agent {

namespace {

platform::Mutex registryMutex;
std::array<std::shared_ptr<LACommunicationChannel>, 3> registeredChannels TESSERA_GUARDED_BY(registryMutex);

} // namespace

std::shared_ptr<LACommunicationChannel> LACommunicationChannel::channelWithIdentifier(int identifier) {
    if (identifier < HostSocket || identifier > Statistics)
        return nullptr;
    platform::MutexLock lock(registryMutex);
    if (!registeredChannels[0]) {
        registeredChannels[HostSocket] = LASocketChannel::create();
        registeredChannels[DistributedLink] = LADistributedServerChannel::create();
        registeredChannels[Statistics] = LAStatisticsChannel::create();
    }
    return registeredChannels[identifier];
}

void LACommunicationChannel::resetForTesting() {
    std::array<std::shared_ptr<LACommunicationChannel>, 3> dropped;
    {
        platform::MutexLock lock(registryMutex);
        dropped.swap(registeredChannels);
    }
    for (auto& channel : dropped)
        if (channel)
            channel->shutDownForTesting();
}

void LACommunicationChannel::sendData(const QVariant&, SendHandler) {}
void LACommunicationChannel::listenWithBlock(ListenBlock) {}
void LACommunicationChannel::startWithBlock(ErrorBlock) {}
void LACommunicationChannel::stopWithBlock(ErrorBlock) {}
void LACommunicationChannel::shutDownForTesting() {}

platform::ObserverToken LACommunicationChannel::addStateObserver(std::function<void(int, int)> observer) {
    return state_.addObserver(std::move(observer));
}

QVariant errorObject(const platform::Error& error) {
    return QVariant::fromValue(error);
}

bool isErrorObject(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<platform::Error>();
}

} // namespace agent
