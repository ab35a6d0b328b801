#include "app/console/SessionKeyTimers.h"

#include "app/foundation/TSConfigurationManager.h"
#include "platform/Value.h"

#include "platform/DateStyle.h"

namespace tessera::console {

namespace {

std::optional<qint64> configuredInteger(const char* name) {
    const auto value = TSConfigurationManager::loadedValueForName(QLatin1String(name));
    if (!value || !(platform::isNumber(*value) || platform::isString(*value)))
        return std::nullopt;
    return qint64(qint32(platform::integerValue(*value)));
}

} // namespace

SessionKeyExpiry::SessionKeyExpiry(platform::QueuePtr queue) : queue_(std::move(queue)) {}

SessionKeyExpiry::~SessionKeyExpiry() {
    pending_.cancel();
}

std::chrono::minutes SessionKeyExpiry::configuredLifetime() {
    const auto minutes = configuredInteger("OUTPOST_SESSIONKEY_EXPIRY_INTERVAL");
    return minutes ? std::chrono::minutes(*minutes) : DefaultLifetime;
}

QString SessionKeyExpiry::expiryText(const QDateTime& expiry) {
    return platform::longDateMediumTimeText(expiry);
}

QDateTime SessionKeyExpiry::start(const QDateTime& now, std::chrono::minutes lifetime, std::function<void()> expired) {
    pending_.cancel();
    expired_ = false;
    pending_ = queue_->after(lifetime, [this, expired = std::move(expired)] {
        expired_ = true;
        if (expired)
            expired();
    });
    return now.addSecs(std::chrono::duration_cast<std::chrono::seconds>(lifetime).count());
}

void SessionKeyExpiry::cancel() {
    pending_.cancel();
    pending_ = platform::Cancellable();
}

SessionKeyWindowTimer::SessionKeyWindowTimer(platform::QueuePtr queue) : queue_(std::move(queue)) {}

SessionKeyWindowTimer::~SessionKeyWindowTimer() {
    pending_.cancel();
}

std::chrono::seconds SessionKeyWindowTimer::configuredDelay() {
    const auto seconds = configuredInteger("OUTPOST_SESSIONKEY_WINDOW_TIMER");
    return seconds ? std::chrono::seconds(*seconds) : DefaultDelay;
}

bool SessionKeyWindowTimer::arm(bool consoleRunning, std::chrono::seconds delay, std::function<void()> bringToFront) {
    if (consoleRunning)
        return false;
    pending_.cancel();
    armed_ = true;
    pending_ = queue_->after(delay, [this, bringToFront = std::move(bringToFront)] {
        armed_ = false;
        if (bringToFront)
            bringToFront();
    });
    return true;
}

void SessionKeyWindowTimer::cancel() {
    pending_.cancel();
    pending_ = platform::Cancellable();
    armed_ = false;
}

} // namespace tessera::console
