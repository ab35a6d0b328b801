#include "app/foundation/TSConfigurationManager.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/foundation/ApplicationEnvironment.h"
#include "app/foundation/FoundationNeighbours.h"
#include "app/foundation/FoundationSupport.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/NSStringTSString.h"
#include "app/foundation/SSRConstants.h"
#include "app/foundation/SignedInAdvisor.h"
#include "app/logging/TSApplicationLine.h"
#include "platform/AlertPresenter.h"
#include "platform/Application.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/Value.h"

#include <mutex>

namespace tessera {

namespace {

// Every access is serialised by the mutex, which is never held while a
// handler runs.
struct State {
    platform::Mutex mutex;
    bool initialized TESSERA_GUARDED_BY(mutex) = false;
    QMap<QString, TSConfigurationManager::ValueHandler> pendingHandlers TESSERA_GUARDED_BY(mutex);
    std::optional<QVariantMap> values TESSERA_GUARDED_BY(mutex);
    bool loading TESSERA_GUARDED_BY(mutex) = false;
};

State& state() {
    static State* instance = new State;
    return *instance;
}

bool isClientConfigurationLoaded() {
    return FoundationNeighbours::current().environment->isClientConfigurationLoaded();
}

void markClientConfigurationLoaded() {
    FoundationNeighbours::current().environment->setIsClientConfigurationLoaded(true);
}

void keepValuesAndServePendingHandlers(const QVariantMap& values, const platform::OptionalError& error) {
    markClientConfigurationLoaded();
    {
        platform::MutexLock lock(state().mutex);
        state().values = values;
    }
    TSConfigurationManager::processPendingHandlersForDownloadedConfigurationsWithError(error);
}

void finishLoading() {
    platform::MutexLock lock(state().mutex);
    state().loading = false;
}

void startupLoadHandler(const std::optional<QVariantMap>& values, const platform::OptionalError& error) {
    if (error) {
        const platform::Error shown = *error;
        platform::Queue::main()->async([shown] {
            platform::AlertPresenter::shared()->presentError(shown, [] { platform::Application::terminate(); });
        });
        return;
    }
    if (values)
        keepValuesAndServePendingHandlers(*values, std::nullopt);
}

void laterLoadHandler(const std::optional<QVariantMap>& values, const platform::OptionalError& error) {
    if (values)
        keepValuesAndServePendingHandlers(*values, error);
}

// The first use of the class starts the first load.
void initializeOnFirstUse() {
    {
        platform::MutexLock lock(state().mutex);
        if (state().initialized)
            return;
        state().initialized = true;
    }
    TSConfigurationManager::loadConfigurationsWithHandler(startupLoadHandler);
}

QVariantMap valuesFromReply(const QVariantMap& reply) {
    QVariantMap values;
    const QVariantList entries = reply.value(QStringLiteral("returnParams")).toMap().value(QStringLiteral("clientConfigs")).toList();
    for (const QVariant& entry : entries) {
        const QVariantMap config = entry.toMap();
        const QVariant name = config.value(QStringLiteral("name"));
        const QVariant value = config.value(QStringLiteral("value"));
        // An entry without a name or a value gives nothing to look up.
        if (!platform::isString(name) || !value.isValid() || platform::isNull(value))
            continue;
        if (name.toString() == SSRConstants::ticketSubmitURLConfigName && platform::isString(value))
            values.insert(name.toString(), NSStringTSString::stringByReplacingUserParameters(value.toString()));
        else
            values.insert(name.toString(), value);
    }
    return values;
}

platform::Error refusalError(const QVariantMap& reply) {
    const QVariant message = reply.value(QStringLiteral("responseMessage"));
    const QString description = platform::isString(message) && !message.toString().isEmpty()
                                    ? message.toString()
                                    : localizedText(QStringLiteral("LOC_TSSServerCommunicationErrorMsg"));
    return platform::Error(detail::HalyardErrorDomain, 0, description);
}

} // namespace

void TSConfigurationManager::configurationForName(const QString& name, ValueHandler handler) {
    initializeOnFirstUse();
    validateConfiguration();
    {
        platform::MutexLock lock(state().mutex);
        if (!state().values) {
            state().pendingHandlers.insert(name, std::move(handler));
            return;
        }
    }
    processValueFromConfigurationForName(name, std::nullopt, handler);
}

std::optional<QVariant> TSConfigurationManager::loadedValueForName(const QString& name) {
    platform::MutexLock lock(state().mutex);
    if (!state().values)
        return std::nullopt;
    const auto found = state().values->constFind(name);
    if (found == state().values->constEnd())
        return std::nullopt;
    return *found;
}

bool TSConfigurationManager::isLoaded() {
    platform::MutexLock lock(state().mutex);
    return state().values.has_value();
}

void TSConfigurationManager::processValueFromConfigurationForName(const QString& name,
                                                                  const platform::OptionalError& error,
                                                                  const ValueHandler& handler) {
    QVariant value;
    {
        platform::MutexLock lock(state().mutex);
        if (state().values)
            value = state().values->value(name);
    }
    // A name missing from the list is answered with no value, as a waiting
    // handler is: callers wait for their answer.
    if (handler)
        handler(value, error);
}

void TSConfigurationManager::processPendingHandlersForDownloadedConfigurationsWithError(const platform::OptionalError& error) {
    QMap<QString, ValueHandler> handlers;
    QVariantMap values;
    {
        platform::MutexLock lock(state().mutex);
        handlers.swap(state().pendingHandlers);
        values = state().values.value_or(QVariantMap());
    }
    for (auto it = handlers.cbegin(); it != handlers.cend(); ++it)
        if (it.value())
            it.value()(values.value(it.key()), error);
}

void TSConfigurationManager::validateConfiguration() {
    initializeOnFirstUse();
    if (!isClientConfigurationLoaded())
        loadConfigurationsWithHandler(laterLoadHandler);
}

void TSConfigurationManager::loadConfigurationsWithHandler(LoadHandler handler) {
    TS_LOG_FUNCTION("+[TSConfigurationManager loadConfigurationsWithHandler:]");
    {
        platform::MutexLock lock(state().mutex);
        if (state().loading)
            return;
        state().loading = true;
    }
    const std::optional<QVariantMap> payload = payloadForGetClientConfigurationsForTWS();
    TS_LOG_DEBUG("getClientConfiguration Payload=%@", payload ? QVariant(*payload) : QVariant());
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!payload || !channel) {
        finishLoading();
        handler(std::nullopt, std::nullopt);
        return;
    }
    channel->sendData(*payload, [handler = std::move(handler)](const QVariant& reply, const platform::OptionalError& error) {
        TS_LOG_FUNCTION("+[TSConfigurationManager loadConfigurationsWithHandler:]_block_invoke");
        finishLoading();
        TS_LOG_INFO("getClientConfiguration Response=%@", reply);
        // No reply is a failure of the channel, not an empty list: nothing is
        // marked loaded, and the next request loads again.
        if (error || !platform::isDictionary(reply)) {
            handler(std::nullopt, std::nullopt);
            return;
        }
        const QVariantMap replyMap = reply.toMap();
        if (platform::integerValue(replyMap.value(QStringLiteral("responseCode"))) != 0) {
            handler(std::nullopt, refusalError(replyMap));
            return;
        }
        handler(valuesFromReply(replyMap), std::nullopt);
    });
}

std::optional<QVariantMap> TSConfigurationManager::payloadForGetClientConfigurationsForTWS() {
    const auto session = FoundationNeighbours::current().advisor;
    const QVariantMap info = session->info();
    const QVariant tesseraId = info.value(QStringLiteral("tesseraId"));
    if (!tesseraId.isValid())
        return std::nullopt;
    QVariant outpostAWSEnabled = info.value(QStringLiteral("outpostProfile")).toMap().value(QStringLiteral("outpostAWSEnabled"));
    if (!outpostAWSEnabled.isValid())
        outpostAWSEnabled = false;
    const QVariantMap inputParams{
        {QStringLiteral("tesseraId"), tesseraId},
        {QStringLiteral("businessUnit"), session->businessUnit()},
        {QStringLiteral("outpostAWSEnabled"), outpostAWSEnabled},
    };
    return QVariantMap{{QStringLiteral("api"), QStringLiteral("1052")}, {QStringLiteral("inputParams"), inputParams}};
}

void TSConfigurationManager::resetForTesting() {
    platform::MutexLock lock(state().mutex);
    state().initialized = false;
    state().pendingHandlers.clear();
    state().values.reset();
    state().loading = false;
}

} // namespace tessera
