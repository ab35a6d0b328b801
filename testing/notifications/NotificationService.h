#pragma once

// A desktop notification service on a private session bus: records the calls
// of the notification centre, tells of each as it comes, and emits the
// service's signals on demand (the user's press of a notification's button).

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace testing_support {

class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notified {
        QString applicationName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    explicit NotificationService(const QDBusConnection& connection) : connection_(connection) {}

    bool publish() {
        return connection_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                          QDBusConnection::ExportAllSlots) &&
               connection_.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    void invokeAction(uint id, const QString& actionKey) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << actionKey;
        connection_.send(signal);
    }

    std::vector<Notified> notified;
    std::vector<uint> closed;
    std::function<void(uint id, const Notified&)> onNotified;
    std::function<void(uint id)> onClosed;

public slots:
    uint Notify(const QString& applicationName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
        Q_UNUSED(icon);
        Q_UNUSED(timeout);
        notified.push_back({applicationName, replacesId, summary, body, actions, hints});
        const uint id = replacesId ? replacesId : uint(notified.size());
        if (onNotified)
            onNotified(id, notified.back());
        return id;
    }
    void CloseNotification(uint id) {
        closed.push_back(id);
        if (onClosed)
            onClosed(id);
    }

private:
    QDBusConnection connection_;
};

} // namespace testing_support
