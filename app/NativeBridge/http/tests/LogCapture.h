/*
 * Installs itself as the log's sink when constructed, stores each entry under a mutex, and clears
 * the sink when destroyed.
 */
#pragma once

// Collects the unified log's entries for one test.

#include "platform/UnifiedLog.h"

#include <QStringList>

#include <mutex>

namespace tessera::test_support {

class LogCapture {
public:
    LogCapture() {
        platform::UnifiedLog::setSinkForTesting([this](const platform::UnifiedLog::Entry& entry) {
            std::lock_guard lock(mutex_);
            entries_.push_back(entry);
        });
    }
    ~LogCapture() { platform::UnifiedLog::setSinkForTesting({}); }
    // The installed sink holds a pointer to this object, so a copy would not receive entries, yet
    // its destructor would remove the sink.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList messages() const {
        std::lock_guard lock(mutex_);
        QStringList texts;
        for (const auto& entry : entries_)
            texts.append(entry.message);
        return texts;
    }
    std::vector<platform::UnifiedLog::Entry> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    // Whether some message contains the text.
    bool contains(const QString& text) const {
        // Searches a copy, as messages() takes the lock itself; holding the mutex here would lock
        // it twice.
        for (const QString& message : messages()) {
            if (message.contains(text))
                return true;
        }
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<platform::UnifiedLog::Entry> entries_;
};

} // namespace tessera::test_support
