#pragma once

// The framework's one process-wide logger. Every message goes, with its
// level, to the delegate that the application supplies, and its information
// lines to standard output too. Debug lines (the set-up's details, the check
// list) and the lines of a frame's analysis go to the delegate alone when
// there is one: the application's log keeps them, and its terminal shows
// what an advisor reads. Without a delegate every message is printed.

#include "KelvaneTypes.h"

#include <QString>

#include <memory>

namespace kelvane {

// Implemented by the application; called from any thread, also concurrently.
class KelvaneLoggerDelegate {
public:
    virtual ~KelvaneLoggerDelegate() = default;
    virtual void logMessage(KelvaneLogLevel logLevel, const QString& message) = 0;
};

class KelvaneLoggerInterface {
public:
    static KelvaneLoggerInterface& sharedInterface();

    // Held strongly, until the next image processor replaces it.
    std::shared_ptr<KelvaneLoggerDelegate> loggerDelegate() const;
    void setLoggerDelegate(std::shared_ptr<KelvaneLoggerDelegate> delegate);

    void logDebug(const QString& message);
    void logInfo(const QString& message);

    KelvaneLoggerInterface(const KelvaneLoggerInterface&) = delete;
    KelvaneLoggerInterface& operator=(const KelvaneLoggerInterface&) = delete;

private:
    KelvaneLoggerInterface();
    ~KelvaneLoggerInterface();
    void log(KelvaneLogLevel level, const QString& message);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kelvane
