#pragma once

// The base model of one share request window: the signed-in advisor's record
// and the ordered list of the window's customer sessions, the selected one
// being the active session. Subclasses decide which sessions a request takes;
// the base takes none. Shared between threads: one lock guards all of it.

#include "platform/Mutex.h"
#include <QList>
#include <QVariantMap>

#include <memory>

namespace tessera {

class AdvisorInfo;
class TSBaseShareSessionModel;

class TSBaseShareModel : public std::enable_shared_from_this<TSBaseShareModel> {
public:
    using Sessions = QList<std::shared_ptr<TSBaseShareSessionModel>>;

    virtual ~TSBaseShareModel();
    TSBaseShareModel(const TSBaseShareModel&) = delete;
    TSBaseShareModel& operator=(const TSBaseShareModel&) = delete;

    // The base makes no request model.
    static std::shared_ptr<TSBaseShareModel> createShareModel(const QVariantMap& infoDict = {});

    std::shared_ptr<AdvisorInfo> advisorInfo() const;
    void setAdvisorInfo(std::shared_ptr<AdvisorInfo> advisorInfo);
    Sessions internalSessions() const;
    void setInternalSessions(const Sessions& sessions);
    qsizetype selectedModelIndex() const;
    void setSelectedModelIndex(qsizetype index);

    virtual void addSession(const QVariantMap& infoDict);
    virtual bool canAddSession(const QVariantMap& infoDict = {}) const;
    // Removes the first entry that is this very session; nothing when none is.
    void removeSession(const std::shared_ptr<TSBaseShareSessionModel>& session);
    Sessions allSessions() const { return internalSessions(); }
    Sessions sessions() const { return internalSessions(); }

protected:
    TSBaseShareModel() = default;
    // Appends the session while the list holds fewer than `limit`, checked and
    // done under one lock; false when the list is full.
    bool appendSession(std::shared_ptr<TSBaseShareSessionModel> session, qsizetype limit);

private:
    mutable platform::Mutex mutex_;
    std::shared_ptr<AdvisorInfo> advisorInfo_ TESSERA_GUARDED_BY(mutex_);
    Sessions internalSessions_ TESSERA_GUARDED_BY(mutex_);
    qsizetype selectedModelIndex_ TESSERA_GUARDED_BY(mutex_) = 0;
};

} // namespace tessera
