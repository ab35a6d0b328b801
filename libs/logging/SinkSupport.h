#pragma once

// Internal: what the library's loggers share in front of spdlog's sinks. The
// lines reach the sinks finished, so the sinks add nothing of their own.

#include <spdlog/details/log_msg.h>
#include <spdlog/formatter.h>

#include <memory>
#include <string>
#include <string_view>

namespace tav {

// A formatter that copies the payload as it is.
std::unique_ptr<spdlog::formatter> passThroughFormatter();

// A sink message carrying `text` as its payload.
spdlog::details::log_msg plainMessage(std::string_view text,
                                      spdlog::level::level_enum level = spdlog::level::info);

// A logger's own failure goes to standard error, the system console of the
// process; the line that could not be written is lost.
void reportSinkFailure(const std::string& what);

} // namespace tav
