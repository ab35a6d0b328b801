// The agent's loader and the wireless network's name against stand-ins of the
// user's service manager and of NetworkManager on a private bus.
#include "platform/session/UserAgentLoader.h"
#include "platform/session/WirelessNetwork.h"

#include "testing/BuildPaths.h"
#include "testing/PrivateBus.h"
#include "testing/TemporaryHome.h"
#include "testing/Waiting.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>

using testing_support::Patience;

namespace {

const QString Unit = QStringLiteral("com.corvana.Tessera.app.TesseraAgent.service");

class FakeServices {
public:
    FakeServices(const QString& busAddress, const QStringList& arguments) {
        process_.start(testing_support::besideProgram(QStringLiteral(TESSERA_FAKE_DESKTOP_SERVICES)),
                       QStringList{busAddress} + arguments);
        ready_ = process_.waitForReadyRead(int(Patience.count())) && process_.readLine().trimmed() == "ready";
    }
    ~FakeServices() {
        process_.kill();
        process_.waitForFinished();
    }
    bool isReady() const { return ready_; }
    // What it printed since it was ready.
    QString printed() {
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        return output_;
    }

private:
    QProcess process_;
    QString output_;
    bool ready_ = false;
};

class DesktopServicesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(bus.address().isEmpty()); }

    // An agent that writes down that it ran.
    QString writeAgent(const QString& name) {
        const QString path = home.filePath(name);
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho ran >> '%1.ran'\n").arg(path).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    static bool ran(const QString& agent) { return QFile::exists(agent + QStringLiteral(".ran")); }

    testing_support::TemporaryHome home;
    testing_support::PrivateBus bus{home.path()};
};

} // namespace

TEST_F(DesktopServicesTest, TheServiceManagerStartsTheUnitThatRunsTheInstalledAgent) {
    const QString agent = writeAgent(QStringLiteral("agent"));
    FakeServices systemd(bus.address(), {QStringLiteral("systemd"), Unit, agent});
    ASSERT_TRUE(systemd.isReady());

    platform::LocalUserAgentLoader loader(bus.address());
    const auto loaded = loader.load({Unit, agent});
    ASSERT_TRUE(loaded) << loaded.error().localizedDescription().toStdString();
    EXPECT_EQ(*loaded, platform::UserAgentRoute::ServiceManager);
    EXPECT_TRUE(testing_support::waitUntil([&] { return systemd.printed().contains(QStringLiteral("StartUnit ") + Unit + " replace"); }));
    EXPECT_FALSE(ran(agent)) << "the manager starts it, not the loader";
}

// A unit the manager does not have, one that runs another copy of the agent,
// or no manager at all: the installed agent is started on its own.
TEST_F(DesktopServicesTest, WithoutTheAgentsUnitTheInstalledAgentIsStartedOnItsOwn) {
    const QString agent = writeAgent(QStringLiteral("agent"));
    const QString other = writeAgent(QStringLiteral("other-agent"));
    struct Case {
        const char* name;
        QStringList services;  // none: nobody serves the manager
        QString unit;
    };
    const Case cases[] = {
        {"no service manager", {}, Unit},
        {"the manager without the unit", {QStringLiteral("systemd"), QStringLiteral("another.service"), agent}, Unit},
        {"the unit of another copy", {QStringLiteral("systemd"), Unit, other}, Unit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(agent + QStringLiteral(".ran"));
        std::optional<FakeServices> manager;
        if (!c.services.isEmpty()) {
            manager.emplace(bus.address(), c.services);
            ASSERT_TRUE(manager->isReady());
        }
        const auto loaded = platform::LocalUserAgentLoader(bus.address()).load({c.unit, agent});
        ASSERT_TRUE(loaded);
        EXPECT_EQ(*loaded, platform::UserAgentRoute::DirectStart);
        EXPECT_TRUE(testing_support::waitUntil([&] { return ran(agent); }));
        EXPECT_FALSE(ran(other));
        if (manager) {
            EXPECT_FALSE(manager->printed().contains(QStringLiteral("StartUnit")));
        }
    }

    const auto missing = platform::LocalUserAgentLoader(bus.address()).load({Unit, home.filePath(QStringLiteral("no-agent"))});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code(), ENOENT);
}

TEST_F(DesktopServicesTest, TheWirelessNetworkIsNetworkManagersAccessPoint) {
    struct Case {
        const char* name;
        QString served;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"associated", QStringLiteral("corvana-guest"), QStringLiteral("corvana-guest")},
        {"associated with nothing", QStringLiteral("-"), std::nullopt},
        {"no wireless device", QStringLiteral("none"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServices networkManager(bus.address(), {QStringLiteral("networkmanager"), c.served});
        ASSERT_TRUE(networkManager.isReady());
        EXPECT_EQ(platform::WirelessNetwork({bus.address(), home.filePath(QStringLiteral("no-list"))}).name(), c.expected);
    }
}

// Neither NetworkManager nor a wireless interface that answers: no name.
TEST_F(DesktopServicesTest, WithoutNetworkManagerTheKernelsWirelessListIsAsked) {
    const QString list = home.filePath(QStringLiteral("wireless"));
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Inter-| sta-|   Quality        |   Discarded packets               | Missed | WE\n"
               " face | tus | link level noise |  nwid  crypt   frag  retry   misc | beacon | 22\n"
               "wlgone0: 0000   70.  -40.  -256.       0      0      0      0      0        0\n");
    file.close();
    for (const QString& address : {bus.address(), QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus"))}) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_EQ(platform::WirelessNetwork({address, list}).name(), std::nullopt);
        EXPECT_EQ(platform::WirelessNetwork({address, home.filePath(QStringLiteral("no-list"))}).name(), std::nullopt);
    }
}
