#pragma once

// A logger that keeps what the logging library hands it, for tests of log
// lines: add it with tav::LogRegistry::shared().addLogger(recorder). The test
// executable links the logging library.

#include "libs/logging/LogRegistry.h"
#include "libs/logging/Logger.h"
#include "testing/Waiting.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

namespace testing_support {

class RecordingLogger : public tav::Logger {
public:
    void logMessage(const tav::LogMessage& message) override {
        std::lock_guard lock(mutex_);
        messages_.push_back(message);
    }

    // What was logged since the last call, once the registry has handed on
    // everything logged before this call.
    std::vector<tav::LogMessage> take() {
        EXPECT_TRUE(tav::LogRegistry::shared().flush(Patience));
        std::lock_guard lock(mutex_);
        return std::exchange(messages_, {});
    }

    // The texts of take().
    QStringList takeTexts() {
        QStringList texts;
        for (const tav::LogMessage& message : take())
            texts.append(QString::fromStdString(message.text));
        return texts;
    }

private:
    std::mutex mutex_;
    std::vector<tav::LogMessage> messages_;
};

} // namespace testing_support
