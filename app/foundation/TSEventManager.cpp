#include "app/foundation/TSEventManager.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/foundation/FoundationNeighbours.h"
#include "app/foundation/SignedInAdvisor.h"
#include "app/foundation/StringExtension.h"
#include "app/logging/Loggable.h"
#include "app/logging/TSLogger.h"
#include "platform/Mutex.h"
#include "platform/Value.h"

#include <mutex>

#include <time.h>

namespace tessera {

namespace {

// The account checks' events (valid, not valid, failed) carry the customer's
// identifier as their message: the web service gets it, the log line masks it.
bool isCustomerIdentifierEvent(qint64 identifier) {
    return identifier >= 3038 && identifier <= 3040;
}

// The console key's e-mail (3083) names the customer's address last, after
// "CustomerEmailId:".
constexpr qint64 KeyEmailEvent = 3083;
const QString CustomerEmailLabel = QStringLiteral("CustomerEmailId:");

// The console key's hand-over events (chat, e-mail, voice) name the key
// after "Session Key:", up to the next blank: the customer's way into the
// session, which the log line hides.
const QString SessionKeyLabel = QStringLiteral("Session Key:");

QString withSessionKeyHidden(const QString& reason) {
    const qsizetype at = reason.indexOf(SessionKeyLabel);
    if (at < 0)
        return reason;
    const qsizetype key = at + SessionKeyLabel.size();
    const qsizetype end = reason.indexOf(u' ', key);
    return reason.left(key) + QStringLiteral("<<Redacted>>") + (end < 0 ? QString() : reason.mid(end));
}

// An event's message as its log line shows it: the customer in it masked,
// a console key hidden.
QString loggedReason(qint64 identifier, const QString& reason) {
    if (isCustomerIdentifierEvent(identifier))
        return maskedCustomerIdentifier(reason);
    QString logged = withSessionKeyHidden(reason);
    if (identifier == KeyEmailEvent) {
        const qsizetype at = logged.lastIndexOf(CustomerEmailLabel);
        if (at >= 0) {
            const qsizetype address = at + CustomerEmailLabel.size();
            return logged.left(address) + maskedCustomerIdentifier(logged.mid(address));
        }
    }
    return logged;
}

const QString ApiKey = QStringLiteral("api");
const QString InputParamsKey = QStringLiteral("inputParams");
const QString TesseraIdKey = QStringLiteral("tesseraId");
const QString SessionIdKey = QStringLiteral("sessionId");
const QString LsidKey = QStringLiteral("lsid");
const QString EventIdKey = QStringLiteral("eventId");
const QString ReasonTextKey = QStringLiteral("reasonText");
const QString TypeKey = QStringLiteral("type");
const QString ThresholdKey = QStringLiteral("threshold");
const QString ConfidenceScoreKey = QStringLiteral("confidenceScore");
const QString ClientRequestTimestampKey = QStringLiteral("clientRequestTimestamp");
const QString NoMessage = QStringLiteral("No message");

platform::Mutex uptimeMutex;
std::function<quint64()> uptimeSource TESSERA_GUARDED_BY(uptimeMutex);

// The raw uptime clock: monotonic, and still while the machine sleeps.
quint64 rawUptimeNanoseconds() {
    {
        platform::MutexLock lock(uptimeMutex);
        if (uptimeSource)
            return uptimeSource();
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return quint64(now.tv_sec) * 1'000'000'000ull + quint64(now.tv_nsec);
}

bool currentSessionIsValid() {
    return FoundationNeighbours::current().advisor->isSessionValid();
}

QString tesseraIdText() {
    return QString::number(TSEventManager::advisorTesseraId());
}

QString replyText(const QVariant& reply) {
    return platform::isString(reply) ? removeWhitespaceAndNewlineCharacterSet(reply.toString()) : QString();
}

// As the optional's description reads in the log line: Optional("x") or nil.
QString optionalDescription(const std::optional<QString>& text) {
    return text ? QStringLiteral("Optional(\"%1\")").arg(*text) : QStringLiteral("nil");
}

void detailedCompletion(const QVariant& reply, const platform::OptionalError& error) {
    if (error) {
        TSLogger::logInfo(QStringLiteral("Event_Sent_Status=Fail"));
        TSLogger::logError(QStringLiteral("Event_Error=") + error->localizedDescription());
        return;
    }
    TSLogger::logInfo(QStringLiteral("Event_Sent_Status=Success"));
    TSLogger::logInfo(QStringLiteral("Event_Sent_Response=") + replyText(reply));
}

void shortCompletion(const QVariant& reply, const platform::OptionalError& error) {
    if (error) {
        TSLogger::logDebug(QStringLiteral("error ") + platform::description(*error));
        return;
    }
    TSLogger::logDebug(QStringLiteral("success is ") + replyText(reply) + QStringLiteral(")"));
}

} // namespace

qint64 TSEventManager::advisorTesseraId() {
    // Sign-in stores the id as text or as a number; either counts.
    const QVariant value = FoundationNeighbours::current().advisor->info().value(TesseraIdKey);
    if (platform::isString(value) || platform::isNumber(value))
        return platform::integerValue(value);
    return 0;
}

void TSEventManager::logEventWithIdentifier(qint64 identifier, const QVariant& session, const QString& message,
                                            MessageInLog shown) {
    TSLogger::logInfo(QStringLiteral("logEvent(withIdentifier:session:withMessage:)"));
    TSLogger::logInfo(QStringLiteral("Sending Event:[Event_ID=%1, sessionID=%2, message=%3]")
                          .arg(QString::number(identifier), platform::description(session),
                               shown == MessageInLog::Whole ? message
                                                            : QStringLiteral("<%1 characters for the customer>").arg(message.size())));
    if (!currentSessionIsValid()) {
        TSLogger::logInfo(QStringLiteral("Event_Sent_Status=Fail"));
        TSLogger::logError(QStringLiteral("Event_Error=Current_Session_Invalid"));
        return;
    }
    const QVariantMap parameters = platform::DictionaryBuilder()
                                       .set(TesseraIdKey, platform::number(advisorTesseraId()))
                                       .set(SessionIdKey, session)
                                       .set(EventIdKey, platform::number(identifier))
                                       .set(ReasonTextKey, message);
    publish(parameters, PublishAPI::event, detailedCompletion);
}

void TSEventManager::logOCREventWithEventId(qint64 identifier, const QVariant& session,
                                            const std::optional<QString>& piitype, const QString& message,
                                            const QVariant& threshold, const QVariant& confidenceScore) {
    TSLogger::logInfo(QStringLiteral("logOCREvent(withEventId:session:piitype:withMessage:threshold:confidenceScore:)"));
    TSLogger::logInfo(QStringLiteral("Sending OCR Event:[Event_ID=%1, sessionID=%2, piiType=%3, message=%4]")
                          .arg(QString::number(identifier), platform::description(session),
                               optionalDescription(piitype), message));
    platform::DictionaryBuilder parameters;
    parameters.set(TesseraIdKey, tesseraIdText())
        .set(SessionIdKey, session)
        .set(EventIdKey, platform::number(identifier))
        .set(ReasonTextKey, message);
    if (piitype)
        parameters.set(TypeKey, *piitype);
    if (threshold.isValid())
        parameters.set(ThresholdKey, platform::number(platform::doubleValue(threshold)));
    if (confidenceScore.isValid())
        parameters.set(ConfidenceScoreKey, platform::number(platform::doubleValue(confidenceScore)));
    parameters.set(ClientRequestTimestampKey, QVariant::fromValue<quint64>(rawUptimeNanoseconds()));
    publish(parameters, PublishAPI::ocrEvent, shortCompletion);
}

void TSEventManager::logEventWithEventId(qint64 identifier, const std::optional<QString>& message) {
    logEventWithEventId(identifier, message, nullptr);
}

void TSEventManager::logEventWithEventId(qint64 identifier, const std::optional<QString>& message, std::function<void()> done) {
    if (!currentSessionIsValid()) {
        if (done)
            done();
        return;
    }
    const QString reason = message.value_or(NoMessage);
    const QVariantMap parameters = platform::DictionaryBuilder()
                                       .set(TesseraIdKey, tesseraIdText())
                                       .set(EventIdKey, platform::number(identifier))
                                       .set(ReasonTextKey, reason);
    TSLogger::logInfo(QStringLiteral("Sending userEvent:[Event_ID=%1, message=%2]").arg(QString::number(identifier), loggedReason(identifier, reason)));
    publish(parameters, PublishAPI::userEvent, [done = std::move(done)](const QVariant& reply, const platform::OptionalError& error) {
        shortCompletion(reply, error);
        if (done)
            done();
    });
}

void TSEventManager::logEventWithIdentifierLsId(qint64 identifier, const std::optional<QString>& lsId,
                                                const std::optional<QString>& message) {
    if (!currentSessionIsValid())
        return;
    platform::DictionaryBuilder parameters;
    parameters.set(TesseraIdKey, tesseraIdText())
        .set(LsidKey, lsId.value_or(QString(QLatin1String(""))))
        .set(EventIdKey, platform::number(identifier));
    if (message)
        parameters.set(ReasonTextKey, *message);
    publish(parameters, PublishAPI::lsidEvent, shortCompletion);
}

void TSEventManager::publish(const QVariantMap& parameters, PublishAPI api, Completion completion) {
    const QVariantMap request{{ApiKey, platform::number(rawValue(api))}, {InputParamsKey, parameters}};
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!channel || !channel->isProductWebService())
        return;
    channel->sendData(request, [completion = std::move(completion)](const QVariant& reply,
                                                                    const platform::OptionalError& error) {
        if (completion)
            completion(reply, error);
    });
}

void TSEventManager::setUptimeSourceForTesting(std::function<quint64()> source) {
    platform::MutexLock lock(uptimeMutex);
    uptimeSource = std::move(source);
}

} // namespace tessera
