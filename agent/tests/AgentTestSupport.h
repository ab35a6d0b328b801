#pragma once

// In-process agent tests: the agent's main queue in virtual time, a temporary
// home, a machine with a serial number, an application launcher that reports
// the application running, and a host that talks to the agent over loopback
// without blocking the test thread (which drives the agent's queue).

#include "agent/core/AgentQueue.h"
#include "agent/core/LAAppState.h"
#include "agent/core/LAAutoRegistrationHandler.h"
#include "agent/core/LACommunicationChannel.h"
#include "agent/core/TSLAOperationManager.h"
#include "platform/FakeApplicationLauncher.h"
#include "platform/FakeMachineIdentity.h"
#include "platform/KeyedArchive.h"
#include "platform/ManualQueue.h"
#include "platform/SharedInstance.h"
#include "testing/TemporaryHome.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace agent_test {

class TestHost {
public:
    // A receive buffer of that size (the system's least above it), when given:
    // a host that does not read then holds little of what is written to it.
    explicit TestHost(quint16 port, int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::fcntl(fd_, F_SETFL, O_NONBLOCK);
    }
    ~TestHost() {
        if (fd_ >= 0)
            ::close(fd_);
    }

    bool connected() const { return connected_; }
    void send(const QByteArray& bytes) { ASSERT_EQ(::send(fd_, bytes.constData(), bytes.size(), MSG_NOSIGNAL), bytes.size()); }
    // Waits until the system has sent all the host's bytes (none waits in
    // its send queue).
    bool waitUntilSent() {
        return testing_support::waitUntil([this] {
            int queued = -1;
            return ::ioctl(fd_, SIOCOUTQ, &queued) == 0 && queued == 0;
        });
    }
    // Ends the connection with a reset instead of a close.
    void reset() {
        const linger abort{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(fd_);
        fd_ = -1;
    }
    // Reads what has arrived; true once the agent closed the connection.
    bool poll() {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n > 0) {
                received_.append(chunk, n);
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                closed_ = true;
            return closed_;
        }
    }
    const QByteArray& received() const { return received_; }
    bool closed() const { return closed_; }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    QByteArray received_;
};

class AgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        agent::setMainQueueForTesting(queue);
        identity->setSerialNumber(QStringLiteral("C02TEST"));
        launcher->setRunningApplications(QStringLiteral("com.corvana.Halyard.app"),
                                         {{4242, QStringLiteral("com.corvana.Halyard.app"), QStringLiteral("/x/Tessera.app")}});
    }
    void TearDown() override {
        onAgentQueue([] {
            agent::TSLAOperationManager::resetForTesting();
            agent::LACommunicationChannel::resetForTesting();
        });
        agent::LAAutoRegistrationHandler::resetForTesting();
        agent::LAAppState::resetForTesting();
        agent::TesseraRequestSession::resetForTesting();
        queue->runUntilIdle();
        agent::setMainQueueForTesting(nullptr);
    }

    // Runs work on the agent's queue, as the agent does what its queue owns.
    void onAgentQueue(std::function<void()> work) {
        queue->async(std::move(work));
        queue->runUntilIdle();
    }

    // Runs the agent's queue until the condition holds.
    bool drive(const std::function<bool()>& condition) {
        return testing_support::waitUntil([&] {
            queue->runUntilIdle();
            return condition();
        });
    }

    testing_support::TemporaryHome home;
    std::shared_ptr<platform::ManualQueue> queue = platform::ManualQueue::create(QStringLiteral("agent main"));
    std::shared_ptr<platform::FakeApplicationLauncher> launcher = std::make_shared<platform::FakeApplicationLauncher>();
    std::shared_ptr<platform::FakeMachineIdentity> identity = std::make_shared<platform::FakeMachineIdentity>();
    platform::ScopedOverride<platform::ApplicationLauncher> launcherOverride{&platform::ApplicationLauncher::setShared, launcher};
    platform::ScopedOverride<platform::MachineIdentity> identityOverride{&platform::MachineIdentity::setShared, identity};
};

} // namespace agent_test
