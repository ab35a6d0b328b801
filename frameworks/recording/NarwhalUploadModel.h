#pragma once

#include "platform/Mutex.h"
#include <QString>

#include <mutex>
#include <optional>

// What the segment uploads of one recording know of its session: the session
// id, the names the segments are filed under, the profile's identifiers and
// the node id of the allocation. One object is shared by the recording service
// client, the upload controller and the segment writer; a change by one is
// seen by all. Setters only store: nothing is derived again.
class NarwhalUploadModel {
public:
    NarwhalUploadModel(const QString& sessionID, const QString& clientAppId, const QString& businessUnit,
                       const QString& primaryCountry, const QString& advisorSiteName);

    QString sessionID() const;
    void setSessionID(const QString& value);
    QString filePrefix() const;  // "TS-" + session id at creation
    void setFilePrefix(const QString& value);
    QString finalFilename() const;  // "Tessera-" + session id + ".mp4" at creation
    void setFinalFilename(const QString& value);
    QString businessUnit() const;
    void setBusinessUnit(const QString& value);
    QString clientAppId() const;
    void setClientAppId(const QString& value);
    std::optional<QString> responseHeader() const;  // the node id
    void setResponseHeader(const std::optional<QString>& value);
    QString primaryCountry() const;
    void setPrimaryCountry(const QString& value);
    QString advisorSiteName() const;
    void setAdvisorSiteName(const QString& value);
    qint64 reconnections() const;
    void setReconnections(qint64 value);

private:
    mutable platform::Mutex mutex_;  // the node id is written on one reply thread while read on another
    QString sessionID_ TESSERA_GUARDED_BY(mutex_);
    QString filePrefix_ TESSERA_GUARDED_BY(mutex_);
    QString finalFilename_ TESSERA_GUARDED_BY(mutex_);
    QString businessUnit_ TESSERA_GUARDED_BY(mutex_);
    QString clientAppId_ TESSERA_GUARDED_BY(mutex_);
    std::optional<QString> responseHeader_ TESSERA_GUARDED_BY(mutex_);
    QString primaryCountry_ TESSERA_GUARDED_BY(mutex_);
    QString advisorSiteName_ TESSERA_GUARDED_BY(mutex_);
    qint64 reconnections_ TESSERA_GUARDED_BY(mutex_) = 0;
};
