#pragma once

#include <chrono>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <unistd.h>

namespace testing_support {

// The processor time the calling thread has used: what a test bounds when it
// checks that work takes linear rather than quadratic time, whatever else the
// machine is doing meanwhile.
inline std::chrono::nanoseconds threadCpuTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The processor time of the whole process, all its threads together.
inline std::chrono::nanoseconds processCpuTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The processor time another process has used, user and system, from
// /proc/<pid>/stat; nothing when it cannot be read.
inline std::optional<std::chrono::nanoseconds> processCpuTime(long long pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command's name, in parentheses, may hold spaces: the fields follow its last ')'.
    const auto end = text.rfind(')');
    if (end == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(end + 1));
    std::string field;
    long long user = -1;
    long long system = -1;
    // After the name: state is field 3, utime 14 and stime 15.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14)
            user = std::stoll(field);
        else if (number == 15)
            system = std::stoll(field);
    }
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (user < 0 || system < 0 || ticks <= 0)
        return std::nullopt;
    return std::chrono::nanoseconds((user + system) * 1'000'000'000LL / ticks);
}

} // namespace testing_support
