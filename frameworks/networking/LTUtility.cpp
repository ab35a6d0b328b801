#include "LTUtility.h"

#include "LintelLog.h"
#include "NSStringLTString.h"

#include "platform/Format.h"
#include "platform/IdentityMessaging.h"
#include "platform/Mutex.h"
#include "platform/ProcessTable.h"
#include "platform/Task.h"
#include "platform/Value.h"

#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

const QString KillTool = QStringLiteral("/bin/kill");
// "kill" ends at once; a wait this long means something is wrong.
constexpr auto ReloadWaitLimit = std::chrono::seconds(30);

// The raw status that waitpid gives for a termination.
int rawWaitStatus(const platform::Task::Termination& termination) {
    if (termination.reason == platform::Task::TerminationReason::UncaughtSignal)
        return termination.status & 0x7f;
    return (termination.status & 0xff) << 8;
}

QStringList daemonProcessIdentifiers() {
    QStringList identifiers;
    const unsigned ownUser = ::getuid();
    for (const auto& process : platform::readProcessTable())
        if (process.commandName == LTUtility::IdentityServiceDaemonName && process.effectiveUserId == ownUser)
            identifiers.append(QString::number(process.processIdentifier));
    return identifiers;
}

} // namespace

LTUtility& LTUtility::sharedUtility() {
    static LTUtility* shared = new LTUtility;
    return *shared;
}

QList<QVariantMap> LTUtility::getBSDProcessList() const {
    QList<QVariantMap> processes;
    for (const auto& process : platform::readProcessTable()) {
        QVariantMap entry{{QStringLiteral("processID"), platform::number(process.processIdentifier)},
                          {QStringLiteral("processName"), process.commandName}};
        if (const auto userName = platform::userNameForId(process.effectiveUserId)) {
            entry.insert(QStringLiteral("userID"), QVariant::fromValue<quint32>(process.effectiveUserId));
            entry.insert(QStringLiteral("userName"), *userName);
        }
        processes.append(entry);
    }
    return processes;
}

qint64 LTUtility::getProcessID(const QString& processName) const {
    for (const auto& process : getBSDProcessList())
        if (process.value(QStringLiteral("processName")).toString() == processName)
            return platform::integerValue(process.value(QStringLiteral("processID")));
    return -1;
}

int LTUtility::reloadIXSCache() {
    platform::MutexLock serialised(reloadLock_);
    platform::Task kill;
    kill.setExecutablePath(KillTool);
    kill.setArguments(QStringList{QStringLiteral("-USR1"), QStringLiteral("--")} + daemonProcessIdentifiers());
    kill.setStandardOutput(platform::Task::Output::Discard);
    kill.setStandardError(platform::Task::Output::Discard);
    if (const auto launched = kill.launch(); !launched) {
        const int number = int(launched.error().code());
        lintel::infoLog("-[LTUtility reloadIXSCache]", __LINE__,
                        platform::format("reloadIXSCache with error: %s\n", std::strerror(number)));
        return number;
    }
    lintel::infoLog("-[LTUtility reloadIXSCache]", __LINE__,
                    platform::format("reloadIXSCache child process pid: %i\n", kill.processIdentifier()));
    const bool ended = kill.waitUntilExit(std::chrono::duration_cast<std::chrono::milliseconds>(ReloadWaitLimit));
    const auto termination = kill.termination();
    if (!ended || !termination) {
        lintel::infoLog("-[LTUtility reloadIXSCache]", __LINE__, QStringLiteral("reloadIXSCache waitpid"));
        return 0;
    }
    const int status = rawWaitStatus(*termination);
    lintel::infoLog("-[LTUtility reloadIXSCache]", __LINE__,
                    platform::format("reloadIXSCache child process exited with status %i\n", status));
    return status;
}

std::optional<QString> LTUtility::getPhoneNumberCorvanaIDFromIXSAPI(const QString& text) const {
    if (text.isEmpty() || NSStringLTString::validateEmail(text))
        return std::nullopt;
    const QStringList parts = platform::destinationForPhoneNumber(text).split(QLatin1Char(':'));
    if (parts.size() < 2)
        return std::nullopt;
    lintel::infoLog("-[LTUtility getPhoneNumberCorvanaIDFromIXSAPI:]", __LINE__,
                    platform::format("PhoneNumber CorvanaId:%@", parts.at(1)));
    return parts.at(1);
}
