#pragma once

// Internal to platform/http: process-wide set-up of the transport library.

namespace platform::http::detail {

// Initialises libcurl once per process, before its first use on any thread.
void ensureCurlInitialised();

} // namespace platform::http::detail
