#pragma once

// Audit events of the application, reported to the product web service. Each
// report is one request on the web-service channel with an event identifier
// (TSEventIdentifiers.h: pass rawValue(TSPii::masked) or a plain number) and a
// free text. The outcome is only logged; no caller learns whether an event
// arrived.

#include "app/foundation/TSEventIdentifiers.h"
#include "platform/Error.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tessera {

// The web-service operation of each kind of event.
enum class PublishAPI : qint64 {
    event = 1003,      // an event of one screen-sharing session
    userEvent = 1011,  // an event of the advisor, outside any session
    ocrEvent = 1029,   // a privacy-masking event of one session
    lsidEvent = 2005,  // an event of one request, by its request id
};
template <>
struct EventCatalogue<PublishAPI> {
    static constexpr PublishAPI cases[] = {PublishAPI::event, PublishAPI::userEvent, PublishAPI::ocrEvent,
                                           PublishAPI::lsidEvent};
};

class TSEventManager {
public:
    using Completion = std::function<void(const QVariant& reply, const platform::OptionalError& error)>;

    // Session event (1003): the session is the session's "sessionId" number,
    // passed on unchanged. Dropped, with two log lines, while the advisor's
    // session is not valid. A message that is what the advisor sent the
    // customer (a text, a link, clipboard text) goes to the service whole and
    // shows in the log line by its length only.
    enum class MessageInLog { Whole, LengthOnly };
    static void logEventWithIdentifier(qint64 identifier, const QVariant& session, const QString& message,
                                       MessageInLog shown = MessageInLog::Whole);

    // Masking event (1029); sent whether or not the advisor's session is valid.
    // The PII type, threshold and confidence score go out only when given.
    static void logOCREventWithEventId(qint64 identifier, const QVariant& session,
                                       const std::optional<QString>& piitype, const QString& message,
                                       const QVariant& threshold = QVariant(),
                                       const QVariant& confidenceScore = QVariant());

    // User event (1011); a missing message is sent as "No message".
    static void logEventWithEventId(qint64 identifier, const std::optional<QString>& message);
    // The same; `done` runs once the reply came, or at once when nothing was sent.
    static void logEventWithEventId(qint64 identifier, const std::optional<QString>& message, std::function<void()> done);

    // Request event (2005), by the request id ("lsid"). Named apart from the
    // session event, whose arguments it would otherwise share in form.
    static void logEventWithIdentifierLsId(qint64 identifier, const std::optional<QString>& lsId,
                                           const std::optional<QString>& message);

    // Builds {"api": the kind's number, "inputParams": parameters} and sends it
    // on channel 0 when that is the web-service channel; drops it otherwise.
    static void publish(const QVariantMap& parameters, PublishAPI api, Completion completion);

    // The advisor's web-service id: the session information's "tesseraId" as
    // an integer, 0 without one.
    static qint64 advisorTesseraId();

    // Tests: the raw uptime in nanoseconds that masking events carry.
    static void setUptimeSourceForTesting(std::function<quint64()> source);

private:
    TSEventManager() = delete;
};

} // namespace tessera
