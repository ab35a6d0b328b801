// The simulated device as tests drive it.

#include "testing/TemporaryHome.h"
#include "testing/Waiting.h"
#include "testing/device/DeviceProcess.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A test busy with its own work after a command (grabbing and reading the
// advisor's window) runs no event loop for a while: the command must be on
// its way all the same.
TEST(SimulatedDevice, ACommandReachesItWhileTheTestRunsNoEventLoop) {
    testing_support::TemporaryHome home;
    testing_support::DeviceProcess device;
    ASSERT_TRUE(device.start({QStringLiteral("--account"), QStringLiteral("commands@customers.example")}));
    const QString snapshot = home.filePath(QStringLiteral("snapshot.png"));
    device.command(QStringLiteral("snapshot ") + snapshot);

    // Waited for on the file system alone, without this thread's events.
    const auto deadline = std::chrono::steady_clock::now() + testing_support::Patience;
    while (!QFileInfo::exists(snapshot) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(QFileInfo::exists(snapshot));
}

} // namespace
