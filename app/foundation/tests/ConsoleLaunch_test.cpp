// The remote-support console: where it is installed, its versions, and its
// start or activation, against a scripted launcher and the server
// configuration.

#include "FoundationTestSupport.h"

#include "app/foundation/TSUtility.h"
#include "platform/FakeApplicationLauncher.h"
#include "testing/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace tessera;
using foundation_testing::UtilityTest;

namespace {

const QString Console = QStringLiteral("com.outpost.RepConsole");

class ConsoleLaunchTest : public UtilityTest {
protected:
    void SetUp() override {
        UtilityTest::SetUp();
        platform::ApplicationLauncher::setShared(launcher);
        installed = platform::ApplicationLauncher::applicationsFolder() + QStringLiteral("/Rep Console.app");
        foundation_testing::writeBundle(installed, {{QStringLiteral("CFBundleIdentifier"), Console},
                                                    {QStringLiteral("CFBundleVersion"), QStringLiteral("23.4.1")}});
        userCopy = platform::ApplicationLauncher::userApplicationsFolder() + QStringLiteral("/Rep Console.app");
    }
    void TearDown() override {
        platform::ApplicationLauncher::setShared(nullptr);
        UtilityTest::TearDown();
    }

    struct DetailsAnswer {
        int calls = 0;
        std::optional<QVariantMap> details;
    };
    static DetailsAnswer details() {
        DetailsAnswer answer;
        TSUtility::outpostRepresentativeConsoleDetails([&answer](const std::optional<QVariantMap>& details) {
            ++answer.calls;
            answer.details = details;
        });
        return answer;
    }
    struct LaunchAnswer {
        int calls = 0;
        platform::OptionalError error;
    };
    static LaunchAnswer launch() {
        LaunchAnswer answer;
        TSUtility::launchOutpostRepConsole([&answer](const platform::OptionalError& error) {
            ++answer.calls;
            answer.error = error;
        });
        return answer;
    }

    testing_support::TemporaryHome home;
    std::shared_ptr<platform::FakeApplicationLauncher> launcher = std::make_shared<platform::FakeApplicationLauncher>();
    QString installed;
    QString userCopy;
};

} // namespace

// The copy in the applications folder counts, whatever the order of the
// lookup; its version is read from its bundle, the expected one from the
// configuration.
TEST_F(ConsoleLaunchTest, DetailsOfTheCopyInTheApplicationsFolder) {
    launcher->setApplicationPaths(Console, {userCopy, installed});
    loadConfiguration({{QStringLiteral("OUTPOST_BUNDLE_IDENTIFIER"), Console},
                       {QStringLiteral("BRC_VERSION"), QStringLiteral("24.1")}});
    const DetailsAnswer answer = details();
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.details, (QVariantMap{{QStringLiteral("outpostAppPath"), installed},
                                           {QStringLiteral("outpostVersion"), QStringLiteral("23.4.1")},
                                           {QStringLiteral("outpostAppLatestVersion"), QStringLiteral("24.1")},
                                           {QStringLiteral("outpostBundleId"), Console}}));
}

TEST_F(ConsoleLaunchTest, MissingVersionsAreEmptyTexts) {
    foundation_testing::writeBundle(installed, {{QStringLiteral("CFBundleIdentifier"), Console}});
    launcher->setApplicationPaths(Console, {installed});
    loadConfiguration({{QStringLiteral("OUTPOST_BUNDLE_IDENTIFIER"), Console}});
    const DetailsAnswer answer = details();
    ASSERT_TRUE(answer.details);
    EXPECT_EQ(answer.details->value(QStringLiteral("outpostVersion")), QStringLiteral(""));
    EXPECT_EQ(answer.details->value(QStringLiteral("outpostAppLatestVersion")), QStringLiteral(""));
}

TEST_F(ConsoleLaunchTest, NotInstalledOrNotConfigured) {
    struct Row {
        const char* name;
        QStringList paths;
        QString configured;
    } rows[] = {
        {"only in the user's folder", {userCopy}, Console},
        {"nowhere", {}, Console},
        {"an empty identifier", {installed}, QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TSConfigurationManager::resetForTesting();
        TSMainViewController::sharedController()->appDelegate()->setIsClientConfigurationLoaded(false);
        launcher->setApplicationPaths(Console, row.paths);
        loadConfiguration({{QStringLiteral("OUTPOST_BUNDLE_IDENTIFIER"), row.configured}});
        const DetailsAnswer answer = details();
        EXPECT_EQ(answer.calls, 1);
        EXPECT_EQ(answer.details, std::nullopt);
        const LaunchAnswer launched = launch();
        EXPECT_EQ(launched.calls, 1);
        ASSERT_TRUE(launched.error);
        EXPECT_EQ(launched.error->domain(), QStringLiteral("com.corvana.Halyard"));
        EXPECT_EQ(launched.error->code(), 301);
    }
    EXPECT_TRUE(launcher->launches().isEmpty());
}

// Asked before the configuration arrives, the details wait for it; a list
// without the console's name then answers no details, and so does every later
// request, the launch with error 301.
TEST_F(ConsoleLaunchTest, ConfigurationWithoutTheConsoleName) {
    launcher->setApplicationPaths(Console, {installed});
    signIn();
    int calls = 0;
    std::optional<QVariantMap> received{QVariantMap()};
    TSUtility::outpostRepresentativeConsoleDetails([&](const std::optional<QVariantMap>& details) {
        ++calls;
        received = details;
    });
    EXPECT_EQ(calls, 0);
    loadConfiguration({{QStringLiteral("BRC_VERSION"), QStringLiteral("24.1")}});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(received, std::nullopt);

    const DetailsAnswer later = details();
    EXPECT_EQ(later.calls, 1);
    EXPECT_EQ(later.details, std::nullopt);
    const LaunchAnswer launched = launch();
    EXPECT_EQ(launched.calls, 1);
    ASSERT_TRUE(launched.error);
    EXPECT_EQ(launched.error->code(), 301);
    EXPECT_TRUE(launcher->launches().isEmpty());
}

// The sign-in starts the copy in the applications folder by its path, with a
// user's own copy listed first.
TEST_F(ConsoleLaunchTest, StartsTheSignInOfTheCopyTheDetailsFound) {
    launcher->setApplicationPaths(Console, {userCopy, installed});
    loadConfiguration({{QStringLiteral("OUTPOST_BUNDLE_IDENTIFIER"), Console}});
    const LaunchAnswer answer = launch();
    EXPECT_EQ(answer.calls, 1);
    EXPECT_FALSE(answer.error);
    ASSERT_EQ(launcher->launches().size(), 1);
    EXPECT_EQ(launcher->launches().front().bundlePath, installed);
    EXPECT_EQ(launcher->launches().front().arguments, (QStringList{"--run-script", "action=login"}));
    EXPECT_TRUE(launcher->activations().isEmpty());

    launcher->setLaunchError(platform::Error(QStringLiteral("NSPOSIXErrorDomain"), EACCES));
    const LaunchAnswer refused = launch();
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->domain(), QStringLiteral("com.corvana.Halyard"));
    EXPECT_EQ(refused.error->code(), EACCES);
    const QStringList lines = loggedMessages();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(
            QStringLiteral("Not able to lauch Outpost Rep Console:TaskLaunchError=Error Domain=NSPOSIXErrorDomain Code=13"));
    })) << foundation_testing::joined(lines);
}

TEST_F(ConsoleLaunchTest, ActivatesARunningConsole) {
    launcher->setApplicationPaths(Console, {installed});
    const platform::RunningApplication first{4711, Console, installed};
    launcher->setRunningApplications(Console, {first, {4712, Console, installed}});
    loadConfiguration({{QStringLiteral("OUTPOST_BUNDLE_IDENTIFIER"), Console}});
    const LaunchAnswer answer = launch();
    EXPECT_EQ(answer.calls, 1);
    EXPECT_FALSE(answer.error);
    EXPECT_TRUE(launcher->launches().isEmpty());
    EXPECT_EQ(launcher->activations(), QList<platform::RunningApplication>{first});
}
