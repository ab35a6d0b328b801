/*
 * Drives the console request controller through a session without a real window, web service or
 * console process. SetUp() installs the fakes, signs an advisor in and fills a chat host; a test
 * then adjusts the host or panel, calls configure() and after it open(), because open() checks the
 * installed console against the configuration. Much of the controller's work is queued, so run()
 * goes between an action or a server reply and the check of its result. webService->answerCode()
 * plays the reply to the request with the API number given, and the fakes keep what they were told
 * for the test to read.
 */
#pragma once

// The console request controller's tests: the request window and the
// case-id panel around it as fakes, the server configuration with the
// console's names, and a stand-in console bundle in the applications folder.

#include "app/channels/operations/tests/OperationTestSupport.h"

#include "app/Tessera/composition/ConsoleComposition.h"
#include "app/console/BGScreenSharingSession.h"
#include "app/console/TSOutpostScreenSharingRequestViewController.h"
#include "app/console/tests/FakeConsoleRequestView.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/tests/FoundationTestSupport.h"
#include "platform/FakeApplicationLauncher.h"
#include "testing/FoundationComposition.h"

namespace console_testing {

using namespace operations_testing;
using tessera::TSOutpostScreenSharingRequestViewController;
using Controller = TSOutpostScreenSharingRequestViewController;

// Serves as the configured bundle identifier, the identifier in the written bundle and the
// launcher's key; the console is found when all three agree.
const QString Console = QStringLiteral("com.outpost.RepConsole");

// The request window around the controller.
class FakeRequestWindow : public tessera::TSBaseAdvisorWindowController {
public:
    QVariantMap quilletSessionInfo() const override { return host; }
    // Derived from host, so a test makes the request standalone by clearing the map. Removing a
    // single key leaves it a host request.
    bool isStandaloneSessionFromQuillet() const override { return host.isEmpty(); }
    bool isTrainingSessionInitiated() const override { return training; }
    QVariantMap host;
    bool training = false;
};

// The case-id panel as the controller asks it.
class FakePanel : public tessera::OutpostRequestDelegate {
public:
    // arg() writes the bool as a number, so the tests look for "hideQuilletCaseId:1" or ":0", not
    // for "true".
    void hideQuilletCaseId(bool hidden) override { calls.append(QStringLiteral("hideQuilletCaseId:%1").arg(hidden)); }
    void updateCaseIdField(const QString& text) override { calls.append(QStringLiteral("updateCaseIdField:") + text); }
    void hideCaseIdField(bool hidden) override { calls.append(QStringLiteral("hideCaseIdField:%1").arg(hidden)); }
    void enableConnectButton(bool enabled) override { connectEnabled = enabled; }
    void hideCustomerCaseId(bool hidden) override { calls.append(QStringLiteral("hideCustomerCaseId:%1").arg(hidden)); }
    void updateCustomerCaseId(const QString& text) override { calls.append(QStringLiteral("updateCustomerCaseId:") + text); }
    void hideInfoMessage(bool) override {}
    std::optional<QString> getCustomerCaseId() override { return caseId; }
    void showFolderViewOnLeftSide(bool shown) override { folderShown = shown; }
    QStringList calls;
    // Stays empty until the controller decides, so a check for false also proves that the panel
    // was told.
    std::optional<bool> connectEnabled;
    // Differs from the host's CASEID 98765 on purpose of telling them apart: the panel field shows
    // the host's value, the key request carries this one.
    std::optional<QString> caseId = QStringLiteral("123456");
    bool folderShown = false;
};

// Table tests call TearDown() and SetUp() again for their rows, so both have to work repeatedly on
// one fixture object.
class ConsoleRequestTest : public OperationTest {
public:
    void SetUp() override {
        // Cases of a table start afresh.
        webService = std::make_shared<FakeWebService>();
        // Assigned in place: the controller holds the address of this member, which therefore
        // stays the same.
        panel = FakePanel{};
        window = std::make_shared<FakeRequestWindow>();
        OperationTest::SetUp();
        // The foundation asks the coordinator's delegate and the advisor's
        // session, as main composes it.
        testing_support::composeFoundation(tessera::TSMainViewController::sharedController()->appDelegate(),
                                           tessera::TSUserSession::currentSession());
        // The factory is shared by the whole process. setFactory() hands back the one in place,
        // which TearDown() restores for the tests that follow.
        previousFactory = tessera::ScreenSharingSession::setFactory(nullptr);
        tessera::BGScreenSharingSession::installIntoFactory();
        tessera::TSConfigurationManager::resetForTesting();
        platform::ApplicationLauncher::setShared(launcher);
        hostOfNewerProtocol();
        signIn({{"tesseraId", "4242"}, {"advisorBusinessUnit", "BU-1"}});
        // These values come back in the tests: the interaction and agent ids in the key request,
        // the address in the e-mail field, the locale in the country choice.
        window->host = {{"CASEID", "98765"}, {"INTERACTION_ID", "I-7"}, {"COMMUNICATION_TYPE", "Chat"}, {"AGENT_ID", "A-1"},
                        {"CUSTOMER_EMAIL", "pat@example.com"}, {"CUSTOMER_LOCALE", "fr_FR"}};
    }
    void TearDown() override {
        // The controller goes first, while the launcher, configuration and factory it works with
        // are still in place. view points into its screens and must not be used afterwards.
        controller.reset();
        platform::ApplicationLauncher::setShared(nullptr);
        tessera::TSConfigurationManager::resetForTesting();
        tessera::ScreenSharingSession::setFactory(previousFactory);
        OperationTest::TearDown();
    }

    // The server configuration with the console's names, and the console
    // installed in the version given.
    void configure(QVariantMap values = {}, const QString& installedVersion = QStringLiteral("4.1.2")) {
        // Values passed by the test win; a default fills in just the names left out. A test that
        // gives an expiry interval alone still gets the identifier, version and address.
        const QVariantMap defaults{{"OUTPOST_BUNDLE_IDENTIFIER", Console}, {"BRC_VERSION", "4.1"}, {"OUTPOST_CLIENT_URL", "https://get.example"}};
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
            if (!values.contains(it.key()))
                values.insert(it.key(), it.value());
        // An empty version leaves the console uninstalled. The bundle is written before the
        // configuration arrives, so a check made on arrival would find it.
        if (!installedVersion.isEmpty())
            installConsole(installedVersion);
        QVariantList entries;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            entries.append(QVariantMap{{"name", it.key()}, {"value", it.value()}});
        // Has to precede the answer, since it asks for the configuration that the 1052 reply
        // delivers.
        tessera::TSConfigurationManager::validateConfiguration();
        webService->answerCode(0, {{"clientConfigs", entries}}, 1052);
        run();
    }
    void installConsole(const QString& version = QStringLiteral("4.1.2")) {
        const QString bundle = platform::ApplicationLauncher::applicationsFolder() + QStringLiteral("/Rep Console.app");
        // The version is in the bundle on disk; the launcher is told just the path.
        foundation_testing::writeBundle(bundle, {{"CFBundleIdentifier", Console}, {"CFBundleVersion", version}});
        launcher->setApplicationPaths(Console, {bundle});
    }
    // The controller as the container makes it, loaded and shown; its
    // screens the record, unless the test gives others.
    void open(std::unique_ptr<tessera::console::ConsoleRequestView> screens = nullptr) {
        if (!screens) {
            auto record = std::make_unique<FakeConsoleRequestView>();
            // Taken before the move, after which record is empty. With screens of the test's own,
            // view is not set.
            view = record.get();
            screens = std::move(record);
        }
        controller = Controller::create(
            std::move(screens), tessera::composition::consoleApplication(tessera::TSMainViewController::sharedController(), windows, joins), mainQueue);
        // Panel and window are in place before the first view call, so the controller can ask them
        // from viewDidLoad() on.
        controller->setOutpostRequestDelegate(&panel);
        controller->setWindowController(window);
        controller->viewDidLoad();
        controller->viewWillAppear();
        controller->viewDidAppear();
        controller->showOutpostScreenSharingRequestView(window->host.value("CASEID").toString());
        run();
    }
    void run() {
        // Work on the main queue may post to the background queue, whose results come back to the
        // main queue. This covers one such round trip; a longer chain needs another run().
        mainQueue->runUntilIdle();
        backgroundQueue->runUntilIdle();
        mainQueue->runUntilIdle();
    }
    QVariantMap lastRequest(qint64 api) const {
        const auto sent = webService->requestsOf(api);
        // Without a request this gives an empty map, so an expectation fails on the value instead
        // of reading past the end.
        return sent.empty() ? QVariantMap() : sent.back().value("inputParams").toMap();
    }
    QStringList userEvents(qint64 id) const {
        QStringList texts;
        for (const QVariantMap& request : webService->requestsOf(1011)) {
            const QVariantMap input = request.value("inputParams").toMap();
            if (platform::integerValue(input.value("eventId")) == id)
                texts.append(input.value("reasonText").toString());
        }
        return texts;
    }
    // Connects and answers the key request with a key.
    void connectWithKey(const QString& key = QStringLiteral("K-111"), const QString& sessionId = QStringLiteral("EXT-1")) {
        controller->connectOutpostSession();
        run();
        webService->answerCode(0, {{"outpostSessionKey", key}, {"externalKey", sessionId}, {"ssType", "RA"}}, 2001);
        run();
    }
    QString record(const char* key) const {
        // Needs a current session. There is none before the first key, and this would then
        // dereference null.
        return platform::stringValue(controller->currentSession()->userInfo().value(QLatin1String(key)));
    }

    tessera::ScreenSharingSession::Factory previousFactory;
    // Made once with the fixture and not renewed by SetUp(), so the same fake serves all rows of a
    // table test.
    std::shared_ptr<platform::FakeApplicationLauncher> launcher = std::make_shared<platform::FakeApplicationLauncher>();
    std::shared_ptr<FakeRequestWindow> window = std::make_shared<FakeRequestWindow>();
    FakePanel panel;
    FakeConsoleRequestView* view = nullptr;
    std::shared_ptr<Controller> controller;
};

} // namespace console_testing
