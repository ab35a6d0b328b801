#pragma once

// Support of the tests of the utility class, the start-up validation and the
// display details: a web service on channel 0 that answers events at once and
// the client configuration when the test says so, a fixture that puts it in
// place with a fresh advisor session and shell, bundles written on disk, and
// a collector of what asynchronous handlers hand out.

#include "FoundationFakes.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/TSTWSChannel.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/TSUserSession.h"
#include "platform/PropertyList.h"
#include "platform/Value.h"
#include "testing/FoundationComposition.h"
#include "testing/SignInComposition.h"
#include "testing/Waiting.h"
#include "testing/WebServiceStandIn.h"

#include <QDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace foundation_testing {

using WebServiceStandIn = testing_support::WebServiceStandIn;

class UtilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        tav::TAVLogger::setLogLevel(6);
        tav::LogRegistry::shared().addLogger(log);
        tessera::TSUserSession::resetCurrentSessionForTesting();
        tessera::TSMainViewController::resetSharedControllerForTesting();
        tessera::TSMainViewController::sharedController()->setAppDelegate(std::make_shared<tessera::TSSAppDelegate>());
        tessera::TSCommunicationChannel::resetForTesting();
        tessera::TSCommunicationChannel::setChannelForTesting(0, webService);
        tessera::TSConfigurationManager::resetForTesting();
        // The advisor's session asks the test's coordinator and delegate; the
        // foundation asks the delegate and the advisor's session, as main
        // composes them.
        testing_support::composeSignIn();
        testing_support::composeFoundation(tessera::TSMainViewController::sharedController()->appDelegate(),
                                           tessera::TSUserSession::currentSession());
    }
    void TearDown() override {
        tessera::TSConfigurationManager::resetForTesting();
        tessera::TSCommunicationChannel::resetForTesting();
        tav::TAVLogger::resetForTesting();
    }

    // A valid advisor session with a web-service id, so that events go out
    // and the configuration can load.
    static void signIn(QVariantMap info = {}) {
        info.insert(QStringLiteral("tesseraId"), QStringLiteral("4242"));
        const auto session = tessera::TSUserSession::currentSession();
        session->setInfo(info);
        session->setIsSessionValid(true);
    }

    // Signs in when needed and lets the server configuration arrive.
    void loadConfiguration(const QVariantMap& values) {
        if (tessera::TSUserSession::currentSession()->info().isEmpty())
            signIn();
        webService->setConfiguration(values);
        tessera::TSConfigurationManager::validateConfiguration();
    }

    QStringList loggedMessages() { return messages(log->takeTexts()); }

    std::shared_ptr<WebServiceStandIn> webService = std::make_shared<WebServiceStandIn>();
    std::shared_ptr<LogRecorder> log = std::make_shared<LogRecorder>();
};

// Writes a bundle folder with its information list.
inline void writeBundle(const QString& bundlePath, const QVariantMap& info) {
    ASSERT_TRUE(QDir().mkpath(bundlePath + QStringLiteral("/Contents/MacOS")));
    ASSERT_TRUE(platform::writePropertyListFile(bundlePath + QStringLiteral("/Contents/Info.plist"), info,
                                                platform::PlistFormat::Xml));
}

// Collects what a handler hands out on other threads; waits with a limit.
template <typename T>
class Collector {
public:
    // A handler that keeps the collector alive, for handlers that may still
    // be called once the test has what it waits for.
    static std::function<void(const T&)> into(const std::shared_ptr<Collector>& collector) {
        return [collector](const T& value) { collector->add(value); };
    }

    void add(T value) {
        {
            std::lock_guard lock(mutex_);
            values_.push_back(std::move(value));
        }
        changed_.notify_all();
    }
    // Waits until the values so far satisfy the condition; false after the limit.
    bool waitUntil(const std::function<bool(const std::vector<T>&)>& condition,
                   std::chrono::milliseconds limit = testing_support::Patience) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return condition(values_); });
    }
    bool waitForCount(std::size_t count, std::chrono::milliseconds limit = testing_support::Patience) {
        return waitUntil([count](const std::vector<T>& values) { return values.size() >= count; }, limit);
    }
    std::vector<T> values() const {
        std::lock_guard lock(mutex_);
        return values_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<T> values_;
};

} // namespace foundation_testing
