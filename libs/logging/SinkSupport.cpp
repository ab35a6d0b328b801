#include "libs/logging/SinkSupport.h"

#include "platform/AppendingFile.h"

#include <unistd.h>

namespace tav {

namespace {

class PassThroughFormatter final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg& message, spdlog::memory_buf_t& destination) override {
        // One allocation for a whole run of lines, not a series of regrowths.
        destination.reserve(destination.size() + message.payload.size());
        destination.append(message.payload.begin(), message.payload.end());
    }
    std::unique_ptr<spdlog::formatter> clone() const override {
        return std::make_unique<PassThroughFormatter>();
    }
};

} // namespace

std::unique_ptr<spdlog::formatter> passThroughFormatter() {
    return std::make_unique<PassThroughFormatter>();
}

spdlog::details::log_msg plainMessage(std::string_view text, spdlog::level::level_enum level) {
    return spdlog::details::log_msg(spdlog::source_loc{}, spdlog::string_view_t{}, level,
                                    spdlog::string_view_t(text.data(), text.size()));
}

void reportSinkFailure(const std::string& what) {
    const std::string line = "tavlogger: " + what + '\n';
    platform::appendWholeOrNothing(STDERR_FILENO, line.data(), qint64(line.size()));
}

} // namespace tav
