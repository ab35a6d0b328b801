#include "agent/logger/AgentLogLine.h"

#include "platform/Value.h"

#include <memory>
#include <mutex>

namespace agent {

namespace {

constexpr const char* AgentInfoLine = "LogType=TesseraAgent Environment=%@ Type=Info TSID=%ld %s:%d %s";
constexpr const char* AgentDebugLine = "LogType=TesseraAgent Environment=%@ Type=Debug TSID=%ld %s:%d %s";
constexpr const char* LintelLine = "LogType=Lintel Type=Info %s:%d %s";
constexpr const char* ServiceLine = "LogType=%@ Type=Info %s:%d %s";
const QString NoEnvironment = QStringLiteral("none");

std::mutex providerMutex;
std::shared_ptr<const AgentStateProvider> provider;

} // namespace

void setAgentStateProvider(AgentStateProvider newProvider) {
    auto shared = newProvider ? std::make_shared<const AgentStateProvider>(std::move(newProvider)) : nullptr;
    std::lock_guard lock(providerMutex);
    provider = std::move(shared);
}

QVariantMap agentLogState() {
    std::shared_ptr<const AgentStateProvider> current;
    {
        std::lock_guard lock(providerMutex);
        current = provider;
    }
    return current ? (*current)() : QVariantMap();
}

QString agentLine(bool debug, const QVariant& environment, qint64 tesseraId, const char* function, int line,
                  const QString& message) {
    const QVariant shown = environment.isValid() && !platform::isNull(environment) ? environment : QVariant(NoEnvironment);
    return platform::format(debug ? AgentDebugLine : AgentInfoLine, shown, tesseraId, function, line, message);
}

QString lintelLine(const char* function, int line, const QString& message) {
    return platform::format(LintelLine, function, line, message);
}

QString serviceLine(const QString& serviceName, const char* function, int line, const QString& message) {
    return platform::format(ServiceLine, serviceName, function, line, message);
}

void logAgentLine(bool debug, const char* function, int line, const QString& message) {
    const QVariantMap state = agentLogState();
    const QString text = agentLine(debug, state.value(AgentStateEnvironmentKey), platform::integerValue(state.value(AgentStateTesseraIdKey)),
                                   function, line, message);
    tav::TAVLogger::logText(debug ? tav::TAVLogFlagDebug : tav::TAVLogFlagInfo, text);
}

void logServiceLine(const char* function, int line, const QString& message) {
    AgentLogger::service().infoLog("%@", serviceLine(AgentLogger::mainBundleName(), function, line, message));
}

} // namespace agent
