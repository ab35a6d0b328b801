#include "KelvaneLoggerInterface.h"

#include "platform/Mutex.h"
#include "support/Log.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace kelvane {

namespace {

// Whether this thread is analysing a frame (support::FrameLines).
thread_local bool inFrame = false;

} // namespace

namespace support {

FrameLines::FrameLines() : outer_(std::exchange(inFrame, true)) {}
FrameLines::~FrameLines() { inFrame = outer_; }

} // namespace support

// The delegate is swapped under a lock and called outside it, so that a new
// processor can replace it while other threads are logging.
struct KelvaneLoggerInterface::Impl {
    mutable platform::Mutex mutex;
    std::shared_ptr<KelvaneLoggerDelegate> delegate TESSERA_GUARDED_BY(mutex);
};

KelvaneLoggerInterface::KelvaneLoggerInterface() : impl_(std::make_unique<Impl>()) {}
KelvaneLoggerInterface::~KelvaneLoggerInterface() = default;

KelvaneLoggerInterface& KelvaneLoggerInterface::sharedInterface() {
    // Never destroyed: messages may still arrive from other threads at exit.
    static auto* shared = new KelvaneLoggerInterface();
    return *shared;
}

std::shared_ptr<KelvaneLoggerDelegate> KelvaneLoggerInterface::loggerDelegate() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->delegate;
}

void KelvaneLoggerInterface::setLoggerDelegate(std::shared_ptr<KelvaneLoggerDelegate> delegate) {
    std::shared_ptr<KelvaneLoggerDelegate> previous;
    {
        platform::MutexLock lock(impl_->mutex);
        previous = std::exchange(impl_->delegate, std::move(delegate));
    }
    // `previous` is released here, outside the lock.
}

void KelvaneLoggerInterface::logDebug(const QString& message) { log(KelvaneLogLevel::debug, message); }
void KelvaneLoggerInterface::logInfo(const QString& message) { log(KelvaneLogLevel::info, message); }

void KelvaneLoggerInterface::log(KelvaneLogLevel level, const QString& message) {
    const auto delegate = loggerDelegate();
    if (!delegate || (!inFrame && level != KelvaneLogLevel::debug)) {
        QByteArray line = message.toUtf8();
        line.append('\n');
        // One write per message keeps lines whole when several threads log.
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
        std::fflush(stdout);
    }
    if (delegate)
        delegate->logMessage(level, message);
}

} // namespace kelvane
