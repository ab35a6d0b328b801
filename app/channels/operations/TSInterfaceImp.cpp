/*
 * Carries the agent's calls from the link thread into the application. Valid data in sendData goes
 * through handleHostMessage to the diagnostics bridge and then to the operation factory, while
 * missing data means that the error argument is the message and leads to an alert or to quitting.
 * setConfiguration copies the launch state into the application mode and turns down an agent of
 * another environment. validateKQToken holds its calling thread while it asks the web service on
 * channel 0, then answers on channel 1. The object's mutex covers just the standalone alert; the
 * test patience is shared by the whole process under its own mutex.
 */
#include "app/channels/operations/TSInterfaceImp.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/OperationSupport.h"
#include "app/channels/operations/TSOperation.h"
#include "app/foundation/ApplicationMode.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSSGlobalData.h"
#include "app/foundation/TracewellReporterHelper.h"
#include "app/logging/Loggable.h"
#include "app/logging/TSApplicationLine.h"
#include "app/signin/TSUserSession.h"
#include "libs/launchagent/HostMessage.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "platform/http/UrlError.h"

#include <condition_variable>

namespace tessera {

namespace {

// Agent error codes of "com.corvana.Halyard.TesseraAgent.distributedObject".
constexpr qint64 AgentStandaloneError = 1000;
constexpr qint64 AgentQueueFullError = 1001;
constexpr qint64 AgentQuitError = 1003;

platform::Mutex patienceMutex;
std::optional<std::chrono::milliseconds> patienceOverride TESSERA_GUARDED_BY(patienceMutex);

// Read once for each token check, when its deadline is set, so a change of the override does not
// touch a check that is already waiting.
std::chrono::milliseconds tokenValidationPatience() {
    platform::MutexLock lock(patienceMutex);
    return patienceOverride.value_or(TSInterfaceImp::TokenValidationPatience);
}

// The alert and completion are moved into the block, which is mutable so that the completion can
// be moved on again into runModal. The caller does not wait for the advisor's answer.
void showAlertOnMainQueue(platform::Alert alert, platform::AlertPresenter::Completion completion) {
    operations::mainQueue()->async([alert = std::move(alert), completion = std::move(completion)]() mutable {
        platform::AlertPresenter::shared()->runModal(alert, std::move(completion));
    });
}

void closeAllAdvisorWindowsAndQuit(SessionWindows& windows) {
    windows.closeAllAdvisorWindowsAndQuitApp(false);
}

void reportLiveMonitoring(const QString& event, const QString& value) {
    TracewellReporterHelper::reportEventWithUniqueID(event, QStringLiteral("TSInterfaceImp"), value);
}

} // namespace

// neighbours_ is const from here on, so methods and queued blocks read it without taking mutex_.
TSInterfaceImp::TSInterfaceImp(OperationNeighbours neighbours) : neighbours_(std::move(neighbours)) {}

TSInterfaceImp::~TSInterfaceImp() = default;

// Always returns success: a refused message or an agent error is handled or logged here and is not
// passed back to the agent.
platform::Expected<void> TSInterfaceImp::sendData(const QVariant& data, const platform::OptionalError& error) {
    using namespace hostmessage;
    TS_LOG_FUNCTION("-[TSInterfaceImp sendData:withError:]");
    TS_LOG_INFO("Start listenBlock");
    TS_LOG_INFO("TSInterfaceImp = %@", loggable(data));
    // An invalid variant marks an error report. An error that comes along with valid data is not
    // looked at.
    if (!data.isValid()) {
        handleAgentError(error);
        return {};
    }
    // A dictionary is a host message, an empty string passes silently, and anything else, such as
    // a list or the text "abc", is logged and dropped.
    if (platform::isDictionary(data))
        handleHostMessage(data.toMap());
    else if (!(platform::isString(data) && data.toString().isEmpty()))  // the agent's handshake sends ""
        TS_LOG_WARNING("Refused host message: %@", HostMessageFormatText);
    TS_LOG_DEBUG("End listenBlock");
    return {};
}

void TSInterfaceImp::handleHostMessage(const QVariantMap& message) {
    using namespace hostmessage;
    TS_LOG_FUNCTION("-[TSInterfaceImp sendData:withError:]");
    // Checked before the bridge and the factory see the message, so a refused one can neither be
    // acknowledged nor take a waiting operation off the live list.
    if (const auto refusal = messageIdentifierKindError(message)) {
        // A message that cannot name its operation changes nothing here.
        TS_LOG_WARNING("Refused host message: %@ (%@)", refusal->localizedDescription(),
                       refusal->userInfo().value(platform::Error::DebugDescriptionKey));
        return;
    }
    const QVariant messageIdValue = message.value(MessageIdKey);
    const std::optional<qint64> messageId = messageIdentifier(message);
    TS_LOG_DEBUG("messageId: %@", messageIdValue);

    // Diagnostics requests and row closes go to the bridge through the
    // application delegate, once there is one, and are acknowledged on the link.
    const bool hasAppDelegate = TSSGlobalData::sharedInstance().appDelegate() != nullptr;
    // The bridge gets a null application until the delegate exists. Its sent callback runs when
    // channel 1 reports an outcome, and an error in that outcome is ignored.
    NBHostMessages::handle(message, hasAppDelegate ? neighbours_.application : nullptr,
                           [](const QVariantMap& acknowledgement, std::function<void()> sent) {
                               if (const auto channel = TSCommunicationChannel::channelWithIdentifier(1))
                                   channel->sendData(acknowledgement,
                                                     [sent = std::move(sent)](const QVariant&, const platform::OptionalError&) {
                                                         sent();
                                                     });
                           });

    // Every message, the diagnostics ones too, goes to the factory: a waiting
    // operation takes its answer whatever the message id.
    const QString operationId = messageId ? QString::number(*messageId) : QString();
    // An id of 42 is looked up as "42". Without an id the string is null, which matches no class
    // in the table, so the message can then only reach an operation that waits for its
    // transaction.
    if (const auto operation = TSOperation::operationWithID(operationId, message))
        operation->excecuteWithCompletionHandler([](const QVariant&, const platform::OptionalError&) {
            // handleError: the host has already been answered where it expects it.
        });
}

void TSInterfaceImp::handleAgentError(const platform::OptionalError& error) {
    // Errors of other domains are dropped, because their codes could have the same numbers with
    // another meaning.
    if (!error || error->domain() != launchagent::AgentDistributedObjectErrorDomain)
        return;
    switch (error->code()) {
    case AgentStandaloneError:
        showStandaloneModeAlert();
        break;
    case AgentQueueFullError: {
        platform::Alert alert;
        alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_Continue")));
        alert.messageText = localizedText(QStringLiteral("LOC_AgentQueueFullMessage"));
        alert.alertStyle = platform::AlertStyle::Critical;
        showAlertOnMainQueue(alert, [](int) {});
        break;
    }
    case AgentQuitError:
        // Quits without an alert. The block captures the windows and not this object, so it still
        // works if the object is released before the main queue runs it.
        operations::mainQueue()->async([windows = neighbours_.windows] { closeAllAdvisorWindowsAndQuit(*windows); });
        break;
    default:
        break;
    }
}

// Checks and shows within one main-queue block. The object is held weakly, so a queued alert does
// not keep it alive and is skipped once it is gone.
void TSInterfaceImp::showStandaloneModeAlert() {
    const std::weak_ptr<TSInterfaceImp> weakSelf = weak_from_this();
    operations::mainQueue()->async([weakSelf] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        platform::Alert alert;
        alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSSQuitAppTitle")));
        alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_Continue")));
        alert.messageText = localizedText(QStringLiteral("LOC_ApplicationErrorTitle"));
        alert.informativeText = localizedText(QStringLiteral("LOC_TSLAStandaloneError"));
        alert.alertStyle = platform::AlertStyle::Critical;
        {
            // Testing and setting under one lock keeps two reports from both showing an alert. The
            // lock ends before runModal because the completion takes mutex_ again, and a
            // completion run within that call would deadlock.
            platform::MutexLock lock(self->mutex_);
            if (self->standaloneModeAlert_)
                return;  // one alert at a time
            self->standaloneModeAlert_ = alert;
        }
        platform::AlertPresenter::shared()->runModal(alert, [weakSelf, windows = self->neighbours_.windows](int response) {
            // The windows are captured on their own, so the quit button works even when the object
            // no longer exists by the time of the answer.
            if (response == platform::AlertFirstButtonReturn)
                closeAllAdvisorWindowsAndQuit(*windows);
            if (const auto self = weakSelf.lock()) {
                platform::MutexLock lock(self->mutex_);
                // Lets the next standalone report show an alert again, after the advisor chose to
                // continue.
                self->standaloneModeAlert_.reset();
            }
        });
    });
}

std::optional<platform::Alert> TSInterfaceImp::standaloneModeAlert() const {
    platform::MutexLock lock(mutex_);
    return standaloneModeAlert_;
}

// Returns false only when the environments differ; a configuration that is not a dictionary is
// accepted. The values are applied before the environment is compared, so a refused configuration
// has already changed the mode and the launch token.
platform::Expected<bool> TSInterfaceImp::setConfiguration(const QVariant& configuration) {
    TS_LOG_FUNCTION("-[TSInterfaceImp setConfiguration:]");
    TS_LOG_INFO("TSInetrfaceImp setConfiguration=%@", loggable(configuration));
    // Comes before any check, so set-up starts on every call, whatever the configuration holds.
    neighbours_.application->startInitialization();
    if (!platform::isDictionary(configuration))
        return true;
    const QVariantMap values = configuration.toMap();
    const auto mode = neighbours_.mode;

    // An absent launch mode, like an absent new-Quillet flag or token, leaves the earlier value as
    // it is.
    if (values.contains(launchagent::LaunchModeKey))
        mode->setIsStandalone(platform::boolValue(values.value(launchagent::LaunchModeKey)));
    if (values.contains(launchagent::IsNewQuilletKey))
        mode->setIsNewQuillet(platform::boolValue(values.value(launchagent::IsNewQuilletKey)));
    if (values.contains(launchagent::LaunchTokenKey)) {
        // The launch token lives in memory only, never in the defaults file.
        const auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setVolatileObject(values.value(launchagent::LaunchTokenKey), QStringLiteral("launchToken"));
        defaults->setVolatileObject(QStringLiteral("YES"), QStringLiteral("reuseLaunchToken"));
    }
    // Unlike the keys above, an absent host application overwrites the earlier name with the
    // default.
    if (values.contains(launchagent::HostApplicationKey)) {
        mode->setHostApp(platform::stringValue(values.value(launchagent::HostApplicationKey)));
    } else {
        TS_LOG_INFO("Host app is nil, setting it to Default=Bastion");
        mode->setHostApp(QStringLiteral("Bastion"));
    }

    const std::optional<QString> applicationEnvironment = neighbours_.application->environmentName();
    const QVariant agentEnvironment = values.value(launchagent::EnvironmentKey);
    TS_LOG_INFO("TSInetrfaceImp kEnvironment=%@", applicationEnvironment ? QVariant(*applicationEnvironment) : QVariant());
    TS_LOG_INFO("TSInetrfaceImp Data env=%@", agentEnvironment);
    if (agentEnvironment.isValid()) {
        TS_LOG_INFO("enviroment is not nil");
        const QString agentName = platform::stringValue(agentEnvironment);
        // Differs only when both names are known: an application without an environment name
        // accepts any agent, as does a configuration without one. The comparison is
        // case-sensitive, so "qa" and "QA" count as different.
        if (applicationEnvironment && agentName != *applicationEnvironment) {
            TS_LOG_INFO("%@ is not equal to %@", agentName, *applicationEnvironment);
            platform::Alert alert;
            alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSQuitTitle")));
            alert.messageText = localizedText(QStringLiteral("LOC_ApplicationErrorTitle"));
            alert.informativeText =
                localizedFormat(QStringLiteral("LOC_EnvironmentMismatchErrorText"), *applicationEnvironment, agentName);
            // The refusal is returned at once, while the alert is still waiting on the main queue;
            // quitting follows when the advisor closes it.
            showAlertOnMainQueue(alert, [windows = neighbours_.windows](int) { closeAllAdvisorWindowsAndQuit(*windows); });
            return false;
        }
    }
    return true;
}

platform::Expected<void> TSInterfaceImp::setRequestObject(const QVariantList&) {
    return {};
}

platform::Expected<QVariant> TSInterfaceImp::autoRegistrationHandshake(const QVariantMap& request) {
    // The state is what makes a request count: counters that arrive without it are ignored. The
    // result is an invalid variant either way.
    if (!request.contains(launchagent::AutoRegistrationStateKey))
        return QVariant();
    const auto session = TSUserSession::currentSession();
    // Each counter is replaced only when the request carries it; otherwise the session keeps the
    // earlier one.
    if (request.contains(QStringLiteral("retryCount")))
        session->setAutoRegistrationRetryCount(platform::intValue(request.value(QStringLiteral("retryCount"))));
    if (request.contains(QStringLiteral("maxRetryCount")))
        session->setAutoRegistrationMaxRetryCount(platform::intValue(request.value(QStringLiteral("maxRetryCount"))));
    // The state last: its observers find the counters already in place.
    session->setAutoRegistrationState(platform::intValue(request.value(launchagent::AutoRegistrationStateKey)));
    return QVariant();
}

// Builds the request without sending it. The tesseraId comes from the current session, the rest
// from the request. If the session has no tesseraId and the request holds just kqToken "t", then
// inputParams is {kqToken: "t"}.
QVariantMap TSInterfaceImp::validateLMTokenPayload(const QVariantMap& request) {
    using namespace hostmessage;
    QVariantMap parameters{{QStringLiteral("tesseraId"),
                            TSUserSession::currentSession()->info().value(QStringLiteral("tesseraId"))},
                           {QStringLiteral("kqToken"), request.value(QStringLiteral("kqToken"))}};
    for (const char* key : {"fromID", "toID"})
        putIfPresent(parameters, QLatin1String(key), request.value(QLatin1String(key)));
    // Absent values are left out, never sent as null.
    for (auto it = parameters.begin(); it != parameters.end();)
        it = it.value().isValid() ? std::next(it) : parameters.erase(it);
    return {{QStringLiteral("api"), platform::number(qint64(1021))}, {QStringLiteral("inputParams"), parameters}};
}

// Waits on the calling thread for the first of a reply or the deadline. The verdict travels as a
// message on channel 1, not in the return value. Each check reports one Total event and then one
// Success or Failure event.
platform::Expected<void> TSInterfaceImp::validateKQToken(const QVariantMap& request) {
    TS_LOG_FUNCTION("-[TSInterfaceImp validateKQToken:]");
    reportLiveMonitoring(QStringLiteral("AdvisorLiveMonitoring_Total"), QStringLiteral("Advisor Number of LM Session Total"));
    TS_LOG_INFO("Starting validation KQ token request param=%@", loggable(request));

    // Shared by the waiting thread and the channel's reply handler; the fields may be touched only
    // under its mutex.
    struct Verdict {
        platform::Mutex mutex;
        std::condition_variable_any decided;
        bool done TESSERA_GUARDED_BY(mutex) = false;
        bool valid TESSERA_GUARDED_BY(mutex) = false;
        platform::OptionalError error TESSERA_GUARDED_BY(mutex);

        // The first outcome counts; a late one changes nothing.
        void decide(bool isValid, platform::OptionalError reason) {
            {
                platform::MutexLock lock(mutex);
                if (done)
                    return;
                done = true;
                valid = isValid;
                error = std::move(reason);
            }
            // Notified after the mutex is released, so the woken thread can take it at once. The
            // reporting below also runs without the lock and, because of the early return, once
            // per check.
            decided.notify_all();
            if (isValid)
                reportLiveMonitoring(QStringLiteral("AdvisorLiveMonitoring_Success"),
                                     QStringLiteral("Advisor Number of LM Session Suucess"));
            else
                reportLiveMonitoring(QStringLiteral("AdvisorLiveMonitoring_Failure"),
                                     QStringLiteral("Advisor Number of LM Session Failure"));
        }
    };
    // Held by shared pointer because a reply can arrive after the wait has ended and this method
    // has returned; the handler's copy keeps the mutex and condition alive for it.
    const auto verdict = std::make_shared<Verdict>();
    if (const auto channel = TSCommunicationChannel::channelWithIdentifier(0)) {
        channel->sendData(validateLMTokenPayload(request), [verdict](const QVariant& reply, const platform::OptionalError& error) {
            TS_LOG_INFO_IN("-[TSInterfaceImp validateKQToken:]_block_invoke", "validation KQ token Response=%@",
                           loggable(reply));
            // A reply without its code is no verdict of validity.
            verdict->decide(operations::responseCode(reply) == 0, error);
        });
    }
    {
        // A fixed point in time, so a spurious wake-up that repeats the wait does not prolong it.
        const auto deadline = std::chrono::steady_clock::now() + tokenValidationPatience();
        platform::MutexUniqueLock lock(verdict->mutex);
        // Testing done before waiting catches a reply that was decided before this thread got
        // here, whose notification would otherwise be missed.
        while (!verdict->done)
            if (verdict->decided.wait_until(lock, deadline) == std::cv_status::timeout)
                break;
    }
    // Called in both cases, and it has an effect only if nothing was decided. With a patience of
    // 200 ms, a reply with code 0 at 150 ms stays valid; with no reply, the check becomes invalid
    // with a timeout error. It must follow the block above, since decide locks the same mutex.
    verdict->decide(false, platform::Error(platform::http::UrlError::Domain, platform::http::UrlError::TimedOut,
                                           QStringLiteral("The request timed out.")));

    TS_LOG_INFO("sending the validate KQ token response to TesseraAgent");
    bool valid = false;
    platform::OptionalError error;
    {
        // After the call above a verdict is certain to exist and can no longer change, so these
        // copies are final.
        platform::MutexLock lock(verdict->mutex);
        valid = verdict->valid;
        error = verdict->error;
    }
    // The error key is present only when there is an error: a plain success sends
    // {validateKQToken: true}.
    QVariantMap response{{QStringLiteral("validateKQToken"), valid}};
    if (error)
        response.insert(QStringLiteral("error"), QVariant::fromValue(*error));
    if (const auto channel = TSCommunicationChannel::channelWithIdentifier(1))
        channel->sendData(QVariantMap{{launchagent::LiveMonitoringKey, response}},
                          [](const QVariant&, const platform::OptionalError&) {});
    return {};
}

void TSInterfaceImp::setTokenValidationPatienceForTesting(std::optional<std::chrono::milliseconds> patience) {
    platform::MutexLock lock(patienceMutex);
    patienceOverride = patience;
}

} // namespace tessera
