#include "app/shareflows/TSBaseShareModel.h"

namespace tessera {

TSBaseShareModel::~TSBaseShareModel() = default;

std::shared_ptr<TSBaseShareModel> TSBaseShareModel::createShareModel(const QVariantMap&) {
    return nullptr;
}

std::shared_ptr<AdvisorInfo> TSBaseShareModel::advisorInfo() const {
    platform::MutexLock lock(mutex_);
    return advisorInfo_;
}

void TSBaseShareModel::setAdvisorInfo(std::shared_ptr<AdvisorInfo> advisorInfo) {
    platform::MutexLock lock(mutex_);
    advisorInfo_ = std::move(advisorInfo);
}

TSBaseShareModel::Sessions TSBaseShareModel::internalSessions() const {
    platform::MutexLock lock(mutex_);
    return internalSessions_;
}

void TSBaseShareModel::setInternalSessions(const Sessions& sessions) {
    platform::MutexLock lock(mutex_);
    internalSessions_ = sessions;
}

qsizetype TSBaseShareModel::selectedModelIndex() const {
    platform::MutexLock lock(mutex_);
    return selectedModelIndex_;
}

void TSBaseShareModel::setSelectedModelIndex(qsizetype index) {
    platform::MutexLock lock(mutex_);
    selectedModelIndex_ = index;
}

void TSBaseShareModel::addSession(const QVariantMap&) {}

bool TSBaseShareModel::canAddSession(const QVariantMap&) const {
    return false;
}

void TSBaseShareModel::removeSession(const std::shared_ptr<TSBaseShareSessionModel>& session) {
    std::shared_ptr<TSBaseShareSessionModel> removed;  // released outside the lock
    platform::MutexLock lock(mutex_);
    const qsizetype index = internalSessions_.indexOf(session);
    if (index >= 0)
        removed = internalSessions_.takeAt(index);
}

bool TSBaseShareModel::appendSession(std::shared_ptr<TSBaseShareSessionModel> session, qsizetype limit) {
    platform::MutexLock lock(mutex_);
    if (internalSessions_.size() >= limit)
        return false;
    internalSessions_.append(std::move(session));
    return true;
}

} // namespace tessera
