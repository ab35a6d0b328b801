// The screen-lock state: LTScreenLock over a scripted screen lock, and the
// session's screen lock over a private bus with a stand-in logind
// (FakeLogind.cpp) in a child process.
#include "Waiting.h"

#include "LTScreenLock.h"

#include "platform/session/FakeScreenLock.h"
#include "platform/session/LogindScreenLock.h"
#include "testing/TemporaryHome.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace lintel_test;
using platform::FakeScreenLock;
using platform::LogindScreenLock;
using platform::ScreenLock;

namespace {

class ScreenLockTest : public ::testing::Test {
protected:
    void TearDown() override {
        LTScreenLock::resetForTesting();
        ScreenLock::setShared(nullptr);
    }
};

} // namespace

TEST_F(ScreenLockTest, TheStateStartsFromTheSessionAndFollowsItsNotifications) {
    for (const bool lockedAtStart : {false, true}) {
        SCOPED_TRACE(lockedAtStart);
        auto session = std::make_shared<FakeScreenLock>(lockedAtStart);
        ScreenLock::setShared(session);
        LTScreenLock::resetForTesting();
        const auto screenLock = LTScreenLock::getInstance();
        EXPECT_EQ(LTScreenLock::getInstance(), screenLock);
        EXPECT_EQ(screenLock->isScreenLocked(), lockedAtStart);

        session->lock();
        EXPECT_TRUE(screenLock->isScreenLocked());
        session->unlock();
        EXPECT_FALSE(screenLock->isScreenLocked());
        session->lock();
        EXPECT_TRUE(screenLock->isScreenLocked());
    }
}

namespace {

// A D-Bus daemon of our own, listening in a temporary folder.
class PrivateBus {
public:
    explicit PrivateBus(const QString& folder) {
        const QString config = folder + QStringLiteral("/bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                                  "</busconfig>\n")
                       .arg(folder)
                       .toUtf8());
        file.close();
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (daemon_.waitForReadyRead(int(Patience.count())))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        daemon_.kill();
        daemon_.waitForFinished();
    }
    const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

class FakeLogindProcess {
public:
    FakeLogindProcess(const QString& busAddress, bool locked) : busAddress_(busAddress) {
        process_.start(QStringLiteral(LINTEL_FAKE_LOGIND), {busAddress, locked ? QStringLiteral("1") : QStringLiteral("0")});
        ready_ = process_.waitForReadyRead(int(Patience.count())) && process_.readLine().trimmed() == "ready";
    }
    ~FakeLogindProcess() {
        process_.kill();
        process_.waitForFinished();
        QDBusConnection::disconnectFromBus(QStringLiteral("test.logind.client"));
    }
    bool isReady() const { return ready_; }

    // Calls one of the session's setters.
    bool call(const QString& method, bool locked) {
        QDBusConnection bus = QDBusConnection::connectToBus(busAddress_, QStringLiteral("test.logind.client"));
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1/session/c7"),
            QStringLiteral("org.freedesktop.login1.Session"), method);
        message << locked;
        return bus.call(message, QDBus::Block, int(Patience.count())).type() == QDBusMessage::ReplyMessage;
    }

private:
    QString busAddress_;
    QProcess process_;
    bool ready_ = false;
};

} // namespace

TEST_F(ScreenLockTest, TheSessionsLockStateComesFromLogind) {
    testing_support::TemporaryHome home;
    PrivateBus bus(home.path());
    ASSERT_FALSE(bus.address().isEmpty());
    FakeLogindProcess logind(bus.address(), true);
    ASSERT_TRUE(logind.isReady());

    auto session = std::make_shared<LogindScreenLock>(bus.address());
    EXPECT_TRUE(session->isReachable());
    EXPECT_TRUE(session->isLocked());
    Recorded<QString> notifications;
    for (const QString& name : {ScreenLock::LockedNotification, ScreenLock::UnlockedNotification})
        session->addObserver(name, [&](const platform::Notification& notification) { notifications.append(notification.name); });
    ScreenLock::setShared(session);
    const auto screenLock = LTScreenLock::getInstance();
    EXPECT_TRUE(screenLock->isScreenLocked());  // locked before anybody asked

    ASSERT_TRUE(logind.call(QStringLiteral("SetLockedHint"), false));
    EXPECT_TRUE(waitUntil([&] { return !screenLock->isScreenLocked(); }));
    ASSERT_TRUE(logind.call(QStringLiteral("SetLockedHintQuietly"), true));  // the value must be asked for
    EXPECT_TRUE(waitUntil([&] { return screenLock->isScreenLocked(); }));
    EXPECT_EQ(notifications.values(), (QList<QString>{ScreenLock::UnlockedNotification, ScreenLock::LockedNotification}));
}

TEST_F(ScreenLockTest, WithoutLogindTheScreenCountsAsUnlocked) {
    testing_support::TemporaryHome home;
    PrivateBus bus(home.path());  // a bus on which nobody serves logind
    ASSERT_FALSE(bus.address().isEmpty());
    for (const QString& address : {bus.address(), QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus"))}) {
        SCOPED_TRACE(address.toStdString());
        LogindScreenLock session(address);
        EXPECT_FALSE(session.isReachable());
        EXPECT_FALSE(session.isLocked());
    }
}
