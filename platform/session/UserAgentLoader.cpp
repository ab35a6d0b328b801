#include "platform/session/UserAgentLoader.h"

#include "platform/SharedInstance.h"
#include "platform/Task.h"
#include "platform/session/BusServiceClient.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileInfo>

namespace platform {

namespace {

const QString SystemdPath = QStringLiteral("/org/freedesktop/systemd1");
const QString SystemdManagerInterface = QStringLiteral("org.freedesktop.systemd1.Manager");
const QString UnitInterface = QStringLiteral("org.freedesktop.systemd1.Unit");
const QString ServiceInterface = QStringLiteral("org.freedesktop.systemd1.Service");

SharedInstance<UserAgentLoader>& sharedLoaderInstance() {
    static SharedInstance<UserAgentLoader> instance(
        []() -> std::shared_ptr<UserAgentLoader> { return std::make_shared<LocalUserAgentLoader>(); });
    return instance;
}

// The programs of a service's ExecStart (a(sasbttttuii): path, arguments,
// whether failures are ignored, four time stamps, process, exit code, status).
QStringList startPrograms(const QVariant& value) {
    QStringList programs;
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return programs;
    const QDBusArgument commands = value.value<QDBusArgument>();
    if (commands.currentSignature() != QLatin1String("a(sasbttttuii)"))
        return programs;
    commands.beginArray();
    while (!commands.atEnd()) {
        QString path;
        QStringList arguments;
        bool ignoreFailure = false;
        qulonglong stamps[4] = {};
        uint process = 0;
        int code = 0;
        int status = 0;
        commands.beginStructure();
        commands >> path >> arguments >> ignoreFailure >> stamps[0] >> stamps[1] >> stamps[2] >> stamps[3] >> process >> code
            >> status;
        commands.endStructure();
        programs.append(path);
    }
    commands.endArray();
    return programs;
}

bool sameFile(const QString& left, const QString& right) {
    const QString canonicalLeft = QFileInfo(left).canonicalFilePath();
    return !canonicalLeft.isEmpty() && canonicalLeft == QFileInfo(right).canonicalFilePath();
}

// Whether the manager started the unit: it has it loaded, the unit runs the
// agent's executable, and the start was taken.
bool startedByManager(BusServiceClient& manager, const UserAgent& agent) {
    if (!manager.connected() || agent.unitName.isEmpty())
        return false;
    const auto unit = BusServiceClient::firstValue(manager.call(SystemdPath, SystemdManagerInterface, QStringLiteral("LoadUnit"), {agent.unitName}));
    if (!unit || unit->userType() != qMetaTypeId<QDBusObjectPath>())
        return false;
    const QString path = unit->value<QDBusObjectPath>().path();
    const auto loadState = manager.property(path, UnitInterface, QStringLiteral("LoadState"));
    if (!loadState || loadState->toString() != QLatin1String("loaded"))
        return false;
    const auto execStart = manager.property(path, ServiceInterface, QStringLiteral("ExecStart"));
    const QStringList programs = execStart ? startPrograms(*execStart) : QStringList();
    if (programs.isEmpty() || !sameFile(programs.first(), agent.executablePath))
        return false;
    const QDBusMessage started =
        manager.call(SystemdPath, SystemdManagerInterface, QStringLiteral("StartUnit"), {agent.unitName, QStringLiteral("replace")});
    return started.type() == QDBusMessage::ReplyMessage;
}

} // namespace

std::shared_ptr<UserAgentLoader> UserAgentLoader::shared() {
    return sharedLoaderInstance().get();
}

std::shared_ptr<UserAgentLoader> UserAgentLoader::setShared(std::shared_ptr<UserAgentLoader> loader) {
    return sharedLoaderInstance().set(std::move(loader));
}

LocalUserAgentLoader::LocalUserAgentLoader(QString busAddress) : busAddress_(std::move(busAddress)) {}

Expected<UserAgentRoute> LocalUserAgentLoader::load(const UserAgent& agent) {
    {
        BusServiceClient manager(ManagerService, BusServiceClient::Bus::Session, busAddress_, CallTimeout);
        if (startedByManager(manager, agent))
            return UserAgentRoute::ServiceManager;
    }
    // Not waited for: the task's own thread reaps the agent when it ends.
    Task task;
    task.setExecutablePath(agent.executablePath);
    task.setStandardOutput(Task::Output::Discard);
    task.setStandardError(Task::Output::Discard);
    if (auto launched = task.launch(); !launched)
        return launched.error();
    return UserAgentRoute::DirectStart;
}

} // namespace platform
