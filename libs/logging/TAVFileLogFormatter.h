#pragma once

// Lines of the remote file logger: server lines only (flag 0x8000), as
// "%@%@  %@" (prefix, date, message; no blank between prefix and date), or
// "%@  %@" while there is no prefix. Every other message is dropped.

#include "libs/logging/LogFileFormatterDefault.h"
#include "platform/Mutex.h"

#include <mutex>
#include <optional>

namespace tav {

class TAVFileLogFormatter : public LogFileFormatterDefault {
public:
    std::optional<QString> logPrefix() const;
    void setLogPrefix(std::optional<QString> prefix);

    bool formatLogMessage(const LogMessage& message, std::string& line) override;

private:
    mutable platform::Mutex mutex_;
    std::optional<QString> prefix_ TESSERA_GUARDED_BY(mutex_);
    std::string prefixText_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace tav
