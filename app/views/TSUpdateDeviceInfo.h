#pragma once

// Tells the web service the details of a customer's Mac (operation 1006) once
// a session has read its system information, and keeps the product name that
// the reply gives in the session's information.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace tessera {

class TSUpdateDeviceInfo {
public:
    // What the update needs of a session: its information dictionary, read
    // and written under the session's own lock, since the reply arrives on the
    // web-service channel's thread.
    class Session {
    public:
        virtual ~Session() = default;
        virtual QVariantMap userInfo() const = 0;
        virtual void setUserInfoValue(const QString& key, const QVariant& value) = 0;
    };

    // Returns at once; the outcome is only logged and stored in the session.
    static void updateDeviceInfo(std::shared_ptr<Session> session);

    // The request for the session and the advisor's id.
    static QVariantMap requestForSession(const QVariantMap& sessionInfo, qint64 tesseraId);

private:
    TSUpdateDeviceInfo() = delete;
};

} // namespace tessera
