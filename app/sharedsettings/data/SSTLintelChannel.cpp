/*
 * Turns the replies of a long poll into application-wide notifications about shared settings. The
 * owner stores a request model first and then starts the channel; the start takes the poll's id
 * from the request's advisor and its address from a bundle table, chosen by the environment
 * number, and hands both to the inherited poll. Replies come back through the event handler, which
 * posts their events one by one. The request model may be set and read on different threads, so a
 * mutex guards it.
 */
#include "app/sharedsettings/data/SSTLintelChannel.h"

#include "app/logging/TSLogger.h"
#include "app/sharedsettings/data/AdvisorInfo.h"
#include "app/shareflows/TSBaseShareModel.h"
#include "app/shareflows/TSBaseShareSessionModel.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"

#include <QStringList>

namespace tessera {

namespace {

const QString PushTable = QStringLiteral("TSLongPolingURL");
const QString PushAddressKey = QStringLiteral("longPollingURL");
const QString PushResponseKey = QStringLiteral("response");
const QString ReceivedLine = QStringLiteral("Shared Setting notification received from TWS=");

// The table's keys by the application delegate's environment index.
const QStringList PushEnvironmentKeys = {QStringLiteral("IT"),  QStringLiteral("UAT"),  QStringLiteral("Dev"),
                                         QStringLiteral("KLX"), QStringLiteral("PROD"), QStringLiteral("BRISANE")};

// The text under "longPollingURL" of the environment's entry, or the empty text.
QString pushAddress(const QVariantMap& table, int environment) {
    // The six keys allow the numbers 0 to 5: 4 reads the entry "PROD", while -1 or 6 must not
    // reach at(), which requires a valid index.
    if (environment < 0 || environment >= PushEnvironmentKeys.size())
        return QStringLiteral("");
    const QVariant entry = table.value(PushEnvironmentKeys.at(environment));
    if (!platform::isDictionary(entry))
        return QStringLiteral("");
    const QVariantMap texts = entry.toMap();
    // One value that is not text rejects the whole entry, even when the address itself is text.
    for (const QVariant& value : texts)
        if (!platform::isString(value))
            return QStringLiteral("");
    return texts.value(PushAddressKey, QStringLiteral("")).toString();
}

} // namespace

SSTLintelChannel::SSTLintelChannel(ChannelNeighbours neighbours, AppEnvironment appEnvironment)
    : SSTLintelChannel(std::move(neighbours), std::move(appEnvironment), Environment{}) {}

SSTLintelChannel::SSTLintelChannel(ChannelNeighbours neighbours, AppEnvironment appEnvironment, Environment environment)
    : TSLintelChannel(std::move(neighbours), std::move(environment)), appEnvironment_(std::move(appEnvironment)) {}

SSTLintelChannel::~SSTLintelChannel() = default;

// Returns a copy of the pointer, so the caller's model stays alive after the lock is released,
// even if another thread then replaces it.
std::shared_ptr<TSBaseShareModel> SSTLintelChannel::sessionRequest() const {
    platform::MutexLock lock(requestMutex_);
    return sessionRequest_;
}

void SSTLintelChannel::setSessionRequest(std::shared_ptr<TSBaseShareModel> request) {
    platform::MutexLock lock(requestMutex_);
    sessionRequest_ = std::move(request);
}

// Works on one copy of the request pointer, so a request set meanwhile counts only for the next
// start. An id that is present but empty still passes the check; only a missing one stops here.
void SSTLintelChannel::startWithBlock(CompletionBlock) {
    const auto request = sessionRequest();
    const auto advisor = request ? request->advisorInfo() : nullptr;
    const std::optional<QString> sstID = advisor ? advisor->fields().sstID : std::nullopt;
    if (!sstID)
        return;
    // Calling an empty std::function would throw, so an unset one is treated as having no
    // environment.
    const std::optional<int> appEnvironment = appEnvironment_ ? appEnvironment_() : std::nullopt;
    if (!appEnvironment)
        return;
    TSLogger::logInfo(QStringLiteral("loadPlist(name:)"));
    const platform::Expected<QVariantMap> table = platform::Bundle::main().dictionaryForResource(PushTable);
    if (!table)
        return;
    poll(*sstID, pushAddress(*table, *appEnvironment));
}

void SSTLintelChannel::stopWithBlock(CompletionBlock block) {
    TSLogger::logInfo(QStringLiteral("stop(_:)"));
    TSLintelChannel::stopWithBlock(std::move(block));
}

void SSTLintelChannel::eventHandler(const QVariant& event) {
    TSLogger::logInfo(QStringLiteral("eventHandler(_:)"));
    if (!platform::isDictionary(event))
        return;
    TSLogger::logDebug(ReceivedLine + platform::description(event));
    const QVariant response = event.toMap().value(PushResponseKey);
    if (!platform::isArray(response)) {
        TSLogger::logDebug(QStringLiteral("Shared Setting notification not received from TWS"));
        return;
    }
    const QVariantList events = response.toList();
    TSLogger::logDebug(ReceivedLine + platform::description(response));
    // Events are posted in list order, and an item of another type is skipped without ending the
    // loop: two dictionaries with a text between them give two notifications, an empty list none.
    for (const QVariant& item : events) {
        if (platform::isDictionary(item))
            platform::NotificationCenter::defaultCenter().post(sharedSettingsNotificationFromTWS, nullptr, item.toMap());
    }
}

} // namespace tessera
