#pragma once

// The request flow's screen tests: the start operation as a fake that the
// test answers, and the request window's answers as plain values.

#include "app/channels/operations/tests/OperationTestSupport.h"

#include "app/channels/operations/TSOperation.h"
#include "app/requestflow/TSOSSelectionViewController.h"
#include "frameworks/networking/LTAutoLoginController.h"
#include "platform/FakeIdentityMessaging.h"
#include "testing/FoundationComposition.h"
#include "testing/Waiting.h"

#include <mutex>
#include <vector>

namespace requestflow_testing {

// The start operation: records what it was given and waits for the test.
class FakeStart : public tessera::TSOperation {
public:
    void excecuteWithCompletionHandler(CompletionHandler handler) override {
        std::lock_guard lock(mutex());
        started().push_back({userData().toMap(), std::move(handler)});
    }
    struct Started {
        QVariantMap details;
        CompletionHandler handler;
    };
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<Started>& started() {
        static std::vector<Started> list;
        return list;
    }
    // Makes the fake the class of message "1000", with no start recorded.
    static void install() {
        // The library's classes register on first use: that comes first.
        tessera::TSOperation::instanceOfClassNamed("TSStartOperation");
        tessera::TSOperation::registerOperationClass("TSStartOperation", [] { return std::make_shared<FakeStart>(); });
        std::lock_guard lock(mutex());
        started().clear();
    }
    static bool waitForCount(std::size_t count) {
        return testing_support::waitUntil([count] { return FakeStart::count() == count; });
    }
    static Started at(std::size_t index) {
        std::lock_guard lock(mutex());
        return index < started().size() ? started()[index] : Started{};
    }
    static std::size_t count() {
        std::lock_guard lock(mutex());
        return started().size();
    }
};

class FakeRequestWindow : public tessera::RequestWindowState {
public:
    tessera::RequestWindowFacts requestWindowFacts() override { return facts; }
    tessera::RequestWindowFacts facts;
};

// The screens' tests: the operations' fakes, a scripted identity service
// (every account valid unless scripted) and the fake start operation.
class RequestFlowScreenTest : public operations_testing::OperationTest {
protected:
    void SetUp() override {
        OperationTest::SetUp();
        // The foundation asks the coordinator's delegate and the advisor's
        // session, as main composes it.
        testing_support::composeFoundation(tessera::TSMainViewController::sharedController()->appDelegate(),
                                           tessera::TSUserSession::currentSession());
        FakeStart::install();
        platform::IdentityMessaging::setShared(identity);
        LTAutoLoginController::resetSharedControllerForTesting();
        LTAutoLoginController::setCacheReloaderForTesting([] { return 0; });
    }
    void TearDown() override {
        LTAutoLoginController::setCacheReloaderForTesting(nullptr);
        LTAutoLoginController::resetSharedControllerForTesting();
        platform::IdentityMessaging::setShared(nullptr);
        OperationTest::TearDown();
    }
    // Runs what the main queue holds now.
    static void drainMainQueue() { ASSERT_TRUE(testing_support::drainMainQueue()); }

    static inline const QString TesseraService = QStringLiteral("com.corvana.private.alloy.tessera");
    std::shared_ptr<platform::FakeIdentityMessaging> identity = std::make_shared<platform::FakeIdentityMessaging>();
};

} // namespace requestflow_testing
