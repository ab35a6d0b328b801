#pragma once

// Support of the channels' tests: a fixture that gives each test a temporary
// home, a fresh advisor session, shell and channel registry and a record of
// the log; an application bundle written on disk; a channel that records what
// reaches it; a collector of handler calls.

#include "app/channels/ChannelNeighbours.h"
#include "app/channels/TSCommunicationChannel.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/TSUserSession.h"
#include "libs/logging/LogRegistry.h"
#include "libs/logging/TAVLogger.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "testing/BuildPaths.h"
#include "testing/FoundationComposition.h"
#include "testing/RecordingLogger.h"
#include "testing/TemporaryHome.h"
#include "testing/Waiting.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace channels_testing {

// Lines one per row, for readable failures.
inline std::string joined(const QStringList& lines) {
    return lines.join(QLatin1Char('\n')).toStdString();
}

// Every call of a reply handler, in order.
class Replies {
public:
    struct Call {
        QVariant reply;
        platform::OptionalError error;
    };

    tessera::TSCommunicationChannel::ReplyHandler handler() {
        return [this](const QVariant& reply, const platform::OptionalError& error) {
            std::lock_guard lock(mutex_);
            calls_.push_back({reply, error});
        };
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::size_t count() const { return calls().size(); }
    // The first call, once there is one (runs the main queue meanwhile).
    Call waitForCall() const {
        EXPECT_TRUE(testing_support::waitUntil([this] { return count() > 0; })) << "the handler was not called";
        const auto all = calls();
        return all.empty() ? Call{} : all.front();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

// A channel of the registry that records what reaches it.
class RecordingChannel : public tessera::TSCommunicationChannel {
public:
    void sendData(const QVariant& payload, ReplyHandler handler) override {
        std::lock_guard lock(mutex_);
        sent_.push_back(payload);
        if (handler)
            handler(QVariant(), std::nullopt);
    }
    void stopWithBlock(CompletionBlock) override {
        std::lock_guard lock(mutex_);
        ++stops_;
    }
    std::vector<QVariant> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    int stops() const {
        std::lock_guard lock(mutex_);
        return stops_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<QVariant> sent_;
    int stops_ = 0;
};

class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        tav::TAVLogger::setLogLevel(6);
        tav::LogRegistry::shared().addLogger(log);
        platform::UserDefaults::resetStandardUserDefaults();
        tessera::TSUserSession::resetCurrentSessionForTesting();
        tessera::TSMainViewController::resetSharedControllerForTesting();
        tessera::TSCommunicationChannel::resetForTesting();
        platform::NotificationCenter::resetDefaultCenter();
        // The foundation's helpers ask the fresh coordinator's delegate and
        // the advisor's session, as main composes them.
        const auto controller = tessera::TSMainViewController::sharedController();
        testing_support::composeFoundation(controller->appDelegate(), tessera::TSUserSession::currentSession());
        ASSERT_TRUE(QDir().mkpath(bundlePath()));
        platform::Bundle::setMainForTesting(bundlePath());
    }
    void TearDown() override {
        tessera::TSCommunicationChannel::resetForTesting();
        platform::NotificationCenter::resetDefaultCenter();
        platform::Bundle::setMainForTesting(QString());
        platform::UserDefaults::resetStandardUserDefaults();
        tav::TAVLogger::resetForTesting();
    }

    QString bundlePath() const { return home.filePath(QStringLiteral("Tessera.app")); }

    // What a channel asks of the application, as the application composes
    // it: the test's fresh coordinator, its delegate and the advisor's session.
    static tessera::ChannelNeighbours neighbours() {
        const auto controller = tessera::TSMainViewController::sharedController();
        return tessera::ChannelNeighbours(controller, controller->appDelegate(), tessera::TSUserSession::currentSession());
    }

    // Writes a bundle table (or the information list with name "Info").
    void writeTable(const QString& name, const QVariant& value) const {
        const QString file = name == QStringLiteral("Info") ? QStringLiteral("/Info.plist") : QStringLiteral("/%1.plist").arg(name);
        ASSERT_TRUE(platform::writePropertyListFile(bundlePath() + file, value, platform::PlistFormat::Xml));
    }
    // Copies a table of the application's resources into the bundle.
    void copyApplicationTable(const QString& name) const {
        const QString source = testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES "/%1.plist")).arg(name);
        ASSERT_TRUE(QFile::copy(source, bundlePath() + QStringLiteral("/%1.plist").arg(name))) << qPrintable(source);
    }

    // Copies the application's interface texts into the bundle.
    void copyInterfaceTexts() const {
        ASSERT_TRUE(QDir().mkpath(bundlePath() + QStringLiteral("/en.lproj")));
        ASSERT_TRUE(QFile::copy(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES "/en.lproj/Localizable.strings")),
                                bundlePath() + QStringLiteral("/en.lproj/Localizable.strings")));
    }

    // The message part of each application line logged since the last call.
    QStringList loggedMessages() {
        static const QRegularExpression shape(QStringLiteral("TSID=-?\\d+ :\\s?.*?:\\d+ (.*)$"),
                                              QRegularExpression::DotMatchesEverythingOption);
        QStringList messages;
        for (const QString& line : log->takeTexts()) {
            const auto match = shape.match(line);
            messages.append(match.hasMatch() ? match.captured(1) : line);
        }
        return messages;
    }

    testing_support::TemporaryHome home;
    std::shared_ptr<testing_support::RecordingLogger> log = std::make_shared<testing_support::RecordingLogger>();
};

} // namespace channels_testing
