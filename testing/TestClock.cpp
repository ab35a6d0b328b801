#include "testing/TestClock.h"

namespace testing_support {

TestClock::TestClock(QDateTime start)
    : queue_(platform::ManualQueue::create(QStringLiteral("test clock"), platform::ManualClock(std::move(start)))) {}

} // namespace testing_support
