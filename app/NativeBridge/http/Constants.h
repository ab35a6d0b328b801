#pragma once

// Shared values of the share-flow screens and the clients they make.

#include <QtGlobal>

namespace tessera::Constants {

// Re-sends after the first attempt of a client's request.
inline constexpr qint64 maxRetryCount = 3;
// The pause before each re-send, in nanoseconds (2 seconds).
inline constexpr quint64 retryDelayNanoseconds = 2'000'000'000;

} // namespace tessera::Constants
