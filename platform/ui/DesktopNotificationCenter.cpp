/*
 * Turns delivered notification requests into Notify calls on the bus and turns the service's
 * ActionInvoked signals back into responses for the delegate. The two directions meet in a map
 * from request identifier to the service's id: the reply to Notify fills it, a later delivery
 * reads it to replace what is shown, a removal empties it, and a pressed button is looked up in
 * it. The constructor settles once whether the service is reachable, and without it the hooks
 * return early. Calls that show or close a notification are asynchronous; only the constructor's
 * check waits for an answer.
 */
#include "platform/ui/DesktopNotificationCenter.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QObject>

#include <map>
#include <mutex>

namespace platform::ui {

namespace {

const QString InterfaceName = QStringLiteral("org.freedesktop.Notifications");
const QString ApplicationName = QStringLiteral("Tessera");
// A bus call that hangs would block the main thread: keep the wait short.
constexpr int CallTimeoutMilliseconds = 2000;
const QString DefaultActionKey = QStringLiteral("default");

// Receives the service's signals; a QObject because the bus delivers to slots.
class SignalReceiver : public QObject {
    Q_OBJECT
public:
    // Set by the constructor before the bus signal is connected, so no signal finds it empty.
    std::function<void(quint32, const QString&)> onActionInvoked;

public slots:
    void actionInvoked(quint32 id, const QString& actionKey) {
        if (onActionInvoked)
            onActionInvoked(id, actionKey);
    }
};

QVariantMap hintsFor(const NotificationSound& sound, int presentation) {
    QVariantMap hints;
    if (!(presentation & PresentationList))
        hints.insert(QStringLiteral("transient"), true);
    // Silence is decided first: a named sound is passed on only if the presentation allows sound.
    // Any other kind gets no hint, which leaves the sound to the service.
    if (!(presentation & PresentationSound) || sound.kind == NotificationSound::None)
        hints.insert(QStringLiteral("suppress-sound"), true);
    else if (sound.kind == NotificationSound::Named)
        hints.insert(QStringLiteral("sound-name"), sound.name);
    return hints;
}

// The delegate's options while one of the application's windows has the
// keyboard; a notification in the background shows in full.
int presentationOf(const std::shared_ptr<UserNotificationCenterDelegate>& delegate, const NotificationRequest& request) {
    // With no delegate to ask, a notification shows in full even while a window has the keyboard.
    if (!delegate || !QGuiApplication::focusWindow())
        return PresentationAll;
    return delegate->willPresentNotification(request);
}

} // namespace

struct DesktopNotificationCenter::Impl {
    explicit Impl(const QDBusConnection& bus) : connection(bus) {}

    QDBusConnection connection;
    bool reachable = false;
    SignalReceiver receiver;
    platform::Mutex mutex;
    // An entry exists only once the service has answered Notify; the identifier is the key, so one
    // request has at most one id.
    std::map<QString, quint32> notificationIds TESSERA_GUARDED_BY(mutex);  // request identifier -> service's id
};

std::shared_ptr<DesktopNotificationCenter> DesktopNotificationCenter::create(std::shared_ptr<Queue> queue) {
    return create(QDBusConnection::sessionBus(), std::move(queue));
}

std::shared_ptr<DesktopNotificationCenter> DesktopNotificationCenter::create(const QDBusConnection& connection,
                                                                             std::shared_ptr<Queue> queue) {
    return std::make_shared<DesktopNotificationCenter>(connection, std::move(queue));
}

DesktopNotificationCenter::DesktopNotificationCenter(const QDBusConnection& connection, std::shared_ptr<Queue> queue)
    : RecordingUserNotificationCenter(std::move(queue)), d_(std::make_unique<Impl>(connection)) {
    // interface() is null on a connection that is not open, so both are checked before it is used.
    if (!d_->connection.isConnected() || !d_->connection.interface())
        return;
    // Must come before isServiceRegistered, which blocks until the bus answers or this time runs
    // out. A failed reply yields false, and so counts as unreachable.
    d_->connection.interface()->setTimeout(CallTimeoutMilliseconds);
    d_->reachable = d_->connection.interface()->isServiceRegistered(ServiceName).value();
    if (!d_->reachable)
        return;
    d_->receiver.onActionInvoked = [this](quint32 id, const QString& key) { actionInvoked(id, key); };
    // The slot is found by the text of its signature: a change to its name or parameters has to be
    // repeated here and in the destructor, and the compiler won't point it out.
    d_->connection.connect(ServiceName, ObjectPath, InterfaceName, QStringLiteral("ActionInvoked"), &d_->receiver,
                           SLOT(actionInvoked(quint32, QString)));
}

DesktopNotificationCenter::~DesktopNotificationCenter() {
    // The arguments must match those of the connect call, or the connection is not found.
    if (d_->reachable)
        d_->connection.disconnect(ServiceName, ObjectPath, InterfaceName, QStringLiteral("ActionInvoked"),
                                  &d_->receiver, SLOT(actionInvoked(quint32, QString)));
}

bool DesktopNotificationCenter::isServiceReachable() const {
    return d_->reachable;
}

void DesktopNotificationCenter::didDeliver(const NotificationRequest& request) {
    if (!d_->reachable)
        return;
    const int presentation = presentationOf(delegate(), request);
    if (!(presentation & PresentationBanner))
        return;
    // The service reads this list as pairs of key and label. A category with the action "reply"
    // titled "Reply" makes it: default, its label, reply, Reply. The default key stands for a
    // press on the notification itself.
    QStringList actions{DefaultActionKey, QString()};
    for (const NotificationCategory& category : categories()) {
        if (category.identifier != request.content.categoryIdentifier)
            continue;
        for (const NotificationAction& action : category.actions)
            actions << action.identifier << action.title;
    }
    // Zero asks for a new notification. If the identifier was shown before under id 7, 7 is sent
    // and that one is replaced in place.
    quint32 replacesId = 0;
    {
        platform::MutexLock lock(d_->mutex);
        if (const auto it = d_->notificationIds.find(request.identifier); it != d_->notificationIds.end())
            replacesId = it->second;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(ServiceName, ObjectPath, InterfaceName, QStringLiteral("Notify"));
    // Order and types must match the service's signature for Notify, hence the explicit qint32. An
    // expiry of -1 leaves the time on screen to the service.
    call << ApplicationName << replacesId << QString() << request.content.title << request.content.body.value_or(QString())
         << actions << hintsFor(request.content.sound, presentation) << qint32(-1);
    // The receiver is parent of the watcher and context of the connection, so when the centre goes
    // the lambda can no longer run with a dangling this.
    auto* watcher = new QDBusPendingCallWatcher(d_->connection.asyncCall(call, CallTimeoutMilliseconds), &d_->receiver);
    // Copied because the reply arrives after the caller's request may be gone.
    const QString identifier = request.identifier;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &d_->receiver, [this, identifier](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<quint32> reply = *w;
        w->deleteLater();
        // After an error the map stays as it was, including an id from an earlier delivery.
        if (reply.isError())
            return;
        platform::MutexLock lock(d_->mutex);
        d_->notificationIds[identifier] = reply.value();
    });
}

void DesktopNotificationCenter::didRemove(const QStringList& identifiers) {
    if (!d_->reachable)
        return;
    // Ids are taken out under the lock and the bus is called after it is released. Identifiers
    // with no known id are passed over.
    std::vector<quint32> closing;
    {
        platform::MutexLock lock(d_->mutex);
        for (const QString& identifier : identifiers) {
            if (const auto it = d_->notificationIds.find(identifier); it != d_->notificationIds.end()) {
                closing.push_back(it->second);
                d_->notificationIds.erase(it);
            }
        }
    }
    for (quint32 id : closing) {
        QDBusMessage call = QDBusMessage::createMethodCall(ServiceName, ObjectPath, InterfaceName,
                                                           QStringLiteral("CloseNotification"));
        call << id;
        d_->connection.asyncCall(call, CallTimeoutMilliseconds);
    }
}

void DesktopNotificationCenter::actionInvoked(quint32 notificationId, const QString& actionKey) {
    QString identifier;
    {
        platform::MutexLock lock(d_->mutex);
        // The map is keyed by identifier, so finding the owner of an id takes a walk through it.
        for (const auto& [requestIdentifier, id] : d_->notificationIds)
            if (id == notificationId)
                identifier = requestIdentifier;
    }
    // The service's signal can concern another application's notification; an id that is not in
    // the map is ignored.
    if (identifier.isEmpty())
        return;
    // Button keys were sent as the actions' own identifiers and go back unchanged; only the
    // default key is translated. The mutex is already released, so a response that leads to a new
    // delivery or removal can take it.
    respond(actionKey == DefaultActionKey ? DefaultActionIdentifier : actionKey, identifier);
}

} // namespace platform::ui

#include "DesktopNotificationCenter.moc"
#include "platform/Mutex.h"
