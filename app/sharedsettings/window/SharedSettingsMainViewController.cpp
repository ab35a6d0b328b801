#include "app/sharedsettings/window/SharedSettingsMainViewController.h"

#include "app/logging/TSApplicationLine.h"
#include "app/shareflows/TSBaseShareSessionModel.h"
#include "platform/Queue.h"

#include <QStringList>

namespace tessera {
namespace {

constexpr const char* Registry = "SharedSettingsMainViewController";

// A window for log lines: its address and whether it is standalone.
QString describe(const QList<SharedSettingsMainViewController::WindowPtr>& windows) {
    QStringList parts;
    for (const auto& window : windows)
        parts << QStringLiteral("<SharedSettingsWindowController: 0x%1 standalone=%2>")
                     .arg(quintptr(window.get()), 0, 16)
                     .arg(window && window->isStandalone() ? QStringLiteral("true") : QStringLiteral("false"));
    return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
}

std::optional<QString> stringIn(const QVariantMap& info, const QString& key) {
    const auto it = info.constFind(key);
    if (it == info.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

std::optional<QString> serviceLsid(const TSBaseShareSessionModel& session) {
    const auto details = session.sessionInitiationDetails();
    if (!details || !details->sessionDetails)
        return std::nullopt;
    return details->sessionDetails->lsid;
}

bool matches(const TSBaseShareSessionModel& session, const QString& identifier, const std::optional<QString>& lsid) {
    const QVariantMap info = session.customerSessionInfo();
    for (const char* key : {"lsid", "interactionId", "INTERACTION_ID"}) {
        if (stringIn(info, QString::fromLatin1(key)) == identifier)
            return true;
    }
    return lsid == identifier;
}

// The host's message handlers reach the registry through this.
class RegistryWindows : public SharedSettingsWindows {
public:
    Lookup windowsForID(const QString& identifier) override {
        const auto found = SharedSettingsMainViewController::shared()->getSharedSettingsWindowControllerforID(identifier);
        Lookup lookup;
        lookup.hasWindow = !found.isEmpty();
        if (lookup.hasWindow) {
            if (const auto session = found.first()->activeSession())
                lookup.activeSessionDetails = session->getSessiondetails();
        }
        return lookup;
    }
    void stopSessionFromQuillet(const QString& identifier, std::function<void(const QVariant&)> handler) override {
        SharedSettingsMainViewController::shared()->stopSessionFromQuillet(identifier, std::move(handler));
    }
};

} // namespace

std::shared_ptr<SharedSettingsMainViewController> SharedSettingsMainViewController::shared() {
    static const auto registry = std::make_shared<SharedSettingsMainViewController>();
    return registry;
}

std::shared_ptr<SharedSettingsWindows> SharedSettingsMainViewController::makeSharedSettingsWindows() {
    return std::make_shared<RegistryWindows>();
}

SharedSettingsMainViewController::SharedSettingsMainViewController(platform::QueuePtr mainQueue)
    : mainQueue_(std::move(mainQueue)) {}

QList<SharedSettingsMainViewController::WindowPtr> SharedSettingsMainViewController::windowControllers() const {
    platform::MutexLock lock(mutex_);
    return windowControllers_;
}

void SharedSettingsMainViewController::addWindowController(const WindowPtr& requestWindowController) {
    TS_LOG_INFO_IN(Registry, "addWindowController(requestWindowController:)");
    if (!requestWindowController)
        return;
    platform::MutexLock lock(mutex_);
    windowControllers_.append(requestWindowController);
}

void SharedSettingsMainViewController::removeWithoutLog(const WindowPtr& controller) {
    platform::MutexLock lock(mutex_);
    windowControllers_.removeAll(controller);
}

void SharedSettingsMainViewController::removeSharedSharedSettingsWindowController(const WindowPtr& controller) {
    TS_LOG_INFO_IN(Registry, "removeSharedSharedSettingsWindowController(controller:)");
    removeWithoutLog(controller);
    TS_LOG_DEBUG_IN(Registry, "%@", describe(windowControllers()));
}

void SharedSettingsMainViewController::closeAllStandaloneWindows() {
    TS_LOG_INFO_IN(Registry, "closeAllStandaloneWindows()");
    // The list as it is now: closing a window may change it.
    for (const auto& controller : windowControllers()) {
        if (!controller->isStandalone())
            continue;
        controller->close();
        removeWithoutLog(controller);
    }
}

QList<SharedSettingsMainViewController::WindowPtr>
SharedSettingsMainViewController::getSharedSettingsWindowControllerforID(const std::optional<QString>& identifier) const {
    TS_LOG_INFO_IN(Registry, "getSharedSettingsWindowControllerforID(_:)ID: %@", identifier.value_or(QString()));
    QList<WindowPtr> found;
    for (const auto& controller : windowControllers()) {
        const auto session = controller->activeSession();
        if (!session) {
            // A window that has no session yet is not the one asked for; the
            // others are still looked at.
            TS_LOG_INFO_IN(Registry, "getSharedSettingsWindowControllerforID(_:)active session not found.");
            continue;
        }
        const auto lsid = serviceLsid(*session);
        TS_LOG_INFO_IN(Registry, "LSID: %@", lsid.value_or(QString()));
        if (identifier && matches(*session, *identifier, lsid) && !found.contains(controller))
            found.append(controller);
    }
    return found;
}

void SharedSettingsMainViewController::stopSessionFromQuillet(const std::optional<QString>& identifier, StopHandler handler) {
    TS_LOG_INFO_IN(Registry, "stopSessionFromQuillet(_:withHandler:)");
    const auto found = getSharedSettingsWindowControllerforID(identifier);
    TS_LOG_INFO_IN(Registry, "stopSessionFromQuillet for Interaction ID/LS ID %@ with Advisorobjects:%@",
                   identifier ? QStringLiteral("Optional(\"%1\")").arg(*identifier) : QStringLiteral("nil"), describe(found));
    mainQueue_->async([found, handler] {
        for (const auto& controller : found) {
            const auto session = controller->activeSession();
            if (!session) {
                // This window's session ended meanwhile; the others still close.
                TS_LOG_INFO_IN(Registry, "stopSessionFromQuillet(_:withHandler:)Active session not found.");
                continue;
            }
            const QVariant standalone = session->customerSessionInfo().value(QStringLiteral("isStandAloneSesionFromQuillet"));
            if (standalone.typeId() == QMetaType::Bool && standalone.toBool())
                continue;
            controller->handleCloseRequestFromQuillet([handler](const std::optional<QVariantMap>& reply) {
                if (handler)
                    handler(reply ? QVariant(*reply) : QVariant());
            });
            controller->performClose();
        }
    });
    if (handler)
        handler(QVariant());
}

} // namespace tessera
